#pragma once
// Comparison expressions ("≥ 5", "at least 5", "mindestens 5", "不小于5"): found per language,
// each with a key (state and value) that a written sign and its words in another language
// share, so "≥ 5" and "不小于5" count as one comparison.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "local_qa/utf16.hpp"

namespace sorvantide::local_qa::symbols {

enum class ComparisonLanguage { none, en, de, zh };

// `comparisonLanguage`: "zh"/"zh-…"/Chinese/中文, "en"/"en-…"/English, "de"/"de-…"/German/Deutsch.
ComparisonLanguage comparison_language(std::string_view language);

// German: a code "de" alone or followed by "-", or a name starting with german or deutsch.
bool is_german(std::string_view language);

struct ComparisonExpression {
  std::string state;  // "greaterOrEqual", ...
  std::string value;  // the number's shortest decimal form
  std::size_t start = 0;
  std::size_t end = 0;
};

// `comparisonExpressions`: the expressions of the language-neutral patterns and of the
// given language's words, without overlaps, sorted by start.
std::vector<ComparisonExpression> comparison_expressions(std::u16string_view text, ComparisonLanguage language);

struct ComparisonToken {
  std::u16string text;
  std::size_t index = 0;
  std::string key;  // state ":" value
  bool literal = false;  // written with an operator sign
};

// `comparisonTokens`: expressions (English words when the language has none) and every
// remaining operator sign with the number after it; tokens starting inside `skip` are left out.
std::vector<ComparisonToken> comparison_tokens(std::u16string_view text, ComparisonLanguage language,
                                               const std::vector<TextSpan>& skip);

// `comparisonOperatorPositions`: positions of "<", ">" and "=" inside the expressions
// written with ">=", "<=", ">" or "<".
std::vector<std::size_t> comparison_operator_positions(std::u16string_view text, ComparisonLanguage language);

// The comparison signs whose presence in a segment switches the comparison count on.
bool has_comparison_sign(std::u16string_view text);

}  // namespace sorvantide::local_qa::symbols
