#pragma once
// The number family: cardinal notation, missing, extra and miscounted numbers with their
// date and ordinal explanations, number order and number locale format (step 22), and the
// currency and percent sign rule (step 34).
#include <string>
#include <string_view>
#include <vector>

#include "local_qa/family.hpp"

namespace sorvantide::local_qa::numbers {

void check_numbers(SegmentCheck& check);
void check_numeric_symbols(SegmentCheck& check);

// A number with a currency or percent sign ("50 %", "＄5").
struct UnitSignToken {
  std::u16string raw;
  std::size_t index = 0;
  std::u16string notation;    // raw without blanks, "," as "."
  std::u16string normalized;  // notation with full-width signs made ASCII
};
std::vector<UnitSignToken> unit_sign_tokens(std::u16string_view text);

}  // namespace sorvantide::local_qa::numbers
