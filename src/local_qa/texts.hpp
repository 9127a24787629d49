#pragma once
// The local rules' display texts in the seven interface languages.
//
// All texts live in texts/local_qa_texts.json, which the build turns into a table (and
// which the pages import as well). A family adds its texts there:
//   - "localQATexts": the shared message keys (`number`, `numberMessage`, ...);
//   - "familyTexts": a family's own table, keys written "<table>.<entry>"
//     (e.g. "numberWidthTexts.category"); the enum value is TextKey::numberWidthTexts_category;
//   - "rules": our stable rule key -> the text key of its category. Every issue carries a
//     RuleKey; its category text is category_text(language, rule).
// Every entry has "args" (the argument names, documenting the placeholders) and one text
// per language; placeholders are {0}, {1}, ... in argument order, so a translation may
// move them around. A pair entry ([category, message], e.g. `empty`) is an array of two.
//
// Typical use inside a rule:
//   const Texts& t = texts(run.language);
//   issue.category = t.text(TextKey::number);
//   issue.message  = t.format(TextKey::numberMessage, {value});
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "local_qa/texts_keys.hpp"

namespace sorvantide::local_qa {

// "zh", "en", ... -> UiLanguage; nothing for any other code.
std::optional<UiLanguage> parse_ui_language(std::string_view code);
std::string_view ui_language_code(UiLanguage language);

// Replaces {0}, {1}, ... by the arguments as given; a placeholder without an argument
// stays as written.
std::string fill_placeholders(std::string_view text, std::initializer_list<std::string_view> args);

// One language's entry set (`localQATexts[uiLang]`).
class Texts {
 public:
  explicit Texts(UiLanguage language) : language_(language) {}
  UiLanguage language() const { return language_; }

  // The text of a key; for a pair entry its first text (the category).
  std::string_view text(TextKey key) const;
  // The second text of a pair entry (the message of `empty` / `untranslated`).
  std::string_view pair_message(TextKey key) const;
  // The text with its placeholders filled.
  std::string format(TextKey key, std::initializer_list<std::string_view> args) const;
  // `missingToken`: "<category text> “token” from the source is missing from the target."
  std::string missing_token(TextKey category, std::string_view token) const;
  // The category text of a rule.
  std::string_view category(RuleKey rule) const;
  // `spacingIssueTexts`: [0] the folded spacing category, [1] "Missing space before parentheses."
  std::string_view spacing_issue_category() const;
  std::string_view spacing_issue_message() const;

 private:
  UiLanguage language_;
};

const Texts& texts(UiLanguage language);

// Stable names: "empty_translation", ... (RuleKey) and "numberMessage", ... (TextKey).
std::string_view rule_name(RuleKey rule);
std::optional<RuleKey> parse_rule_name(std::string_view name);
std::string_view text_key_name(TextKey key);
TextKey rule_category(RuleKey rule);

// `phraseFor`: Chinese for "zh", English for "en", otherwise the shared phrase table's
// entry for the English text in that language (English when the table has none).
std::string phrase_for(UiLanguage language, std::string_view zh, std::string_view en);
// `formatPhrase`: phrase_for, then fill {0}, {1}, ...
std::string format_phrase(UiLanguage language, std::string_view zh, std::string_view en,
                          std::initializer_list<std::string_view> args);

}  // namespace sorvantide::local_qa
