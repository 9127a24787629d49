#pragma once
// Ordinals (第3, 3rd, third, dritte, troisième, tercero, III) and the context tests of the
// number-order rule.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvantide::local_qa::numbers {

struct OrdinalWord {
  int value = 0;
  std::u16string word;
  std::size_t index = 0;
  bool roman = false;
};

struct OrdinalExpression {
  std::u16string match_text;
  std::size_t index = 0;
};

struct OrdinalComparison {
  bool matched = false;
  std::u16string source_word;
  std::u16string target_word;
  int expected_value = 0;
  std::optional<int> actual_value;
  std::size_t source_index = 0;
  std::size_t target_index = 0;
};

std::vector<OrdinalWord> find_ordinal_words(std::u16string_view text);
std::optional<OrdinalExpression> find_ordinal_expression(std::u16string_view text, int n);
// A source number n (1..20) missing from the target, against the target's ordinals.
std::optional<OrdinalComparison> compare_source_ordinal(std::u16string_view source, std::u16string_view target, int n,
                                                        std::u16string_view raw);
// A target number n (1..20) without source counterpart, against the source's ordinals.
std::optional<OrdinalComparison> compare_target_ordinal(std::u16string_view source, std::u16string_view target, int n,
                                                        std::u16string_view raw);

// The number at `index` follows a figure label (图, Fig., Abbildung) within 30 characters.
bool in_figure_context(std::u16string_view text, std::size_t index);
// The number at `index` follows an operator (+ - ± * /) within 6 characters.
bool after_operator(std::u16string_view text, std::size_t index);
// Two numbers further apart than this (blanks at either end aside) are never a range or list.
inline constexpr std::size_t kLongestPairedSeparator = 30;
// The text between two numbers is too long or breaks the sentence for a range or list.
bool is_long_separator(std::u16string_view between);

}  // namespace sorvantide::local_qa::numbers

namespace sorvantide::local_qa::numbers {

struct NumberSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};
// The digit runs of the numbers that a claim reference names ("according to claims 1 to 3",
// "根据权利要求1至3", "nach Anspruch 1 oder 2").
std::vector<NumberSpan> claim_number_spans(std::u16string_view text, std::string_view language);

// Patent domain: whether a swapped pair of numbers is a real order change. The four spans
// are the first and second source numbers and the target counterparts of the first and of
// the second.
bool patent_order_test(std::u16string_view source, std::u16string_view target, std::string_view source_language,
                       std::string_view target_language, NumberSpan first, NumberSpan second, NumberSpan target_first,
                       NumberSpan target_second);

}  // namespace sorvantide::local_qa::numbers
