#pragma once
// Pairing of quotation marks and brackets, symbol folding and the symbol-count tolerance:
// the text operations the symbol rules and the paragraph filter share.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvantide::local_qa::symbols {

struct MarkPosition {
  char16_t mark = 0;
  std::size_t index = 0;
};

// `quotePairing`.
struct QuotePairing {
  std::vector<MarkPosition> failures;  // sorted by position
  std::vector<std::size_t> closing_indices;
  std::vector<std::size_t> opening_indices;
};
QuotePairing quote_pairing(std::u16string_view text);
// `quoteFailures`: the failures only.
std::vector<MarkPosition> quote_failures(std::u16string_view text);

// `unbalancedBrackets`: closing brackets without their opening partner and openings left
// open, sorted by position; `skip` is left out; with `ignore_guillemets` « and » are quotes.
// Full-width brackets count as their ASCII forms (`mark` is the character as written).
std::vector<MarkPosition> unbalanced_brackets(std::u16string_view text, std::optional<std::size_t> skip,
                                              bool ignore_guillemets);

// The bracket pairs in rule order: ( ), [ ], 【 】, { }, « », 「 」, 《 》.
struct BracketPair {
  char16_t opening;
  char16_t closing;
};
const std::vector<BracketPair>& bracket_pairs();
// A full-width bracket as its ASCII form; any other character unchanged.
char16_t fold_bracket(char16_t c);

// `foldSymbols`: full-width symbols to their ASCII forms (same length).
std::u16string fold_symbols(std::u16string_view text);

// `symbolCountTolerance`: how many of the source's "&" or "#" may be missing from the target
// (names joined by "&" written with a word; catalogue numbers after "cat #").
std::size_t symbol_count_tolerance(std::u16string_view source, std::u16string_view target, char16_t symbol);

}  // namespace sorvantide::local_qa::symbols
