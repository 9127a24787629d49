#pragma once
// Two small number rules: digits written full-width on one side only (on the texts as
// written) and numbers whose sign differs between source and target.
#include "local_qa/family.hpp"

namespace sorvantide::local_qa::numbers {

// Steps 1 and 20 run when `numeric`, `numericSymbol` or `accuracy` is on.
inline bool numbers_enabled(const QASettings& o) { return o.numeric || o.numeric_symbol || o.accuracy; }

// `checkCharacterWidthNumbers`: reads the unfolded texts.
void check_character_width_numbers(SegmentCheck& check);
// `checkNumericSigns`: reads the superscript-aware view, the protected ranges of step 6
// and the measurement positions of both sides.
void check_numeric_signs(SegmentCheck& check);

}  // namespace sorvantide::local_qa::numbers
