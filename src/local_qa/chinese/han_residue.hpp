#pragma once
// Han characters left in a Latin-script translation (step 14).
#include <string_view>

#include "local_qa/family.hpp"

namespace sorvantide::local_qa::chinese {

// Latin-script target languages: en, de, fr, ... by code, or English, Deutsch, 德语, ... by name.
bool is_latin_script_language(std::string_view language);

void check_han_residue(SegmentCheck& check);  // step 14

}  // namespace sorvantide::local_qa::chinese
