#pragma once
// QAIssue: one finding. The local engine, the grammar check and the AI review all produce
// it; to_json() writes the record the pages receive (camelCase keys in declaration order,
// optional fields left out when unset).
//
// Texts are UTF-8. Offsets (`*HighlightIndex`, `HighlightSpan::index`) count UTF-16 code
// units of the segment's plain source or target text; the tag rule counts in the raw
// mark-up text instead. Use utf16.hpp to convert a UTF-16 slice back to UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "local_qa/boxed_optional.hpp"
#include "local_qa/texts_keys.hpp"
#include "util/json.hpp"

namespace sorvantide::local_qa {

enum class Severity : std::uint8_t { critical, major, minor, info, error, warning };
std::string_view severity_name(Severity severity);
std::optional<Severity> parse_severity(std::string_view name);

// One occurrence to mark (`sourceHighlights` / `targetHighlights`).
struct HighlightSpan {
  std::string text;
  std::int64_t index = 0;
  std::optional<std::string> missing_text;  // the other side's text where this side's part is empty
};

struct ConflictingSegment {
  std::string segment_id;
  std::string display_id;
  std::string source;
  std::string target;
};

struct TermComparison {
  std::string source_term;
  std::int64_t source_count = 0;
  std::int64_t target_count = 0;
};

struct SourceEvidence {
  std::string segment_id;
  std::string display_id;
  std::string file_name;
  std::int64_t index = 0;
  std::string text;
  std::string kind;
};

struct QAIssue {
  std::string segment_id;
  std::string origin;  // "local", "languagetool" or "ai"; the engine's caller sets "local"
  Severity severity = Severity::info;
  std::string category;
  std::string message;
  std::optional<std::string> suggestion;
  std::optional<std::string> source_highlight;
  std::optional<std::int64_t> source_highlight_index;
  std::optional<std::string> target_highlight;
  std::optional<std::int64_t> target_highlight_index;
  std::optional<std::vector<HighlightSpan>> source_highlights;
  std::optional<std::vector<HighlightSpan>> target_highlights;
  std::optional<std::string> frequency_highlight_key;
  std::optional<std::int64_t> highlight_color_index;
  BoxedOptional<std::string> inconsistent_group_key;
  BoxedOptional<std::vector<ConflictingSegment>> conflicting_segments;
  BoxedOptional<std::string> whitelist_expression;
  BoxedOptional<std::vector<std::string>> terminology_ids;
  BoxedOptional<TermComparison> term_comparison;
  BoxedOptional<std::vector<std::string>> candidates;
  BoxedOptional<std::vector<SourceEvidence>> source_evidence;  // at most 8
  BoxedOptional<std::vector<std::string>> related_tag_ids;
  BoxedOptional<std::string> lt_category_id;
  BoxedOptional<std::string> lt_rule_id;
  BoxedOptional<std::string> lt_language;
  // Our own stable rule key ("number_missing", "tag_order", ...), written as `ruleKey`.
  // Logic goes by this key, never by the display texts above. Unset for other engines.
  std::optional<RuleKey> rule;

  OrderedJson to_json() const;
  // Appends the bytes of to_json().dump() without making the JSON value (the headless
  // driver writes hundreds of thousands of findings). A text with ill-formed UTF-8 is
  // written with replacement characters instead of failing.
  void write_json(std::string& out) const;
};

// The de-duplication key: segmentId, U+0000, severity, U+0000, category, U+0000, message.
std::string dedup_key(const QAIssue& issue);
std::string dedup_key(std::string_view segment_id, Severity severity, std::string_view category,
                      std::string_view message);
// A hash of the de-duplication key (equal keys, equal hashes), without making the key.
std::size_t dedup_hash(const QAIssue& issue);
// Keeps the first of the issues that share a de-duplication key, in order. `hashes`, when
// given, holds dedup_hash of each issue (worked out beforehand, e.g. on several threads).
void remove_duplicates(std::vector<QAIssue>& issues, std::vector<std::size_t> hashes = {});

}  // namespace sorvantide::local_qa
