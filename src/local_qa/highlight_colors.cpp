// `assignHighlightColors`: issues of one segment that compare counts of related items
// (the same key, or overlapping highlights) share a colour group, so the view marks them
// in one colour.
#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "local_qa/post_pass.hpp"
#include "local_qa/utf16.hpp"

namespace sorvantide::local_qa {
namespace {

// A term comparison's own counts decide when there is one, whatever the target highlights hold.
// Otherwise both highlight lists must be non-empty and differ in size: three in the source against
// two in the target qualifies, three against none does not.
bool compares_differing_counts(const QAIssue& issue) {
  if (!issue.frequency_highlight_key || !issue.source_highlights || issue.source_highlights->empty()) return false;
  if (issue.term_comparison) return issue.term_comparison->source_count != issue.term_comparison->target_count;
  return issue.target_highlights && !issue.target_highlights->empty() &&
         issue.source_highlights->size() != issue.target_highlights->size();
}

// A union-find over positions in the eligible list; an element that is its own parent is a root.
struct Groups {
  std::vector<std::size_t> parent;
  // Each step points the node at its grandparent, so later searches take shorter paths.
  std::size_t find(std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  }
  // The later root joins the earlier one, so a group's root is its first issue.
  void join(std::size_t a, std::size_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    if (a > b) std::swap(a, b);
    parent[b] = a;
  }
};

struct Interval {
  std::int64_t begin;
  std::int64_t end;
  std::size_t member;
};

// Joins the members whose intervals overlap, directly or through others: one sweep over
// the intervals sorted by start.
void join_overlapping(std::vector<Interval>& intervals, Groups& groups) {
  std::sort(intervals.begin(), intervals.end(), [](const Interval& a, const Interval& b) { return a.begin < b.begin; });
  std::int64_t cluster_end = INT64_MIN;
  std::size_t cluster_member = 0;
  for (const auto& interval : intervals) {
    // The ends are exclusive, so [0, 5) and [5, 8) only touch and stay apart.
    if (interval.begin < cluster_end) {
      groups.join(cluster_member, interval.member);
      // A nested interval may end earlier: after [0, 10) and [2, 4) the cluster must still reach
      // 10 to catch [8, 12).
      cluster_end = std::max(cluster_end, interval.end);
    } else {
      cluster_member = interval.member;
      cluster_end = interval.end;
    }
  }
}

void add_intervals(const std::optional<std::vector<HighlightSpan>>& spans, std::size_t member,
                   std::vector<Interval>& out) {
  if (!spans) return;
  for (const auto& span : *spans) {
    // The length is counted in UTF-16 units, and a span without text adds no interval.
    const auto length = static_cast<std::int64_t>(to_utf16(span.text).size());
    if (length > 0) out.push_back({span.index, span.index + length, member});
  }
}

void color_segment(std::vector<QAIssue*>& eligible) {
  Groups groups{std::vector<std::size_t>(eligible.size())};
  std::iota(groups.parent.begin(), groups.parent.end(), 0);
  std::unordered_map<std::string, std::size_t> first_with_key;
  std::vector<Interval> source, target;
  for (std::size_t m = 0; m < eligible.size(); ++m) {
    const auto [it, inserted] = first_with_key.try_emplace(*eligible[m]->frequency_highlight_key, m);
    if (!inserted) groups.join(it->second, m);
    add_intervals(eligible[m]->source_highlights, m, source);
    add_intervals(eligible[m]->target_highlights, m, target);
  }
  // Source and target offsets belong to different texts, so each side is swept alone, though both
  // sweeps join the same groups.
  join_overlapping(source, groups);
  join_overlapping(target, groups);
  std::unordered_map<std::size_t, std::int64_t> number_of_root;
  for (std::size_t m = 0; m < eligible.size(); ++m) {
    // The size is read before the insertion, so roots 0, 0, 2 give colours 0, 0, 1.
    const auto [it, inserted] =
        number_of_root.try_emplace(groups.find(m), static_cast<std::int64_t>(number_of_root.size()));
    eligible[m]->highlight_color_index = it->second;
  }
}

}  // namespace

// The segment keys and issue pointers refer into `issues`, so it must not grow or shrink until the
// colours are set. Issues that do not qualify keep index 0, and the numbering restarts at 0 in
// each segment.
void assign_highlight_colors(std::vector<QAIssue>& issues) {
  std::unordered_map<std::string_view, std::vector<QAIssue*>> by_segment;
  std::vector<std::string_view> order;
  for (auto& issue : issues) {
    issue.highlight_color_index = 0;
    if (!compares_differing_counts(issue)) continue;
    auto [it, inserted] = by_segment.try_emplace(issue.segment_id);
    if (inserted) order.push_back(issue.segment_id);
    it->second.push_back(&issue);
  }
  for (const auto segment : order) color_segment(by_segment[segment]);
}

}  // namespace sorvantide::local_qa
