// The final identifier pass over finished findings: mark-up written in the text, findings the
// document explains, Greek letters before codes and chemical-name recognition hints.
#include "local_qa/identifiers/refine_identifier_issues.hpp"

#include <gtest/gtest.h>

#include "support/local_qa_harness.hpp"

namespace sorvantide::local_qa::identifiers {
namespace {

using testing::RunSpec;
using testing::summary;

// Feeds hand-made findings and the texts they belong to into the final identifier pass and checks
// what comes out. A finding may be dropped, kept untouched, rewritten or turned into a hint, and
// new ones may be appended. The helpers build a small document and a finding, the pass runs by
// itself on a copy of the findings, and the summary lines of the result are compared. Highlight
// offsets are written by hand and must match the segment text, so changing a sentence means
// recounting them. The last test goes through a whole run instead, to show that the pass is wired
// in.
struct Doc {
  std::vector<document::Segment> segments;
  std::string source_lang = "en-US";
};

// The display id is copied from s.id, not from the parameter, which has already been moved from.
// All segments get the same file name, so evidence in one segment can explain a finding in
// another.
document::Segment segment(std::string id, std::string source, std::string target) {
  document::Segment s;
  s.id = std::move(id);
  s.display_id = s.id;
  s.source = std::move(source);
  s.target = std::move(target);
  s.file_name = "a.sdlxliff";
  return s;
}

// Runs the pass alone over `issues` of the document's segments.
std::vector<QAIssue> refine(const Doc& doc, std::vector<QAIssue> issues, QASettings options = {}) {
  // Holds pointers into doc.segments, so the document must outlive the call and its vector must
  // not grow meanwhile.
  std::vector<const document::Segment*> checked;
  for (const auto& s : doc.segments) checked.push_back(&s);
  LocalQAContext context;
  context.source_lang = doc.source_lang;
  const std::vector<TermEntry> terms;
  const TagDefinitions tags;
  // The target language is fixed to zh-CN, even for the documents below whose targets are German.
  RunContext run{options, UiLanguage::en, texts(UiLanguage::en), doc.source_lang, "zh-CN", context, terms, tags, checked, {}};
  // Edits the vector in place. The parameter was taken by value, so the caller's findings stay as
  // they were and can be reused across rows.
  refine_identifier_issues(run, issues);
  return issues;
}

// Builds a finding as an earlier rule would have left it. Empty text on a side means no highlight
// there, and the index given for that side is then ignored, as with "" and -1 for an extra letter
// that exists in the target alone.
QAIssue finding(std::string segment_id, RuleKey rule, Severity severity, std::string source_text, std::int64_t source_index,
                std::string target_text = {}, std::int64_t target_index = -1) {
  QAIssue issue;
  issue.segment_id = std::move(segment_id);
  issue.rule = rule;
  issue.severity = severity;
  issue.category = std::string(texts(UiLanguage::en).category(rule));
  // Serves as a marker: a result that still says "original" was not reworded by the pass.
  issue.message = "original";
  if (!source_text.empty()) {
    issue.source_highlight = source_text;
    issue.source_highlight_index = source_index;
  }
  if (!target_text.empty()) {
    issue.target_highlight = target_text;
    issue.target_highlight_index = target_index;
  }
  return issue;
}

QAIssue with_key(QAIssue issue, std::string key) {
  issue.frequency_highlight_key = std::move(key);
  return issue;
}

// Adds one piece of evidence; the species test uses it to show that such a finding is kept.
QAIssue with_evidence(QAIssue issue) {
  issue.source_evidence = std::vector<SourceEvidence>{{"s1", "1", "a.sdlxliff", 0, "E. coli", "binding"}};
  return issue;
}

struct Row {
  std::string name;
  Doc doc;
  QAIssue issue;
  std::vector<std::string> expected;  // summary of what is left
};

// Takes the first line, which relies on summary giving a line for the one issue passed in.
std::string kept_as_is(const QAIssue& issue) { return summary({issue}).front(); }

// Pairs most reasons for dropping a finding with a near miss that must survive, so that a rule
// made too broad fails here as well as one made too narrow.
TEST(RefineIdentifierIssues, FindingsTheDocumentExplainsAreDropped) {
  const Doc us_patent{{segment("s1", "The US patent application US 2020/0123 was filed.", "美国专利申请US 2020/0123已提交。")}};
  const Doc us_elsewhere{{segment("s1", "The US patent application US 2020/0123 was filed.", "该申请US 2020/0123已提交。")}};
  const QAIssue us = finding("s1", RuleKey::case_count, Severity::info, "US", 4);
  // The full name in s1 is what explains the "E" of "E. coli" in s2. Taking s1 away, as a later
  // row does, must bring the finding back.
  const Doc species{{segment("s1", "Escherichia coli strain K-12 was used.", "使用了大肠杆菌K-12菌株。"),
                     segment("s2", "E. coli cells grew.", "大肠杆菌细胞生长。")}};
  const QAIssue letter_e = finding("s2", RuleKey::alphanumeric_missing, Severity::major, "E", 0);
  // The "p" at offset 4 of s2 joined to the following "ropanol" gives "propanol", a name that s1
  // spells out.
  const Doc chemistry{{segment("s1", "Dissolve in propanol.", "溶于丙醇。"),
                       segment("s2", "Mix p ropanol with the oxy groups.", "将丙醇与氧基混合。")}};
  const QAIssue letter_p = finding("s2", RuleKey::single_letter_missing, Severity::minor, "p", 4);
  const Doc fold{{segment("s1", "Expression increased by a >2-fold margin.", "表达增加了2倍以上。")}};
  // Offset 24 is the "a" directly before ">2-fold". The counterexample has its "a" at 24 too, but
  // with "margin" in between, so the neighbouring text decides and not the position.
  const QAIssue article = finding("s1", RuleKey::single_letter_missing, Severity::minor, "a", 24);
  const Doc verb{{segment("s1", "Strains that carry IS elements, which is common.", "携带IS元件的菌株很常见。")}};
  // Points at the verb at offset 38, not at the code "IS" at 19. It can be dropped because the
  // target does contain the code.
  const QAIssue is = finding("s1", RuleKey::case_count, Severity::info, "is", 38);
  const Doc greek{{segment("s1", "The alpha chain binds.", "α链结合。")}};
  const QAIssue alpha = finding("s1", RuleKey::greek_count, Severity::major, "alpha", 4);
  // The word "alpha" and the letter "α" count as the same letter, so this source has two against
  // one in the target and the finding stays.
  const Doc greek_twice{{segment("s1", "The alpha chain binds α.", "α链结合。")}};

  const std::vector<Row> rows = {
      {"US patent numbers written 美国专利", us_patent, us, {}},
      {"US without 美国专利 in the target", us_elsewhere, us, {kept_as_is(us)}},
      {"a major US finding stays", us_patent, finding("s1", RuleKey::case_count, Severity::major, "US", 4),
       {"case_count major Alphanumeric Identifier Mismatch | original"}},
      {"E. coli abbreviates a species the file names", species, letter_e, {}},
      {"E. coli: a single-letter key with a capital stays", species, with_key(letter_e, "single-letter:E:"),
       {kept_as_is(letter_e)}},
      {"E. coli: a finding with source evidence stays", species, with_evidence(letter_e), {kept_as_is(letter_e)}},
      {"E. coli without the species named", Doc{{species.segments[1]}}, letter_e, {kept_as_is(letter_e)}},
      {"a letter split off a chemical name of the file", chemistry, letter_p, {}},
      {"the same letter without a Chinese chemical target",
       Doc{{chemistry.segments[0], segment("s2", "Mix p ropanol with the oxy groups.", "将丙醇混合。")}}, letter_p,
       {kept_as_is(letter_p)}},
      {"the article before a fold change", fold, article, {}},
      {"the article elsewhere", Doc{{segment("s1", "Expression increased by a margin >2-fold.", "表达增加。")}},
       finding("s1", RuleKey::single_letter_missing, Severity::minor, "a", 24),
       {"single_letter_missing minor Alphanumeric Identifier Mismatch | original"}},
      {"a verb that only looks like the code IS", verb, is, {}},
      {"the verb without the code in the target",
       Doc{{segment("s1", "Strains that carry IS elements, which is common.", "携带元件的菌株很常见。")}}, is,
       {kept_as_is(is)}},
      {"a Greek letter written as often on both sides", greek, alpha, {}},
      {"a Greek letter written more often in the source", greek_twice, alpha, {kept_as_is(alpha)}},
      {"other findings are left alone", us_patent, finding("s1", RuleKey::number_missing, Severity::info, "US", 4),
       {"number_missing info Number Mismatch | original"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(summary(refine(row.doc, {row.issue})), row.expected);
  }
}

HighlightSpan at(std::string text, std::int64_t index) { return {std::move(text), index, std::nullopt}; }

TEST(RefineIdentifierIssues, HighlightsInsideMarkUpAreDroppedAndTheCountToldAgain) {
  // "Use <x1/>, X1 and X1." → "X1 verwenden."; the first x1 is a tag written in the text.
  const Doc doc{{segment("s1", "Use <x1/>, X1 and X1.", "X1 verwenden.")}};
  // Varies the source highlights alone; the target side stays at a single X1 at offset 0.
  const auto count_issue = [](std::vector<HighlightSpan> source) {
    QAIssue issue = finding("s1", RuleKey::alphanumeric_count, Severity::info, "X1", 11);
    // The key is in lower case, so "x1" and "X1" belong to the same count.
    issue.frequency_highlight_key = "alphanumeric:x1";
    issue.source_highlights = std::move(source);
    issue.target_highlights = std::vector<HighlightSpan>{at("X1", 0)};
    return issue;
  };
  QAIssue only_in_tag = finding("s1", RuleKey::alphanumeric_missing, Severity::major, "x1", 5);
  only_in_tag.source_highlights = std::vector<HighlightSpan>{at("x1", 5)};
  // Has a highlight inside the tag as well, but a key of another kind, so its message must stay
  // "original".
  QAIssue other_key = count_issue({at("x1", 5), at("X1", 11)});
  other_key.frequency_highlight_key = "technical-label:SEQ ID NO";

  // Offset 5 lies inside "<x1/>" and is removed. From 5 and 11 one is left against one in the
  // target, so the finding goes. From 5, 11 and 18 two are left against one, so the message is
  // written anew. With 11 and 18 nothing is removed, and the old message stays although the counts
  // differ.
  const std::vector<Row> rows = {
      {"the only highlight lies in a tag", doc, only_in_tag, {}},
      {"what is left counts the same on both sides", doc, count_issue({at("x1", 5), at("X1", 11)}), {}},
      {"what is left still differs", doc, count_issue({at("x1", 5), at("X1", 11), at("X1", 18)}),
       {"alphanumeric_count info Alphanumeric Identifier Mismatch | Frequency mismatch for alphanumeric token “X1”: source 2, target 1."}},
      {"nothing in a tag: kept as it was", doc, count_issue({at("X1", 11), at("X1", 18)}),
       {"alphanumeric_count info Alphanumeric Identifier Mismatch | original"}},
      {"another kind of count keeps its content", doc, other_key,
       {"alphanumeric_count info Alphanumeric Identifier Mismatch | original"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(summary(refine(row.doc, {row.issue})), row.expected);
  }

  const auto rewritten = refine(doc, {count_issue({at("x1", 5), at("X1", 11), at("X1", 18)})});
  ASSERT_EQ(rewritten.size(), 1u);
  EXPECT_EQ(rewritten[0].source_highlight, "X1");
  // The single X1 of the target is matched with the source one at 11, which leaves the one at 18
  // to be shown.
  EXPECT_EQ(rewritten[0].source_highlight_index, 18);  // the one the target lacks
  EXPECT_FALSE(rewritten[0].target_highlight);
  ASSERT_TRUE(rewritten[0].source_highlights);
  EXPECT_EQ(rewritten[0].source_highlights->size(), 2u);
}

TEST(RefineIdentifierIssues, GreekLettersBeforeCodesAreCountedAsLetters) {
  const Doc doc{{segment("s1", "The α-MSH1 peptide binds alpha receptors.", "MSH1-Peptid bindet α-Rezeptoren.")}};
  // This finding about the bare letter must disappear: the pass counts the letter itself and
  // reports the result under greek_before_code.
  const QAIssue about_alpha = finding("s1", RuleKey::greek_count, Severity::major, "α", 4);
  const auto refined = refine(doc, {about_alpha, finding("s1", RuleKey::alphanumeric_missing, Severity::major, "MSH1", 6)});
  EXPECT_EQ(summary(refined),
            (std::vector<std::string>{
                "alphanumeric_missing major Alphanumeric Identifier Mismatch | original",
                "greek_before_code major Alphanumeric Identifier Mismatch | Frequency mismatch for alphanumeric token “α”: source 2, target 1."}));
  // Relies on added findings being placed after those that were kept.
  const QAIssue& added = refined.back();
  EXPECT_EQ(added.frequency_highlight_key, "greek:α");
  // The source has the letter at 4 and, as a word, at 25. The one in the target uses up the first,
  // so the second is highlighted, in the spelling of the source.
  EXPECT_EQ(added.source_highlight, "alpha");  // the first occurrence the target lacks
  EXPECT_EQ(added.source_highlight_index, 25);
  EXPECT_FALSE(added.highlight_color_index);

  // One letter on each side: the old finding is dropped and no new one takes its place.
  const Doc equal{{segment("s1", "The α-MSH1 peptide.", "Das α-MSH1-Peptid.")}};
  EXPECT_TRUE(refine(equal, {about_alpha}).empty());
}

// Which segments the Greek-letter step reads is decided from the texts as stored (UTF-8):
// characters beyond the BMP, ill-formed bytes and white-space-only targets around the letter.
TEST(RefineIdentifierIssues, GreekLettersBeforeCodesAreFoundWhereverTheTextsWriteThem) {
  const std::string added =
      "greek_before_code major Alphanumeric Identifier Mismatch | Frequency mismatch for alphanumeric token “α”: ";
  struct Case {
    const char* name;
    std::string source, target;
    std::vector<std::string> expected;
  };
  // The letter may stand before a code on either side, as the row with source 1 and target 2
  // shows. A blank target, here an ideographic space and a tab, yields nothing, and neither do
  // accented Latin letters, which are not ASCII but not Greek either.
  const std::vector<Case> cases = {
      {"after a character beyond the BMP", "😀 The α-MSH1 peptide binds alpha receptors.",
       "MSH1-Peptid bindet α-Rezeptoren.", {added + "source 2, target 1."}},
      {"after ill-formed bytes", "\xff\xfe The α-MSH1 peptide binds alpha receptors.",
       "MSH1-Peptid bindet α-Rezeptoren.", {added + "source 2, target 1."}},
      {"only in the target", "The MSH1 peptide binds alpha receptors.", "α-MSH1-Peptid bindet α-Rezeptoren.",
       {added + "source 1, target 2."}},
      {"a target of white space only", "The α-MSH1 peptide binds alpha receptors.", " \u3000\t", {}},
      {"Latin letters past µ only", "The MSH1 peptide binds Größe-ž receptors.", "MSH1-Peptid bindet ž-Rezeptoren.", {}},
  };
  for (const auto& c : cases) {
    const Doc doc{{segment("s1", c.source, c.target)}};
    // Passes in no findings, so whatever comes out was created by the pass itself.
    EXPECT_EQ(summary(refine(doc, {})), c.expected) << c.name;
  }
}

TEST(RefineIdentifierIssues, LikelyRecognitionErrorsInSourceChemicalNamesBecomeHints) {
  const Doc amine{{segment("s1", "Add methy1amine to the oxy compound.", "加入甲胺基化合物。")}};
  // Offset 4 is the misread word, with the digit 1 where the name has the letter l.
  const QAIssue misread = finding("s1", RuleKey::alphanumeric_missing, Severity::major, "methy1amine", 4);
  const Doc carboxylate{{segment("s1", "methyl 4-lcarboxylate of cyclohexane", "环己烷l甲酸酯")}};
  // Has a target highlight and no source highlight, so the pass must find the suspicious source
  // word by itself.
  const QAIssue extra_l = finding("s1", RuleKey::single_letter_extra, Severity::major, "", -1, "l", 3);
  const std::string hint = "chemical_recognition info Alphanumeric Identifier Mismatch | ";
  // A hint replaces the finding and lowers it from major to info. The identifier row has 基 in its
  // target, unlike the row before it, so there the word "abcd1efg" is what keeps the finding from
  // becoming a hint.
  const std::vector<Row> rows = {
      {"a digit inside a chemical word", amine, misread,
       {hint + "“methy1amine” may contain a letter/digit recognition error in a source chemical name. Verify the source before judging preservation in the translation."}},
      {"no chemistry in the target", Doc{{segment("s1", "Add methy1amine to the oxy compound.", "加入化合物。")}}, misread,
       {kept_as_is(misread)}},
      {"an identifier, not a chemical word", Doc{{segment("s1", "Add abcd1efg to the oxy compound.", "加入化合物基。")}},
       finding("s1", RuleKey::alphanumeric_missing, Severity::major, "abcd1efg", 4),
       {"alphanumeric_missing major Alphanumeric Identifier Mismatch | original"}},
      {"an l read as part of the Chinese name", carboxylate, extra_l,
       {hint + "“lcarboxylate” may contain a letter/digit recognition error in a source chemical name. Verify the source before judging preservation in the translation."}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(summary(refine(row.doc, {row.issue})), row.expected);
  }
  const auto hinted = refine(carboxylate, {extra_l});
  ASSERT_EQ(hinted.size(), 1u);
  EXPECT_EQ(hinted[0].source_highlight, "lcarboxylate");
  // In "methyl 4-lcarboxylate" the hyphen is at 8, so the highlight starts at the stray "l" right
  // after it.
  EXPECT_EQ(hinted[0].source_highlight_index, 9);
}

// In a whole run: a code written as mark-up in the text is no missing identifier.
TEST(RefineIdentifierIssues, RunsAfterTheSegmentsInAWholeRun) {
  RunSpec run;
  run.segments = {{"Press <x1/> now.", "Jetzt drücken."}};
  run.target_lang = "de-DE";
  run.rules = {RuleKey::alphanumeric_missing, RuleKey::alphanumeric_count};
  EXPECT_EQ(summary(run.issues()), std::vector<std::string>{});
  // Control for the check above: the same code without the mark-up gives exactly one finding, so
  // the empty result came from the tag. Languages and rules carry over from the first run.
  run.segments = {{"Press x1 now.", "Jetzt drücken."}};
  EXPECT_EQ(summary(run.issues()).size(), 1u);
}

}  // namespace
}  // namespace sorvantide::local_qa::identifiers
