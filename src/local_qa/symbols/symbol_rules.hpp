#pragma once
// Addresses, comparisons, quotes, symbol counts and brackets.
//
//   step 6   check_addresses_and_quotes: web and e-mail addresses and comparison expressions
//            compared by count, German quote pairing; the addresses and compared
//            comparisons become the protected ranges later rules leave alone. Its issues
//            join the list at step 9.
//   step 28  check_symbol_counts, then check_unpaired_brackets.
//   post     filter_paragraph_pairs: a quote or bracket closed in a neighbouring segment of
//            the same paragraph is no finding.
#include <vector>

#include "local_qa/family.hpp"

namespace sorvantide::local_qa::symbols {

void check_addresses_and_quotes(SegmentCheck& check);  // step 6
void check_symbol_counts(SegmentCheck& check);         // step 28
void check_unpaired_brackets(SegmentCheck& check);     // step 28, after the counts

// Post-pass 3 (`filterParagraphPairs`), for the quote and bracket findings.
void filter_paragraph_pairs(RunContext& run, std::vector<QAIssue>& issues);

}  // namespace sorvantide::local_qa::symbols
