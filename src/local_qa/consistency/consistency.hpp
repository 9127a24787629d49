#pragma once
// Consistency across the document: one source text should have one translation
// (inconsistent translation) and one translation should not stand for different sources
// (inconsistent source). The groups are built once before the segments are checked.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "local_qa/family.hpp"

namespace sorvantide::local_qa::consistency {

// `consistencyKey`: the text with full-width digits folded, ranges, decimal commas, a few
// capitalised words, unit spacing, bracket spacing and white space written one way.
std::u16string consistency_key(std::u16string_view text);

// At most this many members are listed in an issue's `conflictingSegments`; the group key
// travels along so the view can show the whole group.
inline constexpr std::size_t kMaxConflictingSegments = 50;

struct ConsistencyGroup {
  std::u16string key;
  std::vector<std::size_t> members;  // positions in the checked list, in document order
  bool soft = false;                 // target groups only: the sources differ only in filler
};

struct ConsistencyGroups {
  std::vector<ConsistencyGroup> source_groups;  // inconsistent ones only
  std::vector<ConsistencyGroup> target_groups;
  // Position in the checked list -> index of its inconsistent source / target group.
  std::unordered_map<std::size_t, std::size_t> source_group_of;
  std::unordered_map<std::size_t, std::size_t> target_group_of;
};

// `buildConsistencyGroups` over the checked segments (segments with an empty target take no part).
ConsistencyGroups build_consistency_groups(const std::vector<const document::Segment*>& segments);

// Document step: the groups into run.maps.consistency.
void build_consistency_maps(RunContext& run, std::vector<QAIssue>& issues);
// Step 31: "Inconsistent Translation" and "Inconsistent Source".
void check_consistency(SegmentCheck& check);

}  // namespace sorvantide::local_qa::consistency
