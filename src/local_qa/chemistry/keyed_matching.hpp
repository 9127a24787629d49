#pragma once
// Keyed matching of notation items between source and target, and the one frequency issue
// that sums up what is left over. Shared by the chemistry rules.
#include <cstdint>
#include <string>
#include <vector>

#include "local_qa/family.hpp"

namespace sorvantide::local_qa::chemistry {

// One occurrence of a notation item: its text as written, where it starts (UTF-16 units)
// and the key it is matched by.
struct KeyedItem {
  std::u16string raw;
  std::size_t index = 0;
  std::u16string key;
};

struct KeyedMatch {
  std::vector<KeyedItem> missing;    // source items without an unused target item of equal key, in order
  std::vector<KeyedItem> remaining;  // target items not used, in order
};

// `matchByKey`: each source item takes the first unused target item of the same key.
KeyedMatch match_by_key(const std::vector<KeyedItem>& source, const std::vector<KeyedItem>& target);

// `countMismatchIssue`: nothing when nothing is left over; otherwise one issue of `rule`
// ("info" when every leftover key occurs on both sides, else "major") whose message lists,
// per leftover key, the alphanumeric frequency text with both counts.
void add_count_mismatch_issue(SegmentCheck& check, RuleKey rule, const std::vector<KeyedItem>& source,
                              const std::vector<KeyedItem>& target, const KeyedMatch& match);

}  // namespace sorvantide::local_qa::chemistry
