#pragma once
// Cheap literal tests a rule runs before a costly search. Each one answers "cannot match"
// only when text the pattern needs is absent, so a skipped search never changes a result.
#include <array>
#include <bitset>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace sorvantide::local_qa {

// A character as a caseless pattern letter matches it: ASCII and Latin-1 capitals in lower
// case, and the characters that case-fold onto such letters (long s, Kelvin sign, Angstrom
// sign, capital sharp s) as those letters.
inline char16_t fold_caseless(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  switch (c) {
    case 0x017F: return u's';
    case 0x212A: return u'k';
    case 0x212B: return 0xE5;
    case 0x1E9E: return 0xDF;
    default: return c;
  }
}

// Whether `word` (written in lower case) stands in `text` at `at`, caseless.
inline bool caseless_at(std::u16string_view text, std::size_t at, std::u16string_view word) {
  if (at > text.size() || text.size() - at < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (fold_caseless(text[at + k]) != word[k]) return false;
  }
  return true;
}

// Words (written in lower case) looked for caseless, by their first letter.
class CaselessWords {
 public:
  CaselessWords(std::initializer_list<std::u16string_view> words) {
    for (const std::u16string_view word : words) {
      if (word.empty()) continue;
      (word[0] < 0x80 ? by_ascii_first_[word[0]] : by_other_first_).push_back(words_.size());
      if (word[0] < 0x80) {
        starts_[word[0]] = true;
        if (word.size() > 1 && word[1] < 0x80) ascii_pairs_[word[0]].set(word[1]);
        else any_second_[word[0]] = true;
      }
      words_.emplace_back(word);
    }
  }

  // Whether any of the words occurs in `text`.
  bool found_in(std::u16string_view text) const {
    for (std::size_t at = 0; at < text.size(); ++at) {
      const char16_t c = fold_caseless(text[at]);
      if (c < 0x80 && !may_start_at(text, at, c)) continue;
      for (const std::size_t index : c < 0x80 ? by_ascii_first_[c] : by_other_first_) {
        if (words_[index][0] == c && caseless_at(text, at, words_[index])) return true;
      }
    }
    return false;
  }

  // Which of the first 32 words occur in `text`: bit k for the k-th word given.
  unsigned found(std::u16string_view text) const {
    unsigned bits = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
      const char16_t c = fold_caseless(text[at]);
      if (c < 0x80 && !may_start_at(text, at, c)) continue;
      for (const std::size_t index : c < 0x80 ? by_ascii_first_[c] : by_other_first_) {
        if (index < 32 && words_[index][0] == c && caseless_at(text, at, words_[index])) bits |= 1u << index;
      }
    }
    return bits;
  }

 private:
  // For an ASCII first letter `c` at `at`: whether a word starting with it may stand there,
  // judged by the next character (most letters of running text start no word's first two).
  bool may_start_at(std::u16string_view text, std::size_t at, char16_t c) const {
    if (!starts_[c]) return false;
    if (any_second_[c]) return true;
    if (at + 1 >= text.size()) return false;  // every word with this first letter is longer
    const char16_t next = fold_caseless(text[at + 1]);
    return next < 0x80 && ascii_pairs_[c][next];
  }

  std::vector<std::u16string> words_;
  std::array<std::vector<std::size_t>, 128> by_ascii_first_;
  std::vector<std::size_t> by_other_first_;
  // For each ASCII first letter: the ASCII second letters of its words, and whether one of
  // its words is a single letter or goes on with a non-ASCII one (then it is always tried).
  std::array<std::bitset<128>, 128> ascii_pairs_{};
  std::array<bool, 128> any_second_{};
  std::array<bool, 128> starts_{};  // some word starts with this ASCII letter
};

}  // namespace sorvantide::local_qa
