#pragma once
// Greek letters used as identifiers (first rule of step 28): their case carries meaning
// (α and Α are different variables), and a letter may be written out as its name.
#include "local_qa/family.hpp"

namespace sorvantide::local_qa::chemistry {

void check_greek_identifiers(SegmentCheck& check);  // step 28

}  // namespace sorvantide::local_qa::chemistry
