#pragma once
// Cheap literal tests a rule runs before a costly search. Each one answers "cannot match"
// only when text the pattern needs is absent, so a skipped search never changes a result.
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace sorvantide::local_qa {

// A character as a caseless pattern letter matches it: ASCII and Latin-1 capitals in lower
// case, and the characters that case-fold onto such letters (long s, Kelvin sign, Angstrom
// sign, capital sharp s) as those letters.
inline char16_t fold_caseless(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  switch (c) {
    case 0x017F: return u's';
    case 0x212A: return u'k';
    case 0x212B: return 0xE5;
    case 0x1E9E: return 0xDF;
    default: return c;
  }
}

// Whether `word` (written in lower case) stands in `text` at `at`, caseless.
inline bool caseless_at(std::u16string_view text, std::size_t at, std::u16string_view word) {
  if (at > text.size() || text.size() - at < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (fold_caseless(text[at + k]) != word[k]) return false;
  }
  return true;
}

// Whether any of `words` (in lower case) occurs in `text`, caseless.
inline bool contains_caseless(std::u16string_view text, std::initializer_list<std::u16string_view> words) {
  // The ASCII first letters of the words, to pass over other ASCII characters at once.
  std::uint64_t first_low = 0, first_high = 0;
  for (const std::u16string_view word : words) {
    if (word.empty() || word[0] >= 0x80) continue;
    (word[0] < 64 ? first_low : first_high) |= std::uint64_t{1} << (word[0] & 63);
  }
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char16_t c = fold_caseless(text[at]);
    if (c < 0x80 && !(((c < 64 ? first_low : first_high) >> (c & 63)) & 1)) continue;
    for (const std::u16string_view word : words) {
      if (!word.empty() && word[0] == c && caseless_at(text, at, word)) return true;
    }
  }
  return false;
}

}  // namespace sorvantide::local_qa
