// Glossary terms: where terms occur, what a pattern target stands for, the glossary rules
// through the engine, the prefilter and hostile patterns.
#include <gtest/gtest.h>

#include "support/local_qa_harness.hpp"
#include "local_qa/glossary/glossary.hpp"
#include "local_qa/glossary/term_occurrences.hpp"
#include "local_qa/utf16.hpp"

namespace sorvantide::local_qa::glossary {
namespace {

using testing::RunSpec;
using testing::summary;
using testing::term;

// Writes each occurrence as text@index, so the spelling found and its place are checked together.
// The index counts UTF-16 units.
std::vector<std::string> describe(const std::vector<TermOccurrence>& occurrences) {
  std::vector<std::string> out;
  for (const auto& o : occurrences) out.push_back(to_utf8(o.text) + "@" + std::to_string(o.index));
  return out;
}

TEST(TermOccurrences, PlainAndPatternTerms) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> terms;
    bool regex;
    bool case_sensitive;
    std::vector<std::string> expected;
  };
  // Plain terms match whole words and patterns match anywhere: AB is found in "ABC AB" only at 4
  // as a plain term, but at 0 and 4 as a pattern. Han text has no such word borders, so 泵 is also
  // found inside 水泵. When pump and pump housing both fit, the longer one is taken. In "xAb 1Ab"
  // the x refuses the first Ab; the 1 at position 4 admits the second, which is reported from 5
  // without the digit. A pattern such as x* that can match nothing yields no empty occurrences.
  const std::vector<Case> cases = {
      // A leading negated class checks the character before without taking it.
      {u"xAb 1Ab", {u"[^a-z]Ab"}, true, false, {"Ab@5"}},
      // An expression that does not compile is a literal phrase.
      {u"see a(b here", {u"a(b"}, true, false, {"a(b@4"}},
      {u"ABC AB", {u"AB"}, false, false, {"AB@4"}},
      {u"ABC AB", {u"AB"}, true, false, {"AB@0", "AB@4"}},
      {u"水泵和泵", {u"泵"}, false, false, {"泵@1", "泵@3"}},
      {u"the Pump\u00A0 housing", {u"pump housing"}, false, false, {"Pump\u00A0 housing@4"}},
      {u"pump housing", {u"pump", u"pump housing"}, false, false, {"pump housing@0"}},
      {u"pump Pump", {u"Pump"}, false, true, {"Pump@5"}},
      {u"color colour", {u"colou?r"}, true, false, {"color@0", "colour@6"}},
      {u"cation ion", {u"ion"}, false, false, {"ion@7"}},
      {u"café", {u"caf"}, false, false, {}},
      {u"ab", {u"x*"}, true, false, {}},
      // Characters written by their code, as the pages' Unicode expressions write them.
      {u"ABC abc", {u"\\x41BC"}, true, true, {"ABC@0"}},
      {u"Café", {u"caf\\u00e9"}, true, false, {"Café@0"}},
      {u"Café", {u"caf\\u{E9}"}, true, false, {"Café@0"}},
      {u"a \U0001F600 b", {u"\\u{1F600}"}, true, false, {"\U0001F600@2"}},
      {u"A\u00A0b", {u"a\\sb"}, true, false, {"A\u00A0b@0"}},
      {u"", {u"pump"}, false, false, {}},
      {u"pump", {u"  "}, false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.text) + " / " + to_utf8(c.terms.front()));
    EXPECT_EQ(describe(find_term_occurrences(c.text, c.terms, c.regex, c.case_sensitive)), c.expected);
  }
}

// A pattern target cannot be shown to a user as it is, so readable forms are derived from it. A
// structural pattern, such as one built on \d+, has none.
TEST(TermPatternInfo, LiteralFormsOfPatterns) {
  struct Case {
    std::u16string term;
    bool is_pattern;
    bool structural;
    std::vector<std::u16string> candidates;
  };
  // Each alternative gives one form, and a character class gives its first member: St[aä]hle
  // becomes Stahle. An optional group is not expanded both ways; (ichts)? is kept in Gewichts-%,
  // while (n)? is left out of Pumpe. A run of blanks written \s+ becomes one space, and \b leaves
  // nothing behind.
  const std::vector<Case> cases = {
      {u"Pumpe", false, false, {}},
      {u"", false, false, {}},
      {u"(Gew(ichts)?-%|Massen-%)", true, false, {u"Gewichts-%", u"Massen-%"}},
      {u"\\d+ mg", true, true, {}},
      {u"(?:Kolben|Zylinder)", true, false, {u"Kolben", u"Zylinder"}},
      {u"[Pp]umpe(n)?", true, false, {u"Pumpe"}},
      {u"\\bSt[aä]hle\\b", true, false, {u"Stahle"}},
      {u"Druck(ventil|regler)", true, false, {u"Druckventil", u"Druckregler"}},
      {u"Ventil\\s+Block", true, false, {u"Ventil Block"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.term));
    const auto info = describe_target_term_pattern(c.term);
    EXPECT_EQ(info.is_pattern, c.is_pattern);
    EXPECT_EQ(info.is_structural, c.structural);
    // Converted to UTF-8 on both sides so that a failure prints readable words.
    std::vector<std::string> got, want;
    for (const auto& s : info.candidates) got.push_back(to_utf8(s));
    for (const auto& s : c.candidates) want.push_back(to_utf8(s));
    EXPECT_EQ(got, want);
  }
}

// Lets a table row set less common fields in place. It edits its own copy and returns it. The edit
// is a plain function pointer, so the lambdas passed in cannot capture anything.
TermEntry with(TermEntry entry, void (*edit)(TermEntry&)) {
  edit(entry);
  return entry;
}

TEST(GlossaryRules, FindingsPerCase) {
  struct Case {
    std::string name;
    RunSpec run;
    std::vector<std::string> expected;
  };
  // All four term rules are kept for each row, so a row that expects one finding also shows that
  // the other three add nothing to it.
  const std::vector<RuleKey> rules = {RuleKey::term_frequency, RuleKey::term_forbidden, RuleKey::term_no_target,
                                      RuleKey::term_extra};
  // Source occurrences set how many target occurrences are required. Two pumps against one 泵 in
  // 泵和装置 require 2, find 1 and miss 1. Entries whose sources differ only in case are counted as
  // one term with both targets: "Pump and pump." needs 2, and 泵和水泵 supplies 泵 and 水泵. A surplus in
  // the target is reported only where the entry asks for it, and a forbidden target is reported
  // even when the approved one is also present.
  std::vector<Case> cases = {
      {"twice in the source, once in the target",
       {{{"Pump the pump.", "泵送泵。"}}, {term("pump", "泵")}},
       {}},
      {"one translation missing",
       {{{"The pump and the pump.", "泵和装置。"}}, {term("pump", "泵")}},
       {"term_frequency major Terminology Consistency | Term frequency mismatch for “pump”: source 2, target 1; at "
        "least 2 target occurrence(s) required, 1 missing."}},
      {"display term keeps the source's spelling",
       {{{"Pump: go.", "走。"}}, {term("pump", "泵")}},
       {"term_frequency major Terminology Consistency | Term frequency mismatch for “Pump”: source 1, target 0; at "
        "least 1 target occurrence(s) required, 1 missing."}},
      {"no target term",
       {{{"The pump runs.", "运行。"}}, {term("pump", "")}},
       {"term_no_target info Glossary Configuration | The glossary contains source term “pump” but has no "
        "target-language translation."}},
      {"forbidden translation even when the approved term is there",
       {{{"The pump runs.", "泵运行，水泵。"}},
        {with(term("pump", "泵"), [](TermEntry& e) { e.forbidden_targets = {"水泵"}; })}},
       {"term_forbidden critical Terminology Consistency | Forbidden translation “水泵” is used for source term "
        "“pump”."}},
      {"target term without the source term",
       {{{"It runs.", "泵运行。"}}, {with(term("pump", "泵"), [](TermEntry& e) { e.check_target_without_source = true; })}},
       {"term_extra info Extra Target Term | Extra target-term occurrence for “pump”: source 0, target 1."}},
      {"more target than source occurrences",
       {{{"The pump runs.", "泵运行，泵停。"}},
        {with(term("pump", "泵"), [](TermEntry& e) { e.check_target_without_source = true; })}},
       {"term_extra info Extra Target Term | Extra target-term occurrence for “pump”: source 1, target 2."}},
      {"plain sources that differ in case form one group with merged targets",
       {{{"Pump and pump.", "泵和水泵。"}}, {term("Pump", "泵"), term("pump", "水泵")}},
       {}},
      {"a merged group is case-sensitive when one entry is",
       {{{"pump", "泵"}},
        {term("Pump", "泵"), with(term("pump", "水泵"), [](TermEntry& e) { e.case_sensitive = true; })}},
       {}},
      {"an invalid German target pattern is left out; the plain target still counts",
       {{{"The pump runs.", "Die Pumpe läuft."}},
        {with(term("pump", "Pumpe"), [](TermEntry& e) { e.german_target_pattern = "Pump(e"; })},
        false,
        "en-US",
        "de-DE"},
       {}},
      {"a German target pattern counts",
       {{{"The pumps run.", "Die Pumpen laufen."}},
        {with(term("pumps", "Pumpe"), [](TermEntry& e) { e.german_target_pattern = "Pumpen?"; })},
        false,
        "en-US",
        "de-DE"},
       {}},
      {"German target pattern ignored for another target language",
       {{{"The pumps run.", "Les Pumpen."}},
        {with(term("pumps", "pompe"), [](TermEntry& e) { e.german_target_pattern = "Pumpen?"; })},
        false,
        "en-US",
        "fr-FR"},
       {"term_frequency major Terminology Consistency | Term frequency mismatch for “pumps”: source 1, target 0; at "
        "least 1 target occurrence(s) required, 1 missing."}},
      {"interface language German",
       {{{"The pump.", "Die Vorrichtung."}}, {term("pump", "Pumpe")}, false, "en-US", "de-DE", UiLanguage::de},
       {"term_frequency major Terminologiekonsistenz | Häufigkeitsabweichung beim Begriff „pump“: Ausgangstext 1, "
        "Übersetzung 0; mindestens 1 Vorkommen in der Übersetzung erforderlich, 1 fehlen."}},
      {"terminology off",
       {{{"The pump.", "装置。"}}, {term("pump", "泵")}, false, "en-US", "zh-CN", UiLanguage::en, [] {
          // A lambda called on the spot, because the row is a braced list and a single option
          // cannot be changed inside it. The other options keep their defaults.
          QASettings o;
          o.terminology = false;
          return o;
        }()},
       {}},
      {"a regular-expression term with a character written \\xhh",
       {{{"Use ABC now.", "现在使用。"}}, {term("\\x41BC", "ABC")}, true},
       {"term_frequency major Terminology Consistency | Term frequency mismatch for “ABC”: source 1, target 0; at "
        "least 1 target occurrence(s) required, 1 missing."}},
      {"a regular-expression term with a character written \\uhhhh",
       {{{"The café opens.", "开门。"}}, {term("caf\\u00e9", "咖啡馆")}, true},
       {"term_frequency major Terminology Consistency | Term frequency mismatch for “café”: source 1, target 0; at "
        "least 1 target occurrence(s) required, 1 missing."}},
      {"a regular-expression term with a character written \\u{h...} on both sides",
       {{{"The café opens.", "Le café ouvre."}}, {term("caf\\u{e9}", "caf\\u{E9}")}, true, "en-US", "fr-FR"},
       {}},
      {"full-width digits in a term's text are read folded",
       {{{"Model 12 ready.", "型号１２就绪。"}}, {term("Model 12", "型号12")}},
       {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.run.rules = rules;
    EXPECT_EQ(summary(c.run.issues()), c.expected);
  }
}

// Checks what an issue carries beyond its message, for three kinds of target: plain words, a
// pattern with readable forms, and a structural pattern.
TEST(GlossaryRules, FrequencyIssueCarriesCountsHighlightsAndCandidates) {
  RunSpec run{{{"The pump and the pump.", "泵和装置。"}}, {term("pump", "泵", {"泵浦"})}};
  run.rules = {RuleKey::term_frequency};
  const auto issues = run.issues();
  ASSERT_EQ(issues.size(), 1u);
  const QAIssue& issue = issues[0];
  EXPECT_EQ(issue.frequency_highlight_key, "term:pump");
  EXPECT_EQ(issue.terminology_ids, std::vector<std::string>{"pump"});
  ASSERT_TRUE(issue.term_comparison);
  EXPECT_EQ(issue.term_comparison->source_count, 2);
  EXPECT_EQ(issue.term_comparison->target_count, 1);
  EXPECT_EQ(issue.source_highlight, "pump");
  // The single highlight is the first occurrence, after "The " at 4. The list holds both
  // occurrences.
  EXPECT_EQ(issue.source_highlight_index, 4);
  ASSERT_TRUE(issue.source_highlights);
  EXPECT_EQ(issue.source_highlights->size(), 2u);
  EXPECT_EQ(issue.target_highlight, "泵");
  // The one translation that is present is highlighted, so a reader can see which occurrence was
  // counted.
  EXPECT_EQ(issue.target_highlight_index, 0);
  // The main target comes first and its variants follow. The suggestion joins them in the same
  // order.
  EXPECT_EQ(issue.candidates, (std::vector<std::string>{"泵", "泵浦"}));
  EXPECT_EQ(issue.suggestion, "Use “泵 / 泵浦” consistently.");

  // A pattern target: its literal forms are the candidates, the suggestion introduces them.
  RunSpec patterned{{{"5 wt. parts", "5 Teile"}}, {term("wt\\. parts", "(Gew(ichts)?-Teile|Massenteile)")}, true, "en-US",
                "de-DE"};
  // "5 Teile" contains neither Gewichts-Teile nor Massenteile, so the target count is 0 and the
  // issue is raised.
  patterned.rules = {RuleKey::term_frequency};
  const auto pattern_issues = patterned.issues();
  ASSERT_EQ(pattern_issues.size(), 1u);
  EXPECT_EQ(pattern_issues[0].suggestion, "Recommended alternatives:");
  EXPECT_EQ(pattern_issues[0].candidates, (std::vector<std::string>{"Gewichts-Teile", "Massenteile"}));
  EXPECT_EQ(pattern_issues[0].target_highlight, "");
  // Nothing was found in the target, so there is no position to point to.
  EXPECT_FALSE(pattern_issues[0].target_highlight_index);

  // A structural pattern: no candidates, the structural advice.
  RunSpec structural{{{"Dose 5 mg", "剂量"}}, {term("Dose", "剂量\\d+")}, true};
  // The target 剂量 lacks the digits that 剂量\d+ demands, so it does not count. There is no literal
  // form to offer, and the advice speaks of a missing format instead.
  structural.rules = {RuleKey::term_frequency};
  const auto structural_issues = structural.issues();
  ASSERT_EQ(structural_issues.size(), 1u);
  EXPECT_EQ(structural_issues[0].suggestion, "No matching code or measurement format was detected in the target.");
  EXPECT_FALSE(structural_issues[0].candidates);
}

// The prefilter must never hide an occurrence: every group's occurrences found through the
// index equal those found by trying every term on every text.
TEST(GlossaryPrefilter, FindsWhatTryingEveryTermFinds) {
  // Term shapes that make it hard to name a text which must be present: alternatives, optional
  // letters, counted repeats, a leading negated class, letters written by code, an expression that
  // does not compile, and letters whose case folding is unusual.
  const std::vector<std::string> sources = {
      "pump", "Pump housing", "valve|flap", "(?:piston|plunger) rod", "colou?r", "[^a-z]Ab", "\\d+ mm",
      "(seal)+ ring", "a(b", "Kelvin", "straße", "泵", "(?i)gear", "x{2,3}y", "(?<name>bolt)s?", "ion", "ÄRA",
      "\\x41BC", "caf\\u00e9", "caf\\u{E9}", "\\x{41}",
  };
  // The texts pair with those terms in changed case or spelling, such as the Kelvin sign U+212A in
  // place of K, or CAFÉ for a term in lower case. What matches is not listed by hand; the direct
  // search below decides it.
  const std::vector<std::u16string> texts = {
      u"The PUMP housing and the pump.", u"a flap or a VALVE", u"Plunger rod, piston  rod.", u"color, Colour", u"xAb 1Ab",
      u"12 mm and 3mm", u"sealseal ring", u"a(b", u"\u212Aelvin", u"STRASSE straße", u"水泵", u"GEAR", u"xxxy",
      u"bolts", u"cation ion", u"ära", u"the ABC", u"CAFÉ", std::u16string(41, u'x'),
  };
  std::size_t found = 0;
  // The same sources are read once as plain words and once as patterns. In the first pass
  // valve|flap is a literal text with a bar in it.
  for (const bool regex : {false, true}) {
    std::vector<TermEntry> entries;
    for (const auto& s : sources) entries.push_back(term(s, "t"));
    const CompiledGlossary glossary(entries, regex, "en", "zh");
    for (const auto& text : texts) {
      const auto candidates = glossary.source_candidates(text);
      const std::u16string folded = fold_for_prefilter(text);
      for (std::size_t g = 0; g < glossary.groups().size(); ++g) {
        SCOPED_TRACE(std::string(regex ? "regex " : "plain ") + to_utf8(glossary.groups()[g].term_src) + " in " +
                     to_utf8(text));
        // The direct search runs for each group, also for those the index did not offer. This
        // makes it an independent measure of what the index may not lose.
        const auto all = glossary.occurrences(text, folded, glossary.groups()[g].source_matchers);
        const bool offered = std::find(candidates.begin(), candidates.end(), g) != candidates.end();
        found += all.size();
        if (!all.empty()) {
          // Checked in one direction only. The index may offer a group that does not occur, which
          // costs time but loses nothing; failing to offer one that occurs would hide a finding.
          EXPECT_TRUE(offered);
        }
      }
    }
  }
  // Without this count the test would also pass if no term matched anywhere, since the check above
  // would then never run.
  EXPECT_GT(found, 20u);  // the texts do hold the terms
}

// A catastrophic pattern stops at the match limit: the term counts as not found there, is
// named once, and the other terms of the segment are still checked.
TEST(GlossaryLimits, CatastrophicTermEndsAndIsNamedOnce) {
  // Nested repeats can divide a run of a's in very many ways. When the run is followed by "!" the
  // final $ fails, and a backtracking matcher tries each division: 2 to the power of 27 for 28
  // letters.
  const std::string hostile = "(a+)+$";
  std::string source(28, 'a');
  // The ordinary term stands between two such runs, so it must be found although the other term
  // fails on both sides of it.
  source += "! The pump. " + std::string(28, 'a') + "!";
  const std::vector<TermEntry> entries = {term(hostile, "甲"), term("pump", "泵")};
  const CompiledGlossary glossary(entries, true, "en", "zh");
  const std::u16string text = to_utf16(source);
  // Groups follow the order of the entries here, so index 0 is the costly pattern.
  const auto& hostile_group = glossary.groups()[0];
  EXPECT_TRUE(glossary.occurrences(text, fold_for_prefilter(text), hostile_group.source_matchers).empty());
  // Searched a second time on purpose: the limit is reached again, and the list checked next must
  // still name the term once.
  EXPECT_TRUE(glossary.occurrences(text, fold_for_prefilter(text), hostile_group.source_matchers).empty());
  EXPECT_EQ(glossary.terms_over_limit(), std::vector<std::u16string>{to_utf16(hostile)});

  // Two segments with the same text take the limit through the whole engine more than once.
  RunSpec run{{{source, "装置。"}, {source, "装置。"}}, entries, true};
  run.rules = {RuleKey::term_frequency};
  const auto issues = run.issues();
  // One issue for each segment, both for pump. The costly term counts as absent from the source,
  // so it requires no translation and raises no frequency issue.
  ASSERT_EQ(issues.size(), 2u);
  for (const auto& issue : issues) EXPECT_EQ(issue.frequency_highlight_key, "term:pump");
}

}  // namespace
}  // namespace sorvantide::local_qa::glossary
