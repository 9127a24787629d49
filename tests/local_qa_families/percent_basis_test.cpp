// Percent basis: the mass, volume and mole percent families checked like glossary terms.
#include <gtest/gtest.h>

#include "support/local_qa_harness.hpp"
#include "local_qa/glossary/percent_basis.hpp"
#include "local_qa/utf16.hpp"

namespace sorvantide::local_qa::glossary {
namespace {

using testing::RunSpec;
using testing::summary;
using testing::term;

// Checks the search and the classification without the rule around them. The search returns a
// match per family found in the source, with the accepted target forms; the classification then
// says what a target without such a form has instead.
TEST(PercentBasis, MatchesAndClassification) {
  struct Case {
    std::u16string source;
    std::u16string target;
    std::string target_lang;
    std::string family;             // of the first match ("" when none)
    std::size_t target_count;
    MissingPercentForm kind;        // when the target has fewer occurrences
  };
  // For "5 wt.% salt" in German, "Gew.-%" is an accepted form, so there is one occurrence.
  // "Vol.-%" belongs to another family and is a basis conflict, a bare "%" is an unlisted form,
  // and "5 Salz" has no percent form at all. In rows with an occurrence the last value only fills
  // the field and is not compared.
  const std::vector<Case> cases = {
      // The source's abbreviation is accepted in the target.
      {u"5 wt.% salt", u"5 wt.% Salz", "de-DE", "mass-percent", 1, MissingPercentForm::missing_percent_form},
      {u"5 wt.% salt", u"5 Gew.-% Salz", "de-DE", "mass-percent", 1, MissingPercentForm::missing_percent_form},
      {u"5 wt.% salt", u"5 Vol.-% Salz", "de-DE", "mass-percent", 0, MissingPercentForm::basis_conflict},
      {u"5 wt.% salt", u"5 % Salz", "de-DE", "mass-percent", 0, MissingPercentForm::unlisted_percent_form},
      {u"5 wt.% salt", u"5 Salz", "de-DE", "mass-percent", 0, MissingPercentForm::missing_percent_form},
      {u"10 percent by weight", u"10 Massenprozent", "de-DE", "mass-percent", 1, MissingPercentForm::missing_percent_form},
      {u"5 wt.% salt", u"5 重量% 盐", "ja-JP", "mass-percent", 1, MissingPercentForm::missing_percent_form},
      {u"3 mol% Na", u"3 mol% Na", "en-US", "mole-percent", 1, MissingPercentForm::missing_percent_form},
      // Glued to letters or digits, a form does not count; no family, no match.
      {u"5 xwt.%", u"5", "de-DE", "", 0, MissingPercentForm::missing_percent_form},
      {u"5 wt.% salt", u"5 sel", "fr-FR", "", 0, MissingPercentForm::missing_percent_form},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.source) + " -> " + to_utf8(c.target));
    const auto matches = find_percent_basis(c.source, c.target, c.target_lang);
    // An empty family stands for no match; the continue keeps the row away from matches[0], which
    // would not exist.
    if (c.family.empty()) {
      EXPECT_TRUE(matches.empty());
      continue;
    }
    ASSERT_FALSE(matches.empty());
    EXPECT_EQ(matches[0].family, c.family);
    EXPECT_EQ(matches[0].target_occurrences.size(), c.target_count);
    // The classification is asked only when no accepted form was found, the situation it
    // describes.
    if (c.target_count == 0) {
      EXPECT_EQ(classify_missing_percent_form(matches[0], c.target, c.target_lang), c.kind);
    }
  }
}

// The same distinctions as findings of the engine, where they decide the severity: another basis
// is major, a bare percent sign only info.
TEST(PercentBasis, RuleFindings) {
  struct Case {
    std::string name;
    // The rows fill this by position: segments, glossary, a flag, then source and target language.
    // A change to the field order of RunSpec would affect them all.
    RunSpec run;
    std::vector<std::string> expected;
  };
  // When the target has no accepted form, the message lists the forms to use; when it has some but
  // too few, it gives the counts. "5 重量% A 和 6% B" has one of two, so one is missing. With a
  // glossary entry for "wt.%" the same place is reported once, by term_frequency, and as major
  // instead of info.
  std::vector<Case> cases = {
      {"accepted form present", {{{"Add 5 wt.% NaCl.", "Man gibt 5 Gew.-% NaCl zu."}}, {}, false, "en-US", "de-DE"}, {}},
      {"missing form, another basis used",
       {{{"Add 5 wt.% NaCl.", "Man gibt 5 Vol.-% NaCl zu."}}, {}, false, "en-US", "de-DE"},
       {"percent_basis major Terminology Consistency | The term “wt.%” should be translated as “Gew.-% / Gewichts-% / "
        "Massen-%”."}},
      {"a bare percent sign is a note",
       {{{"Add 5 wt.% NaCl.", "Man gibt 5 % NaCl zu."}}, {}, false, "en-US", "de-DE"},
       {"percent_basis info Terminology Consistency | The term “wt.%” should be translated as “Gew.-% / Gewichts-% / "
        "Massen-%”."}},
      {"two required, one found",
       {{{"5 wt.% A and 6 wt.% B", "5 重量% A 和 6% B"}}, {}, false, "en-US", "zh-CN"},
       {"percent_basis info Terminology Consistency | Term frequency mismatch for “wt.%”: source 2, target 1; at least "
        "2 target occurrence(s) required, 1 missing."}},
      {"a glossary entry covering the place takes it over",
       {{{"Add 5 wt.% NaCl.", "Man gibt 5 % NaCl zu."}}, {term("wt.%", "Gew.-%")}, false, "en-US", "de-DE"},
       // The display term drops the punctuation around the found text.
       {"term_frequency major Terminology Consistency | Term frequency mismatch for “wt”: source 1, target 0; at "
        "least 1 target occurrence(s) required, 1 missing."}},
      {"target language without families",
       {{{"Add 5 wt.% NaCl.", "Ajouter 5 % de NaCl."}}, {}, false, "en-US", "fr-FR"},
       {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both rules are kept so that the glossary row would show two findings if the percent rule did
    // not give way.
    c.run.rules = {RuleKey::percent_basis, RuleKey::term_frequency};
    EXPECT_EQ(summary(c.run.issues()), c.expected);
  }
}

// Pins the fields that the summary line leaves out.
TEST(PercentBasis, IssueFields) {
  RunSpec run{{{"Add 5 wt.% NaCl.", "Man gibt 5 % NaCl zu."}}, {}, false, "en-US", "de-DE"};
  run.rules = {RuleKey::percent_basis};
  const auto issues = run.issues();
  ASSERT_EQ(issues.size(), 1u);
  // The key names the family, not the written form, so it does not depend on which abbreviation
  // the source used.
  EXPECT_EQ(issues[0].frequency_highlight_key, "percent-basis:mass-percent");
  EXPECT_EQ(issues[0].source_highlight, "wt.%");
  // "Add 5 " takes up offsets 0 to 5.
  EXPECT_EQ(issues[0].source_highlight_index, 6);
  EXPECT_EQ(issues[0].target_highlight, "");
  EXPECT_EQ(issues[0].suggestion, "Use “Gew.-% / Gewichts-% / Massen-%” consistently.");
  // Longer than the suggestion: the candidates also hold the written-out words and, at the end,
  // the source's own "wt.%". The parentheses around the vector are needed because the macro would
  // otherwise split its arguments at the commas between the braces.
  EXPECT_EQ(issues[0].candidates,
            (std::vector<std::string>{"Gew.-%", "Gewichts-%", "Massen-%", "Gewichtsprozent", "Massenprozent", "wt.%"}));
  // The finding comes from a built-in family, so no glossary entry is attached to it.
  EXPECT_FALSE(issues[0].terminology_ids);
}

// The spans mark the percent signs that belong to a basis on each side, so that a symbol count can
// pair them even when the target wrote a bare "%".
TEST(PercentBasis, SpansForTheSymbolCount) {
  const std::u16string source = u"5 wt.% and 6 wt.%";
  const std::u16string target = u"5 % und 6 %";
  const auto spans = percent_basis_spans(find_percent_basis(source, target, "de"), target, "de");
  ASSERT_EQ(spans.source.size(), 2u);
  EXPECT_EQ(spans.source[0].begin, 2u);
  // No accepted form in the target: the first "%" signs, one per source occurrence.
  ASSERT_EQ(spans.target.size(), 2u);
  // In "5 % und 6 %" the signs stand at 2 and 10. Two source occurrences claim two signs, in text
  // order.
  EXPECT_EQ(spans.target[0].begin, 2u);
  EXPECT_EQ(spans.target[1].begin, 10u);
}

}  // namespace
}  // namespace sorvantide::local_qa::glossary
