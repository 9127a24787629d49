/*
 * Calls the rule engine directly and compares the issues it returns, then covers the parts around
 * it: JSON output, removal of duplicates, the per-position loop and option parsing. Segments are
 * built as plain values, input_for collects pointers to them in a RunInput, and run_local_rules
 * turns that into a list of QAIssue. Since the input only points at the segments, their vector has
 * to stay alive and unchanged in size until the run ends. JSON is compared as text, so key order
 * counts as well as content.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <stdexcept>

#include "local_qa/engine.hpp"
#include "local_qa/family.hpp"
#include "util/executor.hpp"

namespace sorvantide::local_qa {
namespace {

// display_id is copied from s.id because the parameter `id` has already been moved from. The raw
// texts stay unset; a test about tags fills them in itself.
document::Segment segment(std::string id, std::string source, std::string target) {
  document::Segment s;
  s.id = std::move(id);
  s.display_id = s.id;
  s.source = std::move(source);
  s.target = std::move(target);
  return s;
}

RunInput input_for(const std::vector<document::Segment>& segments) {
  RunInput input;
  // Stores addresses of the caller's elements. Growing or destroying that vector afterwards would
  // leave the pointers dangling, so finish the segments first.
  for (const auto& s : segments) input.segments.push_back(&s);
  return input;
}

TEST(EngineTest, EmptySegmentListGivesNoIssues) {
  EXPECT_TRUE(run_local_rules(RunInput{}).empty());
}

TEST(EngineTest, WhitespaceTargetIsEmptyTranslationOnlyWithOmissions) {
  // The target mixes ordinary spaces with U+3000, the ideographic space, so the blank test has to
  // know Unicode white space and not just ASCII.
  const std::vector<document::Segment> segments = {segment("1", "Hello", " \u3000 ")};
  RunInput input = input_for(segments);
  const auto issues = run_local_rules(input);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].to_json().dump(),
            R"({"segmentId":"1","origin":"local","severity":"critical","category":"Empty Translation",)"
            R"("message":"Source has content, but the target translation is empty.","highlightColorIndex":0,)"
            R"("ruleKey":"empty_translation"})");

  // The same input is run again with one option changed, so the finding can only have come from
  // `omissions`.
  input.options.omissions = false;
  EXPECT_TRUE(run_local_rules(input).empty());
}

TEST(EngineTest, ParallelRunKeepsDocumentOrder) {
  std::vector<document::Segment> segments;
  // Every third target is empty, starting with 0 and ending with 999, which gives the 334 findings
  // expected below.
  for (int i = 0; i < 1000; ++i) segments.push_back(segment(std::to_string(i), "Text", i % 3 ? "Texte" : ""));
  util::Executor executor(4, 1);
  const auto serial = run_local_rules(input_for(segments));
  const auto parallel = run_local_rules(input_for(segments), RunControl{&executor, nullptr});
  ASSERT_EQ(serial.size(), 334u);
  ASSERT_EQ(parallel.size(), serial.size());
  // Compares ids position by position: results joined in the order the threads finish could have
  // the right count and still fail here.
  for (std::size_t i = 0; i < serial.size(); ++i) EXPECT_EQ(parallel[i].segment_id, serial[i].segment_id);
}

TEST(EngineTest, OptionsTheEngineNeverReadsChangeNothing) {
  std::vector<document::Segment> segments = {segment("1", "Press 5 keys", ""), segment("2", "Page 7", "Seite 7")};
  // The extra tag exists only in the raw target. With the empty target of segment 1 it gives the
  // baseline something to report, so the comparison below is not between two empty lists.
  segments[1].raw_target = "Seite 7<x id=\"1\"/>";
  RunInput input = input_for(segments);
  const auto baseline = run_local_rules(input);
  ASSERT_FALSE(baseline.empty());
  // Flips each option from its default, so the test holds whichever way the defaults are set.
  input.options.tone = !input.options.tone;
  input.options.unit_space = !input.options.unit_space;
  input.options.language_tool_offline = !input.options.language_tool_offline;
  const auto changed = run_local_rules(input);
  ASSERT_EQ(changed.size(), baseline.size());
  for (std::size_t i = 0; i < baseline.size(); ++i) EXPECT_EQ(changed[i].to_json(), baseline[i].to_json());
}

// The driver's writer must give the bytes of the JSON value's compact dump.
std::string written(const QAIssue& issue) {
  // Starts with text already in the buffer, because write_json must append: a writer that cleared
  // or overwrote its argument would lose the six characters cut off at the end.
  std::string out = "prefix";
  issue.write_json(out);
  EXPECT_EQ(out.substr(0, 6), "prefix");
  return out.substr(6);
}

// The fields are set in a different order from the one written: `suggestion` is assigned last yet
// comes right after `message`. It also shows that an optional holding an empty string is still
// written, while unset ones leave no key.
TEST(EngineTest, IssueJsonKeepsDeclarationOrder) {
  QAIssue issue;
  issue.segment_id = "s";
  issue.origin = "local";
  issue.severity = Severity::info;
  issue.category = "c";
  issue.message = "m";
  issue.rule = RuleKey::tag_order;
  issue.lt_language = "de";
  issue.source_evidence = std::vector<SourceEvidence>{{"1", "2", "f", 3, "t", "definition"}};
  issue.term_comparison = TermComparison{"term", 2, 1};
  issue.conflicting_segments = std::vector<ConflictingSegment>{{"1", "2", "src", "tgt"}};
  issue.target_highlights = std::vector<HighlightSpan>{{"x", 4, std::string("y")}};
  issue.suggestion = "";
  EXPECT_EQ(issue.to_json().dump(),
            R"({"segmentId":"s","origin":"local","severity":"info","category":"c","message":"m","suggestion":"",)"
            R"("targetHighlights":[{"text":"x","index":4,"missingText":"y"}],)"
            R"("conflictingSegments":[{"segmentId":"1","displayId":"2","source":"src","target":"tgt"}],)"
            R"("termComparison":{"sourceTerm":"term","sourceCount":2,"targetCount":1},)"
            R"("sourceEvidence":[{"segmentId":"1","displayId":"2","fileName":"f","index":3,"text":"t","kind":"definition"}],)"
            R"("ltLanguage":"de","ruleKey":"tag_order"})");
  EXPECT_EQ(written(issue), issue.to_json().dump());
}

// Sets the optional fields together, some to empty lists, which must appear as [] and not vanish.
// The one exception inside them is the highlight without a missing text, whose `missingText` key
// is left out.
TEST(EngineTest, IssueJsonWritesEveryFieldOnce) {
  QAIssue issue;
  issue.segment_id = "s";
  issue.origin = "ai";
  issue.severity = Severity::warning;
  issue.category = "c";
  issue.message = "m";
  issue.suggestion = "sg";
  issue.source_highlight = "a";
  issue.source_highlight_index = 1;
  issue.target_highlight = "b";
  issue.target_highlight_index = 2;
  issue.source_highlights = std::vector<HighlightSpan>{{"a", 1, std::nullopt}};
  issue.target_highlights = std::vector<HighlightSpan>{};
  issue.frequency_highlight_key = "f";
  issue.highlight_color_index = 3;
  issue.inconsistent_group_key = "g";
  issue.conflicting_segments = std::vector<ConflictingSegment>{};
  issue.whitelist_expression = "w";
  issue.terminology_ids = std::vector<std::string>{"t1", "t2"};
  issue.term_comparison = TermComparison{"term", 0, 1};
  issue.candidates = std::vector<std::string>{"x"};
  issue.source_evidence = std::vector<SourceEvidence>{};
  issue.related_tag_ids = std::vector<std::string>{"7"};
  issue.lt_category_id = "lc";
  issue.lt_rule_id = "lr";
  issue.lt_language = "de";
  issue.rule = RuleKey::tag_order;
  EXPECT_EQ(issue.to_json().dump(),
            R"({"segmentId":"s","origin":"ai","severity":"warning","category":"c","message":"m","suggestion":"sg",)"
            R"("sourceHighlight":"a","sourceHighlightIndex":1,"targetHighlight":"b","targetHighlightIndex":2,)"
            R"("sourceHighlights":[{"text":"a","index":1}],"targetHighlights":[],"frequencyHighlightKey":"f",)"
            R"("highlightColorIndex":3,"inconsistentGroupKey":"g","conflictingSegments":[],"whitelistExpression":"w",)"
            R"("terminologyIds":["t1","t2"],"termComparison":{"sourceTerm":"term","sourceCount":0,"targetCount":1},)"
            R"("candidates":["x"],"sourceEvidence":[],"relatedTagIds":["7"],"ltCategoryId":"lc","ltRuleId":"lr",)"
            R"("ltLanguage":"de","ruleKey":"tag_order"})");
  EXPECT_EQ(written(issue), issue.to_json().dump());
}

TEST(EngineTest, IssueJsonWriterEscapesTextsAsTheJsonValueDoes) {
  // The text with the embedded NUL is built with an explicit length of 13; from the literal alone
  // the string would end after "nul". Byte 0x7f is not a control character that JSON requires to
  // be escaped, so it passes through as it is.
  const std::vector<std::string> texts = {"",
                                          "plain",
                                          "quote \" and backslash \\",
                                          "line\nfeed\rreturn\ttab",
                                          "backspace\b form\f feed",
                                          std::string("nul\0one\x01unit\x1f", 13),
                                          "delete \x7f stays",
                                          "ünïcödé “quotes” 数字 😀"};
  for (const auto& text : texts) {
    QAIssue issue;
    issue.segment_id = text;
    issue.category = text;
    issue.message = text;
    // Negative numbers go through the writer's own integer output, here and in the term count
    // below.
    issue.source_highlight_index = -3;
    issue.target_highlights = std::vector<HighlightSpan>{{text, 0, text}, {"b", 9, std::nullopt}};
    issue.candidates = std::vector<std::string>{text, text};
    issue.term_comparison = TermComparison{text, -1, 0};
    EXPECT_EQ(written(issue), issue.to_json().dump()) << text;
  }
  // Ill-formed UTF-8 is written with replacement characters (the value's dump would throw).
  QAIssue broken;
  broken.message = "bad \xff\xfe end";
  // The first three arguments repeat dump's defaults (no indentation, non-ASCII left as it is), so
  // the error handler is the only difference from the plain dump() used above.
  EXPECT_EQ(written(broken), broken.to_json().dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

// Segment, severity, category and message decide here whether two issues are the same; the
// highlight does not. `second` differs from `first` only in its highlight and goes, while a
// changed severity or segment keeps the other two.
TEST(EngineTest, DuplicatesKeepTheFirst) {
  QAIssue first;
  first.segment_id = "1";
  first.severity = Severity::major;
  first.category = "C";
  first.message = "M";
  first.target_highlight = "first";
  QAIssue second = first;
  second.target_highlight = "second";
  QAIssue other_severity = first;
  other_severity.severity = Severity::minor;
  QAIssue other_segment = first;
  other_segment.segment_id = "2";
  std::vector<QAIssue> issues = {first, second, other_severity, other_segment};
  remove_duplicates(issues);
  ASSERT_EQ(issues.size(), 3u);
  EXPECT_EQ(issues[0].target_highlight, "first");
  EXPECT_EQ(issues[1].severity, Severity::minor);
  EXPECT_EQ(issues[2].segment_id, "2");
}

// Duplicates anywhere in the list go, the first of each stays, and the rest keep their order.
TEST(EngineTest, InterleavedDuplicatesKeepTheFirstInOrder) {
  // The highlight serves as a label: it plays no part in the comparison, so the letters left at
  // the end tell exactly which entries survived.
  const auto issue = [](std::string segment_id, std::string category, std::string message, std::string highlight) {
    QAIssue i;
    i.segment_id = std::move(segment_id);
    i.severity = Severity::major;
    i.category = std::move(category);
    i.message = std::move(message);
    i.target_highlight = std::move(highlight);
    return i;
  };
  // Traced by key: c and h repeat a, e repeats b, and g repeats d. The new keys are a, b, d and f,
  // in that order.
  const std::vector<QAIssue> list = {issue("1", "C", "M", "a"), issue("1", "C", "N", "b"), issue("1", "C", "M", "c"),
                                     issue("2", "C", "M", "d"), issue("1", "C", "N", "e"), issue("1", "D", "M", "f"),
                                     issue("2", "C", "M", "g"), issue("1", "C", "M", "h")};
  // The hashes are optional. When given, there is one per issue in the same order; an empty list
  // must lead to the same result.
  for (const bool hashed_by_caller : {false, true}) {
    std::vector<QAIssue> issues = list;
    std::vector<std::size_t> hashes;
    if (hashed_by_caller) {
      for (const auto& i : issues) hashes.push_back(dedup_hash(i));
    }
    remove_duplicates(issues, std::move(hashes));
    std::vector<std::string> kept;
    for (const auto& i : issues) kept.push_back(*i.target_highlight);
    EXPECT_EQ(kept, (std::vector<std::string>{"a", "b", "d", "f"})) << "hashed by the caller: " << hashed_by_caller;
  }
}

// A document pass's per-segment loop: every position exactly once, on one thread or many,
// and the error of a failing position reaches the caller after the others have ended.
TEST(EngineTest, ForEachPositionVisitsEveryPositionOnce) {
  const QASettings options;
  const LocalQAContext context;
  const std::vector<TermEntry> terms;
  const TagDefinitions tags;
  const std::vector<const document::Segment*> checked;
  util::Executor executor(4, 1);
  // A null pool means the loop runs on one thread. The cast is needed because a braced list must
  // have a single element type, and a bare nullptr has another type than &executor.
  for (util::Executor* pool : {static_cast<util::Executor*>(nullptr), &executor}) {
    RunContext run{options, UiLanguage::en, texts(UiLanguage::en), "", "", context, terms, tags, checked, {}, pool};
    // Zero must run nothing, and 63, 64 and 65 catch an off-by-one where positions might be split
    // into blocks.
    for (const std::size_t count : {0u, 1u, 63u, 64u, 65u, 1000u}) {
      SCOPED_TRACE(std::to_string(count) + (pool ? " positions, threads" : " positions, one thread"));
      // Several threads may write to this vector, so the counters are atomic: a position visited
      // twice at once would otherwise lose an increment and look correct.
      std::vector<std::atomic<int>> visits(count);
      for_each_position(run, count, [&](std::size_t k) { ++visits[k]; });
      for (std::size_t k = 0; k < count; ++k) EXPECT_EQ(visits[k].load(), 1) << "position " << k;
    }
    // With the executor the exception may start on another thread, so it has to be carried over
    // and thrown again in the caller, with its type intact.
    EXPECT_THROW(for_each_position(run, 500,
                                   [](std::size_t k) {
                                     if (k == 321) throw std::runtime_error("position 321");
                                   }),
                 std::runtime_error);
    // The flag is set before the loop begins, so even ten empty steps must end in RunCancelled.
    // This comes last because the run keeps pointing at the flag, and any later loop on it would
    // be cancelled too.
    std::atomic<bool> cancelled{true};
    run.cancelled = &cancelled;
    EXPECT_THROW(for_each_position(run, 10, [](std::size_t) {}), RunCancelled);
  }
}

TEST(EngineTest, OptionsFromThePagesRecord) {
  const auto options = QASettings::from_json(Json{{"tags", true}, {"tone", false}});
  EXPECT_TRUE(options.tags);
  EXPECT_FALSE(options.numeric);          // absent reads as off
  EXPECT_TRUE(options.ignore_cf_style);   // except this one
  // Pins the number of options written, so adding or removing one has to be matched here.
  EXPECT_EQ(QASettings{}.to_json().size(), 21u);
  // A number is not taken for a boolean: 1 is refused, not read as true.
  EXPECT_THROW(QASettings::from_json(Json{{"numeric", 1}}), std::invalid_argument);
}

}  // namespace
}  // namespace sorvantide::local_qa
