/*
 * Decodes references and escapes in XML text to plain UTF-8, escapes text again, and trims,
 * measures and searches it. Nothing here keeps state between calls. The decoders go from left to
 * right over the bytes, and numeric codes are written through append_utf8, while white space
 * beyond ASCII is recognised by reading a whole code point. What is not a valid reference or
 * escape is copied as it stands, so the decoders report no failure to their callers. Case is
 * folded for ASCII letters alone; other bytes must match exactly.
 */
#include "document/text_codec.hpp"

#include <algorithm>

namespace sorvantide::document::text {
namespace {

bool is_legal_xml_char(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes a numeric reference body ("#65" or "#x41"); false when it is not one or
// names no legal XML character.
bool numeric_reference(std::string_view body, std::uint32_t* code) {
  // The size test makes body[1] readable. A lone "#" ends here, and "#x" ends at the later test
  // because no digit follows.
  if (body.size() < 2 || body[0] != '#') return false;
  std::uint64_t value = 0;
  std::size_t i = 1;
  const bool hex = body[1] == 'x';
  if (hex) i = 2;
  if (i >= body.size()) return false;
  for (; i < body.size(); ++i) {
    const int digit = hex ? hex_value(body[i]) : (body[i] >= '0' && body[i] <= '9' ? body[i] - '0' : -1);
    if (digit < 0) return false;
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    // Tested after each digit, so value is at most 0x10FFFF before the next multiplication and a
    // long run of digits cannot overflow it.
    if (value > 0x10FFFF) return false;
  }
  if (!is_legal_xml_char(static_cast<std::uint32_t>(value))) return false;
  *code = static_cast<std::uint32_t>(value);
  return true;
}

// Reads one UTF-8 code point at `pos`; malformed bytes count as one unit of U+FFFD.
char32_t read_utf8(std::string_view s, std::size_t pos, std::size_t* length) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    *length = 1;
    return b0;
  }
  // The lead byte tells how many bytes follow. 0x80 to 0xBF cannot start a character and gives -1;
  // that, or a sequence cut off by the end of the text, consumes one byte, so callers still move
  // forward.
  int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : -1;
  if (extra < 0 || pos + static_cast<std::size_t>(extra) >= s.size()) {
    *length = 1;
    return 0xFFFD;
  }
  // The shift leaves the payload bits of the lead byte: mask 0x1F for one following byte, 0x0F for
  // two, 0x07 for three.
  char32_t cp = b0 & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[pos + k]) & 0x3F);
  *length = static_cast<std::size_t>(extra) + 1;
  return cp;
}

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
  // Surrogates have no UTF-8 form, so half a pair left over by decode_x_escapes ends up as U+FFFD.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // For example, 0x20AC becomes E2 82 AC: the top 4 bits, then two groups of 6.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Works in a single pass and never looks at its own output again, so "&amp;lt;" gives "&lt;" and
// not "<".
void append_decoded_references(std::string& out, std::string_view in) {
  std::size_t pos = 0;
  while (pos < in.size()) {
    const std::size_t amp = in.find('&', pos);
    if (amp == std::string_view::npos) break;
    out.append(in.substr(pos, amp - pos));
    const std::size_t semi = in.find(';', amp + 1);
    // References are short; a far-away ';' means this '&' starts none.
    if (semi == std::string_view::npos || semi - amp > 12) {
      out.push_back('&');
      pos = amp + 1;
      continue;
    }
    const std::string_view body = in.substr(amp + 1, semi - amp - 1);
    std::uint32_t code = 0;
    if (body == "amp") out.push_back('&');
    else if (body == "lt") out.push_back('<');
    else if (body == "gt") out.push_back('>');
    else if (body == "quot") out.push_back('"');
    else if (body == "apos") out.push_back('\'');
    else if (numeric_reference(body, &code)) append_utf8(out, code);
    else {
      // Only the '&' is consumed, because a real reference may begin before the ';' that was
      // found. In "&a &lt;" the first body is "a &lt", which fails; the scan goes on after the
      // first '&' and still decodes "&lt;".
      out.push_back('&');
      pos = amp + 1;
      continue;
    }
    pos = semi + 1;
  }
  out.append(in.substr(pos));
}

std::string decode_references(std::string_view in) {
  std::string out;
  // A decoded reference is never longer than its written form, so this reservation is enough.
  out.reserve(in.size());
  append_decoded_references(out, in);
  return out;
}

std::string decode_basic_entities(std::string_view in) {
  if (in.find('&') == std::string_view::npos) return std::string(in);
  static constexpr std::pair<std::string_view, char> kFirst[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&#39;", '\''}};
  std::string current(in);
  auto replace_all = [](std::string& s, std::string_view from, char to) {
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    for (;;) {
      const std::size_t hit = s.find(from, pos);
      if (hit == std::string::npos) break;
      out.append(s, pos, hit - pos);
      out.push_back(to);
      pos = hit + from.size();
    }
    out.append(s, pos);
    s = std::move(out);
  };
  for (const auto& [from, to] : kFirst) replace_all(current, from, to);
  // Must stay last: done earlier, it would turn "&amp;lt;" into "&lt;", which a later pass would
  // decode a second time.
  replace_all(current, "&amp;", '&');
  return current;
}

// Goes character by character, so the '&' of an escape just written is not escaped again.
void append_escaped_text(std::string& out, std::string_view in) {
  for (char c : in) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
}

std::string decode_x_escapes(std::string_view in) {
  if (in.find("_x") == std::string_view::npos) return std::string(in);
  std::string out;
  out.reserve(in.size());
  auto escape_at = [&](std::size_t p, std::uint32_t* code) {
    // An escape takes exactly 7 bytes. The length test comes first and also covers the look-ahead
    // at pos + 7, which may lie at the end of the text.
    if (p + 7 > in.size() || in[p] != '_' || in[p + 1] != 'x' || in[p + 6] != '_') return false;
    std::uint32_t v = 0;
    for (std::size_t k = p + 2; k < p + 6; ++k) {
      const int d = hex_value(in[k]);
      if (d < 0) return false;
      v = v * 16 + static_cast<std::uint32_t>(d);
    }
    *code = v;
    return true;
  };
  std::size_t pos = 0;
  while (pos < in.size()) {
    std::uint32_t code = 0;
    if (escape_at(pos, &code)) {
      std::uint32_t low = 0;
      // Two escapes may spell a surrogate pair.
      if (code >= 0xD800 && code <= 0xDBFF && escape_at(pos + 7, &low) && low >= 0xDC00 && low <= 0xDFFF) {
        // "_xD83D_" followed by "_xDE00_" gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, one
        // character from 14 bytes.
        append_utf8(out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
        pos += 14;
      } else {
        // Decoded output is not scanned again: "_x005F_x0041_" gives the text "_x0041_", since its
        // first escape already used up the second underscore.
        append_utf8(out, code);
        pos += 7;
      }
    } else {
      out.push_back(in[pos++]);
    }
  }
  return out;
}

bool is_space_at(std::string_view s, std::size_t pos, std::size_t* length) {
  const auto c = static_cast<unsigned char>(s[pos]);
  if (c < 0x80) {
    *length = 1;
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
  }
  // These are the only lead bytes of the non-ASCII spaces tested below. For others *length is left
  // untouched, so a caller that needs it after a false result must set it beforehand.
  if (c != 0xC2 && c != 0xE1 && c != 0xE2 && c != 0xE3 && c != 0xEF) return false;
  std::size_t n = 0;
  const char32_t cp = read_utf8(s, pos, &n);
  *length = n;
  return cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
         cp == 0x202F || cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  std::size_t n = 0;
  while (begin < s.size() && is_space_at(s, begin, &n)) begin += n;
  std::size_t end = s.size();
  while (end > begin) {
    // Step back to the start of the last code point.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    // The code point must end exactly at `end`; after a space followed by a stray continuation
    // byte it does not, and trimming stops there.
    if (!is_space_at(s, start, &n) || start + n != end) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::string remove_spaces(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t n = 1;
    // When is_space_at leaves n at 1, a longer character is copied byte by byte over several
    // rounds, with the same result.
    if (!is_space_at(s, pos, &n)) out.append(s.substr(pos, n));
    pos += n;
  }
  return out;
}

std::size_t utf16_length(std::string_view s) {
  std::size_t units = 0;
  for (unsigned char c : s) {
    // Continuation bytes are skipped, so each character counts once, at its lead byte. Four-byte
    // characters lie above U+FFFF and need a surrogate pair, hence 2.
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool istarts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

std::size_t ifind(std::string_view haystack, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from <= haystack.size() ? from : std::string_view::npos;
  // `from` is compared first so that the subtraction cannot wrap around. Past this line the needle
  // fits at least once, which keeps `last` valid and not below `from`.
  if (from >= haystack.size() || haystack.size() - from < needle.size()) return std::string_view::npos;
  const char first = ascii_lower(needle[0]);
  const std::size_t last = haystack.size() - needle.size();
  for (std::size_t pos = from; pos <= last; ++pos) {
    // Comparing the first letter alone spares most positions the full comparison.
    if (ascii_lower(haystack[pos]) == first && iequals(haystack.substr(pos, needle.size()), needle)) return pos;
  }
  return std::string_view::npos;
}

bool icontains(std::string_view haystack, std::string_view needle) {
  return ifind(haystack, needle) != std::string_view::npos;
}

}  // namespace sorvantide::document::text
