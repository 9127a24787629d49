#include "local_qa/commands/findings_reply.hpp"

#include <algorithm>
#include <charconv>
#include <thread>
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

// Writes one line's JSON into `out`: no JSON value is made.
class LineWriter {
 public:
  explicit LineWriter(std::string& out) : out_(out) {}

  void string(std::string_view text) { util::append_json_string_replacing(out_, text); }
  void number(std::int64_t n) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out_.append(digits, end);
  }
  void raw(std::string_view text) { out_.append(text); }

  // `"key":` with the comma the member before it needs.
  void key(std::string_view name) {
    out_.push_back(first_ ? '{' : ',');
    first_ = false;
    string(name);
    out_.push_back(':');
  }
  void member(std::string_view name, std::string_view value) {
    key(name);
    string(value);
  }
  void member(std::string_view name, std::int64_t value) {
    key(name);
    number(value);
  }
  template <typename Optional>
  void optional_member(std::string_view name, const Optional& value) {
    if (value) member(name, *value);
  }
  // Closes the object opened by the first key; false when there was none.
  bool close_object() {
    if (first_) return false;
    out_.push_back('}');
    first_ = true;
    return true;
  }

  template <typename T, typename Write>
  void list(std::string_view name, const std::vector<T>& items, Write write_item) {
    key(name);
    out_.push_back('[');
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (k > 0) out_.push_back(',');
      LineWriter item(out_);
      write_item(item, items[k]);
    }
    out_.push_back(']');
  }
  void strings(std::string_view name, const std::vector<std::string>& items) {
    key(name);
    out_.push_back('[');
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (k > 0) out_.push_back(',');
      string(items[k]);
    }
    out_.push_back(']');
  }

 private:
  std::string& out_;
  bool first_ = true;
};

void write_spans(LineWriter& w, std::string_view name, const std::vector<HighlightSpan>& spans) {
  w.list(name, spans, [](LineWriter& item, const HighlightSpan& span) {
    item.member("text", span.text);
    item.member("index", span.index);
    item.optional_member("missingText", span.missing_text);
    item.close_object();
  });
}

// The finding's fields beyond its segment, kind and message, in QAIssue::to_json's order
// (its `ruleKey` is part of the kind): an object, or nothing when none is set.
void write_other_fields(std::string& out, const QAIssue& issue) {
  LineWriter w(out);
  w.optional_member("suggestion", issue.suggestion);
  w.optional_member("sourceHighlight", issue.source_highlight);
  w.optional_member("sourceHighlightIndex", issue.source_highlight_index);
  w.optional_member("targetHighlight", issue.target_highlight);
  w.optional_member("targetHighlightIndex", issue.target_highlight_index);
  if (issue.source_highlights) write_spans(w, "sourceHighlights", *issue.source_highlights);
  if (issue.target_highlights) write_spans(w, "targetHighlights", *issue.target_highlights);
  w.optional_member("frequencyHighlightKey", issue.frequency_highlight_key);
  w.optional_member("highlightColorIndex", issue.highlight_color_index);
  w.optional_member("inconsistentGroupKey", issue.inconsistent_group_key);
  if (issue.conflicting_segments) {
    w.list("conflictingSegments", *issue.conflicting_segments, [](LineWriter& item, const ConflictingSegment& member) {
      item.member("segmentId", member.segment_id);
      item.member("displayId", member.display_id);
      item.member("source", member.source);
      item.member("target", member.target);
      item.close_object();
    });
  }
  w.optional_member("whitelistExpression", issue.whitelist_expression);
  if (issue.terminology_ids) w.strings("terminologyIds", *issue.terminology_ids);
  if (issue.term_comparison) {
    w.key("termComparison");
    LineWriter comparison(out);
    comparison.member("sourceTerm", issue.term_comparison->source_term);
    comparison.member("sourceCount", issue.term_comparison->source_count);
    comparison.member("targetCount", issue.term_comparison->target_count);
    comparison.close_object();
  }
  if (issue.candidates) w.strings("candidates", *issue.candidates);
  if (issue.source_evidence) {
    w.list("sourceEvidence", *issue.source_evidence, [](LineWriter& item, const SourceEvidence& evidence) {
      item.member("segmentId", evidence.segment_id);
      item.member("displayId", evidence.display_id);
      item.member("fileName", evidence.file_name);
      item.member("index", evidence.index);
      item.member("text", evidence.text);
      item.member("kind", evidence.kind);
      item.close_object();
    });
  }
  if (issue.related_tag_ids) w.strings("relatedTagIds", *issue.related_tag_ids);
  w.optional_member("ltCategoryId", issue.lt_category_id);
  w.optional_member("ltRuleId", issue.lt_rule_id);
  w.optional_member("ltLanguage", issue.lt_language);
  w.close_object();
}

}  // namespace

namespace {

// The header line.
std::string reply_header(std::uint64_t document_version, std::size_t count, const std::vector<const Kind*>& kinds) {
  std::string out;
  LineWriter w(out);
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
  w.raw("]}\n");
  return out;
}

// The lines of issues [begin, end), handed to `put` in pieces of about kPieceBytes, the
// last one smaller. `put` answers false to stop.
template <typename Put>
bool write_lines(const std::vector<QAIssue>& issues, const std::vector<std::uint32_t>& kind_of, std::size_t begin,
                 std::size_t end, Put put) {
  std::string piece;
  piece.reserve(kPieceBytes + 64 * 1024);
  LineWriter w(piece);
  for (std::size_t k = begin; k < end; ++k) {
    const QAIssue& issue = issues[k];
    w.raw("[");
    w.string(issue.segment_id);
    w.raw(",");
    w.number(kind_of[k]);
    w.raw(",");
    w.string(issue.message);
    const std::size_t before_others = piece.size();
    piece.push_back(',');
    write_other_fields(piece, issue);
    if (piece.size() == before_others + 1) piece.pop_back();  // no other field
    w.raw("]\n");
    if (piece.size() >= kPieceBytes) {
      if (!put(piece)) return false;
      piece.clear();
    }
  }
  return piece.empty() || put(piece);
}

// Findings a thread writes at least, so that a small reply stays on one thread.
constexpr std::size_t kFindingsPerThread = 20000;
constexpr std::size_t kMostThreads = 8;

}  // namespace

lib::TextReply findings_reply(std::uint64_t document_version, const std::vector<QAIssue>& issues,
                              std::size_t file_from) {
  // The kinds, in the order they first appear.
  std::unordered_map<Kind, std::uint32_t, KindHash> kind_index;
  std::vector<const Kind*> kinds;
  std::vector<std::uint32_t> kind_of(issues.size());
  for (std::size_t k = 0; k < issues.size(); ++k) {
    const QAIssue& issue = issues[k];
    const auto [at, added] = kind_index.try_emplace(Kind{issue.origin, issue.severity, issue.category, issue.rule},
                                                    static_cast<std::uint32_t>(kinds.size()));
    if (added) kinds.push_back(&at->first);
    kind_of[k] = at->second;
  }
  const std::string header = reply_header(document_version, issues.size(), kinds);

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
    write_lines(issues, kind_of, begin, end, [&](const std::string& piece) {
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
          write_lines(issues, kind_of, begin, end, [&](const std::string& piece) {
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
  write_lines(issues, kind_of, 0, issues.size(), [&](const std::string& piece) {
    text.append(piece);
    return true;
  });
  return lib::TextReply{std::move(text), nullptr};
}

}  // namespace sorvantide::local_qa
