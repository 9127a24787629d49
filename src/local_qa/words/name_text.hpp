#pragma once
// Comparing names as a reader sees them: one Unicode form (NFC), case and accents folded,
// and the small edit distances that tell a misspelt name from a different one. Shared by
// the retained-name rules and the Chinese-text rule's retained elements.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sorvantide::local_qa::words {

std::u16string nfc(std::u16string_view text);
// NFC, then lower case (full Unicode lower-casing, one code point at a time).
std::u16string lower_nfc(std::u16string_view text);
// Lower case without accents: decomposed, combining marks dropped, recomposed.
std::u16string fold_case_and_accents(std::u16string_view text);

// Whether the two texts (as code points) become equal with at most one insertion,
// deletion or substitution.
bool edit_distance_at_most_one(std::u16string_view a, std::u16string_view b);
// The optimal-string-alignment distance (insertions, deletions, substitutions and
// transpositions of neighbours) over code points, or `bound + 1` as soon as it exceeds
// `bound`, so a long pair costs its length times the bound, not the product of lengths.
std::size_t bounded_edit_distance(std::u16string_view a, std::u16string_view b, std::size_t bound);

// Finds, among many words, those within edit distance one of a given word without
// comparing it with each: every word is filed under itself and each of its one-letter
// deletions, and two words within distance one share such a key. An optional prefix
// (compared exactly) groups the words ("anti" for the compounds "anti-...").
class NearWords {
 public:
  // Words longer than this are not names; they are neither filed nor found.
  static constexpr std::size_t kMaxLength = 64;

  void add(std::u16string_view prefix, std::u16string_view word, std::size_t id);
  // Ids of the filed words within edit distance one of `word` (equal ones included),
  // each once, in the order they were added.
  std::vector<std::size_t> near(std::u16string_view prefix, std::u16string_view word) const;

 private:
  struct Entry {
    std::u16string word;
    std::size_t id;
  };
  std::vector<Entry> entries_;
  std::unordered_map<std::u16string, std::vector<std::size_t>> by_key_;  // key -> entry positions
};

// Biological names that stay in Latin script (Cas, CRISPR, mRNA, ...).
bool is_biological_name(std::u16string_view word);

}  // namespace sorvantide::local_qa::words
