#pragma once
// Text that must be UTF-8 on disk or on the wire, made from bytes the system handed us
// (file paths on Linux are bytes, not text).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sorvantide::util {

// `bytes` with every ill-formed UTF-8 sequence replaced by U+FFFD: one replacement for
// each maximal part of a sequence that could have begun a character, as browsers and
// ICU decode.
std::string replace_invalid_utf8(std::string_view bytes);

// How many UTF-16 code units `bytes` become in a JavaScript string when well-formed
// UTF-8; nullopt when any sequence is ill-formed (replace it first).
std::optional<std::size_t> utf16_length(std::string_view bytes);

// Checks that bytes arriving in pieces are well-formed UTF-8 as a whole: a character may
// be cut off by the end of one piece and continue in the next.
class Utf8Stream {
 public:
  // False once any sequence so far is ill-formed.
  bool feed(std::string_view bytes);
  // True when everything fed is well-formed and no character was left cut off.
  bool finish() const { return !failed_ && held_.empty(); }

 private:
  std::string held_;  // the start of a character cut off by the end of the last piece
  bool failed_ = false;
};

}  // namespace sorvantide::util
