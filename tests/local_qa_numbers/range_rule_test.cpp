// Tilde ranges, approximations and literals through the engine.
#include <gtest/gtest.h>

#include "local_qa/numbers/range_rule.hpp"
#include "support/local_qa_harness.hpp"

namespace sorvantide::local_qa::numbers {
namespace {

using testing::run_rules;
using testing::SegmentCase;

// The rules kept by the range tests. The list filters the results and does not switch other rules
// off, so number findings still influence what the range rules report.
const std::initializer_list<RuleKey> kRangeRules = {RuleKey::range_mismatch, RuleKey::range_missing,
                                                    RuleKey::range_approximation, RuleKey::range_literal,
                                                    RuleKey::range_review};

// Works on find_tilde_expressions alone. The keys matter because they are free of language and
// notation: “Abb. 1~3” and “图1至3” both become figure:1:3.
TEST(TildeExpressions, KeysOfEachKind) {
  struct Case {
    std::u16string text;
    std::string language;
    // A range key is kind, lower and upper value, as in number:5:10. An approximation has just its
    // value, and a code literal keeps its full text with the backticks.
    std::vector<std::string> keys;
  };
  // Near misses stand beside the hits: “between 5 and 10” is a range but “5 and 10” is not, and
  // “10fache” has no second value. Values are normalised by language, so the German “1.000~2.000”
  // gives number:1000:2000, and the consecutive list “1, 2, 3” shrinks to figure:1:3.
  const std::vector<Case> cases = {
      {u"5~10 mm", "en", {"number:5:10"}},
      {u"Abb. 1~3", "de", {"figure:1:3"}},
      {u"图1至3", "zh", {"figure:1:3"}},
      {u"Figures 1, 2, 3", "en", {"figure:1:3"}},
      {u"~5 g", "en", {"5"}},
      {u"约5 g", "zh", {"5"}},
      {u"10 mm 左右", "zh", {"10"}},
      {u"between 5 and 10", "en", {"number:5:10"}},
      {u"5 and 10", "en", {}},
      {u"1.000~2.000", "de", {"number:1000:2000"}},
      {u"five to ten", "en", {"number:5:10"}},
      {u"run `cd ~/bin` now", "en", {"`cd ~/bin`"}},
      // Multiplier ranges, with digits or words; a connector is required.
      {u"eine 2- bis 3fache Menge", "de", {"number:2:3"}},
      {u"eine zwei- bis dreifache Menge", "de", {"number:2:3"}},
      {u"a two- to threefold amount", "en", {"number:2:3"}},
      {u"a 2-3-fold increase", "en", {"number:2:3"}},
      {u"eine 10fache Menge", "de", {}},
      // A number word is never the unit of a range side.
      {u"eine zwei~dreifache Menge", "de", {"number:2:3"}},
      {u"one~two", "en", {"number:1:2"}},
      {u"5 Ω~10 \u2126", "en", {"number:5:10"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> keys;
    for (const auto& e : find_tilde_expressions(c.text, range_conventions(c.language))) keys.push_back(to_utf8(e.key));
    // The whole list is compared, so an additional expression fails the row just like a missing
    // one.
    EXPECT_EQ(keys, c.keys) << to_utf8(c.text);
  }
}

// Each pair writes one relation in two notations, and neither side may be reported as lacking a
// counterpart.
TEST(TildeRangeRule, MatchedExpressionsGiveNothing) {
  const std::vector<SegmentCase> cases = {
      {"Length 5~10 mm", "Länge 5-10 mm"},
      {"Siehe Abb. 1~3.", "见图1至3。", "de-DE", "zh-CN"},
      {"See Figures 1, 2, 3.", "见图1~3。", "en-US", "zh-CN"},
      {"Add ~5 g.", "加入约5 g。", "en-US", "zh-CN"},
      {"Between 5 and 10 mm.", "5～10 mm。", "en-US", "zh-CN"},
      {"Run `cd ~/bin` first.", "Zuerst `cd ~/bin` ausführen."},
      {"eine zwei~dreifache Menge", "a two- to threefold amount", "de-DE", "en-US"},
      {"a 2~3-fold increase", "eine 2- bis 3fache Steigerung", "en-US", "de-DE"},
  };
  for (const auto& c : cases) {
    auto issues = run_rules(c, kRangeRules);
    // Reads issues[0] only if there is one, so the text after the colon names the unexpected
    // finding.
    EXPECT_TRUE(issues.empty()) << c.source << " | " << c.target << " : " << (issues.empty() ? "" : issues[0].message);
  }
}

TEST(TildeRangeRule, MismatchesAndTheirMessages) {
  // With the number rules on, their findings on 4 and 3 explain the range; alone it is reported.
  QASettings symbols_only;
  // With these two groups off, no number finding takes precedence and the range rule has to speak
  // for itself.
  symbols_only.numeric = symbols_only.accuracy = false;
  // “1, 2, 4” is not consecutive and so forms no range, which leaves “图1~3” in the target without
  // a partner.
  auto missing = run_rules({"See Figures 1, 2, 4.", "见图1~3。", "en-US", "zh-CN"}, kRangeRules, symbols_only);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].rule, RuleKey::range_missing);
  EXPECT_EQ(missing[0].severity, Severity::major);
  EXPECT_EQ(missing[0].category, "Symbol Mismatch");
  EXPECT_EQ(missing[0].message, "Range relation may be missing (~)：Source“No counterpart found”；Target“图1~3”。");
  // Nothing in the source corresponds to the range, so there is no source text to mark.
  EXPECT_FALSE(missing[0].source_highlight.has_value());
  // The highlight starts at 图, offset 1, not at the digit: the figure word is part of the
  // expression.
  EXPECT_EQ(missing[0].target_highlight_index, 1);

  // The value 5 is on both sides and only the tilde is lost, so this is an approximation finding
  // and not a missing number.
  auto approximation = run_rules({"Add ~5 g.", "加入 5 g。", "en-US", "zh-CN", UiLanguage::zh}, kRangeRules);
  ASSERT_EQ(approximation.size(), 1u);
  EXPECT_EQ(approximation[0].rule, RuleKey::range_approximation);
  EXPECT_EQ(approximation[0].message, "近似表达不一致 (~)：原文“~5”；译文“未找到对应内容”。");
  EXPECT_EQ(approximation[0].source_highlight, "~5");
}

TEST(TildeRangeRule, NumberFindingExplainsTheRange) {
  auto issues = run_rules({"Use 5~10 units", "5-11 Einheiten verwenden"}, kRangeRules);
  // The message is evaluated only when the check fails, which means that issues is not empty then.
  EXPECT_TRUE(issues.empty()) << issues[0].message;
  // Same texts and settings, other filter: the 11 that is not in the source is already reported
  // here, which is why the run above stays silent about the range.
  auto numbers = run_rules({"Use 5~10 units", "5-11 Einheiten verwenden"}, {RuleKey::number_extra});
  EXPECT_EQ(numbers.size(), 1u);
}

// A tilde with no number beside it is neither range nor approximation, so it yields a hint at info
// level instead of an error.
TEST(TildeRangeRule, LoneTildeIsOnlyReviewed) {
  auto issues = run_rules({"Press the key ~ then enter.", "Taste drücken und bestätigen."}, kRangeRules);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].rule, RuleKey::range_review);
  EXPECT_EQ(issues[0].severity, Severity::info);
  EXPECT_EQ(issues[0].category, "Range or approximation review");
  EXPECT_EQ(issues[0].message, "The meaning or counterpart of “~” could not be determined reliably. Please review.");
  EXPECT_EQ(issues[0].source_highlight_index, 14);
}

}  // namespace
}  // namespace sorvantide::local_qa::numbers
