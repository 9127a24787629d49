/*
 * Converts the rule switches from and to JSON through one table that pairs each key with its
 * member. Reading and writing both walk that table, so a new switch needs a row there to take part
 * in either.
 */
#include "local_qa/settings.hpp"

#include <stdexcept>

namespace sorvantide::local_qa {
namespace {

struct Flag {
  const char* key;
  bool QASettings::*member;
};

// A member without a row would keep its default on reading and be missing from the written record.
constexpr Flag kFlags[] = {
    {"accuracy", &QASettings::accuracy},
    {"grammar", &QASettings::grammar},
    {"terminology", &QASettings::terminology},
    {"spacing", &QASettings::spacing},
    {"omissions", &QASettings::omissions},
    {"fluency", &QASettings::fluency},
    {"tone", &QASettings::tone},
    {"sourceErrors", &QASettings::source_errors},
    {"numeric", &QASettings::numeric},
    {"allUpperCase", &QASettings::all_upper_case},
    {"camelCase", &QASettings::camel_case},
    {"alphaNumeric", &QASettings::alpha_numeric},
    {"numericSymbol", &QASettings::numeric_symbol},
    {"symbol", &QASettings::symbol},
    {"consistency", &QASettings::consistency},
    {"measurements", &QASettings::measurements},
    {"punctuation", &QASettings::punctuation},
    {"unitSpace", &QASettings::unit_space},
    {"tags", &QASettings::tags},
    {"ignoreCfStyle", &QASettings::ignore_cf_style},
    {"languageToolOffline", &QASettings::language_tool_offline},
};

}  // namespace

QASettings QASettings::from_json(const Json& json) {
  if (!json.is_object()) throw std::invalid_argument("options must be an object");
  QASettings settings;
  for (const auto& flag : kFlags) {
    const auto found = json.find(flag.key);
    if (found == json.end() || found->is_null()) {
      // Null counts as absent. The default written in the struct is overwritten here: a record of
      // {} turns `accuracy` off although a plain QASettings has it on.
      settings.*flag.member = std::string_view(flag.key) == "ignoreCfStyle";
      continue;
    }
    if (!found->is_boolean()) {
      throw std::invalid_argument(std::string("options.") + flag.key + " must be a boolean");
    }
    settings.*flag.member = found->get<bool>();
  }
  return settings;
}

// Writes a value for each row, so from_json reads the result back to equal settings.
OrderedJson QASettings::to_json() const {
  OrderedJson out;
  for (const auto& flag : kFlags) out[flag.key] = this->*flag.member;
  return out;
}

}  // namespace sorvantide::local_qa
