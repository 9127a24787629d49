// Full-width digits and numeric signs, run through the engine.
#include <gtest/gtest.h>

#include "support/local_qa_harness.hpp"

namespace sorvantide::local_qa::numbers {
namespace {

using testing::run_rules;
using testing::SegmentCase;

// Same digits, different width: the values agree, so this is a minor formatting finding.
TEST(CharacterWidthRule, FullWidthDigitsOnOneSide) {
  auto issues = run_rules({"Order 12 units", "Bestellen Sie １２ Stück"}, {RuleKey::character_width_number});
  ASSERT_EQ(issues.size(), 1u);
  const auto& issue = issues[0];
  EXPECT_EQ(issue.severity, Severity::minor);
  EXPECT_EQ(issue.category, "Character Width Mismatch");
  EXPECT_EQ(issue.message,
            "Source “12” and target “１２” use different fullwidth/halfwidth symbols. Please verify the formatting.");
  EXPECT_EQ(issue.source_highlight, "12");
  EXPECT_EQ(issue.source_highlight_index, 6);
  EXPECT_EQ(issue.target_highlight, "１２");
  // Offset 14 is the first full-width digit, after “Bestellen Sie ”; each such digit counts as one
  // unit.
  EXPECT_EQ(issue.target_highlight_index, 14);
}

TEST(CharacterWidthRule, NonFindingsAndGermanTexts) {
  // Full-width digits alone are no finding. The rule needs a difference between the sides.
  EXPECT_TRUE(run_rules({"１２ Stück", "１２ Stück"}, {RuleKey::character_width_number}).empty());
  EXPECT_TRUE(run_rules({"12 units", "12 Stück"}, {RuleKey::character_width_number}).empty());
  // Only the digits are full-width here while the comma is ASCII, and this mixture is reported as
  // well.
  auto german = run_rules({"3,5 kg", "３,５ kg", "en", "de", UiLanguage::de}, {RuleKey::character_width_number});
  ASSERT_EQ(german.size(), 1u);
  EXPECT_EQ(german[0].category, "Abweichende Zeichenbreite");
  EXPECT_NE(german[0].message.find("„3,5“"), std::string::npos) << german[0].message;
}

TEST(NumericSignRule, SignsAndHyphens) {
  struct Case {
    std::string source;
    std::string target;
    // An empty list means that the signs agree or that the hyphen is no sign.
    std::vector<std::pair<std::string, std::string>> expected;  // source raw, target raw
  };
  // A hyphen is no minus in an identifier (A-5), a range (10-12) or a chemical name (2-甲基), and
  // the typographic minus equals the ASCII one. In “value -3 and 7” only the number that lost its
  // sign is reported. “±0.5” still pairs with “0,5” despite the other decimal separator.
  const std::vector<Case> cases = {
      {"-5 °C", "−5 °C", {}},
      {"at -5 degrees", "bei 5 Grad", {{"-5", "5"}}},
      {"at +5", "bei -5", {{"+5", "-5"}}},
      {"type A-5", "Typ A5", {}},
      {"pages 10-12", "Seiten 10 bis 12", {}},
      {"±0.5 mm", "0,5 mm", {{"±0.5", "0,5"}}},
      {"2-甲基", "2-methyl", {}},
      {"value -3 and 7", "Wert 3 und 7", {{"-3", "3"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " | " + c.target);
    auto issues = run_rules({c.source, c.target}, {RuleKey::numeric_sign});
    EXPECT_EQ(issues.size(), c.expected.size());
    // Bounded by the shorter list, as the size check above does not stop the test.
    for (std::size_t i = 0; i < std::min(issues.size(), c.expected.size()); ++i) {
      EXPECT_EQ(issues[i].source_highlight, c.expected[i].first);
      EXPECT_EQ(issues[i].target_highlight, c.expected[i].second);
      EXPECT_EQ(issues[i].severity, Severity::critical);
      EXPECT_EQ(issues[i].category, "Numeric Sign Mismatch");
    }
  }
}

TEST(NumericSignRule, MessageOffsetsAndChinese) {
  auto issues = run_rules({"温度为-5℃", "temperature 5 °C", "zh-CN", "en-US", UiLanguage::zh}, {RuleKey::numeric_sign});
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].category, "数值符号不一致");
  EXPECT_EQ(issues[0].message, "原文“-5”与译文“5”的数值符号不一致。");
  // The highlight begins at the sign (offset 3), not at the digit after it.
  EXPECT_EQ(issues[0].source_highlight_index, 3);
  // The target has no sign, so its highlight begins at the 5, offset 12.
  EXPECT_EQ(issues[0].target_highlight_index, 12);
  auto english = run_rules({"temperature -5 °C", "Temperatur 5 °C"}, {RuleKey::numeric_sign});
  ASSERT_EQ(english.size(), 1u);
  EXPECT_EQ(english[0].message, "Numeric signs differ between source “-5” and target “5”.");
}

TEST(NumericSignRule, OffOptionsSkipTheRules) {
  QASettings off;
  // The three options are cleared together, so the test does not tell which of them governs which
  // rule.
  off.numeric = off.numeric_symbol = off.accuracy = false;
  // The pair drops its minus just as “at -5 degrees” does above, so the silence comes from the
  // options.
  EXPECT_TRUE(run_rules({"at -5", "bei 5"}, {RuleKey::numeric_sign}, off).empty());
  EXPECT_TRUE(run_rules({"12", "１２"}, {RuleKey::character_width_number}, off).empty());
}

}  // namespace
}  // namespace sorvantide::local_qa::numbers
