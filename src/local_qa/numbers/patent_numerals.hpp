#pragma once
// Reference numerals of patent texts written glued to a word ("Kolben10", "10und") or with
// a prime ("Kolben10′"): the number rules count their digits as numbers, and the glued
// forms in the target are reported as missing spaces.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "local_qa/numbers/alphanumeric_tokens.hpp"
#include "local_qa/numbers/number_tokens.hpp"

namespace sorvantide::local_qa::numbers {

struct JoinedNumeral {
  std::u16string raw;         // the digits
  std::u16string normalized;  // the digits
  std::size_t index = 0;      // of the digits
  std::u16string joined;      // the glued text
  std::size_t joined_index = 0;
  std::u16string spaced;      // the text as it should be written, with a blank
};

// `gluedReferenceNumerals`: a word of two or more Latin letters (parts joined by "-" or an
// apostrophe) directly followed by digits ("Kolben10").
std::vector<JoinedNumeral> glued_reference_numerals(std::u16string_view text);

// `gluedFunctionWordNumerals`: in a German or English target, digits directly followed by a
// function word of that language ("10und", "5the").
std::vector<JoinedNumeral> glued_function_word_numerals(std::u16string_view text, std::string_view language);

// `primedReferenceNumerals`: source words glued to a primed numeral ("Kolben10′") that the
// target writes as that primed numeral ("10′").
std::vector<JoinedNumeral> primed_reference_numerals(std::u16string_view source, std::u16string_view target);

// `writesSpacesBetweenWords`: false for an empty code and for Chinese, Japanese, Thai, Lao,
// Khmer and Burmese.
bool writes_spaces_between_words(std::string_view language);

struct SeparatedNumerals {
  std::vector<JoinedNumeral> source;
  std::vector<JoinedNumeral> target;
};

// `separateJoinedNumerals`: keeps the glued numerals of each side whose joined text the
// other side does not write as an identifier and whose number the other side has, and adds
// their digits to that side's number tokens.
SeparatedNumerals separate_joined_numerals(NumberTokens& source_tokens, NumberTokens& target_tokens,
                                           const std::vector<JoinedNumeral>& source_glued,
                                           const std::vector<JoinedNumeral>& target_glued,
                                           const std::vector<AlphanumericToken>& source_alphanumeric,
                                           const std::vector<AlphanumericToken>& target_alphanumeric);

}  // namespace sorvantide::local_qa::numbers
