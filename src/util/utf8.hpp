#pragma once
// Text that must be UTF-8 on disk or on the wire, made from bytes the system handed us
// (file paths on Linux are bytes, not text).
#include <string>
#include <string_view>

namespace sorvantide::util {

// `bytes` with every ill-formed UTF-8 sequence replaced by U+FFFD: one replacement for
// each maximal part of a sequence that could have begun a character, as browsers and
// ICU decode.
std::string replace_invalid_utf8(std::string_view bytes);

}  // namespace sorvantide::util
