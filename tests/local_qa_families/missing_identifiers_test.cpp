// The document-wide missing-identifier pass: a letter the document keeps writing after a
// term, dropped after that term in one translation.
#include <gtest/gtest.h>

#include "local_qa/identifiers/missing_identifiers.hpp"
#include "support/local_qa_harness.hpp"

namespace sorvantide::local_qa::identifiers {
namespace {

using testing::Pair;
using testing::RunSpec;
using testing::summary;
using testing::term;

// One table row for the two table-driven tests below. Rows run through find() are judged on
// segments and glossary alone; the languages and regex_terminology matter only to rows that go
// through spec_of(). The defaults at the end let a row stop after its expected lines.
struct Case {
  std::string name;
  std::vector<Pair> segments;
  std::vector<TermEntry> glossary;
  std::vector<std::string> expected;
  std::string source_lang = "zh-CN";
  std::string target_lang = "en-US";
  bool regex_terminology = false;
};

// The pass itself over the case's segments (one file), in document order.
std::vector<QAIssue> find(const std::vector<Pair>& pairs, const std::vector<TermEntry>& glossary) {
  // Sized once and never grown, because the loop stores pointers to its elements; a push_back here
  // could move the segments and leave those pointers dangling.
  std::vector<document::Segment> stored(pairs.size());
  std::vector<const document::Segment*> segments;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    // Ids count from 1, so the third pair of a case is "s3", the id the highlight test expects.
    stored[i].id = "s" + std::to_string(i + 1);
    stored[i].display_id = std::to_string(i + 1);
    stored[i].source = pairs[i].source;
    stored[i].target = pairs[i].target;
    stored[i].file_name = "a.sdlxliff";
    // Pairs without a paragraph id all get the empty one, so they look like a single paragraph.
    // Confirmation depends on paragraphs, so rows about it must give the ids.
    stored[i].paragraph_id = pairs[i].paragraph_id.value_or("");
    segments.push_back(&stored[i]);
  }
  // The English interface texts are passed on purpose: the expected lines below quote the messages
  // word for word.
  return find_missing_identifiers(segments, glossary, texts(UiLanguage::en));
}

// The whole engine, keeping this pass's rules and the single-letter rule it defers to.
RunSpec spec_of(const Case& c) {
  RunSpec run;
  run.segments = c.segments;
  run.glossary = c.glossary;
  run.source_lang = c.source_lang;
  run.target_lang = c.target_lang;
  run.regex_terminology = c.regex_terminology;
  // The single-letter rules stay in the result so that a place this pass leaves to them shows up
  // as their finding; without them that row would look as if nothing had been found.
  run.rules = {RuleKey::missing_identifier, RuleKey::missing_identifier_case, RuleKey::single_letter_missing,
               RuleKey::single_letter_count};
  return run;
}

// The fixed start of a summary line: rule, severity and category, then the bar before the message.
// Rows append only the message.
const std::string kMissing = "missing_identifier minor Alphanumeric Identifier Mismatch | ";

// "泵" is one Han character, so the words before it differ from segment to segment and no
// concept is derived from the document: only the glossary can make "泵" a concept.
const std::vector<Pair> kPumpSegments = {
    {"启动泵A。", "Start pump A.", "p1"},
    {"关闭泵A。", "Stop pump A.", "p2"},
    {"检查泵A。", "Check the pump.", "p3"},
};

// Each row compares the complete list of findings, so an empty expected list asserts that the pass
// stays silent, not just that one particular message is absent.
TEST(MissingIdentifiers, ConfirmedVariableDroppedInOneTranslation) {
  // In the pump rows the first segments confirm that "pump" keeps its "A", and the last one tests
  // it. Two confirmations are needed: p1 and p2 with different texts are enough, while the same
  // paragraph twice or the same text twice is not. One segment that writes "泵A" and "pump A" twice
  // also reaches two. The last segment is then reported only if its term is found with nothing
  // after it: "Check the pump." gives one missing "A", "Check pump B." and "Check pump A1." give
  // nothing, and "Check pump a." becomes a case finding instead.
  const std::vector<Case> cases = {
      {"a glossary concept confirmed in two paragraphs, dropped in the third",
       {{"将化合物A加热。", "Heat compound A.", "p1"},
        {"化合物A溶于水。", "Compound A dissolves in water.", "p2"},
        {"过滤化合物A。", "Filter the compound.", "p3"}},
       {term("化合物", "compound")},
       {kMissing + "Possibly missing identifier “A” (1 occurrence(s))."}},
      {"the glossary alone makes the concept", kPumpSegments, {term("泵", "pump")},
       {kMissing + "Possibly missing identifier “A” (1 occurrence(s))."}},
      {"without a glossary nothing is confirmed", kPumpSegments, {}, {}},
      {"confirmed in one paragraph only",
       {{"启动泵A。", "Start pump A.", "p1"}, {"关闭泵A。", "Stop pump A.", "p1"}, {"检查泵A。", "Check the pump.", "p3"}},
       {term("泵", "pump")},
       {}},
      {"confirmed by one segment text only",
       {{"启动泵A。", "Start pump A.", "p1"}, {"启动泵A。", "Start pump A.", "p2"}, {"检查泵A。", "Check the pump.", "p3"}},
       {term("泵", "pump")},
       {}},
      {"a segment that writes the concept twice on both sides counts twice",
       {{"泵A与泵A相连。", "Pump A is joined to pump A.", "p1"}, {"检查泵A。", "Check the pump.", "p2"}},
       {term("泵", "pump")},
       {kMissing + "Possibly missing identifier “A” (1 occurrence(s))."}},
      {"the translation writes another letter after the term",
       {{"启动泵A。", "Start pump A.", "p1"}, {"关闭泵A。", "Stop pump A.", "p2"}, {"检查泵A。", "Check pump B.", "p3"}},
       {term("泵", "pump")},
       {}},
      {"the translation adds an uncertain marker",
       {{"启动泵A。", "Start pump A.", "p1"}, {"关闭泵A。", "Stop pump A.", "p2"}, {"检查泵A。", "Check pump A1.", "p3"}},
       {term("泵", "pump")},
       {}},
      {"the letter written elsewhere in a confirming segment does not confirm",
       {{"启动泵A。", "Start pump A and valve A.", "p1"}, {"关闭泵A。", "Stop pump A.", "p2"}, {"检查泵A。", "Check the pump.", "p3"}},
       {term("泵", "pump")},
       {}},
      {"the term translated otherwise: no occurrence to compare",
       {{"启动泵A。", "Start pump A.", "p1"}, {"关闭泵A。", "Stop pump A.", "p2"}, {"检查泵A。", "Check the compressor.", "p3"}},
       {term("泵", "pump")},
       {}},
      {"a case variant of the letter",
       {{"启动泵A。", "Start pump A.", "p1"}, {"关闭泵A。", "Stop pump A.", "p2"}, {"检查泵A。", "Check pump a.", "p3"}},
       {term("泵", "pump")},
       {"missing_identifier_case major Case mismatch | A → a."}},
      {"a concept derived from the document (English to Chinese)",
       {{"Heat compound A.", "加热化合物A。", "p1"},
        {"Then compound A dissolves.", "然后化合物A溶解。", "p2"},
        {"Filter compound A.", "过滤化合物。", "p3"}},
       {},
       {kMissing + "Possibly missing identifier “A” (1 occurrence(s))."},
       "en-US",
       "zh-CN"},
      {"a value confirmed for two concepts of the file is left alone",
       {{"启动泵A和阀A。", "Start pump A and valve A.", "p1"},
        {"关闭泵A和阀A。", "Stop pump A and valve A.", "p2"},
        {"检查泵A。", "Check the pump.", "p3"}},
       {term("泵", "pump"), term("阀", "valve")},
       {}},
      {"a unit after the term is no identifier",
       {{"泵mm长。", "The pump mm is long.", "p1"}, {"泵mm短。", "The pump mm is short.", "p2"}, {"泵mm宽。", "The pump is wide.", "p3"}},
       {term("泵", "pump")},
       {}},
      {"an empty target takes no part",
       {{"启动泵A。", "Start pump A.", "p1"}, {"关闭泵A。", "Stop pump A.", "p2"}, {"检查泵A。", " ", "p3"}},
       {term("泵", "pump")},
       {}},
      {"a target of ideographic space only takes no part",
       {{"启动泵A。", "Start pump A.", "p1"}, {"关闭泵A。", "Stop pump A.", "p2"}, {"检查泵A。", "\u3000 ", "p3"}},
       {term("泵", "pump")},
       {}},
      {"Chinese found after characters beyond the BMP derives the concept",
       {{"Heat compound A.", "😀加热化合物A。", "p1"},
        {"Then compound A dissolves.", "😀然后化合物A溶解。", "p2"},
        {"Filter compound A.", "😀过滤化合物。", "p3"}},
       {},
       {kMissing + "Possibly missing identifier “A” (1 occurrence(s))."},
       "en-US",
       "zh-CN"},
  };
  for (const auto& c : cases) {
    // EXPECT_EQ lets the loop go on after a failure, so the trace is what tells which row failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(summary(find(c.segments, c.glossary)), c.expected);
  }
}

// Pins the places an editor would mark: the letter on the source side, and on the target side the
// term itself, since the dropped letter has no place of its own there.
TEST(MissingIdentifiers, HighlightsTheSourceLetterAndTheTargetTermThatLacksIt) {
  const auto issues = find(kPumpSegments, {term("泵", "pump")});
  // A fatal check, because front() on an empty vector is undefined.
  ASSERT_EQ(issues.size(), 1u);
  const QAIssue& issue = issues.front();
  EXPECT_EQ(issue.segment_id, "s3");
  // The key carries the letter, not the term it follows.
  EXPECT_EQ(issue.frequency_highlight_key, "confirmed-variable:A");
  EXPECT_EQ(issue.source_highlight, "A");
  // Offsets count from 0: in "检查泵A。" the term is at 2 and its letter at 3.
  EXPECT_EQ(issue.source_highlight_index, 3);
  EXPECT_EQ(issue.target_highlight, "pump");
  // "Check the " takes up offsets 0 to 9, so "pump" starts at 10.
  EXPECT_EQ(issue.target_highlight_index, 10);
  // Both lists are tested for presence before they are dereferenced; the single highlight above
  // does not prove that they are filled.
  ASSERT_TRUE(issue.source_highlights && issue.target_highlights);
  ASSERT_EQ(issue.source_highlights->size(), 1u);
  EXPECT_EQ(issue.source_highlights->front().text, "A");
  ASSERT_EQ(issue.target_highlights->size(), 1u);
  EXPECT_EQ(issue.target_highlights->front().text, "pump");
}

// The third segment writes "泵A" three times and its translation drops only the middle letter. The
// finding must point at that pair, not at the first occurrence on each side.
TEST(MissingIdentifiers, OnlyTheDroppedOccurrenceOfSeveralIsReported) {
  const auto issues = find({{"启动泵A。", "Start pump A.", "p1"},
                            {"关闭泵A。", "Stop pump A.", "p2"},
                            {"泵A启动后，泵A加压，泵A停止。", "After pump A starts, the pump pressurises and pump A stops.", "p3"}},
                           {term("泵", "pump")});
  ASSERT_EQ(summary(issues), std::vector<std::string>{kMissing + "Possibly missing identifier “A” (1 occurrence(s))."});
  // The terms stand at 0, 6 and 12, each followed by its letter, so 7 is the letter of the second
  // one.
  EXPECT_EQ(issues.front().source_highlight_index, 7);  // the source letter matched to the bare "pump"
  EXPECT_EQ(issues.front().target_highlight, "pump");
  // "pump" occurs at 6, 25 and 46; the one at 25 is the bare one, after "the".
  EXPECT_EQ(issues.front().target_highlight_index, 25);
}

// In a run, an issue of this pass is added unless the segment already has one of the same
// category about the same source place: the single-letter rule often has it already.
TEST(MissingIdentifiers, AddedToARunUnlessTheSegmentHasItAtTheSameSourcePlace) {
  // A two-letter variable is no single-letter identifier, so only this pass finds it.
  const std::vector<Pair> two_letters = {
      {"启动泵AB。", "Start pump AB.", "p1"},
      {"关闭泵AB。", "Stop pump AB.", "p2"},
      {"检查泵AB。", "Check the pump.", "p3"},
  };
  // The first two rows differ only in the length of the variable. With "A" the place is already
  // taken and one finding remains, from the single-letter rule; with "AB" this pass reports it.
  // The third row repeats "AB" in regular-expression mode: without the glossary "泵" is no concept,
  // so nothing is confirmed and the list is empty.
  const std::vector<Case> cases = {
      {"the single-letter rule already lists the letter's place", kPumpSegments, {term("泵", "pump")},
       {"single_letter_missing minor Alphanumeric Identifier Mismatch | Missing single-letter identifier: A."}},
      {"no other rule names the place", two_letters, {term("泵", "pump")},
       {kMissing + "Possibly missing identifier “AB” (1 occurrence(s))."}},
      {"regular-expression mode leaves the glossary out", two_letters, {term("泵", "pump")}, {}, "zh-CN", "en-US", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(summary(spec_of(c).issues()), c.expected);
  }
}

// Builds a term occurrence one unit long with its variable or marker directly behind it: a term at
// 5 has its letter at 6. Both positions are set even when the text is empty, so a bare occurrence
// is recognised by its empty variable and marker, not by its index.
TermOccurrence occurrence(std::size_t index, std::u16string variable = {}, std::u16string marker = {}) {
  TermOccurrence o;
  o.index = index;
  o.length = 1;
  o.variable = std::move(variable);
  o.variable_index = index + 1;
  o.marker = std::move(marker);
  o.marker_index = index + 1;
  return o;
}

// Tests the alignment on its own, with hand-built occurrences, so that no text search or
// confirmation can influence the result.
TEST(MissingIdentifiers, AlignmentFindsTheOccurrencesThatLackTheVariable) {
  struct Row {
    std::string name;
    std::vector<TermOccurrence> source;
    std::vector<TermOccurrence> target;
    // The number of dropped letters the caller has counted; the alignment has to arrive at the
    // same number, or it names no occurrence.
    std::size_t missing;
    // Positions in the source vector, not text offsets: {1} means the second occurrence, although
    // its term stands at 5.
    std::vector<std::size_t> lacking;
  };
  // An occurrence is named only when the pairing leaves no doubt. In the second row the target's
  // "a" pairs with the source's second "A" regardless of case, which leaves the first, {0}. One
  // source occurrence against two bare target ones gives no answer, and neither does a pairing
  // that finds two gaps where the caller counted one.
  const std::vector<Row> rows = {
      {"the second of two", {occurrence(0, u"A"), occurrence(5, u"A")}, {occurrence(0, u"A"), occurrence(5)}, 1, {1}},
      {"the first of two", {occurrence(0, u"A"), occurrence(5, u"A")}, {occurrence(0), occurrence(5, u"a")}, 1, {0}},
      {"either of two bare ones could lack it", {occurrence(0, u"A")}, {occurrence(0), occurrence(5)}, 1, {}},
      {"a marker matches only the same marker", {occurrence(0, {}, u"A1"), occurrence(5, u"A")},
       {occurrence(0, {}, u"A1"), occurrence(5)}, 1, {1}},
      {"both lack it", {occurrence(0, u"A"), occurrence(5, u"A")}, {occurrence(0), occurrence(5)}, 2, {0, 1}},
      {"the count disagrees with the alignment", {occurrence(0, u"A"), occurrence(5, u"A")}, {occurrence(0), occurrence(5)}, 1, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(align_missing_variables(row.source, row.target, u"A", row.missing), row.lacking);
  }
}

// Covers both sides of the length limit: 65 occurrences give an empty result, 64 are aligned.
TEST(MissingIdentifiers, LongOccurrenceListsAreNotAligned) {
  std::vector<TermOccurrence> source, target;
  for (std::size_t k = 0; k < 65; ++k) {
    source.push_back(occurrence(k * 3, u"A"));
    // Only the first target occurrence is bare, so the right answer is {0} whenever the lists are
    // aligned at all.
    target.push_back(occurrence(k * 3, k == 0 ? u"" : u"A"));
  }
  EXPECT_TRUE(align_missing_variables(source, target, u"A", 1).empty());
  // Removes the last pair, which has its letter on both sides. The gap at the front stays, so the
  // length is the only thing that changes between the two checks.
  source.pop_back();
  target.pop_back();
  EXPECT_EQ(align_missing_variables(source, target, u"A", 1), std::vector<std::size_t>{0});
}

}  // namespace
}  // namespace sorvantide::local_qa::identifiers
