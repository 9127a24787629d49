/*
 * Builds a fixed list of long source and target pairs, scaled by one length. Small builders repeat
 * a piece or count through numbers, letters or formulas, and hostile_segments joins their results.
 * Many pairs end in a short tail that differs between the two sides or holds a finding of its own,
 * so a rule that gives up inside the long run would miss it. The rule expected to report travels
 * with the pair. Nothing is random: the same length gives the same list again.
 */
#pragma once
// Generated hostile segments: long digit runs, ranges, hyphen runs, runs of one unit or one
// tag. The robustness tests check that each family reads them in near-linear time without
// losing the genuine finding after the hostile part; `sorvantide-qa-hostile` times them.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "local_qa/texts.hpp"
#include "local_qa/utf16.hpp"

namespace sorvantide::local_qa::hostile {

// An aggregate filled by position in the list below, so the order of the fields matters: a new
// field belongs at the end with a default, or every entry has to change.
struct HostileSegment {
  // The driver picks a single case by comparing its NAME argument with this text exactly, spaces
  // and commas included.
  std::string name;
  std::string source;
  std::string target;
  // Empty for cases without mark-up; the driver then leaves the segment's raw source unset.
  std::string raw_source;  // mark-up, when the case is about tags
  // nullopt means that the case names no rule to look for, not that the segment must stay without
  // findings.
  std::optional<RuleKey> still_found;  // a rule that must still report after the hostile part
  // Entries that leave out this last value get the German target.
  std::string target_lang = "de-DE";  // the Chinese rules need a Chinese target
};

// The final size is reserved first, so the text grows without reallocation even for very long
// runs. Zero times gives an empty string.
inline std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Segments of about `length` characters each.
// "ABC 1 ABC 2 ABC 3 ...": every abbreviation pair with its own number.
inline std::string numbered(const std::string& word, std::size_t count, std::size_t offset) {
  // `offset` moves the numbers of one side against the other: with count 3, offset 0 gives "Q 0 Q
  // 1 Q 2 " and offset 1 gives "Q 1 Q 2 Q 3 ". The two sides then share all but their outermost
  // numbers.
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += word + " " + std::to_string(i + offset) + " ";
  return out;
}

// "ABC 9 ABC 8 ... ABC 0": `numbered` counting down.
inline std::string numbered_backwards(const std::string& word, std::size_t count) {
  std::string out;
  // Counts from `count` down to 1 and prints one less, because an unsigned counter that went down
  // to 0 itself would wrap around instead of ending the loop. A count of 3 gives 2, 1, 0.
  for (std::size_t i = count; i > 0; --i) out += word + " " + std::to_string(i - 1) + " ";
  return out;
}

// "Namaaaa Namaaab Namaaac ...": `count` distinct name-like words, each `word` followed by
// a four-letter suffix counting in letters; `shift` changes the suffix's last letter.
inline std::string lettered(const std::string& before, const std::string& word, std::size_t count, std::size_t shift) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    // Four letters give 26 * 26 * 26 * 26 = 456976 different suffixes; a larger count would start
    // to repeat words.
    std::string suffix(4, 'a');
    std::size_t value = i;
    // Writes i in base 26 from the last letter to the first, with 'a' as zero. For i = 27 the last
    // letter is 27 % 26 = 1, 'b', the carried 1 gives another 'b', and the suffix is "aabb".
    for (std::size_t k = 4; k-- > 0; value /= 26) suffix[k] = static_cast<char>('a' + value % 26);
    // Only the last letter moves and it wraps within the alphabet: with shift 1 "aabb" becomes
    // "aabc" and "aaaz" becomes "aaaa". Words at the same position on the two sides thus differ in
    // a single letter.
    suffix[3] = static_cast<char>('a' + (suffix[3] - 'a' + shift) % 26);
    out += before + word + suffix + " ";
  }
  return out;
}

// "C1H2O C2H2O ...": `count` formulas ending in `last`, cycling through `distinct` of them.
inline std::string formulas(const std::string& last, std::size_t distinct, std::size_t count) {
  std::string out;
  // The carbon number runs from 1 to 999 before the hydrogen number goes up by one. With
  // `distinct` 1000, i = 0 gives "C1H1", i = 998 gives "C999H1" and i = 999 gives "C1H2"; i = 1000
  // starts again at "C1H1". With 400 the hydrogen number stays 1. `distinct` must not be zero, as
  // it is a divisor.
  for (std::size_t i = 0; i < count; ++i) out += "C" + std::to_string(i % distinct % 999 + 1) + "H" +
                                                std::to_string(i % distinct / 999 % 999 + 1) + last + " ";
  return out;
}

// Every case is built on each call, also when the caller goes on to use only one of them.
inline std::vector<HostileSegment> hostile_segments(std::size_t length) {
  const std::size_t n = length;
  // Each entry lists name, source, target, raw source, expected rule and, if needed, the target
  // language. The divisor of n is roughly the length of the repeated piece in characters: the tag
  // in "tags" has 11, so n / 11 copies fill the length, while counted pieces leave room for their
  // digits. The length is not exact: for n = 100 "range run" has 50 * 2 + 1 = 101 characters.
  // Pieces outside ASCII take more bytes than characters.
  return {
      {"digit run", repeat("1", n), repeat("1", n), {}, std::nullopt},
      {"dotted digits, then a number change", repeat("1.", n / 2) + " 5 %", repeat("1.", n / 2) + " 6 %", {},
       RuleKey::number_missing},
      {"dotted digits, then a percent change", repeat("1.", n / 2) + " 5 %", repeat("1.", n / 2) + " 6 %", {},
       RuleKey::numeric_symbol_missing},
      {"comma digits", repeat("1,", n / 2) + " 5", repeat("1,", n / 2) + " 6", {}, RuleKey::number_missing},
      {"thousands groups", "1" + repeat(",000", n / 4), "1" + repeat(",000", n / 4), {}, std::nullopt},
      {"hyphen run", repeat("-", n) + " 5", repeat("-", n) + " 6", {}, RuleKey::number_missing},
      {"range run", repeat("1-", n / 2) + "1", repeat("1-", n / 2) + "1", {}, std::nullopt},
      {"tilde run", repeat("1~", n / 2) + "1", repeat("1~", n / 2) + "1", {}, std::nullopt},
      {"differing ranges", repeat("1~2 ", n / 4), repeat("1-3 ", n / 4), {}, RuleKey::number_missing},
      {"signed numbers", repeat("-5 ", n / 3), repeat("5 ", n / 2), {}, RuleKey::numeric_sign},
      {"measurements", repeat("5 mm ", n / 5), repeat("5 cm ", n / 5), {}, RuleKey::measurement_missing},
      {"degrees", repeat("°", n) + "C 5", repeat("°", n) + "C 5", {}, std::nullopt},
      {"month words", repeat("Mar 3 ", n / 6), repeat("Mar 4 ", n / 6), {}, std::nullopt},
      {"tags", "Text", "Text", "Text " + repeat("<x id=\"1\"/>", n / 11), RuleKey::tag_missing},
      {"addresses", repeat("a.com ", n / 6), repeat("a.com ", n / 6 - 1), {}, RuleKey::address_count},
      {"host label run", repeat("a.", n / 2) + "x", repeat("a.", n / 2) + "x", {}, std::nullopt},
      {"host label run, then a percent change", repeat("a.", n / 2) + "x 5 %", repeat("a.", n / 2) + "x 6 %", {},
       RuleKey::numeric_symbol_missing},
      {"e-mail addresses inside web addresses", repeat("x.com/a@b.com ", n / 14), repeat("x.com/a@b.com ", n / 14), {},
       std::nullopt},
      {"comparisons", repeat("x ≥ 5 ", n / 6), repeat("x ≥ 5 ", n / 6 - 1), {}, RuleKey::comparison_count},
      {"quote marks", "Say hi", repeat("“", n), {}, RuleKey::quote_error},
      {"primes", "Use A1’’", "A1" + repeat("’", n), {}, RuleKey::quote_extra_symbol},
      {"brackets", "x", repeat("(", n), {}, RuleKey::unpaired_bracket},
      {"names joined by &", repeat("Ab & Cd ", n / 8), "x", {}, RuleKey::symbol_count},
      {"symbols in addresses", repeat("a.com/?q&r ", n / 11), repeat("&", n / 11 + 1), {}, RuleKey::symbol_count},
      {"identifiers", repeat("XY12 ", n / 5), repeat("XY13 ", n / 5), {}, RuleKey::alphanumeric_missing},
      {"distinct identifiers", numbered("Q", n / 8, 0), numbered("Q", n / 8, 1), {}, std::nullopt},
      {"bracketed identifiers", numbered("device B", n / 13, 0), numbered("Gerät (B)", n / 13, 0), {},
       RuleKey::identifier_bracket},
      {"numbers in reverse order", numbered("device B", n / 13, 0), numbered_backwards("Gerät B", n / 13), {},
       std::nullopt},
      {"abbreviation numbers", numbered("ABC", n / 8, 0), numbered("ABC", n / 8, 1), {}, RuleKey::abbreviation_number},
      {"single letters", repeat("part B ", n / 7), repeat("Teil C ", n / 7), {}, RuleKey::single_letter_count},
      {"glued identifiers", repeat("二A1", n / 3), repeat("diA1 ", n / 5), {}, std::nullopt},
      {"indexed identifiers in mark-up", repeat("Ra ", n / 14), "Ra", repeat("R<sub>a</sub> ", n / 14),
       RuleKey::indexed_identifier},
      {"subscript characters", repeat("Δₐ ", n / 3), "Δa", {}, RuleKey::indexed_identifier},
      {"formula chains", repeat("CH3-C(=O)-", n / 10) + "NH2", repeat("CH3-C(=O)-", n / 10) + "NH3", {},
       RuleKey::chemical_formula},
      {"primed atoms", repeat("C'", n / 2) + "x", repeat("C'", n / 2) + "x", {}, std::nullopt},
      {"open carbon brackets", repeat("C(", n / 2), repeat("C(", n / 2), {}, std::nullopt},
      {"near-equal formulas", formulas("O", 400, n / 10), formulas("N", 400, n / 10), {}, RuleKey::alphanumeric_missing},
      {"many distinct formulas", formulas("O", 1000, n / 10), formulas("N", 1000, n / 10), {}, RuleKey::alphanumeric_missing},
      // Chinese text rules.
      {"Chinese halfwidth commas", repeat("a,", n / 2), repeat("中,", n / 2) + "文 字", {}, RuleKey::chinese_extra_space,
       "zh-CN"},
      {"Chinese open quotes", "x", repeat("“", n) + "中文\u200B", {}, RuleKey::chinese_invisible_character, "zh-CN"},
      {"Chinese punctuation run", "x", "中" + repeat("，", n) + "文 字", {}, RuleKey::chinese_extra_space, "zh-CN"},
      {"Chinese blanks", "x", repeat("中 ", n / 2) + "\u200B", {}, RuleKey::chinese_invisible_character, "zh-CN"},
      {"Chinese repeats", "x", repeat("我们", n / 2) + "文 字", {}, RuleKey::chinese_extra_space, "zh-CN"},
      {"Han without repeats", "x", [n] {
         // Walks through 20000 consecutive Han characters before starting over, so neighbours
         // always differ. The highest unit is 0x4E00 + 19999 = 0x9C1F, below the surrogates, which
         // lets each unit be converted to UTF-8 on its own.
         std::string out;
         for (std::size_t i = 0; i < n; ++i) out += to_utf8(std::u16string(1, static_cast<char16_t>(0x4E00 + i % 20000)));
         return out;
       }() + "文 字", {}, RuleKey::chinese_extra_space, "zh-CN"},
      {"Latin words in Chinese", repeat("word ", n / 5), "中" + repeat("word ", n / 5) + "valve", {},
       RuleKey::chinese_foreign_word, "zh-CN"},
      {"Chinese word lists", "x", "中" + repeat("a,", n / 2) + "valve", {}, RuleKey::chinese_foreign_word, "zh-CN"},
      {"Chinese open brackets", "x", "中(" + repeat("a=", n / 2) + " valve", {}, RuleKey::chinese_foreign_word, "zh-CN"},
      {"Chinese TeX openings", "x", "中" + repeat("\\(", n / 2) + " valve", {}, RuleKey::chinese_foreign_word, "zh-CN"},
      {"Chinese digit run", "x", "中" + repeat("1", n) + " valve", {}, RuleKey::chinese_foreign_word, "zh-CN"},
      {"Chinese key-value chains", "x", repeat("模式a:", n / 4) + "模式 值", {}, RuleKey::chinese_extra_space, "zh-CN"},
      {"Han before Latin words", "x", repeat("模式a", n / 3) + "模式 值", {}, RuleKey::chinese_extra_space, "zh-CN"},
      // Retained names and elements.
      {"named names", lettered("called ", "Nam", n / 16, 0), lettered("genannt ", "Nam", n / 17, 1) + "Mendely", {},
       std::nullopt},
      {"bracketed word lists", repeat("(rat serum albumin) ", n / 20), repeat("(rat serum albumine) ", n / 21), {},
       RuleKey::retained_element},
      {"acronym names", repeat("BSA Solution ", n / 13), repeat("BSA Solutlon ", n / 13), {}, RuleKey::retained_element},
      {"Chinese names", lettered("", "Nam", n / 8, 0) + "Johnson", "中" + lettered("", "Nam", n / 8, 1) + "Jonson", {},
       std::nullopt, "zh-CN"},
      {"Chinese bracketed compounds", repeat("anti-body ", n / 10), "中" + repeat("（anti-bodi）", n / 11), {},
       RuleKey::chinese_retained_element, "zh-CN"},
      // Spacing after punctuation and around brackets.
      {"glued commas", "x", repeat("a,", n / 2), {}, RuleKey::missing_space_after_punctuation},
      {"glued quotes", "x", repeat("a“b” ", n / 5), {}, RuleKey::quote_spacing},
      {"word and blanks before no bracket", "x", repeat("word ", n / 5) + "word(1)", {}, RuleKey::parenthesis_spacing},
      {"unclosed brackets", "x", repeat("word (a ", n / 8) + "word(1)", {}, RuleKey::parenthesis_spacing},
  };
}

}  // namespace sorvantide::local_qa::hostile
