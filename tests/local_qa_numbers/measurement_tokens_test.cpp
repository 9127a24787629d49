// Measurement tokens, unit normalisation, value ranges and pairing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "local_qa/numbers/measurement_tokens.hpp"
#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/utf16.hpp"
#include "local_qa/numbers/unit_tables.hpp"

namespace sorvantide::local_qa::numbers {
namespace {

// Reduces the tokens to their normalised keys, in text order and as UTF-8, so a failed comparison
// prints readable text.
std::vector<std::string> normalized(const MeasurementTokens& tokens) {
  std::vector<std::string> out;
  for (const auto& t : tokens) out.push_back(to_utf8(t.normalized));
  return out;
}

using Keys = std::vector<std::string>;

TEST(MeasurementTokens, SpellingsOfOneUnitNormaliseAlike) {
  struct Case {
    std::u16string text;
    Keys expected;
  };
  // Each key is number plus canonical unit without a blank. The unit may stand before the number
  // (day 5 gives 5d), a bare degree sign takes its scale from the end of the range (20° bis 30 °C
  // gives 20°C and 30°C), and a decimal comma becomes a point. "5 msec" and "5 mé" give nothing,
  // because m must not be read out of a longer word.
  const std::vector<Case> cases = {
      {u"5 mm", {"5mm"}},
      {u"5mm", {"5mm"}},
      {u"5 毫米", {"5mm"}},
      {u"5 millimeters", {"5mm"}},
      {u"5 Millimeter", {"5mm"}},
      {u"10 kPa", {"10kPa"}},
      {u"10 kpa", {"10kPa"}},
      {u"3 m/s", {"3m/s"}},
      {u"3 m·s⁻¹", {"3m·s^-1"}},
      {u"3 m per s", {"3m/s"}},
      {u"20° bis 30 °C", {"20°C", "30°C"}},
      {u"37 ℃", {"37°C"}},
      {u"2,5 ml", {"2.5mL"}},
      {u"100 mhz", {"100mHz"}},  // the canonical map reads "mhz" as millihertz
      {u"1/2 inch", {"fraction:1/2inch"}},
      {u"day 5", {"5d"}},
      {u"3-month", {"3month"}},
      {u"5 Meilen", {"5mi"}},
      {u"5 mmol/L", {"5mmol/L"}},
      {u"2 parts per million", {"2ppm"}},
      {u"5 msec", {}},
      {u"5 mé", {}},
  };
  for (const auto& c : cases) {
    // No text of the other side is passed here, so the keys depend on this text alone.
    EXPECT_EQ(normalized(measurement_tokens(c.text, std::nullopt, true)), c.expected) << to_utf8(c.text);
  }
}

// Offsets are UTF-16 code units: the emoji takes two and the blank one, so the number starts at 3.
// The four characters of 12,5 and another blank put the unit at 8.
TEST(MeasurementTokens, PositionsOfNumberAndUnit) {
  auto tokens = measurement_tokens(u"😀 12,5 kg", std::nullopt, true);
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].index, 3u);
  EXPECT_EQ(tokens[0].number_index, 3u);
  EXPECT_EQ(tokens[0].unit_index, 8u);
  EXPECT_EQ(tokens[0].raw_number, u"12,5");
  EXPECT_EQ(tokens[0].normalized_number, u"12.5");
  EXPECT_TRUE(tokens[0].has_separator_space);
}

// A unit such as 年 counts only if the other side's text supports it: "3 years" does, "after three"
// does not. The check works in either direction and both spellings give 3year.
TEST(MeasurementTokens, WeakUnitsNeedTheOtherSide) {
  EXPECT_EQ(normalized(measurement_tokens(u"3年", std::u16string_view(u"3 years"))), Keys{"3year"});
  EXPECT_EQ(normalized(measurement_tokens(u"3年", std::u16string_view(u"after three"))), Keys{});
  EXPECT_EQ(normalized(measurement_tokens(u"3 years", std::u16string_view(u"3年"))), Keys{"3year"});
}

// The A after "step 2" belongs to a label and must not be read as the unit of 2.
TEST(MeasurementTokens, StepLabelIsNoMeasurement) {
  EXPECT_TRUE(measurement_tokens(u"step 2 A (A_1)", std::nullopt, true).empty());
}

TEST(UnitNormalisation, CanonicalForms) {
  struct Case {
    std::u16string unit;
    std::u16string expected;
  };
  // The Greek letter μ and the micro sign µ look alike but are different characters; the micro
  // sign is the canonical one. Words, blanks around ^ and wrong case such as kPA are folded as
  // well.
  for (const auto& c : std::vector<Case>{{u"毫米", u"mm"},
                                         {u"μm", u"µm"},
                                         {u"m per s", u"m/s"},
                                         {u"米每秒", u"m/s"},
                                         {u"m ^ 2", u"m^2"},
                                         {u"Ω", u"Ω"},
                                         {u"kPA", u"kPa"},
                                         {u"mhz", u"mHz"},
                                         {u"°C", u"°C"},
                                         {u"degrees Celsius", u"°C"}}) {
    EXPECT_EQ(to_utf8(normalize_unit(c.unit)), to_utf8(c.expected)) << to_utf8(c.unit);
  }
}

TEST(ValueRanges, NumbersUnitsAndConnectors) {
  auto ranges = value_ranges(u"von 20° bis 30 °C und 5-10 mm");
  ASSERT_EQ(ranges.size(), 2u);
  // The bare ° on the left is completed to °C from the right end of the range.
  EXPECT_EQ(ranges[0].left_unit, u"°C");
  EXPECT_EQ(ranges[0].right_unit, u"°C");
  EXPECT_EQ(ranges[1].left_number, u"5");
  EXPECT_EQ(ranges[1].right_number, u"10");
  // In 5-10 mm the left side has no sign at all, and its unit stays empty instead of being copied
  // from the right.
  EXPECT_EQ(ranges[1].left_unit, u"");
  EXPECT_EQ(ranges[1].right_unit, u"mm");
}

// The result holds the indexes of the tokens that found a partner. With two 5 mm against one, only
// source index 0 is paired; index 1 is left over for a rule to report.
TEST(PairMeasurements, ClosestRanksAndRanges) {
  std::u16string source = u"5 mm, then 5 mm";
  std::u16string target = u"5 mm";
  auto s = measurement_tokens(source, target);
  auto t = measurement_tokens(target, source);
  auto pairing = pair_measurements(s, t, source, target);
  EXPECT_EQ(pairing.source, (std::set<std::size_t>{0}));
  EXPECT_EQ(pairing.target, (std::set<std::size_t>{0}));

  std::u16string range_source = u"5-10 mm";
  std::u16string range_target = u"5 mm-10 mm";
  auto rs = measurement_tokens(range_source, range_target);
  auto rt = measurement_tokens(range_target, range_source);
  ASSERT_EQ(rt.size(), 2u);
  // The source writes the unit once for the whole range. Reading both texts as ranges lets the
  // target's separate 5 mm and 10 mm both count as paired.
  auto through_ranges = pair_measurements(rs, rt, range_source, range_target);
  EXPECT_EQ(through_ranges.target, (std::set<std::size_t>{0, 1}));
}

// The target's 5 mm looks extra, but in "5 and 10 mm" the 5 borrows the mm of the 10. In "5
// apples. 10 mm" the 5 belongs to something else, so the same token stays unexplained.
TEST(PairMeasurements, SharedUnitExplainsExtraTargetMeasurement) {
  std::u16string source = u"5 and 10 mm";
  std::u16string target = u"5 mm and 10 mm";
  auto s = measurement_tokens(source, target);
  auto t = measurement_tokens(target, source);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_TRUE(extra_explained_by_shared_unit(t[0], source, s, target));
  std::u16string separate = u"5 apples. 10 mm";
  EXPECT_FALSE(extra_explained_by_shared_unit(t[0], separate, measurement_tokens(separate, target), target));
}


// The spelling matcher under every measurement search: each spelling that starts at a
// place, longest first, blanks inside a spelling matching a run of blanks; a prefix of a
// spelling is no spelling unless it is one of its own.
TEST(UnitVocabulary, SpellingsStartingAtAPlace) {
  struct Case {
    std::u16string text;
    std::size_t at;
    std::vector<std::size_t> ends;
  };
  // Ends are offsets just past a match: in "5 mmol/L" from 2 they are 6 for mmol, 4 for mm and 3
  // for m. A match may stop inside a word, as the 3 in "2 metric" shows, so a caller has to check
  // for itself what follows. Starting at the end of the text gives no match.
  const std::vector<Case> cases = {
      {u"5 mm.", 2, {4, 3}},
      {u"5 mmol/L", 2, {6, 4, 3}},
      {u"2 metric   tons", 2, {15, 14, 3}},
      {u"2 metric", 2, {3}},
      {u"5 毫米", 2, {4}},
      {u"5 xyz", 2, {}},
      {u"5 mm", 4, {}},
  };
  const auto& vocabulary = UnitVocabulary::instance();
  for (const auto& c : cases) {
    EXPECT_EQ(vocabulary.spellings_at(c.text, c.at), c.ends) << to_utf8(c.text) << " at " << c.at;
  }
}

TEST(UnitVocabulary, WholeSpellings) {
  struct Case {
    std::u16string text;
    bool spelling;
  };
  // The whole text has to be one spelling: m and mm pass, mmm does not, and neither does the empty
  // text. Kilomete fails although longer spellings begin with it.
  const std::vector<Case> cases = {
      {u"mm", true},        {u"m", true},      {u"metric  ton", true}, {u"metric ton", true},
      {u"metric", false},   {u"mmm", false},   {u"", false},           {u"毫米", true},
      {u"Kilometern", true}, {u"Kilomete", false},
  };
  const auto& vocabulary = UnitVocabulary::instance();
  for (const auto& c : cases) EXPECT_EQ(vocabulary.is_spelling(c.text), c.spelling) << to_utf8(c.text);
}

}  // namespace
}  // namespace sorvantide::local_qa::numbers
