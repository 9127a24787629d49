#pragma once
// Words carried over or doubled: "Possibly Untranslated" (step 5) and repeated words
// (step 35).
#include <string_view>

#include "local_qa/family.hpp"

namespace sorvantide::local_qa::words {

// `isUntranslatable`: text that is normally kept as it is (codes, sequences, references,
// names written like identifiers).
bool is_untranslatable(std::u16string_view text);

void check_possibly_untranslated(SegmentCheck& check);  // step 5
void check_repeated_words(SegmentCheck& check);         // step 35

}  // namespace sorvantide::local_qa::words
