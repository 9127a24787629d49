// Number tokens: dates, lists, intervals, fractions, powers, patents and decimal rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "local_qa/numbers/alphanumeric_tokens.hpp"
#include "local_qa/numbers/month_words.hpp"
#include "local_qa/numbers/number_tokens.hpp"
#include "local_qa/numbers/ordinals.hpp"
#include "local_qa/numbers/patent_numerals.hpp"
#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/utf16.hpp"

namespace sorvantide::local_qa::numbers {
namespace {

// Checks how numbers, powers, fractions, ordinals and mixed letter-digit identifiers are read out
// of UTF-16 text. Nearly all the tests run a table whose rows pair a text with the exact results
// it must give, so order and repeats count as much as values. Normalized keys are turned to UTF-8
// here so that rows can be written, and failures printed, as plain strings. Two tests walk their
// tables three times, because the finders keep results between calls. The rest look at single
// rules: offsets, ambiguous thirds, halves, pairing by rank and decimal marks.
std::vector<std::string> keys(const NumberTokens& tokens) {
  std::vector<std::string> out;
  for (const auto& t : tokens) out.push_back(to_utf8(t.normalized));
  return out;
}

using Keys = std::vector<std::string>;

// `other` is the text on the opposite side, and it can change how `text` is read: "(1,500)" alone
// gives 1.500, but beside "(1, 500)" it gives 1 and 500. An empty `expected` means that no token
// at all may come out.
struct TokenCase {
  std::u16string text;
  std::u16string other;
  std::string language;
  Keys expected;
};

// Keys are values, not spellings: 05 becomes 5, a decimal comma becomes a dot, and trailing zeros
// stay, as in 1.500. A mixed number folds into one fraction, so 1 1/2 is (1·2+1)/2 = 3/2, and the
// sign covers the whole of -2 1/4, giving -9/4. 4/0 cannot be a fraction and falls back to two
// plain numbers.
TEST(NumberTokens, NormalisedKeysOfEachForm) {
  // The language decides between list and decimals: "1,5, 2,5, 3,5" is three numbers in German and
  // six in English. For 10^-3 the base comes out twice, once as the plain number 10 and once
  // inside the power key.
  const std::vector<TokenCase> cases = {
      {u"am 05.03.2020 geliefert", u"", "de", {"5", "3", "2020"}},
      {u"Datum 2020.03.05", u"", "de", {"2020", "3", "5"}},
      {u"Schritte 1, 2, 3 folgen", u"", "de", {"1", "2", "3"}},
      {u"Werte 1,5, 2,5, 3,5", u"", "de", {"1.5", "2.5", "3.5"}},
      {u"values 1,5, 2,5, 3,5", u"", "en", {"1", "5", "2", "5", "3", "5"}},
      {u"im Intervall [1,5]", u"", "de", {"1", "5"}},
      {u"(1,500)", u"", "de", {"1.500"}},
      {u"(1,500)", u"(1, 500)", "de", {"1", "500"}},
      {u"3,5 mm", u"", "de", {"3.5"}},
      {u"1 1/2 cups", u"", "en", {"fraction:3/2"}},
      {u"-2 1/4", u"", "en", {"fraction:-9/4"}},
      {u"ISO 9001/2015", u"", "en", {"9001", "2015"}},
      {u"½", u"", "en", {"fraction:1/2"}},
      {u"2½", u"", "en", {"fraction:5/2"}},
      {u"三分之二", u"", "zh", {"fraction:2/3"}},
      {u"two thirds of it", u"", "en", {"fraction:2/3"}},
      {u"ein Drittel davon", u"", "de", {"fraction:1/3"}},
      {u"4/0", u"", "en", {"4", "0"}},
      {u"m²", u"", "en", {"power:m^2"}},
      {u"m^2", u"", "en", {"power:m^2"}},
      {u"m squared", u"", "en", {"power:m^2"}},
      {u"平方米", u"", "zh", {"power:m^2"}},
      {u"10^-3", u"", "en", {"10", "power:10^-3"}},
      {u"see EP 1234567 B1", u"", "en", {}},
      {u"SEQ ID NO 1234", u"", "en", {"1234"}},
      {u"GB/T 1234.5-2008", u"", "zh", {"1234.5", "2008"}},
      {u"5 mm", u"", "en", {"5"}},
      // Thousands groups: one number with one value, never a fragment.
      {u"1,000,000 units", u"", "en", {"1000000"}},
      {u"1.000.000 Einheiten", u"", "de", {"1000000"}},
      {u"1 000 000 unités", u"", "fr", {"1000000"}},
      {u"1\u202F000\u00A0km", u"", "fr", {"1000"}},
      {u"1,234,567.89", u"", "en", {"1234567.89"}},
      {u"1.234.567,89", u"", "de", {"1234567.89"}},
      // One group alone is grouped only when the other side writes the number ungrouped.
      {u"2,500", u"2500", "en", {"2500"}},
      {u"2.500", u"2500", "de", {"2500"}},
      {u"2,500", u"2600", "en", {"2.500"}},
      {u"2,500", u"", "de", {"2.500"}},
      {u"1,000,000 mm", u"", "en", {"1000000"}},
      {u"5 100 items", u"", "en", {"5", "100"}},
      // Dot-joined runs that are no grouping, and dates written with "/" or "-".
      {u"version 2.1.3", u"", "en", {"2.1.3"}},
      {u"on 03/04/2021", u"", "en", {"3", "4", "2021"}},
      {u"on 2021-03-04", u"", "en", {"2021", "3", "4"}},
      {u"on 13/04/2021", u"", "en", {"13", "4", "2021"}},
      {u"am 03.04.2021.", u"", "de", {"3", "4", "2021"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keys(number_tokens(c.text, c.other, c.language)), c.expected) << to_utf8(c.text);
  }
}

// A power's base is the whole identifier run before "^" or the superscripts; a run with no
// exponent after it gives nothing, however long, and the powers after it are still read.
// The month and ordinal words are kept for the last few texts asked about: texts of the
// same length, asked in turn and more of them than are kept, each get their own words.
TEST(NumberTokens, MonthAndOrdinalWordsFollowTheTextAsked) {
  // `months` holds month numbers from 1 and `ordinals` the values of the words, both in text
  // order.
  struct Row {
    std::u16string text;
    std::vector<int> months;
    std::vector<int> ordinals;
  };
  // The first three texts are 14 units long and the last three 13, so length alone cannot tell
  // neighbours apart. The Bond row expects nothing; a month showing up there would have leaked
  // from the June or July row.
  const std::vector<Row> rows = {
      {u"on 3 June 2020", {6}, {}},  {u"on 3 July 2020", {7}, {}},   {u"on 3 Bond 2020", {}, {}},
      {u"the first one", {}, {1}},   {u"the third one", {}, {3}},    {u"the fifth one", {}, {5}},
  };
  // From the second round on, every text is asked again after the five others have come between,
  // so both a kept result and one that was pushed out must lead to the same answer.
  for (int round = 0; round < 3; ++round) {
    for (const Row& row : rows) {
      SCOPED_TRACE(to_utf8(row.text) + " round " + std::to_string(round));
      std::vector<int> months;
      for (const auto& word : find_month_words(row.text)) months.push_back(word.month);
      std::vector<int> ordinals;
      for (const auto& word : find_ordinal_words(row.text)) ordinals.push_back(word.value);
      EXPECT_EQ(months, row.months);
      EXPECT_EQ(ordinals, row.ordinals);
    }
  }
}

// Alphanumeric tokens and glued numerals are kept for the last few texts too: texts of one
// length, asked in turn and more of them than are kept, each get their own.
TEST(NumberTokens, AlphanumericTokensAndGluedNumeralsFollowTheTextAsked) {
  struct Row {
    std::u16string text;
    std::vector<std::u16string> tokens;
    std::vector<std::u16string> glued;
  };
  // The two finders differ on the same text: tokens are folded to lower case while glued numerals
  // keep their spelling, and A1 is a token but no glued numeral, since a single letter before the
  // digits is not enough.
  const std::vector<Row> rows = {
      {u"see A1 ok", {u"a1"}, {}},           {u"see B2 ok", {u"b2"}, {}},
      {u"Kolben10 a", {u"kolben10"}, {u"Kolben10"}}, {u"Teller7 bb", {u"teller7"}, {u"Teller7"}},
      {u"no tokens", {}, {}},                {u"SEQ9 here", {u"seq9"}, {u"SEQ9"}},
  };
  for (int round = 0; round < 3; ++round) {
    for (const Row& row : rows) {
      SCOPED_TRACE(to_utf8(row.text) + " round " + std::to_string(round));
      std::vector<std::u16string> tokens;
      for (const auto& token : alphanumeric_tokens(row.text)) tokens.push_back(token.normalized);
      std::vector<std::u16string> glued;
      for (const auto& numeral : glued_reference_numerals(row.text)) glued.push_back(numeral.joined);
      EXPECT_EQ(tokens, row.tokens);
      EXPECT_EQ(glued, row.glued);
    }
  }
}

// Each way of writing an ordinal with digits, and texts that hold the number but none of them.
TEST(NumberTokens, OrdinalExpressions) {
  struct Row {
    std::u16string text;
    int n;
    std::optional<std::u16string> found;
  };
  // `n` is compared as a value, so 第03阶段 answers to 3, and as a whole number, so 14th does not
  // answer to 4. The long s (U+017F) counts as an s: 1ſt reads as 1st, while 2ſd would be "2sd",
  // which is no ordinal. A German "4." needs a word after it, and "claim" needs white space before
  // its number.
  const std::vector<Row> rows = {
      {u"见第 3 步", 3, u"第 3"},
      {u"第03阶段", 3, u"第03阶段"},
      {u"the 3rd step", 3, u"3rd"},
      {u"the 12TH step", 12, u"12TH"},
      {u"the 2\u017Fd step", 2, std::nullopt},
      {u"the 1\u017Ft step", 1, u"1\u017Ft"},
      {u"see Claim\u00A07 and", 7, u"Claim\u00A07"},
      {u"see claim\t7", 7, u"claim\t7"},
      {u"claim7 only", 7, std::nullopt},
      {u"Im 4. Schritt", 4, u"4. Schritt"},
      {u"der 4. schritt", 4, u"4. schritt"},
      {u"die 4. 5", 4, std::nullopt},
      {u"page 4 and 14", 4, std::nullopt},
      {u"14th", 4, std::nullopt},
      {u"no digits", 4, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(to_utf8(row.text));
    const auto expression = find_ordinal_expression(row.text, row.n);
    // Ends the test on a mismatch, so the comparison below cannot dereference an empty
    // `row.found`.
    ASSERT_EQ(expression.has_value(), row.found.has_value());
    if (expression) {
      EXPECT_EQ(expression->match_text, *row.found);
    }
  }
}

TEST(NumberTokens, PowerBasesAndExponents) {
  // 5000 times "a." and a final x make one run of 10,001 units.
  const std::u16string long_run = [] {
    std::u16string run;
    for (int i = 0; i < 5000; ++i) run += u"a.";
    return run + u"x";
  }();
  // A comma joins digits only: 1,5^2 has the base 1.5, but a,b^2 has just b. A base such as 2a, or
  // an exponent that runs into a letter as in x^2y, gives no power, though x²³a still yields the
  // exponent 2. A plus sign is dropped from the key and a minus is kept. Spoken forms are
  // case-sensitive, so "z Squared" gives nothing.
  const std::vector<std::pair<std::u16string, Keys>> cases = {
      {u"ab.5^2", {"power:ab.5^2"}},
      {u"1,5^2", {"power:1.5^2"}},
      {u"a,b^2", {"power:b^2"}},
      {u"a.a.a,a.a^2", {"power:a.a^2"}},
      {u"a.a.a.a ^ 3", {"power:a.a.a.a^3"}},
      {u"a.a.a.a x", {}},
      {u"2a^2", {}},
      {u"x^2y", {}},
      {u"x²³a", {"power:x^2"}},
      {u"x^ 2, y³", {"power:x^2", "power:y^3"}},
      {u"x⁻² and 10^-3", {"power:x^-2", "power:10^-3"}},
      {u"10^+3", {"power:10^3"}},
      // Spoken powers, each way of saying one.
      {u"z squared", {"power:z^2"}},
      {u"x cubed", {"power:x^3"}},
      {u"a zum Quadrat", {"power:a^2"}},
      {u"b im Quadrat", {"power:b^2"}},
      {u"c zum Kubus", {"power:c^3"}},
      {u"d hoch drei", {"power:d^3"}},
      {u"e hoch 2", {"power:e^2"}},
      {u"x的平方", {"power:x^2"}},
      {u"y的三次方", {"power:y^3"}},
      {u"z Squared", {}},
      {long_run, {}},
      {long_run + u" then m² and a.b.c^2", {"power:m^2", "power:a.b.c^2"}},
  };
  for (const auto& [text, expected] : cases) {
    // The trace is cut to 40 units, or the long run would flood the failure output.
    SCOPED_TRACE(to_utf8(text.substr(0, 40)));
    // Powers are asked for on their own here, so 10^-3 gives no separate 10 as it does through
    // `number_tokens`.
    EXPECT_EQ(keys(power_tokens(text, {})), expected);
  }
}

// February has no 31st, so the text must not be taken apart as a date: neither 31 nor 2020 may
// appear as a token of its own.
TEST(NumberTokens, InvalidDateGivesNoDayMonthYear) {
  auto tokens = keys(plain_number_tokens(u"31.02.2020", std::nullopt, "de"));
  EXPECT_EQ(std::count(tokens.begin(), tokens.end(), "31"), 0);
  EXPECT_EQ(std::count(tokens.begin(), tokens.end(), "2020"), 0);
}

// Read as a list, the text would give 1, 234 and 567, so a token that is just 1 shows that the
// commas were taken for separators.
TEST(NumberTokens, ThousandsGroupedNumberIsNoList) {
  auto tokens = plain_number_tokens(u"1,234,567", std::nullopt, "en");
  for (const auto& t : tokens) EXPECT_NE(t.normalized, u"1") << to_utf8(t.normalized);
}

TEST(NumberTokens, OffsetsCountUtf16UnitsAfterSurrogatePairs) {
  // U+1F600 takes two code units; the number after it starts at unit 3.
  auto tokens = number_tokens(u"😀 42", u"", "en");
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].index, 3u);
  EXPECT_EQ(tokens[0].raw, u"42");
}

// "a third" can mean 1/3 or number three. With 第三 in the other text it is taken as the ordinal and
// dropped; with no such hint it is kept but flagged; a following "of" settles it as a fraction and
// the flag stays off.
TEST(NumberTokens, ArticleFractionMayBeAnOrdinal) {
  auto with_ordinal = fraction_tokens(u"a third party", u"第三方");
  EXPECT_TRUE(with_ordinal.empty());
  auto alone = fraction_tokens(u"a third party", u"");
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_TRUE(alone[0].ambiguous_ordinal_fraction);
  auto of = fraction_tokens(u"a third of the cake", u"");
  ASSERT_EQ(of.size(), 1u);
  EXPECT_FALSE(of[0].ambiguous_ordinal_fraction);
}

TEST(NumberTokens, HalfCounterparts) {
  NumberTokens other = number_tokens(u"½ of the samples", u"", "en");
  NumberTokens own = number_tokens(u"一半样品，第一半", u"", "zh");
  // Changes `own` in place, led by the 1/2 in `other`. The 一半 at unit 0 is a half; the one at unit
  // 6 belongs to 第一半, "the first half", and must not be added.
  add_half_counterparts(u"一半样品，第一半", own, other);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].index, 0u);
  EXPECT_EQ(own[0].normalized, u"fraction:1/2");
}

TEST(NumberTokens, CounterpartByRank) {
  NumberTokens source = number_tokens(u"12 and 12", u"", "en");
  NumberTokens target = number_tokens(u"12, 7 und 12", u"", "de");
  // Rank counts among equal values: `target[2]` is the second 12, so it pairs with the second 12
  // of the source. The 7 expected below is that token's offset in "12 and 12", not the number 7,
  // which has no equal in the source and so no counterpart.
  auto second = counterpart_by_rank(source, target, target[2]);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->index, 7u);
  EXPECT_FALSE(counterpart_by_rank(source, target, target[1]).has_value());
}

TEST(NumberTokens, SplitDecimalNumber) {
  struct Case {
    std::u16string number;
    bool splits;
  };
  // "1,234" does not split because it may be a thousands group, whereas "0,123" does, since no
  // grouped number starts with a lone zero. Exactly one separator is needed, which rules out 12
  // and 1.2.3.
  for (const auto& c : std::vector<Case>{{u"3.5", true},
                                         {u"3,5", true},
                                         {u"1,234", false},
                                         {u"0,123", true},
                                         {u"12", false},
                                         {u"1.2.3", false}}) {
    EXPECT_EQ(split_decimal_number(c.number).has_value(), c.splits) << to_utf8(c.number);
  }
  auto parts = split_decimal_number(u"3,5");
  EXPECT_EQ(parts->int_part, u"3");
  // The separator is reported as written, not normalized to a dot.
  EXPECT_EQ(parts->sep, u',');
  EXPECT_EQ(parts->frac_part, u"5");
}

TEST(NumberTokens, DecimalConventionsAndLanguageNames) {
  EXPECT_TRUE(uses_decimal_point("en-US"));
  EXPECT_TRUE(uses_decimal_point("zh-CN"));
  EXPECT_FALSE(uses_decimal_point("de-DE"));
  EXPECT_FALSE(uses_decimal_point("xx"));
  // An unknown language tag gives false by itself; here the Japanese sample text decides instead.
  EXPECT_TRUE(uses_decimal_point("xx", u"日本語"));
  EXPECT_TRUE(uses_decimal_comma("fr-FR"));
  EXPECT_TRUE(uses_decimal_comma("German"));
  EXPECT_FALSE(uses_decimal_comma("ja"));
  // The last argument picks the language the name is written in. With an empty tag the script of
  // the sample text decides: Hangul gives Korean, but Latin letters fit too many languages and
  // give the general wording.
  EXPECT_EQ(language_display_name("de-DE", u"", "en"), "German");
  EXPECT_EQ(language_display_name("de-DE", u"", "zh"), "德语");
  EXPECT_EQ(language_display_name("", u"한국어", "en"), "Korean");
  EXPECT_EQ(language_display_name("", u"abc", "en"), "target language");
}

}  // namespace
}  // namespace sorvantide::local_qa::numbers

namespace sorvantide::local_qa::numbers {
namespace {

TEST(AlphanumericTokens, IdentifiersMixingLettersAndDigits) {
  struct Row {
    std::u16string text;
    std::vector<std::string> normalized;
  };
  // A token needs at least one letter and one digit, so neither 18 nor ABC counts, and in x_1a the
  // underscore leaves only 1a.
  const std::vector<Row> rows = {
      {u"SEQ2, C18 and A1b", {"seq2", "c18", "a1b"}},
      {u"18 and ABC", {}},
      {u"it's fine", {}},                       // no digit
      {u"the 5'-end and 3’OH", {"3'oh"}},  // apostrophe-joined, apostrophe forms folded
      {u"‘see A1’", {"a1"}},                    // the closing quote is no part of it
      {u"A1′ differs", {"a1'"}},                // a prime always is
      {u"ÄB12 x_1a", {"b12", "1a"}},            // only ASCII letters and digits join
      {u"A-5 and AB-12", {}},                   // a hyphen ends a run
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(to_utf8(row.text));
    std::vector<std::string> found;
    for (const auto& token : alphanumeric_tokens(row.text)) found.push_back(to_utf8(token.normalized));
    EXPECT_EQ(found, row.normalized);
  }
}

// A word glued to its numeral: the whole joined word, from the first place it may start.
TEST(PatentNumerals, WordsGluedToTheirNumerals) {
  // Each string packs joined word, spaced form and both offsets in UTF-16 units. Schritt-Kolben10
  // starts at 4 and its word has 14 units, so the digits are at 18; the combining accent in
  // Kolbén7 takes a unit of its own, so they are at 7. A word may not start right after a digit or
  // underscore: 1ab-cd2 gives only cd2, and x_Kolben10 gives nothing.
  const std::vector<std::pair<std::u16string, std::vector<std::string>>> cases = {
      {u"Der Kolben10 bewegt sich.", {"Kolben10 → Kolben 10 @4, digits @10"}},
      {u"Ein Schritt-Kolben10.", {"Schritt-Kolben10 → Schritt-Kolben 10 @4, digits @18"}},
      {u"l’appareil10 x", {"l’appareil10 → l’appareil 10 @0, digits @10"}},
      {u"Über10 und", {"Über10 → Über 10 @0, digits @4"}},
      {u"Kolbe\u0301n7", {"Kolbe\u0301n7 → Kolbe\u0301n 7 @0, digits @7"}},
      {u"A1 und B2", {}},
      {u"Kolben10a Kolben10’ Kolben10_ Kolben-10 Zahnrad12und", {}},
      {u"1ab-cd2", {"cd2 → cd 2 @4, digits @6"}},
      {u"C'C'C'C'x", {}},
      {u"C'C'C'C'x12", {"C'C'C'C'x12 → C'C'C'C'x 12 @0, digits @9"}},
      {u"x_Kolben10 Kolben10", {"Kolben10 → Kolben 10 @11, digits @17"}},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(to_utf8(text));
    std::vector<std::string> found;
    for (const auto& n : glued_reference_numerals(text)) {
      found.push_back(to_utf8(n.joined) + " → " + to_utf8(n.spaced) + " @" + std::to_string(n.joined_index) +
                      ", digits @" + std::to_string(n.index));
    }
    EXPECT_EQ(found, expected);
  }
}

}  // namespace
}  // namespace sorvantide::local_qa::numbers
