#pragma once
// The measurement family: micro-sign notation and added micro units (step 17), and the
// measurement rule with its repeated-degree and misplaced-unit findings (step 30).
#include "local_qa/family.hpp"

namespace sorvantide::local_qa::numbers {

void check_micro_units(SegmentCheck& check);  // step 17
void check_measurements(SegmentCheck& check);  // step 30

}  // namespace sorvantide::local_qa::numbers
