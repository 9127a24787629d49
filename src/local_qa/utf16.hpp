#pragma once
// UTF-8 <-> UTF-16 for the engine (ICU). The rules work on UTF-16 so that offsets count
// UTF-16 code units; issues carry UTF-8 texts. Ill-formed input is replaced by U+FFFD.
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace sorvantide::local_qa {

std::u16string to_utf16(std::string_view text);
std::string to_utf8(std::u16string_view text);

// Whether a UTF-16 unit of the UTF-8 text passes `test`, read without a UTF-16 copy: a
// character beyond the BMP is two surrogates and an ill-formed sequence is U+FFFD, as
// to_utf16 writes them.
template <typename Test>
bool any_utf16_unit(std::string_view text, Test test) {
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t at = 0; at < length;) {
    UChar32 c = 0;
    U8_NEXT(text.data(), at, length, c);
    if (c < 0) c = 0xFFFD;
    if (c > 0xFFFF) {
      if (test(static_cast<char16_t>(U16_LEAD(c))) || test(static_cast<char16_t>(U16_TRAIL(c)))) return true;
    } else if (test(static_cast<char16_t>(c))) {
      return true;
    }
  }
  return false;
}

// Whether two UTF-16 texts are equal, compared a block at a time (the standard comparison of
// UTF-16 strings goes a character at a time).
inline bool same_text(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

// A half-open range [begin, end) of UTF-16 code units.
struct TextSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool contains(std::size_t offset) const { return offset >= begin && offset < end; }
  std::size_t size() const { return end - begin; }
};

// Full-width digits (U+FF10..U+FF19) to ASCII; one unit for one unit, so every offset
// stays valid (`foldFullWidthDigits`).
inline char16_t fold_full_width_digit(char16_t unit) {
  return unit >= u'\uFF10' && unit <= u'\uFF19' ? static_cast<char16_t>(u'0' + (unit - u'\uFF10')) : unit;
}
std::u16string fold_full_width_digits(std::u16string_view text);

// The simple lower case of one UTF-16 unit, as ICU's u_tolower gives it; ASCII is answered
// here, every other unit by ICU.
char16_t lower_unit_lookup(char16_t unit);
inline char16_t lower_unit(char16_t unit) {
  if (unit < 0x80) return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit;
  return lower_unit_lookup(unit);
}

// White space as the pages' String.prototype.trim sees it (all of it is in the BMP).
bool is_trim_space(char16_t unit);
std::u16string_view trim(std::u16string_view text);
// Whether the UTF-8 text is more than trim spaces (`trim(to_utf16(text))` not empty),
// read without a UTF-16 copy.
inline bool has_written_text(std::string_view text) {
  return any_utf16_unit(text, [](char16_t c) { return !is_trim_space(c); });
}

}  // namespace sorvantide::local_qa
