/*
 * Pairs notation items of the source with target items of equal key and turns what is left over
 * into one issue. match_by_key yields the leftovers of both sides; add_count_mismatch_issue takes
 * them along with the full item lists, since its message counts paired items too. Both calls
 * therefore need the same source and target lists.
 */
#include "local_qa/chemistry/keyed_matching.hpp"

#include <algorithm>
#include <unordered_map>

#include "local_qa/numbers/highlights.hpp"

namespace sorvantide::local_qa::chemistry {

KeyedMatch match_by_key(const std::vector<KeyedItem>& source, const std::vector<KeyedItem>& target) {
  // Unused target positions per key, front first: linear in the number of items.
  std::unordered_map<std::u16string, std::vector<std::size_t>> unused;
  // Positions go in from last to first, so back() is the earliest unused one and taking it costs
  // constant time. A key at target positions 0 and 3 is stored as {3, 0}, and 0 is handed out
  // first.
  for (std::size_t i = target.size(); i-- > 0;) unused[target[i].key].push_back(i);
  std::vector<bool> used(target.size(), false);
  KeyedMatch match;
  for (const auto& item : source) {
    auto found = unused.find(item.key);
    if (found == unused.end() || found->second.empty()) {
      match.missing.push_back(item);
      continue;
    }
    used[found->second.back()] = true;
    found->second.pop_back();
  }
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (!used[i]) match.remaining.push_back(target[i]);
  }
  return match;
}

void add_count_mismatch_issue(SegmentCheck& check, RuleKey rule, const std::vector<KeyedItem>& source,
                              const std::vector<KeyedItem>& target, const KeyedMatch& match) {
  if (match.missing.empty() && match.remaining.empty()) return;
  std::unordered_map<std::u16string, std::size_t> source_count, target_count;
  std::unordered_map<std::u16string, std::u16string> last_raw;
  for (const auto& item : source) {
    ++source_count[item.key];
    last_raw[item.key] = item.raw;
  }
  for (const auto& item : target) {
    ++target_count[item.key];
    // Runs after the source loop, so a key found on both sides is shown the way the target last
    // writes it.
    last_raw[item.key] = item.raw;
  }
  std::vector<std::u16string> keys;
  for (const auto* list : {&match.missing, &match.remaining}) {
    for (const auto& item : *list) {
      if (std::find(keys.begin(), keys.end(), item.key) == keys.end()) keys.push_back(item.key);
    }
  }
  bool on_both_sides = true;
  std::string message;
  const Texts& texts = check.texts();
  for (const auto& key : keys) {
    // operator[] creates a zero for a key that one side lacks; one such key is enough to make the
    // whole issue major.
    const std::size_t in_source = source_count[key];
    const std::size_t in_target = target_count[key];
    if (in_source == 0 || in_target == 0) on_both_sides = false;
    if (!message.empty()) message += ' ';
    message += texts.format(TextKey::alphaNumericCountMessage,
                            {to_utf8(last_raw[key]), std::to_string(in_source), std::to_string(in_target)});
  }
  QAIssue& issue = check.add(rule, on_both_sides ? Severity::info : Severity::major, std::move(message));
  if (!match.missing.empty()) numbers::highlight_source(issue, match.missing.front().raw, match.missing.front().index);
  if (!match.remaining.empty()) {
    numbers::highlight_target(issue, match.remaining.front().raw, match.remaining.front().index);
  }
  // Takes every occurrence of a leftover key, paired ones included: with "Ra" twice in the source
  // and once in the target, both source places and the one target place are marked.
  const auto spans_of = [&](const std::vector<KeyedItem>& items) {
    std::vector<HighlightSpan> spans;
    for (const auto& item : items) {
      if (std::find(keys.begin(), keys.end(), item.key) != keys.end()) {
        spans.push_back(numbers::span_of(item.raw, item.index));
      }
    }
    return spans;
  };
  if (auto spans = spans_of(source); !spans.empty()) issue.source_highlights = std::move(spans);
  if (auto spans = spans_of(target); !spans.empty()) issue.target_highlights = std::move(spans);
}

}  // namespace sorvantide::local_qa::chemistry
