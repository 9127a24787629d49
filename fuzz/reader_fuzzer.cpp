// The reader on any text: it either reads a document or refuses it with ParseError,
// and its two readings (unit by unit on several threads, and one tree of the whole
// document) agree on every segment, table and message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

#include "document/sdlxliff_reader.hpp"

namespace {

using sorvantide::document::ParsedDocument;
using sorvantide::document::ParseError;

using Reading = std::variant<ParsedDocument, std::string>;

// Turns a parse into a value so that two outcomes can be compared: index 0 holds the document,
// index 1 the text of the ParseError. Any other exception type is not caught here and ends the run
// as a fault.
template <typename Read>
Reading reading(Read read) {
  try {
    return read();
  } catch (const ParseError& e) {
    return std::string(e.what());
  }
}

[[noreturn]] void disagree(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "the readings disagree on %s:\n  by units: %s\n  as a tree: %s\n", what, a.c_str(), b.c_str());
  std::abort();
}

// The counts are compared first because the loop below indexes both lists with one counter bounded
// by a's size.
void compare(const ParsedDocument& a, const ParsedDocument& b) {
  if (a.segments.size() != b.segments.size()) {
    disagree("the segment count", std::to_string(a.segments.size()), std::to_string(b.segments.size()));
  }
  for (std::size_t i = 0; i < a.segments.size(); ++i) {
    const auto& x = a.segments[i];
    const auto& y = b.segments[i];
    // The label is put together only on a mismatch, so matching fields cost no string building for
    // it.
    auto check = [&](const char* field, const std::string& p, const std::string& q) {
      if (p != q) disagree((std::string("segment ") + std::to_string(i) + " " + field).c_str(), p, q);
    };
    check("id", x.id, y.id);
    check("display id", x.display_id, y.display_id);
    check("Trados id", x.trados_segment_id.value_or("-"), y.trados_segment_id.value_or("-"));
    check("source", x.source, y.source);
    check("target", x.target, y.target);
    check("raw source", x.raw_source, y.raw_source);
    check("raw target", x.raw_target, y.raw_target);
    check("lock", x.locked ? "locked" : "open", y.locked ? "locked" : "open");
    check("paragraph", x.paragraph_id, y.paragraph_id);
  }
  if (a.source_lang != b.source_lang) disagree("the source language", a.source_lang.value_or("-"), b.source_lang.value_or("-"));
  if (a.target_lang != b.target_lang) disagree("the target language", a.target_lang.value_or("-"), b.target_lang.value_or("-"));
  // Tag definitions and comments are compared by number, tag formulas by content. No single pair
  // of values stands for all three tables, so the report leaves both sides empty.
  if (a.tag_defs.size() != b.tag_defs.size() || a.tag_formulas != b.tag_formulas ||
      a.comments.size() != b.comments.size()) {
    disagree("the file tables", "", "");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Reading by_units = reading([&] { return sorvantide::document::parse_document(text, "fuzz.sdlxliff"); });
  const Reading as_tree = reading([&] { return sorvantide::document::parse_document_as_one_tree(text, "fuzz.sdlxliff"); });
  // Both readings must hold the same alternative before either is opened: the std::get calls
  // further down would throw on a mixed pair.
  if (by_units.index() != as_tree.index()) {
    auto describe = [](const Reading& r) {
      return r.index() == 0 ? "a document" : "refused: " + std::get<std::string>(r);
    };
    disagree("whether the text is a document", describe(by_units), describe(as_tree));
  }
  // Two refusals agree only when their texts are equal. The return keeps them away from compare,
  // which needs two documents.
  if (by_units.index() == 1) {
    if (std::get<std::string>(by_units) != std::get<std::string>(as_tree)) {
      disagree("the refusal", std::get<std::string>(by_units), std::get<std::string>(as_tree));
    }
    return 0;
  }
  compare(std::get<ParsedDocument>(by_units), std::get<ParsedDocument>(as_tree));
  return 0;
}
