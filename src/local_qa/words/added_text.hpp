#pragma once
// Added text next to a short identifier (step 10): a source that is only "B2" or "α" and a
// Chinese target that adds words around it ("B2型号").
#include "local_qa/family.hpp"

namespace sorvantide::local_qa::words {

void check_added_text(SegmentCheck& check);  // step 10

}  // namespace sorvantide::local_qa::words
