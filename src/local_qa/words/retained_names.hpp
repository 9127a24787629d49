#pragma once
// Retained names: product, author and other names that a translation keeps in Latin script.
// The document pre-pass learns, per file, the names that some segment keeps unchanged
// (`build_retained_names`); step 15 (`check_retained_elements`) then reports a retained
// word that the target spells slightly differently from the source ("albumin" →
// "albumine", "Johnson" → "Jonson").
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "local_qa/family.hpp"

namespace sorvantide::local_qa::words {

// Per file name: the lower-case (NFC) names some segment of the file keeps unchanged.
struct RetainedNames {
  std::unordered_map<std::string, std::unordered_set<std::u16string>> by_file;
};

struct NameWord {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::u16string_view text;
};

// Latin words of a text (letters and marks, parts joined by "-" or apostrophes), mark-up
// blanked, leaving out words in code, maths, braces, addresses, paths, file names and in
// Chinese protected ranges that hold digits, operators or code.
std::vector<NameWord> name_words(std::u16string_view text);
// At least five characters of lower-case letters and marks, an optional initial capital,
// parts joined by "-" or apostrophes; not a biological name.
bool is_name_like(std::u16string_view word);
// The name-like words of a source that are named as names: after a naming cue ("called",
// "品牌", ...), before "®", "™", "et al" or "等人", or capitalised in a source with Han.
std::vector<NameWord> retained_name_candidates(std::u16string_view source);

void build_retained_names(RunContext& run, std::vector<QAIssue>& issues);  // pre-pass 1
void check_retained_elements(SegmentCheck& check);                          // step 15

}  // namespace sorvantide::local_qa::words
