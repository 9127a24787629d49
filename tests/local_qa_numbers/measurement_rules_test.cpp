// The measurement family through the engine.
#include <gtest/gtest.h>

#include "support/local_qa_harness.hpp"

namespace sorvantide::local_qa::numbers {
namespace {

using testing::run_rules;
using testing::SegmentCase;

// The array behind a namespace-scope initializer_list lives as long as the list itself, so the
// tests can pass it on at any time.
const std::initializer_list<RuleKey> kMeasurementRules = {
    RuleKey::measurement_micro_sign,  RuleKey::measurement_added_micro,   RuleKey::measurement_repeated_degree,
    RuleKey::measurement_missing,     RuleKey::measurement_misplaced_unit, RuleKey::measurement_extra};

// Holds only what varies between findings; the category is the same for every row and is checked
// in the loop.
struct Expected {
  RuleKey rule;
  Severity severity;
  std::string message;
};

TEST(MeasurementRules, FindingsAndNonFindings) {
  struct Case {
    SegmentCase segment;
    std::vector<Expected> expected;
  };
  // Findings are listed in the order the engine returns them: for "37 °°C" the doubled sign comes
  // first, then the missing °C. Units are compared by meaning, so 毫米 equals mm, but case can carry
  // the meaning: mhz matches mHz and not MHz. In "5 and 10 mm" the first number shares the unit of
  // the second, so writing "5 mm und 10 mm" adds nothing.
  const std::vector<Case> cases = {
      {{"Length 5 mm", "长度 5 毫米", "en", "zh-CN"}, {}},
      {{"Length 5 mm", "Länge 5 cm"},
       {{RuleKey::measurement_missing, Severity::critical, "Unit “mm” from “5 mm” is missing from the target."}}},
      {{"Pore 10 µm", "Pore 10 um"}, {{RuleKey::measurement_micro_sign, Severity::critical, "µm → um"}}},
      // The doubled sign is reported, and the target's "37 °" no longer reads as 37 °C.
      {{"Heat to 37 °C", "Auf 37 °°C erhitzen"},
       {{RuleKey::measurement_repeated_degree, Severity::minor, "Repeated degree symbol."},
        {RuleKey::measurement_missing, Severity::critical, "Unit “°C” from “37 °C” is missing from the target."}}},
      {{"Heat to 37 °", "Auf 37 °°C erhitzen"},
       {{RuleKey::measurement_repeated_degree, Severity::minor, "Repeated degree symbol."}}},
      // The ohm sign and the Greek capital omega are one unit; "mhz" is millihertz.
      {{"R = 5 \u2126", "R = 5 \u03A9"}, {}},
      {{"f = 5 mhz", "f = 5 mHz"}, {}},
      {{"f = 5 mhz", "f = 5 MHz"},
       {{RuleKey::measurement_missing, Severity::critical, "Unit “mhz” from “5 mhz” is missing from the target."}}},
      {{"Add 10 mg", "加入 10 个 mg", "en", "zh-CN"},
       {{RuleKey::measurement_misplaced_unit, Severity::critical,
         "Possible misplaced unit for “10 mg”: the target number “10” and unit “mg” are separated."}}},
      {{"Add 10 mg", "Zugabe 10 (mg)"},
       {{RuleKey::measurement_missing, Severity::critical, "Unit “mg” from “10 mg” is missing from the target."}}},
      {{"Heat for 5 min", "5 min und 3 kg erhitzen"},
       {{RuleKey::measurement_extra, Severity::minor,
         "The target contains the measurement “3 kg” with unit “kg”, which has no matching measurement in the source. "
         "Please verify whether the unit was added intentionally."}}},
      {{"Use 5 and 10 mm", "5 mm und 10 mm verwenden"}, {}},
      // A number that ends a word is no amount.
      {{"Computes ARG1 % ARG2", "인수_1 % 인수_2 계산", "en", "ko-KR"}, {}},
      {{"Computes the rest", "인수_1 % 인수_2 계산", "en", "ko-KR"}, {}},
      {{"Use 5-10 mm", "5 mm-10 mm verwenden"}, {}},
      {{"Set 100 MHz", "100 mhz einstellen"},
       {{RuleKey::measurement_missing, Severity::critical, "Unit “MHz” from “100 MHz” is missing from the target."}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.segment.source + " | " + c.segment.target);
    auto issues = run_rules(c.segment, kMeasurementRules);
    // A wrong count does not stop the row; the first message is printed to show what came instead.
    EXPECT_EQ(issues.size(), c.expected.size()) << (issues.empty() ? "" : " first: " + issues[0].message);
    // The smaller size bounds the loop, so a row that expects two findings and gets one compares
    // index 0 and never reads past either list.
    for (std::size_t i = 0; i < std::min(issues.size(), c.expected.size()); ++i) {
      EXPECT_EQ(issues[i].rule, c.expected[i].rule) << c.segment.source;
      EXPECT_EQ(issues[i].severity, c.expected[i].severity) << c.segment.source;
      EXPECT_EQ(issues[i].category, "Measurement Mismatch") << c.segment.source;
      EXPECT_EQ(issues[i].message, c.expected[i].message) << c.segment.source;
    }
  }
}

// The target's single 5 mm pairs with the first one in the source, so the second is the one left
// over. "Cut 5 mm, then " is 15 characters long, which gives the index 15 below.
TEST(MeasurementRules, CountHighlightsWhenAMeasurementRepeats) {
  auto issues = run_rules({"Cut 5 mm, then 5 mm", "5 mm schneiden"}, kMeasurementRules);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].severity, Severity::critical);
  // The key is built from the normalised measurement, without the blank of "5 mm", so other
  // spellings of the same amount can share it.
  EXPECT_EQ(issues[0].frequency_highlight_key, "measurement:5mm");
  // Both highlight lists are optional and must be present before they are dereferenced.
  ASSERT_TRUE(issues[0].source_highlights && issues[0].target_highlights);
  // The lists hold every occurrence on each side, two against one, whereas the single highlight
  // marks just the unmatched one.
  EXPECT_EQ(issues[0].source_highlights->size(), 2u);
  EXPECT_EQ(issues[0].target_highlights->size(), 1u);
  EXPECT_EQ(issues[0].source_highlight, "5 mm");
  EXPECT_EQ(issues[0].source_highlight_index, 15);
}

// The interface language changes the category text, not the finding. The target is highlighted in
// two places because number and unit stand apart: 10 at offset 3 and mg at 8.
TEST(MeasurementRules, MisplacedUnitHighlightsAndFrench) {
  auto issues = run_rules({"Add 10 mg", "加入 10 个 mg", "en", "zh-CN", UiLanguage::fr}, kMeasurementRules);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].category, "Incohérence de mesure") << issues[0].category;
  EXPECT_EQ(issues[0].target_highlight, "mg");
  // Offsets count characters, not UTF-8 bytes: 加 and 入 take one place each, although each needs
  // three bytes in the source string.
  EXPECT_EQ(issues[0].target_highlight_index, 8);
  ASSERT_TRUE(issues[0].target_highlights);
  ASSERT_EQ(issues[0].target_highlights->size(), 2u);
  EXPECT_EQ((*issues[0].target_highlights)[0].text, "10");
  EXPECT_EQ((*issues[0].target_highlights)[0].index, 3);
}

// Only the unit is highlighted, without its number: "Pore 10 " takes offsets 0 to 7 on both sides,
// so µm and um both start at 8.
TEST(MeasurementRules, MicroSignMessageHighlights) {
  auto issues = run_rules({"Pore 10 µm", "Pore 10 um"}, kMeasurementRules);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].source_highlight, "µm");
  EXPECT_EQ(issues[0].source_highlight_index, 8);
  EXPECT_EQ(issues[0].target_highlight, "um");
  EXPECT_EQ(issues[0].target_highlight_index, 8);
}

}  // namespace
}  // namespace sorvantide::local_qa::numbers
