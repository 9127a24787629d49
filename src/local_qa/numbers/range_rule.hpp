#pragma once
// The tilde rule: "~", "～" and "〜" mean a range (5~10), an approximation (~5) or the
// character itself (~/path). Every tilde expression of source and target needs a
// counterpart of the same meaning on the other side.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "local_qa/family.hpp"

namespace sorvantide::local_qa::numbers {

struct RangeConventions {
  std::string family;  // "zh", "de", "en" or empty
  std::string decimal_style;  // "comma", "dot" or empty
};
RangeConventions range_conventions(std::string_view language);

struct TildeExpression {
  enum class Kind { literal, range, approximation, unknown };
  std::size_t index = 0;
  std::size_t end = 0;
  std::u16string text;
  Kind kind = Kind::unknown;
  std::u16string key;
  std::vector<std::size_t> tildes;
  std::u16string family;
  std::u16string left;
  std::u16string right;
};

std::vector<TildeExpression> find_tilde_expressions(std::u16string_view text, const RangeConventions& conventions);

void check_tilde_ranges(SegmentCheck& check);

}  // namespace sorvantide::local_qa::numbers
