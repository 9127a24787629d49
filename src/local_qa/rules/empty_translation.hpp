#pragma once
#include "local_qa/family.hpp"

namespace sorvantide::local_qa {

// Step 2: a target that is empty after trimming ends the segment's checks; with
// `omissions` on and a non-empty source it is reported as "Empty Translation".
void check_empty_translation(SegmentCheck& check);

}  // namespace sorvantide::local_qa
