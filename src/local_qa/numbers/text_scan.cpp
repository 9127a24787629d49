/*
 * Reads UTF-16 text by code point and turns pieces of it into small values: script and letter
 * tests, Chinese numerals, numbers with thousands groups, and patterns for literal phrases. The
 * inline tests of the header answer ASCII themselves and come here for other characters, where
 * ICU's Unicode data decides. No function keeps state between calls, so they may be called in any
 * order. A position outside the text gives 0 or no result, which lets a caller look one step past
 * either end.
 */
#include "local_qa/numbers/text_scan.hpp"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

namespace sorvantide::local_qa::numbers {

// Joins a surrogate pair: D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An index at
// or past the end gives 0.
char32_t code_point_at(std::u16string_view text, std::size_t index) {
  if (index >= text.size()) return 0;
  char16_t unit = text[index];
  if (unit >= 0xD800 && unit <= 0xDBFF && index + 1 < text.size()) {
    char16_t low = text[index + 1];
    if (low >= 0xDC00 && low <= 0xDFFF) return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }
  return unit;
}

// Looks back two units when the last one is a low surrogate, so that a test of the preceding
// character sees the whole code point.
char32_t code_point_before(std::u16string_view text, std::size_t index) {
  if (index == 0 || index > text.size()) return 0;
  char16_t unit = text[index - 1];
  if (unit >= 0xDC00 && unit <= 0xDFFF && index >= 2) {
    char16_t high = text[index - 2];
    if (high >= 0xD800 && high <= 0xDBFF) return 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00);
  }
  return unit;
}

// Past the end this is 1, since the code point read there is 0, so a loop that steps by it still
// moves on.
std::size_t code_point_width(std::u16string_view text, std::size_t index) {
  return code_point_at(text, index) > 0xFFFF ? 2 : 1;
}

namespace {
// A failed lookup gives a code that equals none of the scripts tested below, so those tests answer
// false.
UScriptCode script_of(char32_t c) {
  UErrorCode status = U_ZERO_ERROR;
  UScriptCode code = uscript_getScript(static_cast<UChar32>(c), &status);
  return U_FAILURE(status) ? USCRIPT_INVALID_CODE : code;
}
}  // namespace

bool is_han_lookup(char32_t c) { return script_of(c) == USCRIPT_HAN; }
bool is_kana_lookup(char32_t c) {
  UScriptCode code = script_of(c);
  return code == USCRIPT_HIRAGANA || code == USCRIPT_KATAKANA;
}
bool is_hangul_lookup(char32_t c) { return script_of(c) == USCRIPT_HANGUL; }
bool is_letter_lookup(char32_t c) { return u_isalpha(static_cast<UChar32>(c)); }
bool is_mark_lookup(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; }
bool is_latin_letter_lookup(char32_t c) { return is_letter_lookup(c) && script_of(c) == USCRIPT_LATIN; }
bool is_blank(char32_t c) {
  return c == U'\t' || c == U' ' || c == 0xA0 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F;
}
bool is_white_space_lookup(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

// The length does not change, so offsets found in the lowered text hold in the original. Letters
// such as Ä stay as they are.
std::u16string to_lower_ascii(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return out;
}

std::u16string decimal(long long value) {
  std::string s = std::to_string(value);
  return std::u16string(s.begin(), s.end());
}

// The last digit is kept whatever it is, so "000" gives "0"; an empty text stays empty.
std::u16string strip_leading_zeros(std::u16string_view digits) {
  std::size_t i = 0;
  while (i + 1 < digits.size() && digits[i] == u'0') ++i;
  return std::u16string(digits.substr(i));
}

}  // namespace sorvantide::local_qa::numbers

namespace sorvantide::local_qa::numbers {
namespace {
int chinese_digit(char16_t c) {
  // A digit's position in this string is its value, so the order matters.
  static const std::u16string_view digits = u"零一二三四五六七八九";
  auto pos = digits.find(c);
  if (pos != std::u16string_view::npos) return static_cast<int>(pos);
  if (c == u'〇') return 0;
  return -1;
}
}  // namespace

int chinese_numeral_value(std::u16string_view numeral) {
  if (numeral.empty() || numeral.size() > 3) return -1;
  auto ten = numeral.find(u'十');
  // Without 十 only a single digit counts: 二三 gives -1, not 23.
  if (ten == std::u16string_view::npos) {
    if (numeral.size() != 1) return -1;
    return chinese_digit(numeral[0]);
  }
  int tens = 1;
  if (ten == 1) {
    tens = chinese_digit(numeral[0]);
    // 一十 is refused here; ten is written 十 alone, which leaves `tens` at 1.
    if (tens < 2) return -1;
  } else if (ten != 0) {
    return -1;
  }
  int units = 0;
  if (ten + 1 < numeral.size()) {
    if (ten + 2 != numeral.size()) return -1;
    units = chinese_digit(numeral[ten + 1]);
    // Refuses 零 after 十, and a second 十, for which chinese_digit gives -1.
    if (units < 1) return -1;
  }
  return tens * 10 + units;
}
}  // namespace sorvantide::local_qa::numbers

namespace sorvantide::local_qa::numbers {
std::u16string comma_to_point(std::u16string_view number) {
  std::u16string out(number);
  auto comma = out.find(u',');
  if (comma != std::u16string::npos) out[comma] = u'.';
  return out;
}

std::u16string escape_regex(std::u16string_view literal) {
  std::u16string out;
  for (char16_t c : literal) {
    if (std::u16string_view(u"\\^$.|?*+()[]{}/-").find(c) != std::u16string_view::npos) out.push_back(u'\\');
    out.push_back(c);
  }
  return out;
}

std::u16string flexible_phrase_pattern(std::u16string_view phrase) {
  std::u16string out;
  std::size_t start = 0;
  // Runs one step past the last character so that the final word is written too.
  for (std::size_t i = 0; i <= phrase.size(); ++i) {
    if (i < phrase.size() && phrase[i] != u' ' && phrase[i] != u'-') continue;
    if (start > 0) out += u"[\\s\\x{00A0}-]+";
    out += escape_regex(phrase.substr(start, i - start));
    start = i + 1;
  }
  return out;
}

namespace {
bool is_group_separator(char16_t c) {
  return c == u',' || c == u'.' || c == u' ' || c == 0x00A0 || c == 0x202F || c == 0x2009;
}
std::size_t digits_end(std::u16string_view text, std::size_t at) {
  while (at < text.size() && is_ascii_digit(text[at])) ++at;
  return at;
}
}  // namespace

bool GroupedNumber::certain() const {
  return groups >= 2 || has_fraction || separator == 0x00A0 || separator == 0x202F || separator == 0x2009;
}

// For "1 234,567" the lead is "1" and the loop takes " 234", which fixes the separator as a space.
// The "," then cannot open another group, so 567 becomes the fraction and the value is 1234.567.
std::optional<GroupedNumber> grouped_number_at(std::u16string_view text, std::size_t at) {
  const std::size_t lead_end = digits_end(text, at);
  if (lead_end == at || lead_end - at > 3) return std::nullopt;
  GroupedNumber number;
  number.value = std::u16string(text.substr(at, lead_end - at));
  std::size_t i = lead_end;
  // The digit run must end after exactly three digits, so "1,2345" has no group and gives nothing.
  while (i + 3 < text.size() && is_group_separator(text[i]) &&
         (number.separator == 0 || text[i] == number.separator) && digits_end(text, i + 1) == i + 4) {
    number.separator = text[i];
    number.value.append(text.substr(i + 1, 3));
    ++number.groups;
    i += 4;
  }
  if (number.groups == 0) return std::nullopt;
  if (i + 1 < text.size() && (text[i] == u'.' || text[i] == u',') && text[i] != number.separator &&
      is_ascii_digit(text[i + 1])) {
    const std::size_t fraction_end = digits_end(text, i + 1);
    number.value += u'.';
    number.value.append(text.substr(i + 1, fraction_end - i - 1));
    number.has_fraction = true;
    i = fraction_end;
  }
  // Glued on to more digits or letters, or followed by another separator and digits, it
  // is something else (a version, a code).
  if (i < text.size() && is_ascii_alnum(text[i])) return std::nullopt;
  // "1,234,56" ends up here: 56 is too short for a group, and a repeated separator cannot start a
  // fraction.
  if (i + 1 < text.size() && (text[i] == u'.' || text[i] == u',') && is_ascii_digit(text[i + 1])) return std::nullopt;
  number.end = i;
  return number;
}
}  // namespace sorvantide::local_qa::numbers
