#pragma once
// Letters that name things (component A, step (b), R', S. aureus) must reach the target as
// often as the source writes them and in the same case. Runs in the document pre-pass over
// every checked segment; with a Chinese source and a non-Chinese target ("anchor mode")
// tokens of up to three letters count, lower-case ones only where the source defines them
// (化合物a), and the places where the document defines a letter become `sourceEvidence`.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "local_qa/family.hpp"

namespace sorvantide::local_qa::identifiers {

struct LetterToken {
  std::u16string value;  // the letters, full-width folded to ASCII
  std::size_t index = 0;
  std::size_t length = 0;  // written length, primes included
  std::u16string prime;    // a run of primes after the letters, written "′"
  std::u16string raw;      // the written text
  std::u16string taxon;    // "aureus" in "S. aureus"
  std::u16string taxon_text;
  std::u16string key() const { return value + prime + u":" + taxon; }
  std::u16string display() const;
};

// `letterTokens`: the letter tokens of a text with at most `max_letters` letters each.
std::vector<LetterToken> letter_tokens(std::u16string_view text, std::size_t max_letters);

// `definitionAnchor`: the Chinese word right before the token that names it (化合物 in
// 化合物A), or nothing.
std::optional<std::u16string> definition_anchor(std::u16string_view text, const LetterToken& token);

// The pre-pass step: `checkSingleLetterIdentifiers` over the checked segments.
void check_single_letter_identifiers(RunContext& run, std::vector<QAIssue>& issues);

}  // namespace sorvantide::local_qa::identifiers
