// Chemical formulas: structural chains compared per anchor (step 12) and molecular formulas
// that differ in a few characters, highlighted where they differ (step 33).
#include <gtest/gtest.h>

#include "local_qa/chemistry/chemical_formulas.hpp"
#include "support/local_qa_harness.hpp"

namespace sorvantide::local_qa::chemistry {
namespace {

using testing::Pair;
using testing::RunSpec;
using testing::summary;

const std::string kMismatch = "chemical_formula major Chemical formula mismatch | ";
// Begins after the severity, so that each row supplies the rule name and severity in front.
// kMismatch already contains both.
const std::string kCount = " Chemical formula mismatch | Frequency mismatch for alphanumeric token ";

// Chains are matched by anchor before their values are compared. A single chain on each side with
// the same anchor but another value gives one "old → new" finding; whatever cannot be paired that
// way is counted per value. This is why changing the first group from CH3 to CH2 gives two count
// findings, while changing NH2 to NH3 gives one mismatch.
TEST(ChemicalFormulas, ChainsMustReachTheTargetAsWritten) {
  struct Case {
    std::string name;
    Pair segment;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"one group changed", {"CH3-C(=O)-NH2 is formed.", "CH3-C(=O)-NH3 entsteht."},
       {kMismatch + "CH3-C(=O)-NH2 → CH3-C(=O)-NH3."}},
      {"the same chain", {"CH3-C(=O)-NH2 is formed.", "CH3-C(=O)-NH2 entsteht."}, {}},
      {"full-width brackets and other dashes are folded", {"CH3-C(=O)-NH2", "CH3–C（=O）‑NH2"}, {}},
      {"blanks around the dashes are ignored", {"CH3 - C(=O) - NH2", "CH3-C(=O)-NH2"}, {}},
      {"subscript digits are folded", {"CH₃-C(=O)-NH₂", "CH3-C(=O)-NH2"}, {}},
      {"primes are folded", {"C(=O)-OR’", "C(=O)-OR'"}, {}},
      {"a tag inside the chain is blanked", {"CH3-<x id=\"1\"/>C(=O)-NH2", "CH3-C(=O)-NH2"}, {}},
      {"an R before a dash starts no group; a dropped prime is found",
       {"R-C(=O)-OR' reacts.", "R-C(=O)-OR reagiert."}, {kMismatch + "C(=O)-OR' → C(=O)-OR."}},
      {"the chain missing from the target", {"CH3-C(=O)-NH2 is formed.", "Acetamid entsteht."},
       {"chemical_formula_count major" + kCount + "“CH3-C(=O)-NH2”: source 1, target 0."}},
      {"a changed first group is another anchor",
       {"CH3-C(=O)-NH2", "CH2-C(=O)-NH2"},
       {"chemical_formula_count major" + kCount + "“CH3-C(=O)-NH2”: source 1, target 0.",
        "chemical_formula_count major" + kCount + "“CH2-C(=O)-NH2”: source 0, target 1."}},
      {"two of one anchor changed: counted",
       {"CH3-C(=O)-NH2 and CH3-C(=O)-NH2", "CH3-C(=O)-NH3 und CH3-C(=O)-NH3"},
       {"chemical_formula_count major" + kCount + "“CH3-C(=O)-NH2”: source 2, target 0. " +
        "Frequency mismatch for alphanumeric token “CH3-C(=O)-NH3”: source 0, target 2."}},
      {"a chain without a carbon bracket is not compared", {"CH3-CH2-NH2", "CH3-CH2-OH"}, {}},
      {"a carbon bracket needs a capital after it", {"C(=o)-NH2", "C(=o)-NH3"}, {}},
      {"glued to a word at its end, the chain ends before that group",
       {"CH3-C(=O)-NHx", "CH3-C(=O)-NHy"}, {}},
      {"glued to a word at its start, the chain starts after it",
       {"xCH3-C(=O)-NH2", "xCH3-C(=O)-NH3"}, {kMismatch + "C(=O)-NH2 → C(=O)-NH3."}},
      {"a Chinese word next to the chain does not glue", {"基团CH3-C(=O)-NH2", "基团CH3-C(=O)-NH2"}, {}},
      {"a trailing dash belongs to the chain", {"CH3-C(=O)- group", "CH3-C(=O) Gruppe"},
       {kMismatch + "CH3-C(=O)- → CH3-C(=O)."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunSpec run{{c.segment}, {}, false, "en-US", "de-DE"};
    // Both rules run together, so a row also proves that a change is reported by one of them and
    // not by both.
    run.rules = {RuleKey::chemical_formula, RuleKey::chemical_formula_count};
    EXPECT_EQ(summary(run.issues()), c.expected);
  }
  RunSpec run{{{"CH3-C(=O)-NH2", "CH3-C(=O)-NH3"}}, {}, false, "en-US", "de-DE"};
  // The first row reports this same change with the default options, so the empty result comes
  // from these two flags.
  run.options.alpha_numeric = run.options.accuracy = false;
  run.rules = {RuleKey::chemical_formula};
  EXPECT_TRUE(run.issues().empty()) << "off without alphaNumeric and accuracy";
}

TEST(ChemicalFormulas, ChainValuesAndAnchors) {
  const auto chains = formula_chains(u"Step: CH3 - C(=O)-NH-C(=O)-CH3.");
  ASSERT_EQ(chains.size(), 1u);
  // raw keeps the blanks as written and starts at index 6, right after "Step: ", while value drops
  // them for comparing. The closing full stop belongs to neither.
  EXPECT_EQ(chains[0].raw, u"CH3 - C(=O)-NH-C(=O)-CH3");
  EXPECT_EQ(chains[0].index, 6u);
  EXPECT_EQ(chains[0].value, u"CH3-C(=O)-NH-C(=O)-CH3");
  // The anchor joins the first group and the first carbon bracket with a colon. Later groups are
  // left out, so a change in them still meets the same anchor on the other side.
  EXPECT_EQ(chains[0].anchor, u"CH3:C(=O)");
}

TEST(ChemicalFormulas, MolecularFormulaShapes) {
  // Accepted tokens combine element symbols with counts, and a hydrate may be joined by x or a
  // middle dot. Among the rejected ones are the two-character H2 and CH, tokens with letters such
  // as X or Q that are no element symbols, a five-digit count, and a formula with a stray letter
  // at its end.
  const std::vector<std::pair<std::u16string, bool>> cases = {
      {u"C6H12O6", true},  {u"H2O", true},       {u"NaCl2", true},  {u"CuSO4x5H2O", true}, {u"CuSO4·5H2O", true},
      {u"C₆H₁₂O₆", true},  {u"H2", false},       {u"CH", false},    {u"XY12", false},      {u"C12345H2", false},
      {u"Q3O2", false},    {u"C6H12O6x", false}, {u"SEQ2", false},  {u"c6h12o6", false},
  };
  for (const auto& [token, expected] : cases) {
    SCOPED_TRACE(to_utf8(token));
    EXPECT_EQ(is_molecular_formula(token), expected);
  }
}

// The alphanumeric findings about a formula changed in one place mark only what differs.
TEST(ChemicalFormulas, NearMatchesHighlightTheDifferingPart) {
  struct Case {
    std::string name;
    Pair segment;
    // "side:text@index" (with "/missing" when the part is empty) for each list entry of
    // every alphanumeric issue, source list first.
    std::vector<std::string> expected;
  };
  // C6H12O6 starts at 11 and shares its first six characters with C6H12O5, so only the 6 at 17 is
  // marked. Six of seven is about 86%, above the 60% limit; H2O2 and N3O2 share just "O2", which
  // is 50%. XY12 and XY13 share 75% but are no formulas, so they stay whole.
  const std::vector<Case> cases = {
      {"one digit differs",
       {"Glucose is C6H12O6.", "Glukose ist C6H12O5."},
       {"source:6@17", "target:5@18", "source:6@17", "target:5@18"}},
      {"a digit dropped leaves an empty part with the missing text",
       {"Glucose is C6H12O6.", "Glukose ist C6H12O."},
       {"source:6@17", "target:@18/6", "source:6@17", "target:@18/6"}},
      {"two candidates: whole tokens",
       {"Use C6H12O6.", "C6H12O5 und C6H12O7 verwenden."},
       {"source:C6H12O6@4", "target:C6H12O5@0", "target:C6H12O7@12"}},
      {"common ends below 60%: whole tokens",
       {"Use H2O2.", "N3O2 verwenden."},
       {"source:H2O2@4", "target:N3O2@0"}},
      {"no formula: whole tokens",
       {"Use XY12.", "XY13 verwenden."},
       {"source:XY12@4", "target:XY13@0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunSpec run{{c.segment}, {}, false, "en-US", "de-DE"};
    // A near match is found by both rules, and each finding carries both lists; that is why the
    // first two rows expect every entry twice. Without a near match, a finding marks only its own
    // side.
    run.rules = {RuleKey::alphanumeric_missing, RuleKey::alphanumeric_extra};
    std::vector<std::string> lists;
    for (const auto& issue : run.issues()) {
      for (const auto& [side, spans] : {std::pair{"source", issue.source_highlights}, {"target", issue.target_highlights}}) {
        // A side without a list adds nothing, so the expected values also show which sides a
        // finding marks.
        if (!spans) continue;
        for (const auto& span : *spans) {
          lists.push_back(std::string(side) + ":" + span.text + "@" + std::to_string(span.index) +
                          (span.missing_text ? "/" + *span.missing_text : ""));
        }
      }
    }
    EXPECT_EQ(lists, c.expected);
  }
}

}  // namespace
}  // namespace sorvantide::local_qa::chemistry
