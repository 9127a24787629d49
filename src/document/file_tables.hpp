#pragma once
// The file-wide tables a translation file defines in its headers: inline tag
// definitions with their formatting class and formula text, and comment definitions.
// They are read from the raw file text (before the tree parse, which works in place).
#include <atomic>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "document/segment.hpp"

namespace sorvantide::document {

struct FileTables {
  std::map<std::string, TagDefinition> tag_defs;
  std::map<std::string, std::string> tag_formulas;
  std::map<std::string, SegmentComment> comments;
  // Tag id to its formatting class ("bold", "italic", "superscript", "subscript",
  // "underline", "strikethrough", "x-cf", "x-cf-font", "x-equation"); used only while
  // writing inline mark-up back.
  std::unordered_map<std::string, std::string> tag_formats;
};

// Definitions inside comments, CDATA sections and processing instructions do not count.
// `cancel`, when set, stops the scan with ParseCancelled.
FileTables read_file_tables(std::string_view text, const std::atomic<bool>* cancel = nullptr);

}  // namespace sorvantide::document
