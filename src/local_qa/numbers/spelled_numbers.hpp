#pragma once
// Numbers written as words (三个, three, drei) and their pairing with digits on the other side.
#include <string_view>
#include <vector>

#include "local_qa/numbers/number_tokens.hpp"

namespace sorvantide::local_qa::numbers {

// Spelled cardinal numbers of a Chinese, English or German text; none for other languages.
NumberTokens spelled_numbers(std::u16string_view text, std::string_view language);

struct SpelledPair {
  NumberToken word;
  NumberToken digit;
};

// Pairs this side's unpaired words with digit tokens the other side has in surplus; each
// paired word joins `own_tokens` (kept sorted by position).
std::vector<SpelledPair> pair_spelled_with_digits(const NumberTokens& words, NumberTokens& own_tokens,
                                                  const NumberTokens& other_tokens, std::u16string_view own_text,
                                                  std::u16string_view other_text);

}  // namespace sorvantide::local_qa::numbers
