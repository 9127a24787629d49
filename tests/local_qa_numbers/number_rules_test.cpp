// The number family through the engine: counts, dates, ordinals, order, locale format,
// cardinal notation and currency/percent signs.
#include <gtest/gtest.h>

#include "local_qa/numbers/ordinals.hpp"
#include "support/local_qa_harness.hpp"

namespace sorvantide::local_qa::numbers {
namespace {

using testing::run_rules;
using testing::SegmentCase;

// The filter handed to run_rules for the number tests. Findings of other rules, such as those on
// numeric symbols or reference spacing, are dropped before the comparison, so an empty expectation
// means that none of the rules listed here reported anything, not that the engine was silent.
const std::initializer_list<RuleKey> kNumberRules = {
    RuleKey::number_missing,   RuleKey::number_extra,         RuleKey::number_count,
    RuleKey::number_ambiguity, RuleKey::cardinal_notation,    RuleKey::date_month_mismatch,
    RuleKey::ordinal_mismatch, RuleKey::number_order,         RuleKey::number_locale_decimal,
    RuleKey::number_locale_year_month};

// One finding a row must produce. The texts are compared in full, curly quotes and final stop
// included, so a changed wording in the engine breaks the rows that quote it.
struct Expected {
  RuleKey rule;
  Severity severity;
  std::string category;
  std::string message;
};

// One table row. The inner braces fill a SegmentCase in field order: source, target, then the two
// languages where the defaults (en-US to de-DE) do not fit. An empty expected list is a check of
// its own: the pair must give no finding.
struct Case {
  SegmentCase segment;
  std::vector<Expected> expected;
};

TEST(NumberRules, FindingsWithCategorySeverityAndMessage) {
  // Findings are compared by position, so a row that expects two must list them in the engine's
  // order: number_missing stands before number_extra. A number that occurs on both sides but not
  // equally often is a count finding instead: “12” twice against once gives one number_count and
  // no number_missing. Dates show that day and month may swap places: 03/04/2021 against
  // 04.03.2021 gives nothing, while against 05.03.2021 the 03 and the year still pair up, which
  // leaves 04 missing and 05 extra.
  const std::vector<Case> cases = {
      {{"3. Insert 5 screws.", "3. Schrauben einsetzen."},
       {{RuleKey::number_missing, Severity::critical, "Number Mismatch",
         "Source contains number “5”, but it is missing from the target."}}},
      {{"Insert screws.", "7 Schrauben einsetzen."},
       {{RuleKey::number_extra, Severity::critical, "Number Mismatch",
         "Unexpected number “7” in target was not found in the source."}}},
      {{"Use 12 mm or 12 cm.", "12 mm verwenden."},
       {{RuleKey::number_count, Severity::critical, "Number Mismatch",
         "Frequency mismatch for number “12”: source 2, target 1."}}},
      {{"Delivered in March.", "3月交付。", "en", "zh-CN"}, {}},
      {{"Delivered in March.", "4月交付。", "en", "zh-CN"},
       {{RuleKey::date_month_mismatch, Severity::critical, "Date Hint",
         "Month mismatch: source “March” (month 3), target “4月” (month 4)."}}},
      {{"Part ABC123 fits.", "Teil ABC 123 passt."}, {}},
      // Dimensions with an ASCII x hold both numbers.
      {{"9×11 Envelope", "9x11-Umschlag"}, {}},
      {{"Resolution 1920 x 1080", "Auflösung 1920x1080"}, {}},
      {{"Use 9x11 paper.", "Papier 9x12 verwenden."},
       {{RuleKey::number_missing, Severity::critical, "Number Mismatch",
         "Source contains number “11”, but it is missing from the target."},
        {RuleKey::number_extra, Severity::critical, "Number Mismatch",
         "Unexpected number “12” in target was not found in the source."}}},
      // Only alphanumeric tokens explain split-out digits: "A-5" is no identifier, so its
      // 5 does not excuse a second 5 in the target.
      {{"Use mode A-5 only.", "Modus A 5 und 5 verwenden."},
       {{RuleKey::number_count, Severity::critical, "Number Mismatch",
         "Frequency mismatch for number “5”: source 1, target 2."}}},
      {{"Use 2 to 5 units.", "5 bis 2 Einheiten verwenden."},
       {{RuleKey::number_order, Severity::major, "Number Order Inversion",
         "Relative order of “2” and “5” (source [2 … 5] ➔ target [5 … 2]) appears inverted."}}},
      {{"See Fig. 2 to 5 units.", "Siehe 5 bis Abb. 2 Einheiten."}, {}},
      // A value far from all the others does not stop the search for a later inverted range.
      {{"Take 1 unit first and only after a very long wait use 2 to 5 units.",
        "Zuerst 1 Einheit nehmen und nach langer Wartezeit 5 bis 2 Einheiten verwenden."},
       {{RuleKey::number_order, Severity::major, "Number Order Inversion",
         "Relative order of “2” and “5” (source [2 … 5] ➔ target [5 … 2]) appears inverted."}}},
      {{"Length 3.5 mm", "Länge 3.5 mm"},
       {{RuleKey::number_locale_decimal, Severity::major, "Number Locale Format",
         "Number format “3.5” does not follow German conventions; decimal separator should be formatted as “3,5”."}}},
      {{"Length 3,5 mm", "Length 3,5 mm", "de-DE", "en-US"},
       {{RuleKey::number_locale_decimal, Severity::major, "Number Locale Format",
         "Number format “3,5” does not follow English conventions; decimal separator should be formatted as “3.5”."}}},
      {{"Total 1.500 units", "Insgesamt 1.500 Einheiten"}, {}},
      {{"Issued 2020.05", "Ausgabe 2020.05"},
       {{RuleKey::number_locale_year_month, Severity::info, "Number Locale Format",
         "“2020.05” may be a year-month date. Check the date format in context."}}},
      {{"Take three samples.", "3 Proben nehmen."},
       {{RuleKey::cardinal_notation, Severity::info, "Number notation difference",
         "Source “three” and target “3” have the same value but use digits and a spelled-out number."}}},
      {{"Do the third step.", "执行第3步。", "en", "zh-CN"}, {}},
      // Only "a"/"an" with "third" to "tenth" may be ordinals; "a quarter" is a fraction.
      {{"Give it a quarter turn.", "Drehen Sie es."},
       {{RuleKey::number_missing, Severity::critical, "Number Mismatch",
         "Source contains number “a quarter”, but it is missing from the target."}}},
      {{"Do the third step.", "执行第4步。", "en", "zh-CN"},
       {{RuleKey::ordinal_mismatch, Severity::critical, "Ordinal Hint",
         "Source ordinal is “third” (value 3), but target has “第4步” (value 4)."}}},
      {{"Lieferung im März.", "Delivered in month 3.", "de-DE", "en-US"}, {}},
      {{"Lieferung im Maerz.", "3月交付。", "de-DE", "zh-CN"}, {}},
      // A thousands-grouped number is one number with one value, whichever group
      // separator it uses; "2,500" -> "2500" is no finding, "2,500" -> "2600" is.
      {{"Population 1,000,000.", "Bevölkerung 1.000.000."}, {}},
      {{"Population 1,000,000.", "人口 1000000。", "en", "zh-CN"}, {}},
      {{"Population 1\u202F000\u202F000.", "Population 1,000,000.", "fr-FR", "en-US"}, {}},
      {{"Population 1 000 000.", "人口 1000000。", "fr-FR", "zh-CN"}, {}},
      {{"Population 1\u00A0000.", "Bevölkerung 1000."}, {}},
      {{"Cost 2,500 USD.", "费用 2500 美元。", "en", "zh-CN"}, {}},
      {{"Cost 2,500 USD.", "Kosten 2.500 USD."}, {}},
      {{"Cost 2,500 USD.", "费用 2600 美元。", "en", "zh-CN"},
       {{RuleKey::number_missing, Severity::critical, "Number Mismatch",
         "Source contains number “2,500”, but it is missing from the target."},
        {RuleKey::number_extra, Severity::critical, "Number Mismatch",
         "Unexpected number “2600” in target was not found in the source."}}},
      // Dot-joined runs that are no grouping are one token compared as written.
      {{"Version 2.1.3 is out.", "Version 2.1.3 ist da."}, {}},
      {{"See section 2.1.3.", "Siehe Abschnitt 2.1.4."},
       {{RuleKey::number_missing, Severity::critical, "Number Mismatch",
         "Source contains number “2.1.3”, but it is missing from the target."},
        {RuleKey::number_extra, Severity::critical, "Number Mismatch",
         "Unexpected number “2.1.4” in target was not found in the source."}}},
      // Dates: a sentence's full stop after a dotted date, and dates written with "/".
      {{"Released on 03.04.2021.", "Veröffentlicht am 03.04.2021."}, {}},
      {{"Released on 03/04/2021.", "Veröffentlicht am 04.03.2021."}, {}},
      {{"Released on 03/04/2021.", "于 2021 年 3 月 4 日发布。", "en", "zh-CN"}, {}},
      {{"Released on 03/04/2021.", "Publié le 04/03/2021.", "en", "fr-FR"}, {}},
      {{"Released on 03/04/2021.", "Veröffentlicht am 05.03.2021."},
       {{RuleKey::number_missing, Severity::critical, "Number Mismatch",
         "Source contains number “04”, but it is missing from the target."},
        {RuleKey::number_extra, Severity::critical, "Number Mismatch",
         "Unexpected number “05” in target was not found in the source."}}},
      // Month words count as written, everyday words among them: "Set" is September, so
      // the 9 beside it is read as its month; "mars" explains the 3 of "3月".
      {{"Set the timer.", "Den Timer auf 9 stellen."}, {}},
      {{"3月提交。", "Soumettre en mars.", "zh-CN", "fr-FR"}, {}},
      {{"3月提交。", "Soumettre mais vite.", "zh-CN", "fr-FR"},
       {{RuleKey::date_month_mismatch, Severity::critical, "Date Hint",
         "Month mismatch: source “3月” (month 3), target “mais” (month 5)."}}},
      {{"Sent on 9 Set 2020.", "Am 9. September 2020 gesendet."}, {}},
  };
  // Each row is a separate engine run, so rows do not influence one another and a new one can be
  // added at any place in the table.
  for (const auto& c : cases) {
    // The checks below share their line numbers across all rows; the trace names the segment that
    // failed.
    SCOPED_TRACE(c.segment.source + " | " + c.segment.target);
    auto issues = run_rules(c.segment, kNumberRules);
    // A non-fatal check, so that one wrong row does not hide the results of the later ones. The
    // first message is printed as a hint, and the empty test in front of it keeps issues[0] from
    // being read when there is none.
    EXPECT_EQ(issues.size(), c.expected.size()) << (issues.empty() ? "" : " first: " + issues[0].message);
    // The shorter length bounds the loop, because the sizes may differ after the non-fatal check
    // above. With two findings expected and one returned, the first is still compared and the size
    // check alone reports the other.
    for (std::size_t i = 0; i < std::min(issues.size(), c.expected.size()); ++i) {
      // The rule of an issue is optional. Comparing it directly with a RuleKey needs no
      // dereference, and an unset rule simply counts as unequal.
      EXPECT_EQ(issues[i].rule, c.expected[i].rule) << c.segment.source;
      EXPECT_EQ(issues[i].severity, c.expected[i].severity) << c.segment.source;
      EXPECT_EQ(issues[i].category, c.expected[i].category) << c.segment.source;
      EXPECT_EQ(issues[i].message, c.expected[i].message) << c.segment.source;
    }
  }
}

// Patent texts: numerals glued to their word or to a function word, and primed numerals,
// count as numbers; a glued numeral in a target whose language spaces its words is a minor
// spacing finding, never a critical number finding. Outside the patent domain they stay
// numbers that are missing or extra.
TEST(NumberRules, PatentReferenceNumerals) {
  // Same shape as Case above; the difference lies in the data, since the domain of the segment
  // decides here which findings are due.
  struct Row {
    SegmentCase segment;
    std::vector<Expected> expected;
  };
  // Takes the segment by value, sets the domain on that copy and returns it. Rows not wrapped in
  // this call keep an empty domain and so run without the patent rules.
  const auto patent = [](SegmentCase c) {
    c.domain = "domain_patent";
    return c;
  };
  // The first and the last row hold the same texts and differ only in the domain. As a patent
  // text, the 10 in “Kolben10” counts as present and just its spacing is reported; without the
  // domain it does not count, and the 10 of the source is missing. The second row has the gap
  // missing after the numeral instead of before it. The Chinese row expects nothing although the
  // numeral touches the characters on both sides.
  const std::vector<Row> rows = {
      {patent({"The piston 10 moves.", "Der Kolben10 bewegt sich."}),
       {{RuleKey::reference_spacing, Severity::minor, "Spacing issue",
         "Missing space next to patent reference numeral: “Kolben10” should be “Kolben 10”."}}},
      {patent({"The piston 10 and the rod 12.", "Der Kolben 10und die Stange 12."}),
       {{RuleKey::reference_spacing, Severity::minor, "Spacing issue",
         "Missing space next to patent reference numeral: “10und” should be “10 und”."}}},
      {patent({"The piston 10 moves.", "活塞10移动。", "en-US", "zh-CN"}), {}},
      {patent({"Der Kolben10′ bewegt sich.", "The piston 10′ moves.", "de-DE", "en-US"}), {}},
      {patent({"Part A1 fits.", "Teil A 1 passt."}), {}},
      {{"The piston 10 moves.", "Der Kolben10 bewegt sich."},
       {{RuleKey::number_missing, Severity::critical, "Number Mismatch",
         "Source contains number “10”, but it is missing from the target."}}},
  };
  for (const auto& row : rows) {
    // The domain belongs in the trace because two rows have identical texts.
    SCOPED_TRACE(row.segment.source + " | " + row.segment.target + " | " + row.segment.domain);
    // The three number rules are requested along with the spacing rule, so a glued numeral that
    // also raised a number finding would make the size check fail.
    auto issues = run_rules(row.segment, {RuleKey::number_missing, RuleKey::number_extra, RuleKey::number_count,
                                          RuleKey::reference_spacing});
    // Fatal, unlike in the table test above: the loop below indexes both lists by the size of one,
    // which needs equal sizes. A wrong count therefore ends the whole test and the later rows are
    // not run.
    ASSERT_EQ(issues.size(), row.expected.size()) << (issues.empty() ? "" : issues[0].message);
    for (std::size_t i = 0; i < issues.size(); ++i) {
      EXPECT_EQ(issues[i].rule, row.expected[i].rule);
      EXPECT_EQ(issues[i].severity, row.expected[i].severity);
      EXPECT_EQ(issues[i].category, row.expected[i].category);
      EXPECT_EQ(issues[i].message, row.expected[i].message);
    }
  }
}

// Covers the fields of a count finding that the table test leaves out: highlights, the frequency
// key and the suggestion.
TEST(NumberRules, CountIssueHighlightsTheSecondSourceOccurrence) {
  auto issues = run_rules({"Use 12 mm or 12 cm.", "12 mm verwenden."}, kNumberRules);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].source_highlight, "12");
  // The source holds “12” at offsets 4 and 13. The first is matched by the single one in the
  // target, so the surplus second one is marked.
  EXPECT_EQ(issues[0].source_highlight_index, 13);
  // The target has no second occurrence to mark, so the main target highlight is an empty string.
  EXPECT_EQ(issues[0].target_highlight, "");
  // The key joins the kind of finding and the number, here “number” and “12”.
  EXPECT_EQ(issues[0].frequency_highlight_key, "number:12");
  // The list is optional, and reading through an empty optional is undefined behaviour, so this
  // check has to stop the test before the next line.
  ASSERT_TRUE(issues[0].source_highlights.has_value());
  // Both occurrences are listed, the matched one as well as the surplus one marked by
  // source_highlight.
  EXPECT_EQ(issues[0].source_highlights->size(), 2u);
  // The one “12” of the target opens the sentence, hence offset 0. It is listed here although
  // target_highlight is empty.
  EXPECT_EQ((*issues[0].target_highlights)[0].index, 0);
  // The number in brackets is the source count, the value the target should reach.
  EXPECT_EQ(issues[0].suggestion, "Align the occurrence count of “12” with the source (2).");
}

// Checks the positions behind an order finding and that its texts follow the interface language,
// which is set apart from the language pair of the segment.
TEST(NumberRules, OrderHighlightsAndGermanTexts) {
  auto issues = run_rules({"Use 2 to 5 units.", "5 bis 2 Einheiten verwenden.", "en", "de", UiLanguage::de},
                          {RuleKey::number_order});
  ASSERT_EQ(issues.size(), 1u);
  // Each side joins its numbers in the order of its own text, so the inversion shows as “2, 5”
  // against “5, 2”.
  EXPECT_EQ(issues[0].source_highlight, "2, 5");
  EXPECT_EQ(issues[0].target_highlight, "5, 2");
  // Fatal, since the next lines read the elements 0 and 1.
  ASSERT_EQ(issues[0].target_highlights->size(), 2u);
  EXPECT_EQ((*issues[0].target_highlights)[0].text, "5");
  EXPECT_EQ((*issues[0].target_highlights)[0].index, 0);
  // In “5 bis 2” the 5 stands at offset 0 and the 2 at offset 6, so the entries follow the target
  // order and not the source order.
  EXPECT_EQ((*issues[0].target_highlights)[1].index, 6);
  // Proves only that the English category is not used; the German wording itself is not fixed by
  // this test.
  EXPECT_NE(issues[0].category, "Number Order Inversion");
}

// In patent texts an inversion is reported when the numbers play the same part on both sides.
// Three runs separate the two conditions, the domain and the kind of number.
TEST(NumberRules, PatentDomainOrderNeedsTheSameKindOfNumbers) {
  // “claims 1 to 3” and “权利要求3至1” are claim numbers on both sides, so the inverted order is a
  // finding in the patent domain too.
  SegmentCase claims{"The device according to claims 1 to 3.", "根据权利要求3至1所述的装置。", "en-US", "zh-CN"};
  claims.domain = "domain_patent";
  EXPECT_EQ(run_rules(claims, {RuleKey::number_order}).size(), 1u);
  // Here the source has claim numbers but the target has plain values (“Werte”). Outside the
  // patent domain that difference does not matter and the inversion is reported.
  SegmentCase mixed{"The device according to claims 1 to 3.", "Werte 3 bis 1 des Geräts."};
  EXPECT_EQ(run_rules(mixed, {RuleKey::number_order}).size(), 1u);
  // The same segment is reused with nothing but the domain changed, so the vanished finding can
  // only come from the patent rules.
  mixed.domain = "domain_patent";
  EXPECT_TRUE(run_rules(mixed, {RuleKey::number_order}).empty());
}

// Calls claim_number_spans directly instead of going through the engine. It takes UTF-16 text and
// a bare language code and returns one span per number.
TEST(NumberRules, ClaimNumberSpans) {
  auto english = claim_number_spans(u"as claimed in claims 2 to 4", "en");
  ASSERT_EQ(english.size(), 2u);
  // The digit 2 stands at offset 21, while the word “claims” starts at 14: the span begins at the
  // number and leaves out the word that announces it.
  EXPECT_EQ(english[0].begin, 21u);
  EXPECT_EQ(claim_number_spans(u"nach einem der vorhergehenden Ansprüche 1 bis 3", "de").size(), 2u);
  // An enumeration counts as a whole: 1, 2 and 3 each get a span, though only the first directly
  // follows the claim word.
  EXPECT_EQ(claim_number_spans(u"根据权利要求1、2或3所述", "zh").size(), 3u);
  // Without a claim word the same “2 to 4” is no claim reference and gives no span.
  EXPECT_TRUE(claim_number_spans(u"see 2 to 4", "en").empty());
}

TEST(NumberRules, FullWidthAndSurrogateOffsets) {
  // The number rules read folded digits; offsets stay those of the written text.
  auto issues = run_rules({"😀 Insert 5 screws.", "😀 Schrauben einsetzen."}, kNumberRules);
  ASSERT_EQ(issues.size(), 1u);
  // Offsets count UTF-16 units. The emoji takes two, the space is at 2, “Insert” fills 3 to 8, and
  // the 5 stands at 10; counted in code points it would be 9.
  EXPECT_EQ(issues[0].source_highlight_index, 10);
  // Full-width １５ has the same value as 15, so the number rules stay silent. The difference in
  // width belongs to a separate rule, tested with character_width_number.
  auto folded = run_rules({"Use 15 units.", "１５ Einheiten verwenden."}, kNumberRules);
  EXPECT_TRUE(folded.empty());
}

// Signs and group separators must not split a number into parts that then look missing, extra or
// out of order.
TEST(NumberRules, NegativeAndThousandsNumbers) {
  EXPECT_TRUE(run_rules({"From -5 to 10", "Von -5 bis 10"}, kNumberRules).empty());
  // The comma grouping is kept unchanged in the German target, and the locale rules in the list do
  // not object to it.
  EXPECT_TRUE(run_rules({"1,234,567 units", "1,234,567 Einheiten"}, kNumberRules).empty());
}

TEST(NumericSymbolRule, WidthAndMissingSigns) {
  // Both symbol rules are requested together, so the single finding also proves that a full-width
  // sign counts as present and is not reported as missing as well.
  auto width = run_rules({"Rate 50% now", "Rate 50％ jetzt"}, {RuleKey::numeric_symbol_width, RuleKey::numeric_symbol_missing});
  ASSERT_EQ(width.size(), 1u);
  EXPECT_EQ(width[0].severity, Severity::minor);
  EXPECT_EQ(width[0].category, "Character Width Mismatch");
  // The highlight covers the amount with its sign, not the sign alone.
  EXPECT_EQ(width[0].target_highlight, "50％");
  // The target spells the number out and has no percent sign in either width, so this time the
  // sign itself is missing, which weighs more than a wrong width.
  auto missing = run_rules({"Rate 50% now", "Rate fünfzig jetzt"},
                           {RuleKey::numeric_symbol_width, RuleKey::numeric_symbol_missing});
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].severity, Severity::major);
  EXPECT_EQ(missing[0].category, "Numeric Symbol");
  EXPECT_EQ(missing[0].message, "Numeric Symbol “50%” from the source is missing from the target.");
  // A space between number and sign on one side only makes no difference.
  EXPECT_TRUE(run_rules({"Rate 50 %", "Rate 50%"}, {RuleKey::numeric_symbol_width, RuleKey::numeric_symbol_missing}).empty());
  // A number that ends a word, or the position of a placeholder, is no amount.
  const struct {
    SegmentCase segment;
    // Full messages in the order of the engine; an empty list means that the sign must not be read
    // as part of an amount.
    std::vector<std::string> expected;
  } rows[] = {
      {{"Set X11 $DISPLAY first.", "Zuerst die Variable DISPLAY von X11 setzen."}, {}},
      {{"Returns ARG1 % ARG2.", "Gibt ARG1 modulo ARG2 zurück."}, {}},
      {{"Returns ARG_1 % ARG_2.", "Gibt ARG_1 modulo ARG_2 zurück."}, {}},
      {{"%2$s of %1$s", "%s von %s"}, {}},
      {{"Costs 5 $ now.", "Kostet jetzt fünf Dollar."},
       {"Numeric Symbol “5 $” from the source is missing from the target."}},
      {{"增加5%。", "Increase it.", "zh-CN", "en-US"},
       {"Numeric Symbol “5%” from the source is missing from the target."}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.segment.source);
    std::vector<std::string> messages;
    for (const auto& issue : run_rules(row.segment, {RuleKey::numeric_symbol_width, RuleKey::numeric_symbol_missing})) {
      messages.push_back(issue.message);
    }
    // Comparing the whole list checks count, order and wording in one step, and a failure prints
    // the unexpected messages.
    EXPECT_EQ(messages, row.expected);
  }
  // A French narrow no-break space (or any white space) before the sign is white space.
  for (const char* target : {"Taux 50\u202F%", "Taux 50\u00A0%", "Taux 50\u2009%"}) {
    SCOPED_TRACE(target);
    EXPECT_TRUE(run_rules({"Rate 50% now", target, "en-US", "fr-FR"},
                          {RuleKey::numeric_symbol_width, RuleKey::numeric_symbol_missing})
                    .empty());
  }
}

}  // namespace
}  // namespace sorvantide::local_qa::numbers
