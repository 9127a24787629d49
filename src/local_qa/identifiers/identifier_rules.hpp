#pragma once
// Identifiers that must reach the target exactly: codes in brackets (step 8), SEQ ID NO
// labels (step 12), abbreviations with reference numbers (first rule of step 22) and
// alphanumeric identifiers (step 33: SEQ2, C18, GB/T 1234, patent numbers, chemistry
// tokens such as 3'-OH).
#include <string>
#include <vector>

#include "local_qa/family.hpp"

namespace sorvantide::local_qa::identifiers {

void check_identifier_brackets(SegmentCheck& check);      // step 8
void check_seq_id_labels(SegmentCheck& check);            // step 12
void check_abbreviation_numbers(SegmentCheck& check);     // step 22, first rule
void check_alphanumeric_identifiers(SegmentCheck& check); // step 33

// An item compared by key (`matchByKey`, `countMismatchIssue`).
struct KeyedItem {
  std::u16string raw;
  std::size_t index = 0;
  std::u16string key;
};

struct KeyMatch {
  std::vector<KeyedItem> missing;    // source items without an unused target item of equal key
  std::vector<KeyedItem> remaining;  // target items not used
};
KeyMatch match_by_key(const std::vector<KeyedItem>& source, const std::vector<KeyedItem>& target);

// `countMismatchIssue`: one issue (appended to check.issues) naming every key among the
// missing and remaining items with its counts, or nothing when both are empty.
void count_mismatch_issue(SegmentCheck& check, const std::vector<KeyedItem>& source,
                          const std::vector<KeyedItem>& target, const KeyMatch& match, RuleKey rule);

}  // namespace sorvantide::local_qa::identifiers
