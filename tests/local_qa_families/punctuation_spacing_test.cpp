// Spacing after punctuation and around brackets in Latin-script targets (part of the
// address and punctuation step): "word,word", "said“Hi”", "word(1)", "word ( text)".
#include <gtest/gtest.h>

#include "local_qa/punctuation/spacing_after_punctuation.hpp"
#include "support/local_qa_harness.hpp"

namespace sorvantide::local_qa::punctuation {
namespace {

using testing::RunSpec;

// Runs short target texts through the local checks and compares the findings about missing or
// extra spaces with fixed strings. A table row fills a RunSpec, the run returns issues, and these
// are flattened to one line apiece, so rule, wording, suggestion and position are all compared at
// once. Two further tests set the interface language and the options by hand. The last one mostly
// calls the position finder directly on very long input and checks raw offsets. No mutable state
// is shared between the tests, so their order does not matter.
struct Row {
  std::string name;
  std::string target;
  std::vector<std::string> expected;  // "rule | message | suggestion [highlight@offset]"
  std::string target_lang = "en-US";
};

// Dereferences the rule unchecked, so an issue that carries no rule must not be passed in. A
// missing suggestion or highlight index is written as "-", and an issue without a target highlight
// gets no bracketed part at all.
std::vector<std::string> describe(const std::vector<QAIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& issue : issues) {
    std::string line = std::string(rule_name(*issue.rule)) + " " + std::string(severity_name(issue.severity)) + " " +
                       issue.category + " | " + issue.message + " | " + issue.suggestion.value_or("-");
    if (issue.target_highlight) {
      line += " [" + *issue.target_highlight + "@" +
              (issue.target_highlight_index ? std::to_string(*issue.target_highlight_index) : "-") + "]";
    }
    out.push_back(line);
  }
  return out;
}

// Turns on all three spacing rules for every row, so a row also proves that the other two rules
// stay silent on its text. An empty expected list means that none of them fires.
void check_rows(const std::vector<Row>& rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name + ": " + row.target);
    RunSpec run{{{"Source text", row.target}}};
    run.target_lang = row.target_lang;
    run.rules = {RuleKey::missing_space_after_punctuation, RuleKey::quote_spacing, RuleKey::parenthesis_spacing};
    EXPECT_EQ(describe(run.issues()), row.expected);
  }
}

// The text appears twice because the suggestion repeats the message; a row appends just the
// highlight.
const std::string kAfter = "missing_space_after_punctuation minor Spacing issue | Check spacing after this punctuation "
                           "mark. | Check spacing after this punctuation mark.";
const std::string kQuote = "quote_spacing minor Spacing issue | Missing space before the opening quotation mark. | "
                           "Missing space before the opening quotation mark.";

TEST(MissingSpaceAfterPunctuation, FindingsAndExemptions) {
  // The highlight is the mark plus the character after it, or for a quote the character before it
  // plus the quote. Offsets count characters, not UTF-8 bytes: in "He said“Hi”.Then" the full stop
  // is at 11 although both curly quotes before it take three bytes. In "one;“two”" the semicolon
  // is reported and the quote is not, so one gap does not yield two findings.
  const std::vector<Row> rows = {
      {"comma between words", "word,word", {kAfter + " [,w@4]"}},
      {"full stop between sentences", "Open it.Then close it.", {kAfter + " [.T@7]"}},
      // The run keeps the first issue of a message per segment.
      {"exclamation mark, question mark and ellipsis", "Stop!Wait?Go…now", {kAfter + " [!W@4]"}},
      {"question mark", "Really?Yes.", {kAfter + " [?Y@6]"}},
      {"ellipsis", "Wait…now", {kAfter + " […n@4]"}},
      {"a missing space before a quote and after a mark", "He said“Hi”.Then", {kQuote + " [d“@6]", kAfter + " [.T@11]"}},
      {"semicolon before an opening quote and a word", "one;“two”", {kAfter + " [;“@3]"}},
      {"decimal comma", "It is 3,5 mm.", {}},
      {"thousands comma", "It costs 1,000 euros.", {}},
      {"decimal point", "Version 2.5 is out.", {}},
      {"e.g. and i.e.", "Use tools, e.g. a saw, i.e. a blade.", {}},
      {"z.B., u.a. and d.h.", "Werkzeuge, z.B. Sägen, u.a. Messer, d.h. Klingen.", {}, "de-DE"},
      {"a time", "Start at 10:30 sharp.", {}},
      {"a ratio in brackets", "Mix (1-2):3 parts.", {}},
      {"initials before initials", "Made in the U.S.A. today.", {}},
      {"initials before a capitalised word", "Written by J.R.Tolkien.", {}},
      {"a capital after a letter is no initial", "Made in the USA.The end.", {kAfter + " [.T@15]"}},
      {"chemical locants", "Add N,N-dimethyl and 1,2-diol.", {}},
      {"bracketed letter list", "See items [a,b] here.", {}},
      {"dotted formulas", "Dissolve CuSO4.5H2O or CuSO4.H2O in water.", {}},
      {"variant notations", "The variant p.Arg123 and c.123 differ.", {}},
      {"code in backticks", "Call `f(a,b)` now.", {}},
      {"text between dollar signs", "Let $a,b$ be given.", {}},
      {"an address", "Open https://example.com/a,b now.", {}},
      {"missing space before an opening quote", "He said“Hi” to me.", {kQuote + " [d“@6]"}},
      {"closing quote glued to a word", "He said “Hi”there.", {kAfter + " [”t@11]"}},
      {"straight quotes", "Say \"Hi\"now.", {kAfter + " [\"n@7]"}},
      {"German quotes", "Er sagte„Hallo“ zu mir.", {kQuote + " [e„@7]"}, "de-DE"},
      {"punctuation before a closing quote", "He said “Stop.”", {}},
      {"French by name", "Bonjour,monde", {kAfter + " [,m@7]"}, "French"},
      {"not for an Italian target", "parola,parola", {}, "it-IT"},
      {"not for a Chinese target", "word,word", {}, "zh-CN"},
      {"English by name", "word,word", {kAfter + " [,w@4]"}, "english"},
      {"a mark at the very end", "Done.", {}},
  };
  check_rows(rows);
}

TEST(ParenthesisSpacing, MissingAndExtraSpace) {
  // Ends in an open " | " because the suggestion here is the corrected text itself, which differs
  // from row to row.
  const std::string kMissing = "parenthesis_spacing minor Spacing issue | Missing space before parentheses. | ";
  const std::string kExtra = "parenthesis_spacing minor Spacing issue | Extra space after the opening parenthesis. | ";
  // Both faults at one bracket give one issue with its own wording, not two issues.
  const std::string kBoth =
      "parenthesis_spacing minor Spacing issue | Missing space before the parenthesis and extra space after it. | ";
  // The highlight starts at the word before the bracket, even across a blank: "See ( text)" is
  // marked from 0. With a bare number in front, as in "1 ( text)", it starts at the bracket,
  // offset 2. The Italian row expects a finding although the punctuation rule is silent for
  // Italian, so the two rules cover different sets of target languages.
  const std::vector<Row> rows = {
      {"reference glued to a word", "See word(1) here.", {kMissing + "word (1) [word(1)@4]"}},
      {"reference with letter and prime", "See claim(3a') here.", {kMissing + "claim (3a') [claim(3a')@4]"}},
      {"acronym glued to a word", "Adenosine(ATP) is used.", {kMissing + "Adenosine (ATP) [Adenosine(ATP)@0]"}},
      {"extra space after the bracket", "See word ( text) here.", {kExtra + "word (text) [word ( text)@4]"}},
      {"extra space after a word and a blank", "See ( text) here.", {kExtra + "See (text) [See ( text)@0]"}},
      {"extra space without a word", "1 ( text) here.", {kExtra + "(text) [( text)@2]"}},
      {"both", "See word( 1) here.", {kBoth + "word (1) [word( 1)@4]"}},
      {"a mathematical function", "Compute sin(x) and LOG(2).", {}},
      {"a word in capitals", "See ABC(1) here.", {}},
      {"a short word", "See ab(1) here.", {}},
      {"a word glued to what is before", "See x_word(1) here.", {}},
      {"ordinary prose content", "See word(text) here.", {}},
      {"a formula inside", "Set ( x+1) now.", {}},
      {"spaced correctly", "See word (1) here.", {}},
      {"inside backticks", "Call `list(1)` now.", {}},
      {"Italian target", "Vedi parola(1) qui.", {kMissing + "parola (1) [parola(1)@5]"}, "it_IT"},
      {"not for a Japanese target", "See word(1) here.", {}, "ja-JP"},
  };
  check_rows(rows);
}

TEST(PunctuationSpacing, TextsFollowTheInterfaceLanguage) {
  RunSpec run{{{"Open it. Then close.", "Öffnen.Dann schließen."}}};
  run.target_lang = "de-DE";
  // Selects the language of category and message; the target language set above decides whether
  // the rule applies to the text.
  run.ui = UiLanguage::de;
  run.rules = {RuleKey::missing_space_after_punctuation};
  const auto issues = run.issues();
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].category, "Leerzeichenfehler");
  EXPECT_EQ(issues[0].message, "Prüfen Sie den Abstand nach diesem Satzzeichen.");
}

TEST(PunctuationSpacing, OffWithoutSpacingAndPunctuation) {
  RunSpec run{{{"Open it. Then close.", "Open it.Then see word(1)."}}};
  run.target_lang = "en-US";
  // The target holds a fault for each of the two selected rules, so the empty result shows that
  // these options override the rule selection.
  run.options.spacing = run.options.punctuation = false;
  run.rules = {RuleKey::missing_space_after_punctuation, RuleKey::parenthesis_spacing};
  EXPECT_TRUE(run.issues().empty());
}

// A long hostile segment is read in one pass and a finding at its end survives.
TEST(PunctuationSpacing, LongSegments) {
  const std::u16string letters(100'000, u'a');
  EXPECT_TRUE(missing_space_after_punctuation(letters, {}).empty());
  // The letters fill offsets 0 to 99,999, which puts the full stop at 100,000.
  const auto positions = missing_space_after_punctuation(letters + u".B", {});
  ASSERT_EQ(positions.size(), 1u);
  EXPECT_EQ(positions[0], 100'000u);

  // A long run of initials and a long dotted formula: each is read once, not once per dot.
  std::u16string initials;
  // Two characters a round make 100,000 in all, so "b" sits at 100,000 and the dot after it at
  // 100,001. The dot of the last "A." is the other finding.
  for (int i = 0; i < 50'000; ++i) initials += u"A.";
  const auto after_initials = missing_space_after_punctuation(initials + u"b.C", {});
  ASSERT_EQ(after_initials.size(), 2u);  // the last initial before "b" (no capitalised word), and "b.C"
  EXPECT_EQ(after_initials[1], 100'001u);
  std::u16string formula;
  // Four characters a round again make 100,000, so the second finding has the same offset as
  // above.
  for (int i = 0; i < 25'000; ++i) formula += u"Cu4.";
  const auto after_formula = missing_space_after_punctuation(formula + u"a.B", {});
  ASSERT_EQ(after_formula.size(), 2u);  // the formula's last dot before "a", and "a.B"
  EXPECT_EQ(after_formula[1], 100'001u);

  // The first bracket has no closing partner before the next one opens, and 50,000 letters follow
  // it. The reference at the very end must still be found.
  RunSpec run{{{"x", std::string(50'000, 'a') + " (" + std::string(50'000, 'b') + " word(1)"}}};
  run.target_lang = "en-US";
  run.rules = {RuleKey::parenthesis_spacing};
  const auto issues = run.issues();
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].target_highlight, "word(1)");
}

}  // namespace
}  // namespace sorvantide::local_qa::punctuation
