#pragma once
// Reads one bilingual SDLXLIFF or XLIFF 1.2 file into segments (see segment.hpp): plain
// and mark-up texts, identifiers, locks, the language pair and the file-wide tag and
// comment tables. Entity references stay as written in the tree and are decoded by the
// reader itself; no DTD is expanded.
#include <atomic>
#include <stdexcept>
#include <string>
#include <string_view>

#include "document/segment.hpp"

namespace sorvantide::document {

// The text is not a readable XML document; the message is the parser's.
class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The caller asked to stop; the message is "Parsing cancelled".
class ParseCancelled : public std::runtime_error {
 public:
  ParseCancelled();
};

// Elements nested deeper than this are refused.
inline constexpr int kMaxNestingDepth = 100;

// Parses `buffer` in place: the parser builds its tree inside the buffer, so its content
// is scrambled afterwards. `cancel`, when given, is polled while segments are built.
ParsedDocument parse_document_in_place(std::string& buffer, std::string_view file_name,
                                       const std::atomic<bool>* cancel = nullptr);

// The same on a copy of `text`.
ParsedDocument parse_document(std::string_view text, std::string_view file_name,
                              const std::atomic<bool>* cancel = nullptr);

}  // namespace sorvantide::document
