#pragma once
// The built-in percent-basis families (mass, volume and mole percent): checked like
// glossary terms, and their "%" signs left out of the symbol counts.
#include <string>
#include <string_view>
#include <vector>

#include "local_qa/utf16.hpp"

namespace sorvantide::local_qa::glossary {

struct PercentForm {
  std::u16string text;
  bool case_sensitive = true;
  bool operator==(const PercentForm&) const = default;
};

struct PercentOccurrence {
  PercentForm form;
  std::size_t index = 0;
  std::size_t end = 0;
};

// `PercentBasisMatch`.
struct PercentBasisMatch {
  std::string family;  // "mass-percent", "volume-percent", "mole-percent"
  std::vector<PercentOccurrence> source_occurrences;
  std::vector<PercentOccurrence> target_occurrences;
  std::vector<PercentForm> accepted_target_forms;
};

enum class PercentLanguage { none, de, en, zh };
// The target language family for percent forms ("zh" also for any language when the
// target text holds a CJK ideograph).
PercentLanguage percent_language(std::string_view target_lang, std::u16string_view target);

// `findPercentBasis`: one match per family that occurs in the source.
std::vector<PercentBasisMatch> find_percent_basis(std::u16string_view source, std::u16string_view target,
                                                  std::string_view target_lang);

enum class MissingPercentForm { basis_conflict, unlisted_percent_form, missing_percent_form };
// `classifyMissingPercentForm`; `blanked_target` has the counted occurrences blanked out.
MissingPercentForm classify_missing_percent_form(const PercentBasisMatch& match, std::u16string_view blanked_target,
                                                 std::string_view target_lang);

// `percentBasisSpans`: the places whose "%" signs the symbol count leaves out.
struct PercentBasisSpans {
  std::vector<TextSpan> source;
  std::vector<TextSpan> target;
};
PercentBasisSpans percent_basis_spans(const std::vector<PercentBasisMatch>& matches, std::u16string_view target,
                                      std::string_view target_lang);

}  // namespace sorvantide::local_qa::glossary
