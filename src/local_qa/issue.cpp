#include "local_qa/issue.hpp"

#include <array>
#include <unordered_set>

#include "local_qa/texts.hpp"

namespace sorvantide::local_qa {
namespace {

constexpr std::array<std::string_view, 6> kSeverityNames = {"critical", "major", "minor",
                                                            "info",     "error", "warning"};

OrderedJson spans_json(const std::vector<HighlightSpan>& spans) {
  OrderedJson list = OrderedJson::array();
  for (const auto& span : spans) {
    OrderedJson entry;
    entry["text"] = span.text;
    entry["index"] = span.index;
    if (span.missing_text) entry["missingText"] = *span.missing_text;
    list.push_back(std::move(entry));
  }
  return list;
}

// A list of records, each written by `record`.
template <typename T, typename Write>
OrderedJson records(const std::vector<T>& list, Write record) {
  OrderedJson out = OrderedJson::array();
  for (const auto& item : list) out.push_back(record(item));
  return out;
}

template <typename T>
void put(OrderedJson& out, const char* key, const std::optional<T>& value) {
  if (value) out[key] = *value;
}

}  // namespace

std::string_view severity_name(Severity severity) {
  return kSeverityNames[static_cast<std::size_t>(severity)];
}

std::optional<Severity> parse_severity(std::string_view name) {
  for (std::size_t i = 0; i < kSeverityNames.size(); ++i) {
    if (kSeverityNames[i] == name) return static_cast<Severity>(i);
  }
  return std::nullopt;
}

OrderedJson QAIssue::to_json() const {
  OrderedJson out;
  out["segmentId"] = segment_id;
  out["origin"] = origin;
  out["severity"] = severity_name(severity);
  out["category"] = category;
  out["message"] = message;
  put(out, "suggestion", suggestion);
  put(out, "sourceHighlight", source_highlight);
  put(out, "sourceHighlightIndex", source_highlight_index);
  put(out, "targetHighlight", target_highlight);
  put(out, "targetHighlightIndex", target_highlight_index);
  if (source_highlights) out["sourceHighlights"] = spans_json(*source_highlights);
  if (target_highlights) out["targetHighlights"] = spans_json(*target_highlights);
  put(out, "frequencyHighlightKey", frequency_highlight_key);
  put(out, "highlightColorIndex", highlight_color_index);
  put(out, "inconsistentGroupKey", inconsistent_group_key);
  if (conflicting_segments) {
    out["conflictingSegments"] = records(*conflicting_segments, [](const ConflictingSegment& member) {
      return OrderedJson{{"segmentId", member.segment_id},
                         {"displayId", member.display_id},
                         {"source", member.source},
                         {"target", member.target}};
    });
  }
  put(out, "whitelistExpression", whitelist_expression);
  put(out, "terminologyIds", terminology_ids);
  if (term_comparison) {
    OrderedJson entry;
    entry["sourceTerm"] = term_comparison->source_term;
    entry["sourceCount"] = term_comparison->source_count;
    entry["targetCount"] = term_comparison->target_count;
    out["termComparison"] = std::move(entry);
  }
  put(out, "candidates", candidates);
  if (source_evidence) {
    out["sourceEvidence"] = records(*source_evidence, [](const SourceEvidence& evidence) {
      return OrderedJson{{"segmentId", evidence.segment_id}, {"displayId", evidence.display_id},
                         {"fileName", evidence.file_name},   {"index", evidence.index},
                         {"text", evidence.text},            {"kind", evidence.kind}};
    });
  }
  put(out, "relatedTagIds", related_tag_ids);
  put(out, "ltCategoryId", lt_category_id);
  put(out, "ltRuleId", lt_rule_id);
  put(out, "ltLanguage", lt_language);
  if (rule) out["ruleKey"] = rule_name(*rule);
  return out;
}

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

void remove_duplicates(std::vector<QAIssue>& issues) {
  // Kept issues are compacted to the front in place and remembered by position, compared
  // field by field: no key string is built per issue and no issue is copied.
  const auto hash = [&issues](std::size_t k) {
    const QAIssue& issue = issues[k];
    std::size_t h = std::hash<std::string_view>{}(issue.segment_id);
    h = h * 31 + static_cast<std::size_t>(issue.severity);
    h = h * 31 + std::hash<std::string_view>{}(issue.category);
    return h * 31 + std::hash<std::string_view>{}(issue.message);
  };
  const auto same = [&issues](std::size_t a, std::size_t b) {
    const QAIssue& x = issues[a];
    const QAIssue& y = issues[b];
    return x.severity == y.severity && x.segment_id == y.segment_id && x.category == y.category &&
           x.message == y.message;
  };
  std::unordered_set<std::size_t, decltype(hash), decltype(same)> kept(issues.size() * 2, hash, same);
  std::size_t written = 0;
  for (std::size_t read = 0; read < issues.size(); ++read) {
    if (read != written) issues[written] = std::move(issues[read]);
    if (kept.insert(written).second) ++written;
  }
  issues.erase(issues.begin() + static_cast<std::ptrdiff_t>(written), issues.end());
}

}  // namespace sorvantide::local_qa
