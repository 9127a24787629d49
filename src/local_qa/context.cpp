/*
 * Decodes the run context and the glossary list from JSON, throwing std::invalid_argument as soon
 * as a value has the wrong type.
 */
#include "local_qa/context.hpp"

#include <stdexcept>

namespace sorvantide::local_qa {

void from_json(const Json& json, LocalQAContext& context) {
  if (!json.is_object()) throw std::invalid_argument("the run context must be an object");
  // Starting from a fresh context clears old values, so an absent or null key means the default.
  // It also leaves source_context empty.
  context = LocalQAContext{};
  if (const auto found = json.find("regexTerminology"); found != json.end() && !found->is_null()) {
    if (!found->is_boolean()) throw std::invalid_argument("regexTerminology must be a boolean");
    context.regex_terminology = found->get<bool>();
  }
  // Pairs each key with a pointer to its member, so both text fields share one set of checks.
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
