#include "local_qa/context.hpp"

#include <stdexcept>

namespace sorvantide::local_qa {
namespace {

std::string text_field(const Json& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end() || found->is_null()) return {};
  if (!found->is_string()) throw std::invalid_argument(std::string("term.") + key + " must be text");
  return found->get<std::string>();
}

std::optional<std::string> optional_text(const Json& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) throw std::invalid_argument(std::string("term.") + key + " must be text");
  return found->get<std::string>();
}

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

bool flag(const Json& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end() || found->is_null()) return false;
  if (!found->is_boolean()) throw std::invalid_argument(std::string("term.") + key + " must be a boolean");
  return found->get<bool>();
}

}  // namespace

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
  term.case_sensitive = flag(json, "caseSensitive");
  term.occurrence_policy = optional_text(json, "occurrencePolicy");
  term.check_target_without_source = flag(json, "checkTargetWithoutSource");
  term.note = optional_text(json, "note");
  term.file_id = optional_text(json, "fileId");
  term.file_name = optional_text(json, "fileName");
  return term;
}

void from_json(const Json& json, TermEntry& term) { term = TermEntry::from_json(json); }

void from_json(const Json& json, LocalQAContext& context) {
  if (!json.is_object()) throw std::invalid_argument("the run context must be an object");
  context = LocalQAContext{};
  if (const auto found = json.find("regexTerminology"); found != json.end() && !found->is_null()) {
    if (!found->is_boolean()) throw std::invalid_argument("regexTerminology must be a boolean");
    context.regex_terminology = found->get<bool>();
  }
  for (auto [key, field] : {std::pair{"sourceLang", &LocalQAContext::source_lang},
                            std::pair{"translationDomain", &LocalQAContext::translation_domain}}) {
    const auto found = json.find(key);
    if (found == json.end() || found->is_null()) continue;
    if (!found->is_string()) throw std::invalid_argument(std::string(key) + " must be text");
    context.*field = found->get<std::string>();
  }
}

std::vector<TermEntry> terms_from_json(const Json& list) {
  if (list.is_null()) return {};
  if (!list.is_array()) throw std::invalid_argument("terminology must be a list");
  std::vector<TermEntry> terms;
  terms.reserve(list.size());
  for (const auto& item : list) terms.push_back(TermEntry::from_json(item));
  return terms;
}

}  // namespace sorvantide::local_qa
