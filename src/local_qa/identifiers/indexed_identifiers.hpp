#pragma once
// Indexed identifiers: a base letter whose indices are written as sub- or superscript
// (R<sub>1</sub>, Rₐ, α<sup>2</sup>). Step 12 reports the complete identifier missing from
// the target; the alphanumeric rule (step 33) compares those with a digit as tokens.
//
// Sub- and superscript live in the inline mark-up, so the finders read the side's mark-up
// with its tags taken out, and report every position in the side's plain text: the
// highlights land where the view shows the identifier, and the tokens sort and overlap with
// the other alphanumeric tokens, which are found on the plain text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "local_qa/family.hpp"

namespace sorvantide::local_qa::identifiers {

// A sub- or superscript character read as its plain character ("₁" → "1", "ₐ" → "a",
// "ⁿ" → "n"), or nothing for any other character.
std::optional<char16_t> script_character_lookup(char16_t c);
inline std::optional<char16_t> plain_script_character(char16_t c) {
  if (c < 0xB2) return std::nullopt;  // below the first of them (²)
  return script_character_lookup(c);
}

// A side's text as the identifier finders read it: tags of g, sub, sup and mrk elements
// taken out, every other tag one blank, entities decoded, sub- and superscript characters
// read as plain. Per character: where it stands in the plain text (kNoPlace for a blank
// that stands for a tag) and in which sub- or superscript it is written (0: none; the
// same number for the characters of one element or of a run of script characters).
struct ScriptReading {
  static constexpr std::size_t kNoPlace = static_cast<std::size_t>(-1);
  std::u16string text;
  std::vector<std::size_t> plain_index;
  std::vector<std::uint32_t> script;
};

// Reads `side` (its mark-up when it has some). When the mark-up cannot be walked or does
// not decode to the plain text, the plain text is read instead (then only script
// characters count as sub- or superscript).
ScriptReading read_script_text(const SideTexts& side);

// Identifier tokens: a Latin or Greek letter followed by letters, digits or "_", not
// glued to such characters.
std::vector<IndexedToken> identifier_tokens(const ScriptReading& reading, std::u16string_view plain);

// identifier_tokens of the source or target side read with read_script_text, against its
// folded text: worked out once per segment and kept in the segment's scratch.
const std::vector<IndexedToken>& side_identifier_tokens(SegmentCheck& check, bool source);

// `indexedIdentifiers`: the indexed tokens with a digit whose value is a Latin letter
// followed by Latin letters and digits; `normalized` is the value in lower case.
struct IndexedIdentifier {
  std::u16string raw;
  std::size_t index = 0;
  std::u16string normalized;
};
// Of the source or target side of the segment; `plain` is a text of that side as long as its
// folded text, from which each identifier's `raw` is taken.
std::vector<IndexedIdentifier> indexed_identifiers(SegmentCheck& check, bool source, std::u16string_view plain);

void check_indexed_identifiers(SegmentCheck& check);  // step 12

}  // namespace sorvantide::local_qa::identifiers
