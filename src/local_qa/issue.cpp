/*
 * Turns findings into JSON by two routes and removes repeated ones. `to_json` collects members in
 * an `ObjectFields` and returns a JSON value, while `write_json` appends text directly to a
 * string. Both walk the same members in the same order under the same conditions, so a field
 * added, renamed or moved in one must change in the other. Repeats are judged by segment,
 * severity, category and message: `dedup_key` spells these out as a string, while `dedup_hash` and
 * `remove_duplicates` use the same four without building it.
 */
#include "local_qa/issue.hpp"

#include <array>
#include <charconv>
#include <concepts>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "local_qa/texts.hpp"
#include "util/json_writer.hpp"

namespace sorvantide::local_qa {
namespace {

// Counts the optional members too. If a member is added without raising this, `add` throws, but
// only for an issue with enough optional fields set to go past the limit.
constexpr std::size_t kIssueFields = 26;  // the members QAIssue::to_json writes

// In the order of the `Severity` enumerators, since both look-ups below use the position as the
// enum value: "minor" stands at 2, as `Severity::minor` does.
constexpr std::array<std::string_view, 6> kSeverityNames = {"critical", "major", "minor",
                                                            "info",     "error", "warning"};

// A JSON object written field by field in a fixed order, each key once. The fields wait
// here and go into the object in one step, sized once: findings are written by the tens of
// thousands, and adding each key through the object (a look-up of the keys before it, the
// object grown a field at a time) was half the cost of making one.
template <std::size_t kMaxFields>
class ObjectFields {
 public:
  template <typename T>
  void add(const char* key, T&& value) {
    if (count_ == kMaxFields) throw std::logic_error("more JSON fields than declared");
    staged_[count_++] = {key, OrderedJson(std::forward<T>(value))};
  }
  // An optional field (std::optional or BoxedOptional) is written only when set.
  template <typename T>
    requires(std::same_as<T, std::optional<typename T::value_type>> ||
             std::same_as<T, BoxedOptional<typename T::value_type>>)
  void add(const char* key, const T& value) {
    // An unset field leaves no key at all, not a null. The argument has to be const: a non-const
    // optional would bind better to the general `add` above. Members read inside the const
    // `to_json` meet this.
    if (value) add(key, *value);
  }

  // Call it once, last: the staged values are moved out and `count_` is not reset.
  OrderedJson take() {
    OrderedJson out(OrderedJson::value_t::object);
    // Appending to the object's own container skips the search for an equal key, so nothing here
    // catches a key added twice.
    auto& fields = out.get_ref<OrderedJson::object_t&>();
    fields.reserve(count_);
    for (std::size_t k = 0; k < count_; ++k) fields.emplace_back(staged_[k].first, std::move(staged_[k].second));
    return out;
  }

 private:
  // Keys are held as pointers until `take`, so they must outlive this object; the callers pass
  // string literals.
  std::array<std::pair<const char*, OrderedJson>, kMaxFields> staged_;
  std::size_t count_ = 0;
};

OrderedJson spans_json(const std::vector<HighlightSpan>& spans) {
  OrderedJson list = OrderedJson::array();
  list.get_ref<OrderedJson::array_t&>().reserve(spans.size());
  for (const auto& span : spans) {
    ObjectFields<3> entry;
    entry.add("text", span.text);
    entry.add("index", span.index);
    entry.add("missingText", span.missing_text);
    list.push_back(entry.take());
  }
  return list;
}

// A list of records, each written by `record`.
template <typename T, typename Write>
OrderedJson records(const std::vector<T>& list, Write record) {
  // Starting from an array makes an empty list come out as `[]` instead of null.
  OrderedJson out = OrderedJson::array();
  for (const auto& item : list) out.push_back(record(item));
  return out;
}

}  // namespace

// There is no range check, so the value must be one of the six enumerators.
std::string_view severity_name(Severity severity) {
  return kSeverityNames[static_cast<std::size_t>(severity)];
}

// The match is exact and case-sensitive: "major" gives `Severity::major`, "Major" gives nothing.
std::optional<Severity> parse_severity(std::string_view name) {
  for (std::size_t i = 0; i < kSeverityNames.size(); ++i) {
    if (kSeverityNames[i] == name) return static_cast<Severity>(i);
  }
  return std::nullopt;
}

OrderedJson QAIssue::to_json() const {
  ObjectFields<kIssueFields> out;
  out.add("segmentId", segment_id);
  out.add("origin", origin);
  out.add("severity", severity_name(severity));
  out.add("category", category);
  out.add("message", message);
  out.add("suggestion", suggestion);
  out.add("sourceHighlight", source_highlight);
  out.add("sourceHighlightIndex", source_highlight_index);
  out.add("targetHighlight", target_highlight);
  out.add("targetHighlightIndex", target_highlight_index);
  // Lists of our own structs need converting first, so their presence is tested here and not by
  // `add`. A list that is set but empty is still written, as `[]`.
  if (source_highlights) out.add("sourceHighlights", spans_json(*source_highlights));
  if (target_highlights) out.add("targetHighlights", spans_json(*target_highlights));
  out.add("frequencyHighlightKey", frequency_highlight_key);
  out.add("highlightColorIndex", highlight_color_index);
  out.add("inconsistentGroupKey", inconsistent_group_key);
  if (conflicting_segments) {
    out.add("conflictingSegments", records(*conflicting_segments, [](const ConflictingSegment& member) {
      // Every element is a pair that starts with a string, which is what makes the JSON library
      // read the braces as an object and not as an array.
      return OrderedJson{{"segmentId", member.segment_id},
                         {"displayId", member.display_id},
                         {"source", member.source},
                         {"target", member.target}};
    }));
  }
  out.add("whitelistExpression", whitelist_expression);
  out.add("terminologyIds", terminology_ids);
  if (term_comparison) {
    ObjectFields<3> entry;
    entry.add("sourceTerm", term_comparison->source_term);
    entry.add("sourceCount", term_comparison->source_count);
    entry.add("targetCount", term_comparison->target_count);
    out.add("termComparison", entry.take());
  }
  out.add("candidates", candidates);
  if (source_evidence) {
    out.add("sourceEvidence", records(*source_evidence, [](const SourceEvidence& evidence) {
      return OrderedJson{{"segmentId", evidence.segment_id}, {"displayId", evidence.display_id},
                         {"fileName", evidence.file_name},   {"index", evidence.index},
                         {"text", evidence.text},            {"kind", evidence.kind}};
    }));
  }
  out.add("relatedTagIds", related_tag_ids);
  out.add("ltCategoryId", lt_category_id);
  out.add("ltRuleId", lt_rule_id);
  out.add("ltLanguage", lt_language);
  if (rule) out.add("ruleKey", rule_name(*rule));
  return out.take();
}

void QAIssue::write_json(std::string& out) const {
  util::JsonObjectWriter line(out);
  line.open();
  line.member("segmentId", segment_id);
  line.member("origin", origin);
  line.member("severity", severity_name(severity));
  line.member("category", category);
  line.member("message", message);
  line.member("suggestion", suggestion);
  line.member("sourceHighlight", source_highlight);
  line.member("sourceHighlightIndex", source_highlight_index);
  line.member("targetHighlight", target_highlight);
  line.member("targetHighlightIndex", target_highlight_index);
  const auto spans = [&line](std::string_view name, const std::vector<HighlightSpan>& list) {
    // The callback writes through the same `line` as the issue itself, so between records it may
    // add members of the current span and nothing of the enclosing issue.
    line.records(name, list, [&line](const HighlightSpan& span) {
      line.member("text", span.text);
      line.member("index", span.index);
      line.member("missingText", span.missing_text);
    });
  };
  if (source_highlights) spans("sourceHighlights", *source_highlights);
  if (target_highlights) spans("targetHighlights", *target_highlights);
  line.member("frequencyHighlightKey", frequency_highlight_key);
  line.member("highlightColorIndex", highlight_color_index);
  line.member("inconsistentGroupKey", inconsistent_group_key);
  if (conflicting_segments) {
    line.records("conflictingSegments", *conflicting_segments, [&line](const ConflictingSegment& member) {
      line.member("segmentId", member.segment_id);
      line.member("displayId", member.display_id);
      line.member("source", member.source);
      line.member("target", member.target);
    });
  }
  line.member("whitelistExpression", whitelist_expression);
  line.member("terminologyIds", terminology_ids);
  if (term_comparison) {
    line.object("termComparison", [&] {
      line.member("sourceTerm", term_comparison->source_term);
      line.member("sourceCount", term_comparison->source_count);
      line.member("targetCount", term_comparison->target_count);
    });
  }
  line.member("candidates", candidates);
  if (source_evidence) {
    line.records("sourceEvidence", *source_evidence, [&line](const SourceEvidence& evidence) {
      line.member("segmentId", evidence.segment_id);
      line.member("displayId", evidence.display_id);
      line.member("fileName", evidence.file_name);
      line.member("index", evidence.index);
      line.member("text", evidence.text);
      line.member("kind", evidence.kind);
    });
  }
  line.member("relatedTagIds", related_tag_ids);
  line.member("ltCategoryId", lt_category_id);
  line.member("ltRuleId", lt_rule_id);
  line.member("ltLanguage", lt_language);
  if (rule) line.member("ruleKey", rule_name(*rule));
  line.close();
}

// The zero characters keep field borders apart: without them category "ab" with message "c" would
// give the same key as "a" with "bc". The spare 16 bytes cover three separators and the longest
// severity name, "critical" (3 + 8 = 11), so the string is allocated at most once.
std::string dedup_key(std::string_view segment_id, Severity severity, std::string_view category,
                      std::string_view message) {
  std::string key;
  key.reserve(segment_id.size() + category.size() + message.size() + 16);
  key.append(segment_id).push_back('\0');
  key.append(severity_name(severity)).push_back('\0');
  key.append(category).push_back('\0');
  key.append(message);
  return key;
}

std::string dedup_key(const QAIssue& issue) {
  return dedup_key(issue.segment_id, issue.severity, issue.category, issue.message);
}

// It must read exactly the fields `dedup_key` joins, or equal issues could hash apart and both be
// kept. Different issues may share a hash, so a match still needs a full comparison.
std::size_t dedup_hash(const QAIssue& issue) {
  std::size_t h = std::hash<std::string_view>{}(issue.segment_id);
  h = h * 31 + static_cast<std::size_t>(issue.severity);
  h = h * 31 + std::hash<std::string_view>{}(issue.category);
  return h * 31 + std::hash<std::string_view>{}(issue.message);
}

void remove_duplicates(std::vector<QAIssue>& issues, std::vector<std::size_t> hashes) {
  // Kept issues are compacted to the front in place and remembered by position, with
  // their hashes, in an open-addressed table at most half full: no key string and no
  // table node is made per issue, and no issue is copied.
  if (hashes.size() != issues.size()) {
    // A list of the wrong length, such as the empty default, is worked out anew. One of the right
    // length is used as given and must follow the order of `issues`.
    hashes.resize(issues.size());
    for (std::size_t k = 0; k < issues.size(); ++k) hashes[k] = dedup_hash(issues[k]);
  }
  const auto same = [](const QAIssue& x, const QAIssue& y) {
    return x.severity == y.severity && x.segment_id == y.segment_id && x.category == y.category &&
           x.message == y.message;
  };
  // Position 0 is a real place, so the largest value marks a free slot.
  constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);
  struct Slot {
    std::size_t hash = 0;
    std::size_t position = kEmpty;
  };
  // A power of two lets `mask` stand in for a division: 100 issues need 200 slots and get 256. At
  // least half stay free, which guarantees that the probe below ends.
  std::size_t capacity = 16;
  while (capacity < 2 * issues.size()) capacity *= 2;
  const std::size_t mask = capacity - 1;
  std::vector<Slot> slots(capacity);
  std::size_t written = 0;
  for (std::size_t read = 0; read < issues.size(); ++read) {
    const std::size_t hash = hashes[read];
    std::size_t slot = hash & mask;
    bool duplicate = false;
    // Slots are never freed, so reaching an empty one proves that no equal issue was kept before.
    for (; slots[slot].position != kEmpty; slot = (slot + 1) & mask) {
      // Stored positions refer to the compacted front, which later moves do not touch, so the
      // issue compared is intact. Testing the hash first spares most string comparisons.
      if (slots[slot].hash == hash && same(issues[slots[slot].position], issues[read])) {
        duplicate = true;
        break;
      }
    }
    if (duplicate) continue;
    // Until the first duplicate both positions are equal, and moving an issue onto itself could
    // lose its contents. For A, B, A, C the second A is skipped and C moves from 3 to 2.
    if (read != written) issues[written] = std::move(issues[read]);
    slots[slot] = {hash, written++};
  }
  issues.erase(issues.begin() + static_cast<std::ptrdiff_t>(written), issues.end());
}

}  // namespace sorvantide::local_qa
