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
// The text between two numbers is too long or breaks the sentence for a range or list.
bool is_long_separator(std::u16string_view between);

}  // namespace sorvantide::local_qa::numbers
