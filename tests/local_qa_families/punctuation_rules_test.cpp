// Punctuation and spacing: sentence endings, full-width punctuation, double and stray
// spaces, space before punctuation, standard-identifier spacing.
#include <gtest/gtest.h>

#include "support/local_qa_harness.hpp"
#include "document/sdlxliff_reader.hpp"
#include "local_qa/punctuation/sentence_endings.hpp"
#include "local_qa/utf16.hpp"

namespace sorvantide::local_qa::punctuation {
namespace {

using testing::RunSpec;

// The ending is read from the back of the text, past closing marks and white space; a word found
// after it is returned separately.
TEST(SentenceEndings, EndingsWordsAndKeys) {
  struct Case {
    std::u16string text;
    std::u16string ending;
    std::optional<std::u16string> trailing_word;
  };
  // "Stop.”" and "list)." both end in a full stop, whichever side of the closing mark it is on.
  // "Fig. 3" gives ". " with its space and the trailing word "3", while the point in "2.5" lies
  // inside a number and is no ending, so the whole number is the trailing word. The space and the
  // zero-width space after "!?" are ignored.
  const std::vector<Case> cases = {
      {u"He said “Stop.”", u".", std::nullopt},
      {u"Items (see list).", u".", std::nullopt},
      {u"Fig. 3", u". ", u"3"},
      {u"Done!? \u200B", u"!?", std::nullopt},
      {u"Version 2.5", u"", u"2.5"},
      {u"50 %", u"", std::nullopt},
      {u"", u"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.text));
    const auto ending = sentence_ending(c.text);
    // Converted to UTF-8 so that a failure prints readable text.
    EXPECT_EQ(to_utf8(ending.ending), to_utf8(c.ending));
    EXPECT_EQ(ending.trailing_word, c.trailing_word);
  }
  // Endings are compared by key: three dots equal the ellipsis character and full-width marks
  // equal their half-width forms, but a full stop and an exclamation mark stay different.
  EXPECT_EQ(ending_key(u"..."), ending_key(u"…"));
  EXPECT_EQ(ending_key(u"。"), ending_key(u"."));
  EXPECT_EQ(ending_key(u"！"), ending_key(u"!"));
  EXPECT_NE(ending_key(u"."), ending_key(u"!"));
}

TEST(SentenceEndings, SuspiciousRunsAndRatioColons) {
  EXPECT_EQ(suspicious_punctuation_runs(u"完成。。").size(), 1u);
  EXPECT_EQ(suspicious_punctuation_runs(u"真的？！").size(), 0u);
  EXPECT_EQ(suspicious_punctuation_runs(u"好，　。").size(), 1u);
  EXPECT_EQ(suspicious_punctuation_runs(u"好，是。").size(), 0u);
  // The second argument is the offset of the colon itself: in "at 10:30" it is 5. A closing
  // bracket may stand before it, as in "(1-2):3", but a number attached to a letter, as in "A1:2",
  // makes no ratio.
  EXPECT_TRUE(is_ratio_colon(u"at 10:30", 5));
  EXPECT_TRUE(is_ratio_colon(u"mix (1-2):3", 9));
  EXPECT_TRUE(is_ratio_colon(u"比例 1：2", 4));
  EXPECT_FALSE(is_ratio_colon(u"Note: 3", 4));
  EXPECT_FALSE(is_ratio_colon(u"A1:2", 2));
}

// One source and target pair for the table tests below. The last field holds complete lines from
// describe(), so severity, wording and highlight are all compared.
struct Row {
  std::string name;
  std::string source;
  std::string target;
  std::string target_lang;
  std::vector<std::string> expected;  // "rule severity category | message [highlight@offset]"
};

// Writes a finding with its highlight and offset, which the rules here differ in as much as in
// their messages. A highlight without an offset shows "-", and an absent or empty one adds
// nothing.
std::vector<std::string> describe(const std::vector<QAIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& issue : issues) {
    // The rule is dereferenced unchecked, so the function is only for findings that carry one.
    std::string line = std::string(rule_name(*issue.rule)) + " " + std::string(severity_name(issue.severity)) + " " +
                       issue.category + " | " + issue.message;
    if (issue.target_highlight && !issue.target_highlight->empty()) {
      line += " [" + *issue.target_highlight + "@" +
              (issue.target_highlight_index ? std::to_string(*issue.target_highlight_index) : "-") + "]";
    }
    out.push_back(line);
  }
  return out;
}

// Runs each row as a document of one segment and compares the full list, order included. Only the
// target language and the kept rules are set; everything else stays at the RunSpec defaults.
void check_rows(const std::vector<Row>& rows, std::vector<RuleKey> rules) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RunSpec run{{{row.source, row.target}}};
    run.target_lang = row.target_lang;
    run.rules = rules;
    EXPECT_EQ(describe(run.issues()), row.expected);
  }
}

// The rule depends on the target language, given as a code or by name. Chinese and Japanese
// targets are left alone, and so is an empty language, where nothing can be decided. Korean is
// checked: in "완료！" the mark is at 2.
TEST(FullWidthPunctuation, NonChineseTargets) {
  const std::vector<Row> rows = {
      {"German target", "Done.", "Fertig。", "de-DE",
       {"fullwidth_punctuation minor Fullwidth punctuation in non-Chinese translation | Fullwidth punctuation in "
        "non-Chinese translation: 。 [。@6]"}},
      {"Chinese target", "Done.", "完成。", "zh-CN", {}},
      {"Chinese by name", "Done.", "完成。", "Chinese (Simplified)", {}},
      // Japanese writes these marks itself: no finding for its own conventions.
      {"Japanese target", "Open (see “A”), then close.", "「A」を参照して開き、閉じます。", "ja-JP", {}},
      {"Japanese by name", "Done.", "完了。", "Japanese", {}},
      {"Korean target", "Done!", "완료！", "ko-KR",
       {"fullwidth_punctuation minor Fullwidth punctuation in non-Chinese translation | Fullwidth punctuation in "
        "non-Chinese translation: ！ [！@2]"}},
      {"no target language", "Done.", "Fertig。", "", {}},
      {"inside a mark-up tag", "Done.", "Fertig <x a=\"。\"/>", "de-DE", {}},
      {"half-width katakana punctuation is outside the range", "Done.", "Fertig｡", "de-DE", {}},
  };
  check_rows(rows, {RuleKey::fullwidth_punctuation});
}

// Severity follows the kind of difference: no ending at all is critical, as is a word left over
// after the ending, while another mark is minor. Offsets count UTF-16 units, not bytes: in
// "Öffnen. Dann" the last word is at 8, though "Ö" takes two bytes in UTF-8. An abbreviation such
// as "Fig." excuses a target without an ending but not one with a different mark.
TEST(SentenceEndingRule, EndingsCompared) {
  const std::vector<Row> rows = {
      {"missing full stop", "Open the lid.", "Deckel öffnen", "de-DE",
       {"sentence_ending critical Punctuation Mismatch | Missing sentence-ending punctuation: the source ends with "
        "“.”, but the target has no sentence-ending punctuation. [öffnen@7]"}},
      {"abbreviation at the end of the source", "See Fig.", "Siehe Abb!", "de-DE",
       {"sentence_ending minor Punctuation Mismatch | Sentence-ending punctuation differs: source “.”, target “!”."}},
      {"abbreviation at the end of the source, target without ending", "See Fig.", "Siehe Abb", "de-DE", {}},
      {"a trailing word after the target's punctuation", "Open it.", "Öffnen. Dann", "de-DE",
       {"sentence_ending critical Punctuation Mismatch | Sentence-ending punctuation differs: source “.”, target “. "
        "Dann”. [Dann@8]"}},
      {"label only", "1.", "1", "de-DE", {}},
      {"closing quotation mark after the full stop", "He said “Stop.”", "Er sagte „Halt.“", "de-DE", {}},
      {"Chinese full stop for a full stop", "Done.", "完成。", "zh-CN", {}},
      {"different ending", "Really?", "Wirklich!", "de-DE",
       {"sentence_ending minor Punctuation Mismatch | Sentence-ending punctuation differs: source “?”, target “!”."}},
      {"bracketed note after the ending", "Done.", "Fertig. [Anm. d. Ü.]", "de-DE", {}},
      {"source without ending", "Open the lid", "Deckel öffnen.", "de-DE", {}},
      {"colon heading in capitals", "NOTE:", "HINWEIS", "de-DE", {}},
      {"suspicious run at the end is left to the Chinese rule", "Done.", "完成。。", "zh-CN", {}},
  };
  check_rows(rows, {RuleKey::sentence_ending});
}

// A fault the source shares is not reported. For a double space the highlight takes in the words
// on both sides, so "Den  Deckel" starts at 0 although the gap is at 3. Tabs, no-break and
// ideographic spaces count as spaces there, a line break does not.
TEST(SpacingRules, SpacesAndPunctuation) {
  const std::vector<Row> rows = {
      {"two spaces between words", "Open the lid.", "Den  Deckel öffnen.", "de-DE",
       {"double_space minor Spacing issue | Target text contains unnecessary consecutive spaces. [Den  Deckel@0]"}},
      {"two spaces in both texts", "Open  the lid.", "Den  Deckel öffnen.", "de-DE", {}},
      {"a tab and a space", "Open the lid.", "Den\t Deckel öffnen.", "de-DE",
       {"double_space minor Spacing issue | Target text contains unnecessary consecutive spaces. [Den\t Deckel@0]"}},
      {"two no-break spaces", "Open the lid.", "Den\u00A0\u00A0Deckel öffnen.", "de-DE",
       {"double_space minor Spacing issue | Target text contains unnecessary consecutive spaces. [Den\u00A0\u00A0Deckel@0]"}},
      {"a space and an ideographic space", "Open the lid.", "打开 \u3000盖子。", "zh-CN",
       {"double_space minor Spacing issue | Target text contains unnecessary consecutive spaces. [打开 \u3000盖子。@0]"}},
      {"a line break and a space are no double space", "Open the lid.", "Den\n Deckel öffnen.", "de-DE", {}},
      {"trailing space", "Open the lid.", "Den Deckel öffnen. ", "de-DE",
       {"leading_trailing_space minor Spacing issue | Target contains unnecessary leading or trailing whitespace."}},
      {"space before a comma", "Open, close.", "Öffnen , schließen.", "de-DE",
       {"space_before_punctuation minor Spacing issue | Target contains unnecessary space before punctuation “,”. "
        "[Öffnen ,@0]"}},
      {"French space before an exclamation mark", "Open!", "Ouvrez !", "fr-FR", {}},
      {"French space before a comma", "Open, close.", "Ouvrez , fermez.", "fr-FR",
       {"space_before_punctuation minor Spacing issue | Target contains unnecessary space before punctuation “,”. "
        "[Ouvrez ,@0]"}},
      {"the source has the same space", "Open , close.", "Öffnen , schließen.", "de-DE", {}},
      {"ratio colon", "Mix 1:2.", "Im Verhältnis 1 :2 mischen.", "de-DE", {}},
      {"standard number spacing", "According to GB/T 1234.", "根据GB/T1234。", "zh-CN",
       {"standard_spacing info Spacing issue | Source “GB/T 1234” and target “GB/T1234” have the same standard "
        "identifier but different spacing. [GB/T1234@2]"}},
  };
  // The four rules run together, so each row also shows that the other three stay silent on its
  // text.
  check_rows(rows, {RuleKey::double_space, RuleKey::leading_trailing_space, RuleKey::space_before_punctuation,
                    RuleKey::standard_spacing});
}

// The reader trims both texts of a unit; the rule still sees the white space the unit's
// target had at its ends and the source did not.
TEST(SpacingRules, EdgeWhiteSpaceOfTheFileAsRead) {
  // White space is reported only when the target alone has it: the same blank at the end of both
  // texts is accepted, and so is one that only the source has.
  const std::vector<Row> rows = {
      {"a trailing blank", "Reset the counter 12 times.", "Den Zähler 12 Mal zurücksetzen. ", "de-DE",
       {"leading_trailing_space minor Spacing issue | Target contains unnecessary leading or trailing whitespace."}},
      {"an extra blank line", "Reset the counter.", "\nDen Zähler zurücksetzen.", "de-DE",
       {"leading_trailing_space minor Spacing issue | Target contains unnecessary leading or trailing whitespace."}},
      {"the source has it too", "Reset the counter. ", "Den Zähler zurücksetzen. ", "de-DE", {}},
      {"neither has it", "Reset the counter.", "Den Zähler zurücksetzen.", "de-DE", {}},
      {"only the source has it", " Reset the counter.", "Den Zähler zurücksetzen.", "de-DE", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The row's texts go into the XML as they are, so a row must not contain "&" or "<" unless it
    // is already escaped.
    const std::string file =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">"
        "<file original=\"a.txt\" source-language=\"en-US\" target-language=\"" + row.target_lang +
        "\" datatype=\"plaintext\"><body><trans-unit id=\"1\"><source>" + row.source + "</source><target>" +
        row.target + "</target></trans-unit></body></file></xliff>";
    // The input below points into this document's segments, so the document has to live until the
    // rules have run.
    const document::ParsedDocument doc = document::parse_document(file, "a.xliff");
    ASSERT_EQ(doc.segments.size(), 1u);
    RunInput input;
    input.segments = {&doc.segments[0]};
    input.target_lang = row.target_lang;
    input.context.source_lang = "en-US";
    // Here the rules run directly on the parsed segment, without RunSpec, so the filter to the one
    // rule is applied to the result afterwards.
    EXPECT_EQ(describe(testing::keep_rules(run_local_rules(input), {RuleKey::leading_trailing_space})), row.expected);
  }
}

// The category is text in the interface language: the finding that reads "Spacing issue" in the
// tables above must read "Leerzeichenfehler" with German set. Code that needs a stable name should
// use the rule instead.
TEST(SpacingRules, FoldedCategoryFollowsTheInterfaceLanguage) {
  RunSpec run{{{"Open the lid.", "Den  Deckel öffnen."}}};
  run.target_lang = "de-DE";
  run.ui = UiLanguage::de;
  run.rules = {RuleKey::double_space};
  const auto issues = run.issues();
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].category, "Leerzeichenfehler");
}

}  // namespace
}  // namespace sorvantide::local_qa::punctuation

namespace sorvantide::local_qa::punctuation {
namespace {

// Long segments: the ending and spacing rules read a 100k-character segment in one pass
// (a scan per start position would run into the match limits and lose the finding).
TEST(PunctuationLongSegments, FindingsSurviveLongText) {
  // A single unbroken word of 100,000 letters, the costly case for a search that tries again from
  // each position.
  const std::string word(100'000, 'a');
  RunSpec run{{{"Open it.", word + " b  c §"}}};
  run.target_lang = "de-DE";
  run.rules = {RuleKey::double_space, RuleKey::sentence_ending};
  const auto issues = run.issues();
  ASSERT_EQ(issues.size(), 2u);
  // The findings come in the engine's order, not in that of the list above, which names
  // double_space first.
  EXPECT_EQ(issues[0].rule, RuleKey::sentence_ending);
  EXPECT_EQ(issues[1].rule, RuleKey::double_space);
  EXPECT_EQ(issues[1].target_highlight, "b  c");
  // The long word fills offsets 0 to 99,999 and a space follows, so "b" is at 100,001.
  EXPECT_EQ(issues[1].target_highlight_index, 100'001);

  const auto ending = sentence_ending(u"x " + std::u16string(100'000, u'b'));
  // Fatal, because the next line dereferences the word.
  ASSERT_TRUE(ending.trailing_word);
  // The text is 100,002 units long and the word must reach its end, whatever length is returned:
  // the full run of 100,000 would start at 2, a word of 100 units at 99,902.
  EXPECT_EQ(ending.trailing_word_index, 2u + 100'000u - ending.trailing_word->size());
}

}  // namespace
}  // namespace sorvantide::local_qa::punctuation
