#pragma once
// The segment model every part of the core works on: what the reader makes of one
// SDLXLIFF/XLIFF file. Texts are UTF-8 here; the rule engine converts to UTF-16 where
// offsets must count UTF-16 code units.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sorvantide::document {

// Native code of one inline tag; a member is absent when the definition has no such element.
struct TagDefinition {
  std::optional<std::string> bpt;
  std::optional<std::string> ept;
  std::optional<std::string> ph;
};

struct SegmentComment {
  std::string text;
  std::optional<std::string> user;
  std::optional<std::string> date;
  std::optional<std::string> severity;
};

struct Segment {
  std::string id;          // unique within the document
  std::string display_id;  // the number shown to the user
  std::optional<std::string> trados_segment_id;  // the marker's mid; absent without markers
  std::string source;
  std::string target;
  std::string raw_source;  // inline tags kept as mark-up
  std::string raw_target;
  bool locked = false;
  std::string paragraph_id;
  std::string file_name;
  // Whether the unit's plain source / target had white space at either end before it was
  // trimmed (the rule engine's check for stray leading or trailing blanks reads these).
  bool source_edge_space = false;
  bool target_edge_space = false;
};

// One parsed file. The file-wide tables are shared by all its segments.
struct ParsedDocument {
  std::vector<Segment> segments;
  std::optional<std::string> source_lang;
  std::optional<std::string> target_lang;
  std::map<std::string, std::string> tag_formulas;
  std::map<std::string, SegmentComment> comments;
  std::map<std::string, TagDefinition> tag_defs;
};

}  // namespace sorvantide::document
