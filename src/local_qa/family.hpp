#pragma once
// How a rule family plugs into the engine.
//
// The engine (engine.cpp) runs, for every checked segment in document order, the steps of
// the pass table (pass_table.cpp) whose flags are on. A family implements one function per
// step it owns:
//
//     void check_numbers(SegmentCheck& check);            // SegmentStep
//
// and adds a row to the table in pass_table.cpp at its number, with a predicate over the
// options. Inside, the step reads check.view (the segment's texts, segment_view.hpp),
// check.run (options, languages, texts, glossary, document maps) and check.scratch (what
// earlier steps of this segment left for later ones), and reports with check.add(...).
// A step may run on several segments at once on different threads: it must only touch its
// own SegmentCheck and read the RunContext. Steps throw to fail the run; the engine names
// the step and the segment in the error.
//
// Document-level steps (the pre-pass, the document-wide pass, the post-pass hooks) are
// listed in pass_table.cpp too; they run one after another, and one that reads each
// segment on its own may spread that work over the run's threads with for_each_position.
#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "document/segment.hpp"
#include "local_qa/context.hpp"
#include "local_qa/glossary/percent_basis.hpp"
#include "local_qa/issue.hpp"
#include "local_qa/segment_view.hpp"
#include "local_qa/settings.hpp"
#include "local_qa/texts.hpp"

namespace sorvantide::util {
class Executor;
}

namespace sorvantide::local_qa {

using TagDefinitions = std::map<std::string, document::TagDefinition>;

namespace glossary {
class CompiledGlossary;
}
namespace consistency {
struct ConsistencyGroups;
}
namespace words {
struct RetainedNames;
}
class TagFactsCache;

// Per-run maps built by the document pre-pass. A family whose pre-pass builds a map adds
// a member here; segment steps read it through check.run.maps.
struct DocumentMaps {
  // The glossary's term groups, compiled once per run (null: no glossary or `terminology` off).
  std::shared_ptr<const glossary::CompiledGlossary> glossary;
  // The inconsistent source and target groups (null: `consistency` off).
  std::shared_ptr<const consistency::ConsistencyGroups> consistency;
  // The names each file keeps unchanged in its targets (null: `omissions` off).
  std::shared_ptr<const words::RetainedNames> retained_names;
  // What each tag text of the document says, filled in by the tag step as it meets them
  // (null: `tags` off).
  std::shared_ptr<TagFactsCache> tag_facts;
};

// Everything a run shares between its steps; read-only while segments are checked.
struct RunContext {
  const QASettings& options;
  UiLanguage language;
  const Texts& texts;
  std::string source_lang;  // the document's source language code (may be empty)
  std::string target_lang;  // the document's target language code (may be empty)
  const LocalQAContext& context;
  const std::vector<TermEntry>& terminology;
  const TagDefinitions& tag_defs;
  // The checked list in document order (all segments of a full run; in a partial run
  // still every checked segment of the document, so that cross-segment rules see them all).
  const std::vector<const document::Segment*>& checked;
  DocumentMaps maps;
  // The run's worker threads (null: one thread) and its cancel flag, for document passes
  // that split their work by segment (for_each_position).
  util::Executor* executor = nullptr;
  const std::atomic<bool>* cancelled = nullptr;
};

// A German patent source's reference numeral written glued to the next word ("S10ist") or
// with a prime ("10a′ist"): the identifier part stands in for the glued text.
struct GermanPatentMarker {
  std::u16string raw;         // the identifier part ("S10", "10a′")
  std::u16string normalized;  // in lower case, primes as "'"
  std::size_t index = 0;
  std::u16string joined;      // the glued text ("S10ist")
  std::size_t joined_index = 0;
  std::u16string spaced;      // as it should be written ("S10 ist")
  bool glued = false;         // glued to its word (reported as a spacing issue), not primed
};

// An identifier token of a side as its mark-up writes it (identifiers/indexed_identifiers):
// its plain text, where it starts there, and its value (the token with sub- and superscript
// characters read plain).
struct IndexedToken {
  std::u16string raw;
  std::size_t index = 0;
  std::u16string value;
  bool indexed = false;  // a base letter and one to six indices, all written as script
};

// Calls `work(position)` once for every position in [0, count), spread over the run's
// worker threads when it has them (the calling thread joins in, so a run started from a
// worker cannot starve). `work` may run on several positions at once: it must only write
// what belongs to its position. The first exception thrown is rethrown here once every
// started call has ended; a cancelled run throws RunCancelled. Positions are handed out
// `per_take` at a time: a few large pieces of work take one each.
void for_each_position(const RunContext& run, std::size_t count, const std::function<void(std::size_t)>& work,
                       std::size_t per_take = 64);

// What a segment's earlier steps hand to its later ones.
struct SegmentScratch {
  // Step 6: spans (addresses, code, ...) that later rules leave alone.
  std::vector<TextSpan> protected_source;
  std::vector<TextSpan> protected_target;
  // Step 7: the list markers the list-numbering rule compared; number rules skip tokens
  // that start inside them.
  std::optional<TextSpan> source_list_marker;
  std::optional<TextSpan> target_list_marker;
  // Step 3: percent-basis matches (read by step 24) and their spans (read by step 28).
  std::vector<glossary::PercentBasisMatch> percent_basis;
  std::vector<TextSpan> percent_basis_source;
  std::vector<TextSpan> percent_basis_target;
  // Issues whose place in the list is a later step (report into these with
  // check.add_to(...)): those of the address and punctuation step (6) go in at step 9,
  // those of the Chinese-text step (13) at step 18. Step 18 adds them as they are; the
  // Chinese-text family removes its foreign-word issues that repeat an issue of step 17
  // (same target offset and text) before then.
  std::vector<QAIssue> address_and_punctuation_issues;
  std::vector<QAIssue> chinese_text_issues;
  // Step 21 (patent domain): the source's German markers, and the joined spans of those and
  // of the primed reference numerals ("Kolben10′"); the number and identifier rules count
  // the marker instead of the glued text.
  std::vector<GermanPatentMarker> german_markers;
  std::vector<TextSpan> patent_source_joined;
  // Steps 12 and 33: each side's identifier tokens, read from its mark-up once for both.
  std::optional<std::vector<IndexedToken>> source_identifier_tokens;
  std::optional<std::vector<IndexedToken>> target_identifier_tokens;
  // Set by the empty-target step: no further step runs for this segment.
  bool skip_remaining = false;
};

class SegmentCheck {
 public:
  SegmentCheck(const RunContext& run, const SegmentView& view, std::size_t position)
      : run(run), view(view), position(position) {}

  const RunContext& run;
  const SegmentView& view;
  std::size_t position;  // index of this segment in run.checked
  SegmentScratch scratch;
  std::vector<QAIssue> issues;  // this segment's issues so far, in pass order

  const document::Segment& segment() const { return *view.segment; }
  const Texts& texts() const { return run.texts; }

  // A new issue of `rule` for this segment: segment id, severity, the rule's category in
  // the interface language and the rule key set. The caller fills message and the rest.
  QAIssue make(RuleKey rule, Severity severity) const;
  // make() appended to `issues`; returns the stored issue.
  QAIssue& add(RuleKey rule, Severity severity, std::string message);
  // make() appended to `list` (one of the scratch lists).
  QAIssue& add_to(std::vector<QAIssue>& list, RuleKey rule, Severity severity, std::string message);

  // Whether `issues` already holds an issue of this rule's category with this severity and
  // message. The run keeps only the first of such duplicates, so a rule that would report
  // the same message once per occurrence (thousands of times in a long segment) builds
  // the issue once and skips the rest.
  bool already_reported(RuleKey rule, Severity severity, std::string_view message);

 private:
  std::unordered_set<std::string> reported_keys_;
  std::size_t keyed_issues_ = 0;  // issues[0, keyed_issues_) are in reported_keys_
};

// One per-segment step.
using SegmentStep = void (*)(SegmentCheck& check);

// Steps 9 and 18: the issues the address and punctuation step and the Chinese-text step
// held back join the segment's list.
void add_held_back_address_and_punctuation_issues(SegmentCheck& check);
void add_held_back_chinese_text_issues(SegmentCheck& check);

struct PassStep {
  int number;                                // row of the pass table
  std::string_view name;                     // named in errors
  bool (*enabled)(const QASettings& options);  // nullptr: always runs
  SegmentStep run;
};

// A document-level step: reads every checked segment, appends issues.
using DocumentStep = void (*)(RunContext& run, std::vector<QAIssue>& issues);

struct DocumentPass {
  std::string_view name;
  bool (*enabled)(const QASettings& options);
  DocumentStep run;
};

// The engine's wiring, defined in pass_table.cpp.
struct PassTable {
  std::vector<DocumentPass> pre_pass;          // before any segment; their issues come first
  std::vector<PassStep> segment_steps;         // per segment, in number order
  // After all segments. Their issues are added unless the segment already has one of the
  // same category at the same source offset.
  std::vector<DocumentPass> document_pass;
  // After highlights are remapped and spacing categories folded: paragraph filters,
  // highlight colours, the final identifier pass, in that order.
  std::vector<DocumentPass> post_pass;
  // Categories that fold into the one spacing category after the run.
  std::vector<TextKey> folded_spacing_categories;
  MeasurementSpanFinder measurement_spans = nullptr;  // for the superscript-aware view
};

const PassTable& pass_table();

}  // namespace sorvantide::local_qa
