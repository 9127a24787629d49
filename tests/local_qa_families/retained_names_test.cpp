// Retained names and the retained-element rule: a word the translation keeps in Latin
// script but spells slightly differently from the source ("albumin" → "albumine").
#include <gtest/gtest.h>

#include "local_qa/words/name_text.hpp"
#include "local_qa/words/retained_names.hpp"
#include "support/local_qa_harness.hpp"

namespace sorvantide::local_qa::words {
namespace {

using testing::Pair;
using testing::RunSpec;
using testing::summary;
using testing::term;

// Checks how a name or word kept in Latin script is matched with its source spelling and when a
// small difference is reported. Full runs cover word lists in brackets, a name after an acronym,
// names known from a cue, and names learned from another segment of the same file. The later tests
// call the helpers directly: finding candidate names, measuring edit distance, folding case and
// accents, and looking up words one edit away. The expected lines of the full runs are built from
// the two spellings, so a change of wording is made in one place.
std::string retained(std::string source_word, std::string target_word, std::string rule = "retained_element") {
  return rule + " minor Possible retained element mismatch | Possible retained element mismatch: " + source_word + " → " +
         target_word + ".";
}

// Carries a complete RunSpec, so a row can change languages, glossary or options and not just the
// texts.
struct Case {
  std::string name;
  RunSpec run;
  std::vector<std::string> expected;
};

RunSpec de(std::string source, std::string target) {
  RunSpec run{{{std::move(source), std::move(target)}}};
  run.target_lang = "de-DE";
  return run;
}

// Overwrites the rules of each case, which is why the list is taken by mutable reference. Both
// retained-element rules are on, so a difference reported by both would show up as an extra line.
void expect_cases(std::vector<Case>& cases) {
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.run.rules = {RuleKey::retained_element, RuleKey::chinese_retained_element};
    EXPECT_EQ(summary(c.run.issues()), c.expected);
  }
}

TEST(RetainedElements, BracketedWordLists) {
  // A list is reported when exactly one word differs and the difference is small: "albumine"
  // passes, "protein" does not. When two source lists could be meant there is no finding, since
  // the intended spelling is unclear. The glossary row shows that a spelling given as a term's
  // target is accepted.
  std::vector<Case> cases = {
      {"one word of the list misspelt", de("Incubate in (rat serum albumin).", "In (rat serum albumine) inkubieren."),
       {retained("albumin", "albumine")}},
      {"full-width brackets, case and accents folded", de("Use (Rat Serum Albumin).", "Verwenden Sie （rat serum álbumine）."),
       {retained("Albumin", "álbumine")}},
      {"same list", de("Incubate in (rat serum albumin).", "In (rat serum albumin) inkubieren."), {}},
      {"the source also has the target's list",
       de("Use (rat serum albumin) or (rat serum albumine).", "(rat serum albumine) verwenden."), {}},
      {"two words differ", de("Incubate in (rat serum albumin).", "In (mouse serum albumine) inkubieren."), {}},
      {"too far apart", de("Incubate in (rat serum albumin).", "In (rat serum protein) inkubieren."), {}},
      {"one-letter words", de("Mix (a b c).", "Mischen (a b d)."), {}},
      {"two source lists, two pairings", de("Use (rat serum albumin) and (rat serum albumen).", "(rat serum albumine)"), {}},
      {"inside code", de("Run `f(rat serum albumin)`.", "Führen Sie `f(rat serum albumine)` aus."), {}},
      {"a glossary target", RunSpec{{{"Use (rat serum albumin).", "(rat serum albumine) verwenden."}},
                                    {term("albumin", "albumine")}, false, "en-US", "de-DE"}, {}},
  };
  expect_cases(cases);
  // Both highlights sit on the differing words.
  auto run = de("Incubate in (rat serum albumin).", "In (rat serum albumine) inkubieren.");
  // Offsets 23 and 14 are where the differing words begin, not the brackets, which are at 12 and
  // 3.
  run.rules = {RuleKey::retained_element};
  const auto issues = run.issues();
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].source_highlight, "albumin");
  EXPECT_EQ(issues[0].source_highlight_index, 23);
  EXPECT_EQ(issues[0].target_highlight, "albumine");
  EXPECT_EQ(issues[0].target_highlight_index, 14);
  EXPECT_EQ(issues[0].suggestion, "Review this occurrence in context before changing it.");
}

TEST(RetainedElements, AcronymAndName) {
  // The acronym must be the same on both sides before the names are compared. "Solutiob" is one
  // edit from both "Solution" and "Solutiom", so no source name can be chosen and nothing is
  // reported.
  std::vector<Case> cases = {
      {"name misspelt after its acronym", de("Add the BSA Solution now.", "Die BSA Solutlon jetzt zugeben."),
       {retained("Solution", "Solutlon")}},
      {"name written apart", de("Use the PBS Buffersolution.", "Die PBS Buffer solution verwenden."),
       {retained("Buffersolution", "Buffer solution")}},
      {"same name", de("Add the BSA Solution now.", "Die BSA Solution jetzt zugeben."), {}},
      {"other acronym", de("Add the BSA Solution now.", "Die PBS Solutlon jetzt zugeben."), {}},
      {"two names within one edit", de("Use BSA Solution or BSA Solutiom.", "Die BSA Solutiob verwenden."), {}},
      {"source pair inside an address", de("See www.x.com/BSA Solution", "Die BSA Solutlon"), {}},
  };
  expect_cases(cases);
}

TEST(RetainedElements, MisspeltRetainedNames) {
  // A source word counts as a name through a cue such as "called", a trademark sign, or a capital
  // in Chinese text. Without one, the same misspelling of "Mendeley" goes unreported. An added
  // "s", as in "Vectashields", is taken as inflection and not as an error.
  std::vector<Case> cases = {
      {"name after a naming cue", de("The software called Mendeley stores papers.", "Die Software Mendely speichert Artikel."),
       {retained("Mendeley", "Mendely")}},
      {"name before a trademark sign", de("Mount in Vectashield® medium.", "In Vectashild®-Medium eindecken."),
       {retained("Vectashield", "Vectashild")}},
      {"capitalised name in a Chinese source", RunSpec{{{"使用Mendeley软件", "Use the Mendely software"}}, {}, false, "zh-CN", "en-US"},
       {retained("Mendeley", "Mendely")}},
      {"an inflection is a translation", de("The brand named Vectashield works.", "Die Marke Vectashields wirkt."), {}},
      {"no cue: not known as a name", de("The Mendeley tool stores papers.", "Das Mendely-Werkzeug speichert Artikel."), {}},
      {"SI unit word after a digit", de("A value called 5 pascal.", "Ein Wert namens 5 pascl."), {}},
      {"omissions off", [] {
         RunSpec run = de("The software called Mendeley stores papers.", "Die Software Mendely speichert Artikel.");
         // The texts are those of the first row, so the option alone explains the empty result.
         run.options.omissions = false;
         return run;
       }(),
       {}},
  };
  expect_cases(cases);
}

// The pre-pass learns per file which names the targets keep; another segment of the same
// file that misspells one is reported, one of another file is not, and nothing carries
// over to the next run.
TEST(RetainedElements, NamesKeptElsewhereInTheFile) {
  // Contains the cue "called" and keeps the name unchanged in the target, which is how the file
  // learns it.
  const Pair teaches{"The dye called Hoechst stains nuclei.", "Der Farbstoff Hoechst färbt Kerne."};
  // Has no cue of its own, so a finding here depends on the name having been learned from another
  // segment.
  const Pair misspells{"Hoechst binds DNA.", "Hoechs bindet DNA."};
  Pair elsewhere = misspells;
  elsewhere.file_name = "b.sdlxliff";

  RunSpec same_file{{teaches, misspells}};
  same_file.target_lang = "de-DE";
  same_file.rules = {RuleKey::retained_element};
  const auto issues = same_file.issues();
  ASSERT_EQ(summary(issues), std::vector<std::string>{retained("Hoechst", "Hoechs")});
  EXPECT_EQ(issues[0].segment_id, "s2");

  RunSpec other_file{{teaches, elsewhere}};
  other_file.target_lang = "de-DE";
  other_file.rules = {RuleKey::retained_element};
  EXPECT_EQ(summary(other_file.issues()), std::vector<std::string>{});

  // Runs after two runs that contained the teaching segment, so a name left over from them would
  // show up as a finding.
  RunSpec alone{{misspells}};
  alone.target_lang = "de-DE";
  alone.rules = {RuleKey::retained_element};
  EXPECT_EQ(summary(alone.issues()), std::vector<std::string>{});
  // Repeating the first run after the others must give the same result, learned afresh.
  EXPECT_EQ(summary(same_file.issues()), std::vector<std::string>{retained("Hoechst", "Hoechs")});
}

// A word the Chinese-text rule already reports at the same place is not reported twice.
TEST(RetainedElements, WordsTheChineseTextRuleReportedAreLeftToIt) {
  RunSpec run{{{"The software called Mendeley stores papers.", "名为Mendely的软件存储论文。"}}};
  run.rules = {RuleKey::retained_element, RuleKey::chinese_retained_element};
  EXPECT_EQ(summary(run.issues()), std::vector<std::string>{retained("Mendeley", "Mendely", "chinese_retained_element")});
}

TEST(RetainedNames, CandidatesAndNameWords) {
  struct Row {
    std::u16string source;
    std::vector<std::u16string> expected;
  };
  // One cue can give several names, as "et al." does for Smith and Jones. "Pascal" is a unit after
  // the digit 5 and a name without it. Words with digits, words all in capitals, file names and
  // text in backticks are no candidates, even after a cue.
  const std::vector<Row> rows = {
      {u"A tool called Mendeley.", {u"Mendeley"}},
      {u"the brand: “Vectashield”", {u"Vectashield"}},
      {u"Smith and Jones et al. found", {u"Smith", u"Jones"}},
      {u"Use Vectashield™", {u"Vectashield"}},
      {u"加压至5 Pascal", {}},  // a unit word after a number
      {u"使用Pascal语言", {u"Pascal"}},
      {u"使用Mendeley软件", {u"Mendeley"}},
      {u"使用mendeley软件", {}},
      {u"called Cas9 or CRISPR", {}},
      {u"named `Mendeley`", {}},
      {u"called file.docx", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(to_utf8(row.source));
    std::vector<std::u16string> found;
    for (const NameWord& word : retained_name_candidates(row.source)) found.emplace_back(word.text);
    EXPECT_EQ(found, row.expected);
  }
}

TEST(NameText, EditDistances) {
  struct Row {
    std::u16string a;
    std::u16string b;
    std::size_t bound;
    std::size_t distance;  // bound + 1 when over
    bool at_most_one;
  };
  // The bound caps the result: "kitten" and "sitting" are 3 apart and give 3 under a bound of 2 as
  // well, there meaning "over". "albumin" and "protein" need five changes but give 4 under a bound
  // of 3. So a result above the bound is no real distance.
  const std::vector<Row> rows = {
      {u"albumin", u"albumine", 3, 1, true},
      {u"Johnson", u"Jonson", 3, 1, true},
      {u"abcd", u"abdc", 3, 1, false},  // a transposition: one step for the bounded distance only
      {u"kitten", u"sitting", 3, 3, false},
      {u"kitten", u"sitting", 2, 3, false},
      {u"", u"abc", 3, 3, false},
      {u"same", u"same", 1, 0, true},
      {u"a\U0001D400b", u"ab", 2, 1, true},  // a code point outside the BMP counts once
      {u"albumin", u"globulin", 3, 3, false},
      {u"albumin", u"protein", 3, 4, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(to_utf8(row.a) + " / " + to_utf8(row.b));
    EXPECT_EQ(bounded_edit_distance(row.a, row.b, row.bound), row.distance);
    // Swapping the arguments must not change the result, whichever word is longer.
    EXPECT_EQ(bounded_edit_distance(row.b, row.a, row.bound), row.distance);
    EXPECT_EQ(edit_distance_at_most_one(row.a, row.b), row.at_most_one);
    EXPECT_EQ(edit_distance_at_most_one(row.b, row.a), row.at_most_one);
  }
  EXPECT_EQ(fold_case_and_accents(u"Álbumíne"), u"albumine");
  // Composes the letter and its combining accent into one character and keeps the accent, whereas
  // the folding above removes it.
  EXPECT_EQ(lower_nfc(u"A\u0301B"), u"\u00E1b");
}

TEST(NameText, NearWordsFindsWordsWithinOneEdit) {
  NearWords index;
  index.add({}, u"johnson", 0);
  index.add({}, u"jonsson", 1);
  index.add({}, u"smith", 2);
  index.add(u"anti", u"body", 3);
  // "jonson" lacks the "h" of the first word and one "s" of the second, so both numbers come back,
  // in the order they were added.
  EXPECT_EQ(index.near({}, u"jonson"), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(index.near({}, u"smyth"), (std::vector<std::size_t>{2}));
  EXPECT_EQ(index.near({}, u"smithers"), (std::vector<std::size_t>{}));
  EXPECT_EQ(index.near(u"anti", u"bodi"), (std::vector<std::size_t>{3}));
  // The first argument must match exactly; the one-edit tolerance holds for the second alone. For
  // the same reason the exact word "body" is not found below under an empty first argument.
  EXPECT_EQ(index.near(u"pro", u"bodi"), (std::vector<std::size_t>{}));
  EXPECT_EQ(index.near({}, u"body"), (std::vector<std::size_t>{}));
}

}  // namespace
}  // namespace sorvantide::local_qa::words
