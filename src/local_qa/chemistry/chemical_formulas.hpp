#pragma once
// Chemical formulas: structural chains such as CH3-C(=O)-NH2 must reach the target as
// written (step 12), and a molecular formula changed in one place (C6H12O6 → C6H12O5)
// is highlighted only where it differs by the alphanumeric rule (step 33).
#include <string>
#include <unordered_map>
#include <vector>

#include "local_qa/chemistry/keyed_matching.hpp"
#include "local_qa/family.hpp"

namespace sorvantide::local_qa::chemistry {

// A structural chain: groups of atoms, each with an optional bracketed group, joined by
// dashes. `value` is the chain without blanks, brackets, dashes, primes and subscript
// digits folded; `anchor` is the first group, ":" and the first group holding "C(".
struct FormulaChain {
  std::u16string raw;
  std::size_t index = 0;
  std::u16string value;
  std::u16string anchor;
};

// The chains of `text` (tags blanked) that hold "C(" or "C(=" followed by a capital.
std::vector<FormulaChain> formula_chains(std::u16string_view text);

void check_chemical_formulas(SegmentCheck& check);  // step 12, last

// Whether a token is a molecular formula: element symbols with digits, at least two
// symbols, no run of four digits, parts optionally joined by "x", "×", "·" or "⋅".
bool is_molecular_formula(std::u16string_view token);

// `formulaNearMatches`: for formulas of one side without an equal token on the other side
// that pair with exactly one formula of the other side (a differing middle of at most
// three characters on each side, common ends covering at least 60% of the longer one),
// the highlight lists that mark only the differing parts, keyed by both tokens' keys.
// Tokens are {raw text, index, normalised key}.
struct HighlightOverride {
  std::vector<HighlightSpan> source;
  std::vector<HighlightSpan> target;
};
std::unordered_map<std::u16string, HighlightOverride> formula_near_matches(const std::vector<KeyedItem>& source,
                                                                           const std::vector<KeyedItem>& target);

}  // namespace sorvantide::local_qa::chemistry
