/*
 * Looks up display texts in the generated table: the language picks one index, the key or rule the
 * other. A Texts object holds nothing but its language, so one object per language is built on
 * first use and handed out by reference. Messages with arguments go through fill_placeholders,
 * which reads the {0}, {1} syntax. Enum values index the arrays directly and without a range
 * check, so their order has to match the order of the generated table.
 */
#include "local_qa/texts.hpp"

#include <array>
#include <charconv>
#include <vector>

#include "local_qa/texts_table.hpp"

namespace sorvantide::local_qa {
namespace {

std::size_t index_of(UiLanguage language) { return static_cast<std::size_t>(language); }

// One entry set per language, built once.
const std::vector<Texts>& all_texts() {
  // The first call builds the list, once even when several threads arrive together. It is not
  // changed afterwards, so the references that texts() hands out stay valid.
  static const std::vector<Texts> sets = [] {
    std::vector<Texts> list;
    for (std::size_t i = 0; i < kUiLanguageCount; ++i) list.emplace_back(static_cast<UiLanguage>(i));
    return list;
  }();
  return sets;
}

}  // namespace

std::optional<UiLanguage> parse_ui_language(std::string_view code) {
  for (std::size_t i = 0; i < kUiLanguageCount; ++i) {
    if (table::kLanguageCodes[i] == code) return static_cast<UiLanguage>(i);
  }
  return std::nullopt;
}

std::string_view ui_language_code(UiLanguage language) {
  return table::kLanguageCodes[index_of(language)];
}

std::string fill_placeholders(std::string_view text, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(text.size() + 32);
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '{') {
      const std::size_t close = text.find('}', i + 1);
      // At least one character must stand between the braces, so "{}" is copied as plain text.
      if (close != std::string_view::npos && close > i + 1) {
        std::size_t index = 0;
        const char* first = text.data() + i + 1;
        const char* last = text.data() + close;
        const auto [end, error] = std::from_chars(first, last, index);
        // The number has to fill the braces: "{1a}" stops before the closing brace, "{x}" and a
        // number too large for size_t fail, and all three are copied as written.
        if (error == std::errc{} && end == last) {
          if (index < args.size()) {
            out.append(*(args.begin() + index));
          } else {
            out.append(text.substr(i, close - i + 1));
          }
          // Reading goes on behind the closing brace of the template, so braces inside an inserted
          // argument are not taken for placeholders.
          i = close + 1;
          continue;
        }
      }
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

std::string_view Texts::text(TextKey key) const {
  return table::kTexts[index_of(language_)][static_cast<std::size_t>(key)].first;
}

std::string_view Texts::pair_message(TextKey key) const {
  return table::kTexts[index_of(language_)][static_cast<std::size_t>(key)].second;
}

std::string Texts::format(TextKey key, std::initializer_list<std::string_view> args) const {
  return fill_placeholders(text(key), args);
}

std::string Texts::missing_token(TextKey category, std::string_view token) const {
  // The template receives the category text as {0} and the token as {1}.
  return format(TextKey::missingToken, {text(category), token});
}

std::string_view Texts::category(RuleKey rule) const { return text(rule_category(rule)); }

std::string_view Texts::spacing_issue_category() const {
  return table::kSpacingIssueTexts[index_of(language_)].first;
}

std::string_view Texts::spacing_issue_message() const {
  return table::kSpacingIssueTexts[index_of(language_)].second;
}

const Texts& texts(UiLanguage language) { return all_texts()[index_of(language)]; }

std::string_view rule_name(RuleKey rule) {
  return table::kRuleNames[static_cast<std::size_t>(rule)];
}

std::optional<RuleKey> parse_rule_name(std::string_view name) {
  for (std::size_t i = 0; i < kRuleKeyCount; ++i) {
    if (table::kRuleNames[i] == name) return static_cast<RuleKey>(i);
  }
  return std::nullopt;
}

std::string_view text_key_name(TextKey key) {
  return table::kTextKeyNames[static_cast<std::size_t>(key)];
}

TextKey rule_category(RuleKey rule) {
  return table::kRuleCategories[static_cast<std::size_t>(rule)];
}

std::string phrase_for(UiLanguage language, std::string_view zh, std::string_view en) {
  if (language == UiLanguage::zh) return std::string(zh);
  if (language == UiLanguage::en) return std::string(en);
  const std::size_t en_column = index_of(UiLanguage::en);
  // The English text is the lookup key and must match exactly: rewording it at a caller but not in
  // the table turns the other languages back to English. The first matching row wins.
  for (const auto& row : table::kPhrases) {
    if (row[en_column] == en) return std::string(row[index_of(language)]);
  }
  return std::string(en);
}

std::string format_phrase(UiLanguage language, std::string_view zh, std::string_view en,
                          std::initializer_list<std::string_view> args) {
  return fill_placeholders(phrase_for(language, zh, en), args);
}

}  // namespace sorvantide::local_qa
