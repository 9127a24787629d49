// Indexed identifiers: a base letter with sub- or superscript indices (step 12), and the
// same identifiers as tokens of the alphanumeric rule (step 33).
#include <gtest/gtest.h>

#include "local_qa/identifiers/indexed_identifiers.hpp"
#include "support/local_qa_harness.hpp"

namespace sorvantide::local_qa::identifiers {
namespace {

using testing::Pair;
using testing::RunSpec;
using testing::summary;

// Builds the one line this rule reports per identifier. The count is the shortfall, source
// occurrences minus target occurrences: three R₁ in the source and none in the target give 3, two
// against one give 1. The identifier is given in plain characters, R1, even when the source writes
// R₁.
std::string missing(const std::string& identifier, int count) {
  return "indexed_identifier major Alphanumeric Identifier Mismatch | The translation is missing " +
         std::to_string(count) + " occurrence(s) of the complete indexed identifier “" + identifier +
         "”. Check the base letter and indices.";
}

// The segment is filled by position: source text, target text, an empty third value in these
// cases, and the source with its mark-up. The mark-up is what tells an index from an ordinary
// digit when the plain text shows only R1.
struct Case {
  std::string name;
  Pair segment;
  std::vector<std::string> expected;
  bool alpha_numeric = true;  // with it on, Latin identifiers with a digit are the alphanumeric rule's
};

// Only the indexed rule is selected, yet the alphanumeric option still matters, because it decides
// which of the two rules owns an identifier such as R1. A case about a Latin letter with a digit
// index has to turn it off to see a finding here.
std::vector<std::string> run_case(const Case& c) {
  RunSpec run{{c.segment}, {}, false, "en-US", "de-DE"};
  run.options.alpha_numeric = c.alpha_numeric;
  run.rules = {RuleKey::indexed_identifier};
  return summary(run.issues());
}

// An index is recognised from mark-up or from subscript characters in the source, whereas the
// target may write the identifier plainly: R₁ twice is satisfied by “R1 und R₁”. Where a case
// expects nothing although the source has two and the target one, the identifier was not taken up
// by this rule, since a counted one would give a shortfall of 1. The limits apply to each element,
// so R with 1 and a in two elements qualifies while three letters in one do not.
TEST(IndexedIdentifiers, TheCompleteIdentifierMustReachTheTarget) {
  const std::vector<Case> cases = {
      {"subscript 1 twice, written plainly once",
       {"R1 and R1", "R1", std::nullopt, "R<sub>1</sub> and R<sub>1</sub>"},
       {missing("R1", 1)},
       false},
      {"a g element with a subscript ctype",
       {"R1 or R1", "nur R1", std::nullopt, "R<g id=\"3\" ctype=\"subscript\">1</g> or R<g id=\"4\" ctype=\"subscript\">1</g>"},
       {missing("R1", 1)},
       false},
      {"superscript indices count alike", {"X2 and X2", "X2", std::nullopt, "X<sup>2</sup> and X<sup>2</sup>"},
       {missing("X2", 1)}, false},
      {"subscript characters without mark-up", {"R₁ and R₁", "R1 und", std::nullopt, std::nullopt}, {missing("R1", 1)}, false},
      {"both written in the target", {"R₁ and R₁", "R1 und R₁", std::nullopt, std::nullopt}, {}, false},
      {"every occurrence missing", {"R₁, R₁ and R₁", "Reste", std::nullopt, std::nullopt}, {missing("R1", 3)}, false},
      {"with the alphanumeric rule on, a Latin identifier with a digit is its", {"R₁ and R₁", "R1", std::nullopt, std::nullopt},
       {}},
      {"a letter index stays with this rule", {"Rₐ and Rₐ", "Ra", std::nullopt, std::nullopt}, {missing("Ra", 1)}},
      {"a Greek base letter stays with this rule", {"Δ₁ and Δ₁", "Δ1", std::nullopt, std::nullopt}, {missing("Δ1", 1)}},
      {"compared ignoring case", {"Rₐ and Rₐ", "RA und ra", std::nullopt, std::nullopt}, {}},
      {"a lower-case base letter does not qualify", {"xₐ and xₐ", "xa", std::nullopt, std::nullopt}, {}},
      {"two indices in two elements", {"R1a and R1a", "R1a", std::nullopt, "R<sub>1</sub><sub>a</sub> and R<sub>1</sub><sub>a</sub>"},
       {missing("R1a", 1)}, false},
      {"an element may hold at most two letters", {"Rabc and Rabc", "Rabc", std::nullopt,
                                                   "R<sub>abc</sub> and R<sub>abc</sub>"}, {}},
      {"an element may hold at most six digits", {"R1234567 R1234567", "R1234567", std::nullopt,
                                                  "R<sub>1234567</sub> R<sub>1234567</sub>"}, {}, false},
      {"letters and digits mixed in one element are no index", {"R1a and R1a", "R1a", std::nullopt,
                                                               "R<sub>1a</sub> and R<sub>1a</sub>"}, {}},
      {"an index written plainly makes no indexed identifier", {"Rab and Rab", "Rab", std::nullopt,
                                                                "R<sub>a</sub>b and R<sub>a</sub>b"}, {}},
      {"a subscript base letter is no indexed identifier", {"Ra and Ra", "Ra", std::nullopt,
                                                            "<sub>Ra</sub> and <sub>Ra</sub>"}, {}},
      {"glued to a digit", {"2Rₐ and 2Rₐ", "2Ra", std::nullopt, std::nullopt}, {}},
      {"a tag between two words keeps them apart", {"Ra and Ra", "Ra", std::nullopt,
                                                    "R<x id=\"1\"/><sub>a</sub> and R<x id=\"2\"/><sub>a</sub>"}, {}},
      {"mark-up that does not read as the plain text is not trusted", {"Ra and Ra", "Ra", std::nullopt,
                                                                        "R<sub>b</sub> and R<sub>b</sub>"}, {}},
      {"mark-up that cannot be walked is not trusted", {"Ra and Ra", "Ra", std::nullopt,
                                                        "R<sub>a</sup> and R<sub>a</sub>"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_case(c), c.expected);
  }
}

// The highlights name the identifier where the plain text shows it, whatever mark-up and
// entities stand before it.
TEST(IndexedIdentifiers, HighlightsLandOnThePlainText) {
  // The tags and the entity &amp; make the marked-up source longer than the plain one, so an
  // offset taken from the mark-up would land too far to the right.
  RunSpec run{{{"a & R1 and R1", "R1", std::nullopt, "<g id=\"1\">a</g> &amp; R<sub>1</sub> and R<sub>1</sub>"}},
              {}, false, "en-US", "de-DE"};
  run.options.alpha_numeric = false;
  run.rules = {RuleKey::indexed_identifier};
  const auto issues = run.issues();
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].source_highlight, "R1");
  // The target has one R1, so the second in the source is the missing one; it follows the eleven
  // characters of “a & R1 and ”. The highlight list holds that occurrence alone, not both.
  EXPECT_EQ(issues[0].source_highlight_index, 11);
  ASSERT_TRUE(issues[0].source_highlights);
  ASSERT_EQ(issues[0].source_highlights->size(), 1u);
  EXPECT_EQ((*issues[0].source_highlights)[0].index, 11);
}

// Either option keeps the rule running: it falls silent only with both off, and accuracy alone
// brings the finding back. The letter index matters, because Rₐ belongs to this rule whatever the
// alphanumeric option says.
TEST(IndexedIdentifiers, OffWithoutAlphanumericAndAccuracy) {
  RunSpec run{{{"Rₐ and Rₐ", "Ra"}}, {}, false, "en-US", "de-DE"};
  run.options.alpha_numeric = run.options.accuracy = false;
  run.rules = {RuleKey::indexed_identifier};
  EXPECT_TRUE(run.issues().empty());
  run.options.accuracy = true;
  EXPECT_FALSE(run.issues().empty());
}

// Written with subscript characters, an identifier is still the token its plain form is.
TEST(IndexedIdentifiers, AreAlphanumericTokens) {
  // R₁ and R1 match in both directions, but the message quotes the token as its own side writes
  // it, “R₁”. In the last case two marked-up R1 meet one plain R1, which is a count difference,
  // and R2 is reported separately as extra.
  const std::vector<std::pair<Pair, std::vector<std::string>>> cases = {
      {{"Use R₁.", "R1 verwenden."}, {}},
      {{"Use R1.", "R₁ verwenden."}, {}},
      {{"Use R₁.", "Verwenden."},
       {"alphanumeric_missing major Alphanumeric Identifier Mismatch | Alphanumeric Identifier Mismatch “R₁” from the "
        "source is missing from the target."}},
      {{"Use R1 and R1.", "R1 und R2 verwenden.", std::nullopt, "Use R<sub>1</sub> and R<sub>1</sub>."},
       {"alphanumeric_count info Alphanumeric Identifier Mismatch | Frequency mismatch for alphanumeric token “R1”: "
        "source 2, target 1.",
        "alphanumeric_extra major Alphanumeric Identifier Mismatch | Unexpected alphanumeric token “R2” in target was "
        "not found in the source."}},
  };
  // The cases have no names, so the two texts themselves identify a failing one.
  for (const auto& [segment, expected] : cases) {
    SCOPED_TRACE(segment.source + " → " + segment.target);
    RunSpec run{{segment}, {}, false, "en-US", "de-DE"};
    run.rules = {RuleKey::alphanumeric_missing, RuleKey::alphanumeric_extra, RuleKey::alphanumeric_count};
    EXPECT_EQ(summary(run.issues()), expected);
  }
}

// Calls the reader and the tokenizer directly, without the harness, to pin down how positions in
// the text read from the mark-up map back to the plain text.
TEST(IndexedIdentifiers, ReadingFollowsTheMarkup) {
  SideTexts side;
  side.written = side.folded = side.view = u"x R1a";
  side.raw = u"<x id=\"1\"/>x R<g ctype=\"superscript\">1</g><sub>a</sub>";
  side.has_raw = true;
  const ScriptReading reading = read_script_text(side);
  // The x tag is one blank that stands for no plain character.
  EXPECT_EQ(reading.text, u" x R1a");
  // That blank exists only in the reading, so it has no plain position to map to. It still has to
  // be there, since it keeps words apart that a tag separates.
  EXPECT_EQ(reading.plain_index.front(), ScriptReading::kNoPlace);
  const auto tokens = identifier_tokens(reading, side.folded);
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[1].raw, u"R1a");
  // The index refers to the plain text “x R1a”, where R stands at 2; in the reading, with its
  // added blank, it stands at 3.
  EXPECT_EQ(tokens[1].index, 2u);
  EXPECT_TRUE(tokens[1].indexed);
  // Positions 4 and 5 are the 1 and the a. They are neighbours in the text, and only their
  // differing script values show where one element ends and the next begins, which the limits per
  // element depend on.
  EXPECT_NE(reading.script[4], reading.script[5]) << "two elements, two indices";
}

}  // namespace
}  // namespace sorvantide::local_qa::identifiers
