#pragma once
// Small character tests and text helpers shared by the number, measurement and range
// finders. Texts are UTF-16; a position is a code-unit offset.
#include <cstddef>
#include <string>
#include <string_view>

namespace sorvantide::local_qa::numbers {

// The code point that starts at `index` (a lone surrogate stands for itself).
char32_t code_point_at(std::u16string_view text, std::size_t index);
// The code point that ends right before `index`; 0 at the start of the text.
char32_t code_point_before(std::u16string_view text, std::size_t index);
// Number of code units of the code point at `index`.
std::size_t code_point_width(std::u16string_view text, std::size_t index);

inline bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
inline bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
inline bool is_ascii_alnum(char32_t c) { return is_ascii_digit(c) || is_ascii_letter(c); }
inline bool is_fullwidth_digit(char32_t c) { return c >= U'０' && c <= U'９'; }
// The Unicode lookups behind the tests below; the tests answer ASCII themselves, which is
// most of what the rules ask about.
bool is_han_lookup(char32_t c);
bool is_kana_lookup(char32_t c);
bool is_hangul_lookup(char32_t c);
bool is_letter_lookup(char32_t c);
bool is_mark_lookup(char32_t c);
bool is_latin_letter_lookup(char32_t c);
bool is_white_space_lookup(char32_t c);

inline bool is_han(char32_t c) { return c >= 0x80 && is_han_lookup(c); }
inline bool is_kana(char32_t c) { return c >= 0x80 && is_kana_lookup(c); }
inline bool is_hangul(char32_t c) { return c >= 0x80 && is_hangul_lookup(c); }
inline bool is_cjk(char32_t c) { return c >= 0x80 && (is_han_lookup(c) || is_kana_lookup(c) || is_hangul_lookup(c)); }
// Any Unicode letter.
inline bool is_letter(char32_t c) { return c < 0x80 ? is_ascii_letter(c) : is_letter_lookup(c); }
inline bool is_mark(char32_t c) { return c >= 0x80 && is_mark_lookup(c); }
inline bool is_latin_letter(char32_t c) { return c < 0x80 ? is_ascii_letter(c) : is_latin_letter_lookup(c); }
// Tab, space, no-break space, U+2000..U+200A, U+202F.
bool is_blank(char32_t c);
inline bool is_white_space(char32_t c) {
  return c < 0x80 ? (c == U' ' || (c >= U'\t' && c <= U'\r')) : is_white_space_lookup(c);
}

std::u16string to_lower_ascii(std::u16string_view text);
// Decimal text of a non-negative integer.
std::u16string decimal(long long value);
// Digits without leading zeros ("007" -> "7", "0" stays "0").
std::u16string strip_leading_zeros(std::u16string_view digits);

}  // namespace sorvantide::local_qa::numbers

namespace sorvantide::local_qa::numbers {
// Value of a Chinese numeral made of 一..九 and 十 (up to 99: 十 = 10, 二十三 = 23), or -1.
int chinese_numeral_value(std::u16string_view numeral);
}  // namespace sorvantide::local_qa::numbers

#include <optional>

#include "local_qa/regex.hpp"
#include "local_qa/utf16.hpp"

namespace sorvantide::local_qa::numbers {
// Capture group `group` of a match (0 = the whole match) as a view of `text`.
inline std::u16string_view group_text(const RegexMatch& m, std::u16string_view text, std::size_t group = 0) {
  if (group == 0) return text.substr(m.begin, m.end - m.begin);
  const auto& g = m.groups[group - 1];
  return g ? text.substr(g->first, g->second - g->first) : std::u16string_view();
}
inline bool has_group(const RegexMatch& m, std::size_t group) { return m.groups[group - 1].has_value(); }
inline std::size_t group_begin(const RegexMatch& m, std::size_t group) { return m.groups[group - 1]->first; }
inline std::size_t group_end(const RegexMatch& m, std::size_t group) { return m.groups[group - 1]->second; }
// A match that starts exactly at `at` (lookbehind still sees the text before it).
inline std::optional<RegexMatch> match_at(const Regex& pattern, std::u16string_view text, std::size_t at) {
  return pattern.match_at(text, at);
}
inline bool contains(const Regex& pattern, std::u16string_view text) { return pattern.search(text).has_value(); }
}  // namespace sorvantide::local_qa::numbers

namespace sorvantide::local_qa::numbers {
// The `size` code units (at most) that end at `index`.
inline std::u16string_view text_before(std::u16string_view text, std::size_t index, std::size_t size) {
  std::size_t begin = index > size ? index - size : 0;
  return text.substr(begin, index - begin);
}
inline bool overlaps(std::size_t a_begin, std::size_t a_end, std::size_t b_begin, std::size_t b_end) {
  return a_begin < b_end && b_begin < a_end;
}
// A number written with thousands groups at `at`: one to three digits, then groups of one
// separator ("," "." a space, U+00A0, U+202F or U+2009) and three digits, then optionally a
// decimal part with the other of "." and ",". `value` has no group separators and a "."
// before the decimal part ("1.234.567,8" -> "1234567.8").
struct GroupedNumber {
  std::size_t end = 0;
  std::u16string value;
  char16_t separator = 0;
  std::size_t groups = 0;
  bool has_fraction = false;
  // Read as grouped whatever the language: two or more groups, a decimal part after the
  // groups, or groups joined by a no-break or thin space. One "," or "." group alone
  // ("2,500") depends on the language's decimal mark.
  bool certain() const;
};
std::optional<GroupedNumber> grouped_number_at(std::u16string_view text, std::size_t at);
// The number with its first "," read as a decimal point.
std::u16string comma_to_point(std::u16string_view number);
// A literal as a pattern.
std::u16string escape_regex(std::u16string_view literal);
// A phrase as a pattern whose blanks and hyphens match any run of blanks, no-break spaces
// or hyphens ("twenty-one", "twenty one").
std::u16string flexible_phrase_pattern(std::u16string_view phrase);
}  // namespace sorvantide::local_qa::numbers
