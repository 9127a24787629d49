#pragma once
// QASettings: the check's rule switches. The check page always sends the same fixed set
// (all on except `unitSpace`); the engine never reads `tone`, `unitSpace` or
// `languageToolOffline`.
#include "util/json.hpp"

namespace sorvantide::local_qa {

struct QASettings {
  bool accuracy = true;
  bool grammar = true;
  bool terminology = true;
  bool spacing = true;
  bool omissions = true;
  bool fluency = true;
  bool tone = true;
  bool source_errors = true;
  bool numeric = true;
  bool all_upper_case = true;
  bool camel_case = true;
  bool alpha_numeric = true;
  bool numeric_symbol = true;
  bool symbol = true;
  bool consistency = true;
  bool measurements = true;
  bool punctuation = true;
  bool unit_space = false;
  bool tags = true;
  bool ignore_cf_style = true;
  bool language_tool_offline = true;

  // The pages' record (camelCase keys). An absent key reads as off, as the pages' own
  // engine treated it, except `ignoreCfStyle`, which reads as on; a present key that is
  // not a boolean throws std::invalid_argument naming the key.
  static QASettings from_json(const Json& json);
  OrderedJson to_json() const;

  // Any of the flags that switch on the superscript-aware view of a segment.
  bool wants_superscript_view() const {
    return numeric || accuracy || numeric_symbol || measurements || alpha_numeric;
  }
};

// Command argument decoding (lib::CommandArgs::get).
inline void from_json(const Json& json, QASettings& settings) { settings = QASettings::from_json(json); }

}  // namespace sorvantide::local_qa
