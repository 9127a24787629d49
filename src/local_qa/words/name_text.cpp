/*
 * Brings names to a comparable form and measures how far apart two of them are. The folding
 * functions split text into code points, map these one by one and compose the result again.
 * NearWords uses the same one-edit test as a final check: its index by shared deletions only
 * proposes entries, and the test decides. The distance functions do no folding of their own, so
 * callers must pass both words in the same form.
 */
#include "local_qa/words/name_text.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

namespace sorvantide::local_qa::words {
namespace {

// Without a normalizer, or when ICU reports a failure, the text comes back unchanged, so a
// comparison still works on the raw spelling.
std::u16string normalize(const icu::Normalizer2* normalizer, std::u16string_view text) {
  if (normalizer == nullptr) return std::u16string(text);
  UErrorCode status = U_ZERO_ERROR;
  // This constructor makes a read-only alias of the caller's buffer, and `false` says that no
  // terminating NUL follows it, as a view cannot promise one.
  const icu::UnicodeString in(false, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()));
  if (normalizer->isNormalized(in, status) && U_SUCCESS(status)) return std::u16string(text);
  // ICU calls do nothing when handed a status that already holds a failure, so the status is reset
  // before the second call.
  status = U_ZERO_ERROR;
  const icu::UnicodeString out = normalizer->normalize(in, status);
  if (U_FAILURE(status)) return std::u16string(text);
  return std::u16string(reinterpret_cast<const char16_t*>(out.getBuffer()), static_cast<std::size_t>(out.length()));
}

const icu::Normalizer2* nfc_instance() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* instance = icu::Normalizer2::getNFCInstance(status);
  return U_SUCCESS(status) ? instance : nullptr;
}

const icu::Normalizer2* nfd_instance() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* instance = icu::Normalizer2::getNFDInstance(status);
  return U_SUCCESS(status) ? instance : nullptr;
}

std::vector<char32_t> code_points(std::u16string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    // U16_NEXT advances `i` by one or two units and yields an unpaired surrogate as itself, so
    // broken text is carried along and not dropped.
    U16_NEXT(text.data(), i, text.size(), c);
    out.push_back(c);
  }
  return out;
}

void append(std::u16string& out, char32_t c) {
  if (c > 0xFFFF) {
    out += static_cast<char16_t>(U16_LEAD(c));
    out += static_cast<char16_t>(U16_TRAIL(c));
  } else {
    out += static_cast<char16_t>(c);
  }
}

std::u16string lower(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  // u_tolower maps one code point to one code point without looking at its neighbours: a capital
  // sigma becomes "σ" even at the end of a word.
  for (const char32_t c : code_points(text)) append(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
  return out;
}

}  // namespace

std::u16string nfc(std::u16string_view text) {
  static const icu::Normalizer2* instance = nfc_instance();
  return normalize(instance, text);
}

std::u16string lower_nfc(std::u16string_view text) { return nfc(lower(nfc(text))); }

std::u16string fold_case_and_accents(std::u16string_view text) {
  static const icu::Normalizer2* decompose = nfd_instance();
  std::u16string bare;
  for (const char32_t c : code_points(normalize(decompose, text))) {
    // After decomposition "ü" is "u" plus a combining mark, and the mark is skipped here. Letters
    // without a decomposition, such as "ø", stay as they are.
    if ((U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0) continue;
    append(bare, c);
  }
  return nfc(lower(bare));
}

namespace {

template <typename Text>
bool at_most_one_edit(const Text& a, const Text& b) {
  // Ordering the two by length keeps the unsigned subtraction below from wrapping and leaves one
  // case, a unit missing from `shorter`.
  const Text& longer = a.size() >= b.size() ? a : b;
  const Text& shorter = a.size() >= b.size() ? b : a;
  if (longer.size() - shorter.size() > 1) return false;
  std::size_t i = 0;
  while (i < shorter.size() && shorter[i] == longer[i]) ++i;
  if (i == shorter.size()) return true;  // equal, or one appended at the end
  if (longer.size() == shorter.size()) {
    // With equal lengths the first difference must be the one substitution, so everything after it
    // has to agree: "tailer" and "tailor" differ at 4, and "r" equals "r".
    return std::equal(shorter.begin() + static_cast<std::ptrdiff_t>(i) + 1, shorter.end(),
                      longer.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  }
  // Here the longer text has one extra unit at `i`: for "taler" and "taller", `i` is 3, and "er"
  // is compared with "er".
  return std::equal(shorter.begin() + static_cast<std::ptrdiff_t>(i), shorter.end(),
                    longer.begin() + static_cast<std::ptrdiff_t>(i) + 1);
}

bool has_surrogate(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return U16_IS_SURROGATE(c); });
}

}  // namespace

bool edit_distance_at_most_one(std::u16string_view a, std::u16string_view b) {
  // Without surrogate pairs code units are code points: no copy needed.
  if (!has_surrogate(a) && !has_surrogate(b)) return at_most_one_edit(a, b);
  return at_most_one_edit(code_points(a), code_points(b));
}

std::size_t bounded_edit_distance(std::u16string_view a_text, std::u16string_view b_text, std::size_t bound) {
  const std::vector<char32_t> a = code_points(a_text);
  const std::vector<char32_t> b = code_points(b_text);
  // Values are cut off at `bound + 1`, which stands for any distance beyond the bound, in the
  // cells as well as in the result.
  const std::size_t over = bound + 1;
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > bound) return over;
  // Three rows of the full table; cells farther than `bound` from the diagonal stay "over".
  std::vector<std::size_t> before(b.size() + 1, over), previous(b.size() + 1, over), current(b.size() + 1, over);
  for (std::size_t j = 0; j <= std::min(b.size(), bound); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::fill(current.begin(), current.end(), over);
    if (i <= bound) current[0] = i;
    // Only columns within `bound` of the diagonal are computed: with a bound of 2, row 5 covers
    // columns 3 to 7 at most.
    const std::size_t from = i > bound ? i - bound : 1;
    const std::size_t to = std::min(b.size(), i + bound);
    std::size_t row_best = current[0];
    for (std::size_t j = from; j <= to; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      std::size_t cell = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      // Swapped neighbours cost one step from two rows back, so "ab" and "ba" are at distance 1,
      // not 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) cell = std::min(cell, before[j - 2] + 1);
      current[j] = std::min(cell, over);
      row_best = std::min(row_best, current[j]);
    }
    // Stopping is right even though a transposition jumps over a row: substituting within the
    // skipped row costs no more, so that row would also hold a cell within the bound.
    if (row_best > bound) return over;
    // The two swaps rotate the rows: `previous` becomes the row just filled, `before` the one
    // above it, and `current` a stale row that the next round clears.
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return std::min(previous[b.size()], over);
}

namespace {

// The word and its one-code-point deletions, each behind the prefix and a separator.
std::vector<std::u16string> deletion_keys(std::u16string_view prefix, std::u16string_view word) {
  std::vector<std::u16string> keys;
  std::u16string head(prefix);
  // The separator keeps prefix "a" with word "bc" apart from prefix "ab" with word "c".
  head += u'\0';
  keys.push_back(head + std::u16string(word));
  for (std::size_t i = 0; i < word.size();) {
    std::size_t width = 1;
    // A surrogate pair is removed as a whole, so a deletion is one code point and leaves no half
    // behind.
    if (U16_IS_LEAD(word[i]) && i + 1 < word.size() && U16_IS_TRAIL(word[i + 1])) width = 2;
    keys.push_back(head + std::u16string(word.substr(0, i)) + std::u16string(word.substr(i + width)));
    i += width;
  }
  return keys;
}

}  // namespace

void NearWords::add(std::u16string_view prefix, std::u16string_view word, std::size_t id) {
  if (word.size() > kMaxLength) return;
  const std::size_t position = entries_.size();
  entries_.push_back({std::u16string(prefix) + u'\0' + std::u16string(word), id});
  for (auto& key : deletion_keys(prefix, word)) {
    auto& list = by_key_[std::move(key)];
    // A doubled letter yields the same key twice, as either "l" of "taller" does. Positions only
    // grow, so looking at the last one is enough to avoid filing it again.
    if (list.empty() || list.back() != position) list.push_back(position);
  }
}

std::vector<std::size_t> NearWords::near(std::u16string_view prefix, std::u16string_view word) const {
  std::vector<std::size_t> positions;
  if (word.size() > kMaxLength) return {};
  const std::u16string probe = std::u16string(prefix) + u'\0' + std::u16string(word);
  for (const auto& key : deletion_keys(prefix, word)) {
    const auto found = by_key_.find(key);
    if (found == by_key_.end()) continue;
    for (const std::size_t position : found->second) {
      // A shared key does not prove closeness: "ab" and "ba" both shrink to "a" but need two
      // edits, hence the check.
      if (edit_distance_at_most_one(entries_[position].word, probe)) positions.push_back(position);
    }
  }
  // Two words can meet under several keys. Sorting the positions restores the order of adding and
  // lets `unique` drop the repeats.
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  std::vector<std::size_t> ids;
  ids.reserve(positions.size());
  for (const std::size_t position : positions) ids.push_back(entries_[position].id);
  return ids;
}

bool is_biological_name(std::u16string_view word) {
  static constexpr std::array<std::u16string_view, 25> names = {
      u"Cas", u"dCas", u"eCas", u"xCas", u"SpCas", u"SaCas", u"BhCas", u"AaCas", u"AsCas", u"CjCas", u"NmeCas", u"Ldlr",
      u"ApoB", u"PCSK9", u"CRISPR", u"gRNA", u"sgRNA", u"mRNA", u"DNA", u"RNA", u"PolyA", u"PolyU", u"PolyG", u"PolyC", u"PS"};
  // The comparison is exact, case included: "Cas" is in the list, "cas" is not.
  return std::find(names.begin(), names.end(), word) != names.end();
}

}  // namespace sorvantide::local_qa::words
