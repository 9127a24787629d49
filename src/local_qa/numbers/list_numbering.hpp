#pragma once
// List and step numbering at the start of a segment (step 7): a marker such as "3.", "b)",
// "(iv)" or "①" must match between source and target; otherwise the brackets of a
// numbering marker must be written alike.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "local_qa/family.hpp"

namespace sorvantide::local_qa::numbers {

struct ListMarker {
  enum class Kind { number, letter, roman };
  std::u16string raw;
  std::size_t index = 0;
  std::size_t end = 0;
  Kind kind = Kind::number;
  std::u16string value;        // decimal for numbers and Roman numerals, the lower-case letter
  std::u16string letter_case;  // the letter as written (letters only)
  bool ambiguous = false;      // i, v or x: a letter or a Roman numeral
};

// The list marker at the start of a text (after white space and mark-up tags), if any.
std::optional<ListMarker> list_marker(std::u16string_view text);

void check_list_numbering_step(SegmentCheck& check);

}  // namespace sorvantide::local_qa::numbers
