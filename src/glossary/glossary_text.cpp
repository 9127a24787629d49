/*
 * Cleans up glossary cell text in ICU's UTF-16 strings, converting from UTF-8 on entry and back on
 * return. Trimming, header normalization and list splitting share one white-space test, and case
 * mapping uses the root locale, so results do not depend on the machine's language settings.
 */
#include "glossary/glossary_text.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

namespace sorvantide::glossary {
namespace {

// Malformed UTF-8 becomes U+FFFD here, so such bytes do not survive a round trip through these
// helpers.
icu::UnicodeString to_unicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string to_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// JavaScript's WhiteSpace and LineTerminator productions.
bool is_js_space(UChar32 c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0xA0: case 0xFEFF: case 0x2028: case 0x2029:
      return true;
    default:
      // Covers the remaining space separators, such as the ideographic space U+3000.
      return u_charType(c) == U_SPACE_SEPARATOR;
  }
}

// Both ends move by whole code points, so a surrogate pair is not split. Text that is all white
// space leaves start equal to end and gives an empty string.
icu::UnicodeString trim_unicode(const icu::UnicodeString& text) {
  int32_t start = 0;
  int32_t end = text.length();
  while (start < end && is_js_space(text.char32At(start))) start = text.moveIndex32(start, 1);
  while (end > start) {
    const int32_t before = text.moveIndex32(end, -1);
    if (!is_js_space(text.char32At(before))) break;
    end = before;
  }
  return icu::UnicodeString(text, start, end - start);
}

}  // namespace

std::string trim_text(std::string_view text) { return to_utf8(trim_unicode(to_unicode(text))); }

std::string lower_text(std::string_view text) {
  auto unicode = to_unicode(text);
  // Under Turkish rules "I" would become a dotless i and header words would no longer match.
  unicode.toLower(icu::Locale::getRoot());
  return to_utf8(unicode);
}

std::string normalize_header_cell(std::string_view text) {
  auto unicode = trim_unicode(to_unicode(text));
  unicode.toLower(icu::Locale::getRoot());
  icu::UnicodeString dashes;
  for (int32_t i = 0; i < unicode.length();) {
    const UChar32 c = unicode.char32At(i);
    i = unicode.moveIndex32(i, 1);
    if (c == '_' || c == '-') {
      // U+001F marks a whole run of "_" and "-", so "a_-b" holds one mark between its letters.
      if (dashes.isEmpty() || dashes.char32At(dashes.length() - 1) != 0x1F) dashes.append(static_cast<UChar32>(0x1F));
    } else {
      dashes.append(c);
    }
  }
  icu::UnicodeString out;
  bool in_space = false;
  for (int32_t i = 0; i < dashes.length();) {
    UChar32 c = dashes.char32At(i);
    i = dashes.moveIndex32(i, 1);
    // Marks turn into spaces before the white-space test, so they merge with neighbouring spaces:
    // "Source _- Term" ends as "source term".
    if (c == 0x1F) c = ' ';
    if (is_js_space(c)) {
      if (!in_space) out.append(static_cast<UChar32>(' '));
      in_space = true;
    } else {
      out.append(c);
      in_space = false;
    }
  }
  return to_utf8(out);
}

std::vector<std::string> split_term_list(std::string_view text) {
  const auto unicode = to_unicode(text);
  std::vector<std::string> pieces;
  icu::UnicodeString current;
  const auto flush = [&] {
    auto piece = trim_unicode(current);
    if (!piece.isEmpty()) pieces.push_back(to_utf8(piece));
    current.remove();
  };
  for (int32_t i = 0; i < unicode.length();) {
    const UChar32 c = unicode.char32At(i);
    i = unicode.moveIndex32(i, 1);
    if (c == '\r' || c == '\n' || c == '|' || c == ';' || c == 0xFF1B) {
      flush();
    } else {
      current.append(c);
    }
  }
  // The last piece has no separator after it and would be lost without this call.
  flush();
  return pieces;
}

}  // namespace sorvantide::glossary
