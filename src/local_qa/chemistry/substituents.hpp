#pragma once
// Bracketed substituent identifiers such as (R_a) or (R<sub>a</sub>) (step 12): letters and
// subscripts must be copied as written.
#include "local_qa/family.hpp"

namespace sorvantide::local_qa::chemistry {

void check_substituents(SegmentCheck& check);  // step 12

}  // namespace sorvantide::local_qa::chemistry
