#pragma once
// Identifiers that must reach the target exactly: codes in brackets (step 8), SEQ ID NO
// labels (step 12), abbreviations with reference numbers (first rule of step 22) and
// alphanumeric identifiers (step 33: SEQ2, C18, GB/T 1234, patent numbers, chemistry
// tokens such as 3'-OH).
#include "local_qa/family.hpp"

namespace sorvantide::local_qa::identifiers {

void check_identifier_brackets(SegmentCheck& check);      // step 8
void check_seq_id_labels(SegmentCheck& check);            // step 12
void check_abbreviation_numbers(SegmentCheck& check);     // step 22, first rule
void check_alphanumeric_identifiers(SegmentCheck& check); // step 33

}  // namespace sorvantide::local_qa::identifiers
