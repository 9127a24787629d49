#pragma once
// Number tokens of a text: plain numbers, dates, lists, intervals, fractions, powers,
// patent and standard numbers, each with a comparison key (`normalized`), so that the
// number rules compare the numbers of source and target rather than their spelling.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvantide::local_qa::numbers {

struct NumberToken {
  std::u16string raw;
  std::u16string normalized;  // "12", "3.5", "fraction:3/2", "power:m^2", "patent:EP1234567"
  std::size_t index = 0;
  bool ambiguous_ordinal_fraction = false;  // "a third" before a noun: ordinal or fraction
  std::size_t end() const { return index + raw.size(); }
};

using NumberTokens = std::vector<NumberToken>;

NumberTokens plain_number_tokens(std::u16string_view text, std::optional<std::u16string_view> other,
                                 std::string_view language);
NumberTokens fraction_tokens(std::u16string_view text, std::u16string_view other);
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};
NumberTokens power_tokens(std::u16string_view text, const std::vector<Span>& avoid);
NumberTokens find_patent_numbers(std::u16string_view text);
NumberTokens find_standard_numbers(std::u16string_view text);

// Every number token of a text, sorted by position.
NumberTokens number_tokens(std::u16string_view text, std::u16string_view other, std::string_view language);

// "一半" as a half where the other side has more halves than this one.
void add_half_counterparts(std::u16string_view text, NumberTokens& tokens, const NumberTokens& other);
// Adds the extra tokens not already present (same position and key), sorted by position.
void merge_number_tokens(NumberTokens& tokens, const NumberTokens& extra);
// The source token with the same rank among equal keys as `target_token` among the target's.
std::optional<NumberToken> counterpart_by_rank(const NumberTokens& source, const NumberTokens& target,
                                               const NumberToken& target_token);

struct DecimalParts {
  std::u16string int_part;
  char16_t sep = u'.';
  std::u16string frac_part;
};
// Digits, one "." or ",", digits, unless exactly three digits follow a non-zero integer
// part (that may be a thousands group).
std::optional<DecimalParts> split_decimal_number(std::u16string_view number);

bool uses_decimal_point(std::string_view language, std::u16string_view text = {});
bool uses_decimal_comma(std::string_view language);
// The language's name in Chinese for interface language "zh", else in English.
std::string language_display_name(std::string_view language, std::u16string_view text, std::string_view ui_language);

// Language family helpers: "zh", "de", "en", ... from a code ("de-DE") or a name ("German").
bool language_is(std::string_view language, std::string_view prefix, std::string_view name);

}  // namespace sorvantide::local_qa::numbers
