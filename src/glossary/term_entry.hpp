#pragma once
// The glossary's two records, shared by the spreadsheet reader, the termbase import and
// the local rule engine. They cross the bridge with the pages' camelCase keys; optional
// fields are left out of the JSON rather than written empty.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.hpp"

namespace sorvantide::glossary {

// One glossary term (`TermEntry` of the pages).
struct TermEntry {
  std::string id;
  std::string source;
  std::string target;
  std::vector<std::string> source_variants;
  std::vector<std::string> target_variants;
  std::optional<std::string> german_source_pattern;
  std::optional<std::string> german_target_pattern;
  std::vector<std::string> forbidden_targets;
  std::optional<bool> case_sensitive;               // absent means no
  std::optional<std::string> occurrence_policy;     // "every" or absent
  std::optional<bool> check_target_without_source;  // absent means no
  std::optional<std::string> note;
  std::optional<std::string> file_id;
  std::optional<std::string> file_name;

  // Throws std::invalid_argument on a field of the wrong type.
  static TermEntry from_json(const Json& json);
  // The id, or the source term when the id is empty (how consumers name an entry).
  const std::string& identity() const { return id.empty() ? source : id; }
  bool is_case_sensitive() const { return case_sensitive.value_or(false); }
  bool checks_target_without_source() const { return check_target_without_source.value_or(false); }
};

// One loaded glossary file (`TermFile`).
struct TermFile {
  std::string id;
  std::string name;
  std::uint64_t size = 0;
  std::uint64_t term_count = 0;
  std::int64_t upload_time = 0;  // milliseconds since the epoch
};

// Command argument decoding (lib::CommandArgs::get) throws on a bad shape.
void from_json(const Json& json, TermEntry& term);
// Field order as the pages declare it; empty lists and absent values are left out.
OrderedJson to_json(const TermEntry& term);
OrderedJson to_json(const TermFile& file);

}  // namespace sorvantide::glossary
