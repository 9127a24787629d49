#pragma once
// Reads one bilingual SDLXLIFF or XLIFF 1.2 file into segments (see segment.hpp): plain
// and mark-up texts, identifiers, locks, the language pair and the file-wide tag and
// comment tables. Entity references stay as written in the tree and are decoded by the
// reader itself; no DTD is expanded.
#include <atomic>
#include <cstddef>
#include <functional>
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

// How a long read is steered from outside.
struct ReadControl {
  // Polled while segments are built; set, the read ends with ParseCancelled.
  const std::atomic<bool>* cancel = nullptr;
  // Called on the calling thread now and then while units are read: how many bytes of
  // the text the reader has gone through, and how many segments it has made so far.
  std::function<void(std::size_t bytes, std::size_t segments)> progress;
  // At most this many reading threads; 0: one per core.
  std::size_t threads = 0;
  // For an in-place read: called once, on the calling thread, before the reader first
  // changes the buffer (hands pages of it back, or parses inside it). Until then the
  // text stays as given, so the caller may still be reading it on another thread.
  std::function<void()> before_changing_buffer;
};

// Parses `buffer` in place: the parser works inside the buffer, and pages of text already
// read are handed back to the system, so its content is scrambled afterwards. `cancel`,
// when given, is polled while segments are built.
//
// A large document is read unit by unit on the machine's cores, each `trans-unit` parsed on its
// own; a document that cannot be read that way (a defect, or unit mark-up hidden in
// comments or sections) is read as one tree, which also gives the parser's message.
ParsedDocument parse_document_in_place(std::string& buffer, std::string_view file_name,
                                       const std::atomic<bool>* cancel = nullptr);
ParsedDocument parse_document_in_place(std::string& buffer, std::string_view file_name, const ReadControl& control);

// The same on a copy of `text`.
ParsedDocument parse_document(std::string_view text, std::string_view file_name,
                              const std::atomic<bool>* cancel = nullptr);
ParsedDocument parse_document(std::string_view text, std::string_view file_name, const ReadControl& control);

// The reference reading alone: one tree of the whole document, walked in order. Every
// document must read the same this way as through parse_document (the fuzz target for
// the reader holds the two to that).
ParsedDocument parse_document_as_one_tree(std::string_view text, std::string_view file_name);

}  // namespace sorvantide::document
