#pragma once
// Identifiers that mix ASCII letters and digits (SEQ2, C18, A1b, 5'-end): the number rules
// do not count their digits as free numbers, and the identifier rules compare them whole.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sorvantide::local_qa::numbers {

struct AlphanumericToken {
  std::u16string raw;
  std::u16string normalized;  // without ".", "," and blanks, apostrophes as "'", lower case
  std::size_t index = 0;
  std::size_t end() const { return index + raw.size(); }
};

// `alphanumericTokens`: runs of ASCII letters and digits, not glued to another ASCII letter
// or digit, holding at least one letter and one digit (counted across apostrophes), with
// apostrophe-joined runs after them and an optional final apostrophe. A final apostrophe
// (other than the prime "′") that closes a quotation opened before the token is left out.
// One pass over the text.
std::vector<AlphanumericToken> alphanumeric_tokens(std::u16string_view text);

// The apostrophe forms: ' ’ ‘ ′ ʼ ＇.
bool is_apostrophe(char16_t c);

}  // namespace sorvantide::local_qa::numbers
