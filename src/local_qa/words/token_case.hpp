#pragma once
// Words that must keep their letter case: the token case rule (step 25), upper-case
// tokens with the plural-s note (step 26) and CamelCase tokens (step 27).
#include <string>
#include <string_view>
#include <vector>

#include "local_qa/family.hpp"

namespace sorvantide::local_qa::words {

// `CaseToken`: a run of letters, digits and "_" starting with a letter.
struct CaseToken {
  std::u16string value;  // letters and digits as read (sub- and superscript characters made plain)
  std::u16string raw;    // the text as written
  std::size_t index = 0;
  std::u16string key;  // `pluralBase(value)` in lower case
};

// `pluralBase`: a token ending in a capital followed by "s" loses the "s" (ABCs -> ABC).
std::u16string plural_base(std::u16string_view token);

// `caseTokens`: the tokens of `text`, compounds from `extra_compounds` replacing the plain
// tokens they cover, tokens overlapping `measurements` dropped. With `only_keys`, just the
// tokens whose key is one of them (the others are never made).
std::vector<CaseToken> case_tokens(std::u16string_view text, const std::vector<TextSpan>& measurements,
                                   const std::vector<std::u16string>& extra_compounds,
                                   const std::vector<std::u16string>* only_keys = nullptr);

// `isAllCapsHeading`: a source written as an upper-case heading (its capitals are not names).
bool is_all_caps_heading(std::u16string_view source);

struct CamelToken {
  std::u16string value;
  std::size_t index = 0;
};
// `camelCaseTokens`: words (with "-" parts) that have a lower-case letter before a capital.
std::vector<CamelToken> camel_case_tokens(std::u16string_view text);

void check_token_case(SegmentCheck& check);         // step 25
void check_uppercase_tokens(SegmentCheck& check);   // step 26
void check_camel_case_tokens(SegmentCheck& check);  // step 27

}  // namespace sorvantide::local_qa::words
