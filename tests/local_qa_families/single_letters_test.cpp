// The single-letter identifier rule: letters that name things, compared by count and case.
#include <gtest/gtest.h>

#include "local_qa/identifiers/single_letters.hpp"
#include "support/local_qa_harness.hpp"

namespace sorvantide::local_qa::identifiers {
namespace {

using testing::Pair;
using testing::RunSpec;
using testing::summary;

// The cases below run with these four keys, so their expected lists need not mention what other
// rules find in the same sentences. The tests after them either narrow the run further, to the
// missing-letter rule, or leave it open to see the order of issues across rules.
const std::vector<RuleKey> kLetterRules = {RuleKey::single_letter_missing, RuleKey::single_letter_count,
                                           RuleKey::single_letter_case, RuleKey::single_letter_extra};

// One sentence pair with the issues it must give. The languages follow in the order source,
// target, and a case that changes just the target still has to write the source language first.
struct Case {
  std::string name;
  std::string source;
  std::string target;
  // The lines that summary() makes of the issues, in their order. An empty list states that the
  // pair must give no issue of the four rules.
  std::vector<std::string> expected;
  std::string source_lang = "en-US";
  std::string target_lang = "de-DE";
};

// Builds a new RunSpec for each case, so no option or text carries over to the next. The
// comparison is non-fatal and the trace carries the case name, so several broken cases show up in
// one run.
void expect_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunSpec run{{{c.source, c.target}}, {}, false, c.source_lang, c.target_lang};
    run.rules = kLetterRules;
    // Compares the whole list, so an unexpected additional issue fails the case just as a missing
    // one does.
    EXPECT_EQ(summary(run.issues()), c.expected);
  }
}

// Sits between severity and message, hence the blanks at both ends. It is a std::string and not a
// literal because the cases join it with + to literals on either side. The case-change rule has
// another heading and writes its line out in full.
const std::string kMismatch = " Alphanumeric Identifier Mismatch | ";

// The source's letters are counted and looked for in the target. A letter that occurs once and is
// gone gives single_letter_missing; one that occurs twice gives single_letter_count, as info while
// one is left (B, 2 against 1) and as major when none is (A, 2 against 0). In the latter case the
// opening article is counted too, because another A stands in the sentence.
TEST(SingleLetters, CapitalsOutsideAnchorMode) {
  expect_cases({
      {"a capital dropped", "Open valve B now.", "Ventil jetzt öffnen.",
       {"single_letter_missing major" + kMismatch + "Missing single-letter identifier: B."}},
      {"kept", "Open valve B now.", "Ventil B jetzt öffnen.", {}},
      {"one of two dropped", "Valve B and valve B.", "Ventil B und Ventil.",
       {"single_letter_count info" + kMismatch + "Frequency mismatch for alphanumeric token “B”: source 2, target 1."}},
      {"the sentence-initial article", "A valve opens.", "Ein Ventil öffnet sich.", {}},
      {"the article beside another A is a letter", "A valve and part A.", "Ein Ventil und Teil.",
       {"single_letter_count major" + kMismatch + "Frequency mismatch for alphanumeric token “A”: source 2, target 0."}},
      {"a unit after a digit", "Apply 5 V and 3 A.", "5 V und 3 A anlegen.", {}},
      {"a unit glued to a digit", "Apply 5V now.", "Jetzt anlegen.", {}},
      {"a unit after a number and a blank, written out in the target", "Apply 5 V to the terminal.",
       "5 Volt an die Klemme anlegen.", {}},
      {"a unit after a number and a no-break space", "Apply 5\u00a0V to the terminal.",
       "5 Volt an die Klemme anlegen.", {}},
      {"a letter after a word is still a letter", "Apply voltage V to it.", "Spannung anlegen.",
       {"single_letter_missing major" + kMismatch + "Missing single-letter identifier: V."}},
      {"a standard number is no letter", "See GB/T 1234.", "见GB/T1234。", {}, "en-US", "zh-CN"},
      {"a standard number with its part and year", "Meets GB/T 1234.1-2008 and GB/T 5678.",
       "Erfüllt GB/T 1234.1-2008 und GB/T5678.", {}},
      {"a list label at the start of a line", "A) Open the valve.", "Ventil öffnen.", {}},
      {"dotted initials are no letters", "Made in the U.S. today.", "Heute hergestellt.", {}},
      {"a letter with a prime", "Group R' is bound.", "Gruppe R ist gebunden.",
       {"single_letter_missing major" + kMismatch + "Missing single-letter identifier: R'."}},
      {"glued to a Latin word", "ValveB opens.", "Ventil öffnet.", {}},
      {"inside an address", "See www.a.com/B now.", "Siehe jetzt.", {}},
      {"a target letter without a source letter", "Open the valve.", "Ventil B öffnen.", {}},
  });
}

// The abbreviated genus and its species form one token: the message names "S. aureus" as a whole,
// not the letter S.
TEST(SingleLetters, TaxonsAreComparedWithTheirSpecies) {
  expect_cases({
      {"the species kept", "The strain S. aureus grows.", "菌株 S. aureus 生长。", {}, "en-US", "zh-CN"},
      {"the species dropped", "The strain S. aureus grows.", "Der Stamm wächst.",
       {"single_letter_missing major" + kMismatch + "Missing single-letter identifier: S. aureus."}},
  });
}

// From Chinese into English a lower-case letter takes part when a noun such as 化合物 defines it. A
// dropped letter is minor here, not major as in the cases above. In "Add a compound a." the
// article is left out of the count; otherwise the target would have two against one and give
// single_letter_extra.
TEST(SingleLetters, AnchorModeWithAChineseSource) {
  expect_cases({
      {"a Chinese source drops only to minor", "加入化合物A。", "Add the compound.",
       {"single_letter_missing minor" + kMismatch + "Missing single-letter identifier: A."}, "zh-CN", "en-US"},
      {"case changed", "加入化合物a。", "Add compound A.",
       {"single_letter_case minor Case mismatch | Single-letter identifier case mismatch: a → A."}, "zh-CN", "en-US"},
      {"the English article is no letter", "加入化合物a。", "Add a compound a.", {}, "zh-CN", "en-US"},
      // 将 is a function word: it names nothing.
      {"a lower-case letter without a definition is not compared", "将a加入。", "Add it.", {}, "zh-CN", "en-US"},
      {"an extra defined letter", "加入化合物a。", "Add compound a and a.",
       {"single_letter_extra info" + kMismatch + "Frequency mismatch for alphanumeric token “a”: source 1, target 2."},
       "zh-CN", "en-US"},
      {"not anchor mode into Chinese", "加入化合物a。", "加入化合物。", {}, "zh-CN", "zh-TW"},
      {"target letters without a source letter", "加入化合物。", "Add compound A and a.", {}, "zh-CN", "en-US"},
  });
}

TEST(SingleLetters, EvidenceFromTheDocument) {
  // The first pair keeps its A on both sides and therefore gives no issue itself; it supplies the
  // definition that the issue of the second pair has to cite.
  const std::vector<Pair> segments = {Pair{"化合物A的制备。", "Preparation of compound A."},
                                      Pair{"然后加入化合物A。", "Then add the compound."}};
  // Cuts the first character off the id to get the second field, "s9" giving "9". The id must not
  // be empty, since substr(1) throws on an empty string.
  const auto entry = [](std::string id, std::string source) {
    return SourceContextEntry{id, id.substr(1), std::move(source), "a.sdlxliff", false};
  };
  // The evidence is the same whether the context is empty, lists the checked segments as
  // the application does (a stale text of a checked segment gives way to the segment's own),
  // or lists a segment the run does not check besides them.
  const struct {
    std::string name;
    std::vector<SourceContextEntry> context;
  } contexts[] = {
      {"no context", {}},
      {"the checked segments", {entry("s1", "stale text"), entry("s2", segments[1].source)}},
      {"an unchecked segment besides",
       {entry("s1", segments[0].source), entry("s9", "加入水。"), entry("s2", "stale text")}},
  };
  for (const auto& c : contexts) {
    SCOPED_TRACE(c.name);
    RunSpec run;
    run.segments = segments;
    run.source_context = c.context;
    run.source_lang = "zh-CN";
    run.target_lang = "en-US";
    run.rules = {RuleKey::single_letter_missing};
    const auto issues = run.issues();
    // Has to stop the test on failure, because the lines below read issues[0].
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].segment_id, "s2");
    EXPECT_EQ(issues[0].frequency_highlight_key, "single-letter:A:");
    ASSERT_TRUE(issues[0].source_evidence);
    ASSERT_FALSE(issues[0].source_evidence->empty());
    // In the context with "stale text" for s1 the letter A does not occur in that entry, so
    // evidence from s1 can come only from the text of the checked segment.
    EXPECT_EQ(issues[0].source_evidence->front().segment_id, "s1");
    EXPECT_EQ(issues[0].source_evidence->front().kind, "binding");
    EXPECT_LE(issues[0].source_evidence->size(), 8u);
  }
}

TEST(SingleLetters, EvidenceFromAnUncheckedSegmentOfTheContext) {
  // Only the second segment is checked; the letter's definition stands in a source the
  // context alone holds.
  RunSpec run;
  // The harness numbers segments from s1, so this one matches the second context entry and s0
  // belongs to no checked segment.
  run.segments = {Pair{"然后加入化合物A。", "Then add the compound."}};
  run.source_context = {SourceContextEntry{"s0", "0", "化合物A的制备。", "a.sdlxliff", false},
                        SourceContextEntry{"s1", "1", "然后加入化合物A。", "a.sdlxliff", false}};
  run.source_lang = "zh-CN";
  run.target_lang = "en-US";
  run.rules = {RuleKey::single_letter_missing};
  const auto issues = run.issues();
  ASSERT_EQ(issues.size(), 1u);
  ASSERT_TRUE(issues[0].source_evidence);
  ASSERT_FALSE(issues[0].source_evidence->empty());
  // The checked sentence holds 化合物A as well, yet the earlier s0 has to come first in the evidence.
  EXPECT_EQ(issues[0].source_evidence->front().segment_id, "s0");
}

// Sets no rules at first, so issues of other rules may appear and the position of the letter issue
// among them means something.
TEST(SingleLetters, RunsFirstAndSkipsEmptyTargets) {
  RunSpec run{{{"Open valve B now.", "Ventil jetzt öffnen."}, {"Valve C.", ""}}, {}, false, "en-US", "de-DE"};
  const auto issues = run.issues();
  ASSERT_FALSE(issues.empty());
  EXPECT_EQ(issues[0].rule, RuleKey::single_letter_missing) << "pre-pass issues come first";
  // The second segment lost its C with the whole target. Other rules may report the empty target,
  // so the loop excludes the one letter rule and not every issue of s2.
  for (const auto& issue : issues) {
    if (issue.segment_id == "s2") {
      EXPECT_NE(issue.rule, RuleKey::single_letter_missing);
    }
  }
  // Reuses the same texts, which gave a letter issue a moment ago, so the empty result comes from
  // the two options. The rules are narrowed because other families stay switched on.
  run.options.alpha_numeric = run.options.accuracy = false;
  run.rules = kLetterRules;
  EXPECT_TRUE(run.issues().empty());
}

// The full-width Ａ comes out as the plain A, brackets are not part of the value, and both sides of
// "x=C" count as letters.
TEST(SingleLetters, Tokens) {
  const auto tokens = letter_tokens(u"化合物Ａ和(b)及 x=C", 3);
  std::vector<std::u16string> values;
  for (const auto& t : tokens) values.push_back(t.value);
  EXPECT_EQ(values, (std::vector<std::u16string>{u"A", u"b", u"x", u"C"}));
  LetterToken a;
  a.value = u"A";
  a.index = 5;
  a.length = 1;
  // The index counts UTF-16 units: 加入 takes 0 and 1, 化合物 takes 2 to 4, so the letter stands at 5.
  // The anchor is the noun directly before it, without the verb 加入.
  EXPECT_EQ(definition_anchor(u"加入化合物A", a), std::optional<std::u16string>(u"化合物"));
  // The token is reused for another text, so its index has to move to 1, where the A stands in
  // "将A".
  a.index = 1;
  EXPECT_FALSE(definition_anchor(u"将A", a)) << "a function word is no anchor";
}

}  // namespace
}  // namespace sorvantide::local_qa::identifiers
