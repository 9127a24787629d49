/*
 * Picks the terms of one requested language out of a concept's groups. Codes are compared
 * lower-cased, first whole and then by the part before the region, and terms pass through a UTF-8
 * trim that decodes code points from either end. The functions share no state and return new
 * strings, so results do not point into the input.
 */
#include "termbase/language_match.hpp"

#include <algorithm>
#include <cctype>

#include "termbase/records.hpp"

namespace sorvantide::termbase {
namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  // The cast matters: tolower is undefined for the negative values a plain char can hold in UTF-8
  // text.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool is_unicode_space(char32_t c) {
  // The run from U+2000 stops at U+200A, so the zero-width space U+200B is kept as text.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point that starts at `at` and its length; a malformed byte reads as itself.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 1;
  if (length == 1 || at + length > text.size()) return {lead, 1};
  // The shift drops the length marker from the lead byte. For E3 80 80 the length is 3, the mask
  // 0x0F leaves 3, and two rounds of six bits give U+3000.
  char32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  return {value, length};
}

// Length of the code point that ends just before `end`.
std::size_t length_before(std::string_view text, std::size_t end) {
  // Needs `end` above 0. Steps back over at most three continuation bytes; if the sequence found
  // there does not finish exactly at `end`, one byte is taken instead.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  const auto [value, length] = decode_at(text, start);
  return start + length == end ? length : 1;
}

}  // namespace

std::string base_language(std::string_view code) {
  std::string lowered = ascii_lower(code);
  std::replace(lowered.begin(), lowered.end(), '_', '-');
  return lowered.substr(0, lowered.find('-'));
}

std::string trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto [value, length] = decode_at(text, begin);
    if (!is_unicode_space(value)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t length = length_before(text, end);
    if (!is_unicode_space(decode_at(text, end - length).first)) break;
    end -= length;
  }
  return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> terms_for_language(const std::vector<LanguageGroup>& groups, std::string_view requested,
                                            std::string_view ambiguity_advice) {
  const std::string wanted = ascii_lower(requested);
  const std::string wanted_base = base_language(requested);
  std::vector<const LanguageGroup*> exact;
  std::vector<const LanguageGroup*> related;
  for (const auto& group : groups) {
    if (!group.lang) continue;
    // "_" and "-" differ here, so "zh_CN" and "zh-CN" meet only as related codes.
    if (ascii_lower(*group.lang) == wanted) exact.push_back(&group);
    if (base_language(*group.lang) == wanted_base) related.push_back(&group);
  }
  // With groups en-GB and en-US, a request for "en-US" takes the one exact group, while "en" finds
  // two related groups and fails. No match gives an empty list.
  const auto& chosen = exact.empty() ? related : exact;
  if (chosen.size() > 1) {
    fail("Ambiguous language indexes for " + std::string(requested) + std::string(ambiguity_advice));
  }
  std::vector<std::string> terms;
  for (const auto* group : chosen) {
    for (const auto& written : group->terms) {
      std::string term = trim_unicode_space(written);
      // Repeats are compared after trimming, and the first occurrence keeps its place.
      if (term.empty() || std::find(terms.begin(), terms.end(), term) != terms.end()) continue;
      terms.push_back(std::move(term));
    }
  }
  return terms;
}

}  // namespace sorvantide::termbase
