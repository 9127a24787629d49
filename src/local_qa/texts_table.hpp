#pragma once
// The raw text table generated from texts/local_qa_texts.json. Rules use texts.hpp;
// only texts.cpp and the table test read this directly.
#include <array>
#include <string_view>

#include "local_qa/texts_keys.hpp"

namespace sorvantide::local_qa::table {

// A text entry: `first` is the text (or template), `second` is only set for the pair
// entries ([category, message], e.g. `empty`).
struct TextPair {
  std::string_view first;
  std::string_view second;
};

extern const std::array<std::string_view, kUiLanguageCount> kLanguageCodes;
extern const std::array<std::string_view, kTextKeyCount> kTextKeyNames;
extern const std::array<std::uint8_t, kTextKeyCount> kArgumentCounts;
extern const std::array<std::string_view, kRuleKeyCount> kRuleNames;
extern const std::array<TextKey, kRuleKeyCount> kRuleCategories;
extern const std::array<std::array<TextPair, kTextKeyCount>, kUiLanguageCount> kTexts;
extern const std::array<TextPair, kUiLanguageCount> kSpacingIssueTexts;
extern const std::array<std::array<std::string_view, kUiLanguageCount>, kPhraseCount> kPhrases;

}  // namespace sorvantide::local_qa::table
