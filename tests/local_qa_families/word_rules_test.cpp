// Text left untranslated and words written twice.
#include <gtest/gtest.h>

#include "support/local_qa_harness.hpp"
#include "local_qa/utf16.hpp"
#include "local_qa/words/word_rules.hpp"

namespace sorvantide::local_qa::words {
namespace {

using testing::RunSpec;
using testing::summary;

TEST(Untranslatable, KeptAsWritten) {
  // The last three rows are the counterweight: ordinary words, even a single one such as Hello,
  // must answer false, or a sentence left in the source language would be excused as a label or a
  // name.
  const std::vector<std::pair<std::u16string, bool>> cases = {
      {u"N/A", true},
      {u"ok", true},
      {u"A-1", true},
      {u"SEQ ID NO: 12", true},
      {u"ACGTTGCA", true},
      {u"MKTAYIAKQRQISFVKSHFSRQ", true},
      {u"WO 2020/123456 A1", true},
      {u"PCT/CN2020/123456", true},
      {u"CAS 7732-18-5", true},
      {u"GenBank: NM_000546", true},
      {u"5 mg/mL", true},
      {u"SpCas9", true},
      {u"DOTAP", true},
      {u"iPhone", true},
      {u"pUC19", true},
      {u"IL-6", true},
      {u"Hello world", false},
      {u"Hello", false},
      {u"Important note", false},
  };
  for (const auto& [text, expected] : cases) {
    // The text is UTF-16 and is converted so that the trace can print it.
    SCOPED_TRACE(to_utf8(text));
    EXPECT_EQ(is_untranslatable(text), expected);
  }
}

struct Row {
  std::string name;
  std::string source;
  std::string target;
  std::string target_lang;
  std::vector<std::string> expected;
};

// Takes the rules as an argument, so each test below runs its one rule alone and its rows need not
// account for findings of others. The list is copied into every run because the next row needs it
// again.
void check_rows(const std::vector<Row>& rows, std::vector<RuleKey> rules) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RunSpec run{{{row.source, row.target}}};
    run.target_lang = row.target_lang;
    run.rules = rules;
    EXPECT_EQ(summary(run.issues()), row.expected);
  }
}

// Equality is judged after light clean-up: the leading blank of " Hello world" does not count, and
// full-width １２ equals 12. Equal text is still no finding if it has digits only or is the kind of
// label or name that is_untranslatable accepts.
TEST(PossiblyUntranslated, SameTextOnBothSides) {
  check_rows(
      {
          {"plain sentence", "Hello world", " Hello world", "de-DE",
           {"possibly_untranslated critical Possibly Untranslated | Source and target are identical; verify whether "
            "this content requires translation."}},
          {"a label", "SEQ ID NO: 12", "SEQ ID NO: 12", "de-DE", {}},
          {"a CamelCase name", "iPhone", "iPhone", "de-DE", {}},
          {"digits only", "12.5", "12.5", "de-DE", {}},
          {"translated", "Hello world", "Hallo Welt", "de-DE", {}},
          {"full-width digits read folded", "Model 12 housing", "Model １２ housing", "de-DE",
           {"possibly_untranslated critical Possibly Untranslated | Source and target are identical; verify whether "
            "this content requires translation."}},
      },
      {RuleKey::possibly_untranslated});

  RunSpec run{{{"Hello world", "Hello world"}}};
  run.rules = {RuleKey::possibly_untranslated};
  const auto issues = run.issues();
  ASSERT_EQ(issues.size(), 1u);
  // The issue carries the shared text itself as the expression to whitelist, not just a highlight.
  EXPECT_EQ(issues[0].whitelist_expression, "Hello world");
}

// Words are compared without regard to case, and the message quotes the first copy, so "Die die"
// is reported as Die. A word doubled in two places gives one issue, not two.
TEST(RepeatedWords, DoubledWordsAndLabels) {
  // The silent rows are the exceptions to keep: legitimate doubles such as "had had" or "que que",
  // a German article repeated after a comma, single letters, and a SEQ ID NO label that the source
  // doubles as well. An empty target_lang still excuses "that that".
  check_rows(
      {
          {"English the the", "Open the lid.", "Open the the lid.", "en-US",
           {"repeated_word major Repeated Word | Word “the” is repeated consecutively."}},
          {"reported once per word", "Open it.", "the the lid and the the box", "en-US",
           {"repeated_word major Repeated Word | Word “the” is repeated consecutively."}},
          {"case differs", "Open it.", "Die die Tür", "de-DE",
           {"repeated_word major Repeated Word | Word “Die” is repeated consecutively."}},
          {"French que que", "that", "Il faut que que", "fr-FR", {}},
          {"English had had", "He had seen it.", "He had had it.", "en-US", {}},
          {"German article after a comma", "The one the cat saw.", "Die Katze, die die Maus sah.", "de-DE", {}},
          {"that without a known language", "that", "that that", "", {}},
          {"one letter is no word", "a", "a a", "en-US", {}},
          {"SEQ ID NO repeated in the target only", "see SEQ ID NO: 1", "见SEQ ID NO: SEQ ID NO: 1", "zh-CN",
           {"repeated_word major Repeated Word | Word “SEQ ID NO:” is repeated consecutively."}},
          {"SEQ ID NO repeated on both sides", "SEQ ID NO SEQ ID NO 1", "SEQ ID NO SEQ ID NO 1", "zh-CN", {}},
          {"label in lower case, the first with a long s", "see seq id no 1", "见ſeq id no seq id no 1", "zh-CN",
           {"repeated_word major Repeated Word | Word “seq id no” is repeated consecutively."}},
      },
      {RuleKey::repeated_word});

  RunSpec run{{{"Open the lid.", "Open the the lid."}}};
  run.target_lang = "en-US";
  run.rules = {RuleKey::repeated_word};
  const auto issues = run.issues();
  ASSERT_EQ(issues.size(), 1u);
  // The highlight spans both copies and the blank between them. "Open " takes offsets 0 to 4, so
  // it starts at 5.
  EXPECT_EQ(issues[0].target_highlight, "the the");
  EXPECT_EQ(issues[0].target_highlight_index, 5);
  EXPECT_EQ(issues[0].suggestion, "Remove the duplicate word.");
}

}  // namespace
}  // namespace sorvantide::local_qa::words
