#include "local_qa/commands/findings_reply.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <thread>
#include <type_traits>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "local_qa/texts.hpp"
#include "util/json_writer.hpp"
#include "util/log.hpp"
#include "util/sealed_text.hpp"
#include "util/threads.hpp"

namespace sorvantide::local_qa {
namespace {

// Lines are gathered here and handed on in pieces of about this size.
constexpr std::size_t kPieceBytes = 4 * 1024 * 1024;

// What several findings share: written once in the header, named by index.
struct Kind {
  std::string_view origin;
  Severity severity;
  std::string_view category;
  std::optional<RuleKey> rule;
  bool operator==(const Kind&) const = default;
};

struct KindHash {
  std::size_t operator()(const Kind& kind) const {
    std::size_t h = std::hash<std::string_view>{}(kind.origin);
    h = h * 31 + static_cast<std::size_t>(kind.severity);
    h = h * 31 + std::hash<std::string_view>{}(kind.category);
    return h * 31 + (kind.rule ? static_cast<std::size_t>(*kind.rule) + 1 : 0);
  }
};

using util::JsonObjectWriter;

// The finding's fields beyond its segment, kind and message, in QAIssue::to_json's order
// (its `ruleKey` is part of the kind). The header names them once; a line gives a number
// whose bit k says that the k-th is set, then the values of the set ones in this order.
constexpr std::string_view kOtherFields[] = {
    "suggestion",        "sourceHighlight",       "sourceHighlightIndex", "targetHighlight",  "targetHighlightIndex",
    "sourceHighlights",  "targetHighlights",      "frequencyHighlightKey", "highlightColorIndex", "inconsistentGroupKey",
    "conflictingSegments", "whitelistExpression", "terminologyIds",       "termComparison",   "candidates",
    "sourceEvidence",    "relatedTagIds",         "ltCategoryId",         "ltRuleId",         "ltLanguage"};

std::uint32_t other_fields_set(const QAIssue& issue) {
  const bool set[] = {issue.suggestion.has_value(),           issue.source_highlight.has_value(),
                      issue.source_highlight_index.has_value(), issue.target_highlight.has_value(),
                      issue.target_highlight_index.has_value(), issue.source_highlights.has_value(),
                      issue.target_highlights.has_value(),      issue.frequency_highlight_key.has_value(),
                      issue.highlight_color_index.has_value(),  issue.inconsistent_group_key.has_value(),
                      issue.conflicting_segments.has_value(),   issue.whitelist_expression.has_value(),
                      issue.terminology_ids.has_value(),        issue.term_comparison.has_value(),
                      issue.candidates.has_value(),             issue.source_evidence.has_value(),
                      issue.related_tag_ids.has_value(),        issue.lt_category_id.has_value(),
                      issue.lt_rule_id.has_value(),             issue.lt_language.has_value()};
  static_assert(std::size(set) == std::size(kOtherFields));
  std::uint32_t bits = 0;
  for (std::size_t k = 0; k < std::size(set); ++k) {
    if (set[k]) bits |= 1u << k;
  }
  return bits;
}

// Writes `,value` for each set field, in kOtherFields' order.
class ValueWriter {
 public:
  explicit ValueWriter(std::string& out) : out_(out), w_(out) {}
  template <typename Optional>
  void optional(const Optional& value) {
    if (!value) return;
    out_.push_back(',');
    if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, std::string>) w_.string(*value);
    else w_.number(*value);
  }
  template <typename Items, typename Write>
  void list(const Items& items, Write write_item) {
    if (!items) return;
    out_.push_back(',');
    out_.push_back('[');
    for (std::size_t k = 0; k < items->size(); ++k) {
      if (k > 0) out_.push_back(',');
      JsonObjectWriter item(out_);
      item.open();
      write_item(item, (*items)[k]);
      item.close();
    }
    out_.push_back(']');
  }
  template <typename Items>
  void strings(const Items& items) {
    if (!items) return;
    out_.push_back(',');
    out_.push_back('[');
    for (std::size_t k = 0; k < items->size(); ++k) {
      if (k > 0) out_.push_back(',');
      w_.string((*items)[k]);
    }
    out_.push_back(']');
  }
  std::string& out() { return out_; }

 private:
  std::string& out_;
  JsonObjectWriter w_;
};

void write_span(JsonObjectWriter& item, const HighlightSpan& span) {
  item.member("text", span.text);
  item.member("index", span.index);
  item.member("missingText", span.missing_text);
}

// What the lines refer to instead of writing it out: each finding's kind, and the index
// in the header's `texts` of its message and suggestion when they are texts several
// findings share (kLiteral when written out).
constexpr std::uint32_t kLiteral = UINT32_MAX;
struct LineRefs {
  std::vector<std::uint32_t> kind;
  std::vector<std::uint32_t> message;
  std::vector<std::uint32_t> suggestion;
};

void text_or_index(JsonObjectWriter& w, std::string_view text, std::uint32_t index) {
  if (index == kLiteral) w.string(text);
  else w.number(index);
}

// `,bits` and the set fields' values; nothing when none is set.
void write_other_fields(std::string& out, const QAIssue& issue, std::uint32_t suggestion_text) {
  const std::uint32_t bits = other_fields_set(issue);
  if (bits == 0) return;
  out.push_back(',');
  JsonObjectWriter(out).number(bits);
  ValueWriter v(out);
  if (issue.suggestion) {
    out.push_back(',');
    JsonObjectWriter w(out);
    text_or_index(w, *issue.suggestion, suggestion_text);
  }
  v.optional(issue.source_highlight);
  v.optional(issue.source_highlight_index);
  v.optional(issue.target_highlight);
  v.optional(issue.target_highlight_index);
  v.list(issue.source_highlights, write_span);
  v.list(issue.target_highlights, write_span);
  v.optional(issue.frequency_highlight_key);
  v.optional(issue.highlight_color_index);
  v.optional(issue.inconsistent_group_key);
  v.list(issue.conflicting_segments, [](JsonObjectWriter& item, const ConflictingSegment& member) {
    item.member("segmentId", member.segment_id);
    item.member("displayId", member.display_id);
    item.member("source", member.source);
    item.member("target", member.target);
  });
  v.optional(issue.whitelist_expression);
  v.strings(issue.terminology_ids);
  if (issue.term_comparison) {
    out.push_back(',');
    JsonObjectWriter comparison(out);
    comparison.open();
    comparison.member("sourceTerm", issue.term_comparison->source_term);
    comparison.member("sourceCount", issue.term_comparison->source_count);
    comparison.member("targetCount", issue.term_comparison->target_count);
    comparison.close();
  }
  v.strings(issue.candidates);
  v.list(issue.source_evidence, [](JsonObjectWriter& item, const SourceEvidence& evidence) {
    item.member("segmentId", evidence.segment_id);
    item.member("displayId", evidence.display_id);
    item.member("fileName", evidence.file_name);
    item.member("index", evidence.index);
    item.member("text", evidence.text);
    item.member("kind", evidence.kind);
  });
  v.strings(issue.related_tag_ids);
  v.optional(issue.lt_category_id);
  v.optional(issue.lt_rule_id);
  v.optional(issue.lt_language);
}

}  // namespace

namespace {

// The header line.
std::string reply_header(std::uint64_t document_version, std::size_t count, const std::vector<const Kind*>& kinds,
                         const std::vector<std::string_view>& texts) {
  std::string out;
  JsonObjectWriter w(out);
  w.raw("{\"documentVersion\":");
  w.raw(std::to_string(document_version));
  w.raw(",\"count\":");
  w.number(static_cast<std::int64_t>(count));
  w.raw(",\"kinds\":[");
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const Kind& kind = *kinds[k];
    w.raw(k == 0 ? "[" : ",[");
    w.string(kind.origin);
    w.raw(",");
    w.string(severity_name(kind.severity));
    w.raw(",");
    w.string(kind.category);
    w.raw(",");
    if (kind.rule) w.string(rule_name(*kind.rule));
    else w.raw("null");
    w.raw("]");
  }
  w.raw("],\"fields\":[");
  for (std::size_t k = 0; k < std::size(kOtherFields); ++k) {
    if (k > 0) w.raw(",");
    w.string(kOtherFields[k]);
  }
  w.raw("],\"texts\":[");
  for (std::size_t k = 0; k < texts.size(); ++k) {
    if (k > 0) w.raw(",");
    w.string(texts[k]);
  }
  w.raw("]}\n");
  return out;
}

// The lines of issues [begin, end), handed to `put` in pieces of about kPieceBytes, the
// last one smaller. `put` answers false to stop.
template <typename Put>
bool write_lines(const std::vector<QAIssue>& issues, const LineRefs& refs, std::size_t begin, std::size_t end,
                 Put put) {
  std::string piece;
  piece.reserve(kPieceBytes + 64 * 1024);
  JsonObjectWriter w(piece);
  for (std::size_t k = begin; k < end; ++k) {
    const QAIssue& issue = issues[k];
    w.raw("[");
    // The line before may lie in another thread's range: the text is the same however it is split.
    if (k > 0 && issues[k - 1].segment_id == issue.segment_id) w.raw("0");
    else w.string(issue.segment_id);
    w.raw(",");
    w.number(refs.kind[k]);
    w.raw(",");
    text_or_index(w, issue.message, refs.message[k]);
    write_other_fields(piece, issue, refs.suggestion[k]);
    w.raw("]\n");
    if (piece.size() >= kPieceBytes) {
      if (!put(piece)) return false;
      piece.clear();
    }
  }
  return piece.empty() || put(piece);
}

// A shared text's count is replaced by this plus its index once it is numbered (a reply
// never holds 2^31 findings).
constexpr std::uint32_t kSharedFrom = 1u << 31;

// Findings a thread writes at least, so that a small reply stays on one thread.
constexpr std::size_t kFindingsPerThread = 20000;
constexpr std::size_t kMostThreads = 8;

}  // namespace

lib::TextReply findings_reply(std::uint64_t document_version, const std::vector<QAIssue>& issues,
                              std::size_t file_from) {
  // The kinds, in the order they first appear.
  std::unordered_map<Kind, std::uint32_t, KindHash> kind_index;
  std::vector<const Kind*> kinds;
  LineRefs refs{std::vector<std::uint32_t>(issues.size()), std::vector<std::uint32_t>(issues.size(), kLiteral),
                std::vector<std::uint32_t>(issues.size(), kLiteral)};
  // Messages and suggestions that several findings share ("Unexpected number “25” in
  // target…") go into the header once: first counted, then numbered as they first appear.
  std::unordered_map<std::string_view, std::uint32_t> text_uses;
  for (std::size_t k = 0; k < issues.size(); ++k) {
    const QAIssue& issue = issues[k];
    const auto [at, added] = kind_index.try_emplace(Kind{issue.origin, issue.severity, issue.category, issue.rule},
                                                    static_cast<std::uint32_t>(kinds.size()));
    if (added) kinds.push_back(&at->first);
    refs.kind[k] = at->second;
    ++text_uses[issue.message];
    if (issue.suggestion) ++text_uses[*issue.suggestion];
  }
  std::vector<std::string_view> texts;
  const auto number_of = [&](std::string_view text) {
    std::uint32_t& uses = text_uses.at(text);
    if (uses < 2) return kLiteral;
    // From here on `uses` holds the text's index, offset past the counts' range.
    if (uses < kSharedFrom) {
      uses = kSharedFrom + static_cast<std::uint32_t>(texts.size());
      texts.push_back(text);
    }
    return uses - kSharedFrom;
  };
  for (std::size_t k = 0; k < issues.size(); ++k) {
    refs.message[k] = number_of(issues[k].message);
    if (issues[k].suggestion) refs.suggestion[k] = number_of(*issues[k].suggestion);
  }
  const std::string header = reply_header(document_version, issues.size(), kinds, texts);

  // The findings in ranges, a thread each. Pass one measures each range's lines; a memory
  // file is made at the total size and pass two writes every range at its place in
  // pieces as they come, so the whole reply is never held in this process.
  const std::size_t threads = std::clamp<std::size_t>(
      issues.size() / kFindingsPerThread, 1, std::min<std::size_t>(kMostThreads, std::max(1u, std::thread::hardware_concurrency())));
  const auto range = [&](std::size_t k) {
    return std::pair{issues.size() * k / threads, issues.size() * (k + 1) / threads};
  };
  std::vector<std::size_t> sizes(threads, 0);
  util::on_threads(threads, [&](std::size_t k) {
    const auto [begin, end] = range(k);
    write_lines(issues, refs, begin, end, [&](const std::string& piece) {
      sizes[k] += piece.size();
      return true;
    });
  });
  std::size_t total = header.size();
  for (const std::size_t size : sizes) total += size;

  if (total >= file_from) {
    auto made = util::SealedText::create(total);
    if (auto* file = std::get_if<util::SealedText>(&made)) {
      std::optional<std::string> failure = file->write_at(0, header);
      std::vector<std::optional<std::string>> failures(threads);
      if (!failure) {
        util::on_threads(threads, [&](std::size_t k) {
          const auto [begin, end] = range(k);
          std::size_t offset = header.size();
          for (std::size_t j = 0; j < k; ++j) offset += sizes[j];
          const std::size_t range_end = offset + sizes[k];
          write_lines(issues, refs, begin, end, [&](const std::string& piece) {
            if (offset + piece.size() > range_end) failures[k] = "the reply grew between its two passes";
            else failures[k] = file->write_at(offset, piece);
            offset += piece.size();
            return !failures[k];
          });
          if (!failures[k] && offset != range_end) failures[k] = "the reply shrank between its two passes";
        });
      }
      for (auto& range_failure : failures) {
        if (!failure && range_failure) failure = std::move(range_failure);
      }
      if (!failure) failure = file->seal();
      if (!failure) return lib::TextReply{std::string(), std::make_shared<const util::SealedText>(std::move(*file))};
      made = *failure;
    }
    util::logger("sorvantide_local_qa")
        ->warn("The findings reply is written as a string instead: {}", std::get<std::string>(made));
  }
  std::string text;
  text.reserve(total);
  text.append(header);
  write_lines(issues, refs, 0, issues.size(), [&](const std::string& piece) {
    text.append(piece);
    return true;
  });
  return lib::TextReply{std::move(text), nullptr};
}

}  // namespace sorvantide::local_qa
