// List markers, list numbering and numbering brackets.
#include <gtest/gtest.h>

#include "local_qa/numbers/list_numbering.hpp"
#include "support/local_qa_harness.hpp"

namespace sorvantide::local_qa::numbers {
namespace {

using testing::run_rules;
using testing::run_segments;

TEST(ListMarker, KindsAndValues) {
  // Where found is false, kind, value and raw are mere fillers and are never compared.
  struct Case {
    std::u16string text;
    bool found;
    ListMarker::Kind kind;
    std::u16string value;
    std::u16string raw;
  };
  // The value is normalised while raw keeps the spelling: (iv) gives 4, ① gives 1 and （二十一） gives
  // 21, but a letter stays a letter. Leading blanks and an inline tag are passed over and do not
  // enter raw. The rejected rows look like markers but are dates, abbreviated species names, a
  // decimal number and a whole word before a bracket.
  const std::vector<Case> cases = {
      {u"  3. Insert", true, ListMarker::Kind::number, u"3", u"3."},
      {u"<g id=\"1\">b) text", true, ListMarker::Kind::letter, u"b", u"b)"},
      {u"(iv) text", true, ListMarker::Kind::roman, u"4", u"(iv)"},
      {u"①步骤", true, ListMarker::Kind::number, u"1", u"①"},
      {u"三、方法", true, ListMarker::Kind::number, u"3", u"三、"},
      {u"（二十一）方法", true, ListMarker::Kind::number, u"21", u"（二十一）"},
      {u"3. März 2020", false, ListMarker::Kind::number, u"", u""},
      {u"3. IV. 2020", false, ListMarker::Kind::number, u"", u""},
      {u"S. aureus grows", false, ListMarker::Kind::number, u"", u""},
      {u"E. coli grows", false, ListMarker::Kind::number, u"", u""},
      {u"3.5 mm", false, ListMarker::Kind::number, u"", u""},
      {u"Abc) text", false, ListMarker::Kind::number, u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.text));
    auto marker = list_marker(c.text);
    EXPECT_EQ(marker.has_value(), c.found);
    // Skips the field checks when there is no marker to dereference, and also when one turned up
    // unexpectedly, which the check above has already reported.
    if (!marker || !c.found) continue;
    EXPECT_EQ(marker->kind, c.kind) << to_utf8(c.text);
    EXPECT_EQ(marker->value, c.value) << to_utf8(c.text);
    EXPECT_EQ(marker->raw, c.raw) << to_utf8(c.text);
  }
  // A lone i can be the ninth letter or the Roman numeral one, so the marker is flagged and the
  // decision is left to the neighbouring segments.
  EXPECT_TRUE(list_marker(u"i. text")->ambiguous);
}

// Markers are compared per segment, with one message each for a differing pair, a marker only in
// the source and a marker only in the target.
TEST(ListNumbering, MismatchMissingAndExtra) {
  auto both = run_rules({"a) Insert the plug.", "b) Stecker einsetzen."}, {RuleKey::list_numbering});
  ASSERT_EQ(both.size(), 1u);
  EXPECT_EQ(both[0].severity, Severity::minor);
  EXPECT_EQ(both[0].category, "List/step numbering mismatch");
  EXPECT_EQ(both[0].message, "List/step numbering mismatch: a) → b).");
  EXPECT_EQ(both[0].source_highlight, "a)");
  EXPECT_EQ(both[0].target_highlight_index, 0);

  auto missing = run_rules({"2. Insert the plug.", "Stecker einsetzen."}, {RuleKey::list_numbering});
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].message, "The translation is missing numbering “2.”.");

  // The longer form of the segment adds both languages and the interface language; the last one
  // selects the German wording and its quotation marks.
  auto extra = run_rules({"Insert the plug.", "2. Stecker einsetzen.", "en", "de", UiLanguage::de}, {RuleKey::list_numbering});
  ASSERT_EQ(extra.size(), 1u);
  EXPECT_EQ(extra[0].message, "Die Übersetzung enthält die zusätzliche Nummerierung „2.“.");

  // Full-width and ASCII brackets count as the same marker, so (3) against （3） is no finding.
  EXPECT_TRUE(run_rules({"(3) Insert", "（3） Einsetzen"}, {RuleKey::list_numbering}).empty());
  // A no-break space after the marker is white space: both sides have a marker.
  auto spaced = run_rules({"1.\u00A0Open the lid.", "2. Deckel öffnen."}, {RuleKey::list_numbering});
  ASSERT_EQ(spaced.size(), 1u);
  // The marker is quoted with its own full stop and the sentence adds another, hence the two dots
  // at the end.
  EXPECT_EQ(spaced[0].message, "List/step numbering mismatch: 1. → 2..");
}

// Between h. and j. the source's i. is read as a letter, so it disagrees with the number 1. in the
// target. The harness ids follow the position, which makes the middle segment s2.
TEST(ListNumbering, AmbiguousLetterReadFromNeighbours) {
  auto letters = run_segments({{"h. One", "h. Eins"}, {"i. Two", "1. Zwei"}, {"j. Three", "j. Drei"}},
                              {RuleKey::list_numbering});
  ASSERT_EQ(letters.size(), 1u);
  EXPECT_EQ(letters[0].segment_id, "s2");
  EXPECT_EQ(letters[0].message, "List/step numbering mismatch: i. → 1..");
  // Without neighbours that tell, the marker is dropped and nothing is reported.
  EXPECT_TRUE(run_segments({{"i. Two", "1. Zwei"}}, {RuleKey::list_numbering}).empty());
  // Roman neighbours make it a numeral: i. against I. keeps value 1 on both sides.
  EXPECT_TRUE(run_segments({{"ii. One", "ii. Eins"}, {"i. Two", "i. Zwei"}}, {RuleKey::list_numbering}).empty());
}

// A partial run answers for its segments what a full run answers: the neighbours that
// resolve an ambiguous marker are read from the whole checked list, not only the reported
// segments.
TEST(ListNumbering, PartialRunAnswersAsTheFullRun) {
  const std::vector<std::pair<std::string, std::string>> document = {
      {"h. One", "h. Eins"}, {"i. Two", "1. Zwei"}, {"j. Three", "j. Drei"}};
  const auto full = run_segments(document, {RuleKey::list_numbering});
  const std::unordered_set<std::string> middle = {"s2"};
  // The set of ids limits which segments are reported, not which ones are read: s2 alone can be
  // settled only by looking at s1 and s3.
  const auto partial = run_segments(document, {RuleKey::list_numbering}, &middle);
  ASSERT_EQ(full.size(), 1u);
  ASSERT_EQ(partial.size(), 1u);
  EXPECT_EQ(partial[0].segment_id, full[0].segment_id);
  EXPECT_EQ(partial[0].message, full[0].message);
  const std::unordered_set<std::string> first = {"s1"};
  // The finding of s2 must not leak into a run that asks for s1, whose own markers agree.
  EXPECT_TRUE(run_segments(document, {RuleKey::list_numbering}, &first).empty());
}

// Both sides have the value 1 and differ only in the brackets, so with both rules on just the
// bracket rule may speak, and only at info level.
TEST(NumberingBrackets, PairedAndUnpairedBrackets) {
  auto issues = run_rules({"(1) Insert the plug.", "1) Stecker einsetzen."}, {RuleKey::numbering_bracket, RuleKey::list_numbering});
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].rule, RuleKey::numbering_bracket);
  EXPECT_EQ(issues[0].severity, Severity::info);
  EXPECT_EQ(issues[0].message, "Numbering bracket format mismatch: (1) → 1).");
  // The bracket check also reaches a step number in mid-sentence, and its highlight leaves out the
  // word "step".
  auto steps = run_rules({"Repeat step (2) now.", "Schritt wiederholen: step 2) jetzt."}, {RuleKey::numbering_bracket});
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].source_highlight, "(2)");
}

// The marker 3. stands on both sides and adds nothing; the 5 has no counterpart in the target, and
// only one of the three number rules may report it.
TEST(ListNumbering, MarkerNumbersAreNoNumberFindings) {
  auto issues = run_rules({"3. Insert 5 screws.", "3. Schrauben einsetzen."},
                          {RuleKey::number_missing, RuleKey::number_extra, RuleKey::number_count, RuleKey::list_numbering});
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].source_highlight, "5");
}

}  // namespace
}  // namespace sorvantide::local_qa::numbers
