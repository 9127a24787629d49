/*
 * Converts between UTF-8 and UTF-16 through ICU and holds the character tests that are too large
 * for the header. Both conversions write into a buffer of worst-case size and then cut it to the
 * length ICU reports. ICU counts in 32-bit integers, so text and buffer sizes must fit in int32_t.
 */
#include "local_qa/utf16.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace sorvantide::local_qa {

char16_t lower_unit_lookup(char16_t unit) { return static_cast<char16_t>(u_tolower(unit)); }

std::u16string to_utf16(std::string_view text) {
  if (text.empty()) return {};
  std::u16string out(text.size(), u'\0');  // never more units than bytes
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                       &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                       &status);
  if (U_FAILURE(status)) return {};
  // Drops the unused tail: "é" is two bytes but one unit.
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::string to_utf8(std::u16string_view text) {
  if (text.empty()) return {};
  // A surrogate pair needs four bytes for its two units, which stays within the six reserved.
  std::string out(text.size() * 3, '\0');  // at most three bytes per unit
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length,
                     reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()),
                     0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::u16string fold_full_width_digits(std::u16string_view text) {
  std::u16string out(text);
  for (auto& unit : out) unit = fold_full_width_digit(unit);
  return out;
}

bool is_trim_space(char16_t unit) {
  switch (unit) {
    case u'\t': case u'\n': case u'\v': case u'\f': case u'\r': case u' ':
    case u'\u00A0': case u'\u1680': case u'\u2028': case u'\u2029': case u'\u202F':
    case u'\u205F': case u'\u3000': case u'\uFEFF':
      return true;
    default:
      // U+200B, the zero width space, lies just outside this range and is not trimmed.
      return unit >= u'\u2000' && unit <= u'\u200A';
  }
}

std::u16string_view trim(std::u16string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_trim_space(text[begin])) ++begin;
  while (end > begin && is_trim_space(text[end - 1])) --end;
  // The result points into the caller's text, which must outlive it; text of nothing but spaces
  // gives an empty view.
  return text.substr(begin, end - begin);
}

}  // namespace sorvantide::local_qa
