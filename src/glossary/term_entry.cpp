/*
 * Converts terms between JSON and `TermEntry`, and file records to JSON. Reading goes through
 * typed helpers that treat a missing key and null alike but throw on a wrong type; writing leaves
 * out empty lists and absent optionals, which reading turns back into the same empty state. The
 * camelCase term keys appear in both directions and must be changed together.
 */
#include "glossary/term_entry.hpp"

#include <stdexcept>

namespace sorvantide::glossary {
namespace {

// Present but empty text stays a value: "" gives an optional holding an empty string, not an
// absent one.
std::optional<std::string> optional_text(const Json& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) throw std::invalid_argument(std::string("term.") + key + " must be text");
  return found->get<std::string>();
}

std::string text_field(const Json& json, const char* key) { return optional_text(json, key).value_or(""); }

// One item that is not text fails the whole list; nothing is skipped or converted.
std::vector<std::string> text_list(const Json& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end() || found->is_null()) return {};
  if (!found->is_array()) throw std::invalid_argument(std::string("term.") + key + " must be a list");
  std::vector<std::string> out;
  for (const auto& item : *found) {
    if (!item.is_string()) throw std::invalid_argument(std::string("term.") + key + " must hold text");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Takes JSON booleans alone: 1 or "true" throws.
std::optional<bool> optional_flag(const Json& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end() || found->is_null()) return std::nullopt;
  if (!found->is_boolean()) throw std::invalid_argument(std::string("term.") + key + " must be a boolean");
  return found->get<bool>();
}

void put_list(OrderedJson& out, const char* key, const std::vector<std::string>& list) {
  if (!list.empty()) out[key] = list;
}

// Tests presence, not the value, so a flag set to false is still written.
template <typename T>
void put_optional(OrderedJson& out, const char* key, const std::optional<T>& value) {
  if (value) out[key] = *value;
}

}  // namespace

// Checks types, not content: an absent id, source or target becomes empty text, the occurrence
// policy may be any text, and unknown keys are ignored.
TermEntry TermEntry::from_json(const Json& json) {
  if (!json.is_object()) throw std::invalid_argument("a term must be an object");
  TermEntry term;
  term.id = text_field(json, "id");
  term.source = text_field(json, "source");
  term.target = text_field(json, "target");
  term.source_variants = text_list(json, "sourceVariants");
  term.target_variants = text_list(json, "targetVariants");
  term.german_source_pattern = optional_text(json, "germanSourcePattern");
  term.german_target_pattern = optional_text(json, "germanTargetPattern");
  term.forbidden_targets = text_list(json, "forbiddenTargets");
  term.case_sensitive = optional_flag(json, "caseSensitive");
  term.occurrence_policy = optional_text(json, "occurrencePolicy");
  term.check_target_without_source = optional_flag(json, "checkTargetWithoutSource");
  term.note = optional_text(json, "note");
  term.file_id = optional_text(json, "fileId");
  term.file_name = optional_text(json, "fileName");
  return term;
}

// The term is built in full before the assignment, so a rejected object leaves `term` as it was.
void from_json(const Json& json, TermEntry& term) { term = TermEntry::from_json(json); }

// id, source and target are written even when empty, so a term object has these three keys in any
// case.
OrderedJson to_json(const TermEntry& term) {
  OrderedJson out = OrderedJson::object();
  out["id"] = term.id;
  out["source"] = term.source;
  out["target"] = term.target;
  put_list(out, "sourceVariants", term.source_variants);
  put_list(out, "targetVariants", term.target_variants);
  put_optional(out, "germanSourcePattern", term.german_source_pattern);
  put_optional(out, "germanTargetPattern", term.german_target_pattern);
  put_list(out, "forbiddenTargets", term.forbidden_targets);
  put_optional(out, "caseSensitive", term.case_sensitive);
  put_optional(out, "occurrencePolicy", term.occurrence_policy);
  put_optional(out, "checkTargetWithoutSource", term.check_target_without_source);
  put_optional(out, "note", term.note);
  put_optional(out, "fileId", term.file_id);
  put_optional(out, "fileName", term.file_name);
  return out;
}

OrderedJson to_json(const TermFile& file) {
  return OrderedJson{{"id", file.id},
                     {"name", file.name},
                     {"size", file.size},
                     {"termCount", file.term_count},
                     {"uploadTime", file.upload_time}};
}

}  // namespace sorvantide::glossary
