/*
 * Guards the message texts twice: the JSON file is checked for complete and consistent
 * translations, and the compiled lookup is then compared with that same file. The later tests call
 * the compiled functions directly and pin down how arguments, unknown phrases and unknown language
 * codes are handled. Each test that needs the JSON loads it afresh, so the tests share no state
 * and can run in any order.
 */
#include <fstream>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "local_qa/texts.hpp"
#include "local_qa/texts_table.hpp"
#include "util/json.hpp"

namespace sorvantide::local_qa {
namespace {

Json load_texts() {
  std::ifstream in(SORVANTIDE_LOCAL_QA_TEXTS_JSON);
  return Json::parse(in);
}

// A set drops repeats, so a translation may use a placeholder more often than the English text or
// in another order and still match.
std::set<std::string> placeholders(const Json& text) {
  std::set<std::string> found;
  // Dumping a pair as JSON puts both of its strings into one text, so their placeholders are
  // collected together. The result needs a name because the regex iterators point into it during
  // the loop.
  const std::string flat = text.is_array() ? text.dump() : text.get<std::string>();
  static const std::regex pattern(R"(\{\d+\})");
  for (auto it = std::sregex_iterator(flat.begin(), flat.end(), pattern); it != std::sregex_iterator(); ++it) {
    found.insert(it->str());
  }
  return found;
}

TEST(TextsTest, EveryTextHasAllSevenLanguagesWithTheSamePlaceholders) {
  const Json table = load_texts();
  const std::vector<std::string> languages = {"en", "zh", "de", "ja", "ko", "fr", "es"};
  // The list is compared with its order, and a mismatch ends the test because the loops below rely
  // on these codes.
  ASSERT_EQ(table["languages"].get<std::vector<std::string>>(), languages);
  for (const char* section : {"localQATexts", "familyTexts"}) {
    for (const auto& [key, entry] : table[section].items()) {
      SCOPED_TRACE(key);
      const Json& english = entry["en"];
      for (const auto& language : languages) {
        EXPECT_TRUE(entry.contains(language)) << language;
        // The const lookup below cannot add an absent key, so a language already reported as
        // missing is skipped.
        if (!entry.contains(language)) continue;
        const Json& text = entry[language];
        EXPECT_EQ(text.type(), english.type()) << language;
        if (text.is_array()) {
          EXPECT_EQ(text.size(), 2u) << language;
          // The empty check comes first because a wrong size only records a failure, and text[0]
          // needs an element.
          EXPECT_FALSE(text.empty() || text[0].get<std::string>().empty()) << language;
        }
        EXPECT_EQ(placeholders(text), placeholders(english)) << language;
      }
      // Every placeholder names an argument.
      for (const auto& placeholder : placeholders(english)) {
        // stoul stops at the closing brace, so "{1}" gives 1, which requires at least two entries
        // in args.
        const auto index = std::stoul(placeholder.substr(1));
        EXPECT_LT(index, entry["args"].size()) << placeholder;
      }
    }
  }
  for (const auto& language : languages) {
    SCOPED_TRACE(language);
    EXPECT_TRUE(table["spacingIssueTexts"].contains(language));
    // The default empty array makes a missing language fail with size 0 instead of throwing.
    EXPECT_EQ(table["spacingIssueTexts"].value(language, Json::array()).size(), 2u);
  }
  EXPECT_EQ(table["spacingIssueTexts"]["zh"][0], "空格异常");
  EXPECT_EQ(table["localQATexts"]["tags"]["zh"], "标签错误");
}

TEST(TextsTest, RulesNameCategoriesThatExist) {
  const Json table = load_texts();
  std::set<std::string> categories_seen;
  for (const auto& [rule, category] : table["rules"].items()) {
    const std::string key = category.get<std::string>();
    // A rule's category may live in either section, so both are tried.
    const bool exists = table["localQATexts"].contains(key) || table["familyTexts"].contains(key);
    EXPECT_TRUE(exists) << rule << " -> " << key;
  }
  // The compiled table holds exactly what the file holds.
  for (std::size_t i = 0; i < kTextKeyCount; ++i) {
    // The cast needs the enumerators to run from 0 to the count without gaps; the language and
    // rule loops rely on the same.
    const auto key = static_cast<TextKey>(i);
    const std::string name(text_key_name(key));
    const Json& entry = table["localQATexts"].contains(name) ? table["localQATexts"][name] : table["familyTexts"][name];
    for (std::size_t l = 0; l < kUiLanguageCount; ++l) {
      const auto language = static_cast<UiLanguage>(l);
      const Json& text = entry[std::string(ui_language_code(language))];
      // For a pair, text() answers with its first string, so that one is compared.
      const std::string first = text.is_array() ? text[0].get<std::string>() : text.get<std::string>();
      EXPECT_EQ(texts(language).text(key), first) << name;
    }
  }
  for (std::size_t i = 0; i < kRuleKeyCount; ++i) {
    const auto rule = static_cast<RuleKey>(i);
    // The round trip also fails if two rules share a name, since parsing can return only one of
    // them.
    EXPECT_EQ(parse_rule_name(rule_name(rule)), rule);
  }
}

TEST(TextsTest, MessagesTakeTheirArguments) {
  EXPECT_EQ(texts(UiLanguage::en).format(TextKey::numberMessage, {"12"}),
            "Source contains number “12”, but it is missing from the target.");
  EXPECT_EQ(texts(UiLanguage::de).format(TextKey::numberMessage, {"12"}),
            "Der Ausgangstext enthält die Zahl „12“, die in der Übersetzung fehlt.");
  EXPECT_EQ(texts(UiLanguage::en).missing_token(TextKey::uppercase, "API"),
            "Uppercase Token “API” from the source is missing from the target.");
  EXPECT_EQ(texts(UiLanguage::en).pair_message(TextKey::empty),
            "Source has content, but the target translation is empty.");
  EXPECT_EQ(texts(UiLanguage::fr).spacing_issue_category(), "Anomalie d’espacement");
  // The same argument may appear twice.
  EXPECT_EQ(texts(UiLanguage::en).format(TextKey::numberOrderMessage, {"1", "2"}),
            "Relative order of “1” and “2” (source [1 … 2] ➔ target [2 … 1]) appears inverted.");
}

TEST(TextsTest, PhraseLookups) {
  EXPECT_EQ(phrase_for(UiLanguage::en, "中文", "English"), "English");
  EXPECT_EQ(phrase_for(UiLanguage::zh, "中文", "English"), "中文");
  // A phrase the table does not hold falls back to English.
  EXPECT_EQ(phrase_for(UiLanguage::ko, "中文", "Not in the phrase table"), "Not in the phrase table");
  // The engine reads the pages' phrase table: every translated language answers in its own.
  struct Row {
    UiLanguage language;
    std::string expected;
  };
  const Row rows[] = {{UiLanguage::de, "Gruppe"}, {UiLanguage::ja, "グループ"}, {UiLanguage::ko, "그룹"},
                      {UiLanguage::fr, "Groupe"}, {UiLanguage::es, "Grupo"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(phrase_for(row.language, "组", "Group"), row.expected);
  }
  EXPECT_EQ(format_phrase(UiLanguage::de, "已忽略的问题（{0}）", "Ignored issues ({0})", {"3"}),
            "Ignorierte Probleme (3)");
  // Only argument 0 is given, so {1} stays in the text as written.
  EXPECT_EQ(format_phrase(UiLanguage::en, "{0}和{1}", "{0} and {1}", {"a"}), "a and {1}");
  // Only braces around a number are filled; "{x}" and the lone brace are copied.
  EXPECT_EQ(fill_placeholders("{x} {0} {", {"v"}), "{x} v {");
  EXPECT_EQ(parse_ui_language("ja"), UiLanguage::ja);
  EXPECT_EQ(parse_ui_language("pt"), std::nullopt);
}

}  // namespace
}  // namespace sorvantide::local_qa
