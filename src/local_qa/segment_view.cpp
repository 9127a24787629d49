/*
 * Builds the texts the rules read from the two sides of a segment. make_segment_view first fills
 * the written, folded and mark-up texts, then has superscript_text walk the mark-up and rebuild
 * the plain text from it, and finally copies superscripts into the view inside the measurement
 * spans. Mark-up that cannot be walked, or that disagrees with the plain text, falls back to the
 * plain text. Offsets must stay shared between the folded text and the view, so a character is
 * replaced one UTF-16 unit for one.
 */
#include "local_qa/segment_view.hpp"

#include <optional>

namespace sorvantide::local_qa {
namespace {

char16_t lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool is_name_start(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool is_name_char(char16_t c) {
  return is_name_start(c) || (c >= u'0' && c <= u'9') || c == u':' || c == u'.' || c == u'-';
}

std::u16string lowered(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = lower(c);
  return out;
}

// Mark-up worth walking: a <sup> element or a ctype naming superscript.
bool mentions_superscript(std::u16string_view raw) {
  const std::u16string text = lowered(raw);
  for (std::size_t at = text.find(u"<sup"); at != std::u16string::npos;
       at = text.find(u"<sup", at + 1)) {
    // A name character after "<sup" means a longer element name, so "<supplier>" is passed over;
    // "<sup>", "<sup id=" and a "<sup" that ends the text count.
    if (at + 4 >= text.size() || !is_name_char(text[at + 4])) return true;
  }
  // Only a cheap hint: the word and the "<g" may be unrelated, and the walk in superscript_text
  // then settles the matter.
  return text.find(u"superscript") != std::u16string::npos && text.find(u"<g") != std::u16string::npos;
}

// Where `word` (lower-case ASCII) first stands in `text` at or after `from`, case ignored.
std::size_t find_caseless(std::u16string_view text, std::u16string_view word, std::size_t from) {
  // The addition on the left avoids the unsigned wrap that a subtraction would give when the text
  // is shorter than the word.
  for (std::size_t at = from; at + word.size() <= text.size(); ++at) {
    std::size_t k = 0;
    while (k < word.size() && lower(text[at + k]) == word[k]) ++k;
    if (k == word.size()) return at;
  }
  return std::u16string_view::npos;
}

// The value of the `ctype` attribute inside a tag's attribute text, lower-cased (the
// attribute name in any case). Only the value is copied: tags are read by the thousands.
std::u16string ctype_of(std::u16string_view text) {
  std::size_t at = 0;
  while ((at = find_caseless(text, u"ctype", at)) != std::u16string_view::npos) {
    // A name character in front makes this the tail of a longer name, as in "data-ctype".
    const bool word_start = at == 0 || !is_name_char(text[at - 1]);
    std::size_t i = at + 5;
    // Moves past this word before the checks, so that each `continue` looks for the next one
    // instead of finding the same one for ever.
    at = i;
    if (!word_start) continue;
    while (i < text.size() && text[i] == u' ') ++i;
    if (i >= text.size() || text[i] != u'=') continue;
    ++i;
    while (i < text.size() && text[i] == u' ') ++i;
    if (i >= text.size()) break;
    const char16_t quote = text[i];
    if (quote == u'"' || quote == u'\'') {
      const std::size_t close = text.find(quote, i + 1);
      // A quote that never closes yields no value at all, not the rest of the tag.
      if (close == std::u16string_view::npos) break;
      return lowered(text.substr(i + 1, close - i - 1));
    }
    std::size_t end = i;
    while (end < text.size() && text[end] != u' ' && text[end] != u'/' && text[end] != u'>') ++end;
    return lowered(text.substr(i, end - i));
  }
  return {};
}

// Excludes U+0000 and most other control characters, the surrogates, U+FFFE and U+FFFF;
// decode_entity leaves a reference to one of these undecoded.
bool allowed_in_xml(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Decodes the entity at `at` (which holds '&'); returns the code point and its length.
std::optional<std::pair<char32_t, std::size_t>> decode_entity(std::u16string_view text, std::size_t at) {
  static constexpr std::pair<std::u16string_view, char32_t> kNamed[] = {
      {u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&apos;", u'\''}};
  for (const auto& [name, value] : kNamed) {
    if (text.substr(at, name.size()) == name) return std::pair{value, name.size()};
  }
  if (text.substr(at, 2) != u"&#") return std::nullopt;
  std::size_t i = at + 2;
  const bool hex = i < text.size() && (text[i] == u'x' || text[i] == u'X');
  if (hex) ++i;
  const std::size_t digits_start = i;
  char32_t value = 0;
  // Eight digits at most, so even "&#xFFFFFFFF;" fits in 32 bits; a ninth digit leaves `i` short
  // of the ';' demanded below and the reference is refused.
  while (i < text.size() && i - digits_start < 8) {
    const char16_t c = text[i];
    int digit = -1;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (hex && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    if (digit < 0) break;
    value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    ++i;
  }
  if (i == digits_start || i >= text.size() || text[i] != u';') return std::nullopt;
  if (!allowed_in_xml(value)) return std::nullopt;
  // For "&#xB2;" at 0 the digits start at 3, the value is 11 * 16 + 2 = 178 and `i` stops at 5, so
  // the length is 6.
  return std::pair{value, i + 1 - at};
}

void append_code_point(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    // U+1F600 leaves 0xF600 here, which splits into 0xD83D and 0xDE00.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

// One unit in, one unit out; what is neither an ASCII digit nor a sign passes unchanged, so "2x"
// becomes "²x".
char16_t superscript_of(char16_t c) {
  static constexpr char16_t kDigits[] = {u'⁰', u'¹', u'²', u'³', u'⁴', u'⁵', u'⁶', u'⁷', u'⁸', u'⁹'};
  if (c >= u'0' && c <= u'9') return kDigits[c - u'0'];
  if (c == u'+') return u'⁺';
  if (c == u'-' || c == u'\u2212') return u'⁻';
  return c;
}

// `superscript` is the state in force inside the element, inherited or set by itself, so the walk
// only has to look at the innermost entry.
struct OpenElement {
  std::u16string name;
  bool superscript;
};

}  // namespace

std::optional<std::pair<char32_t, std::size_t>> decode_xml_entity(std::u16string_view text, std::size_t at) {
  return decode_entity(text, at);
}

std::u16string ctype_attribute(std::u16string_view attributes) { return ctype_of(attributes); }

// Walks the mark-up once with a stack of open elements and writes `decoded` and `mapped` in step,
// unit for unit. `decoded` serves only to prove that the mark-up says the same as `plain`:
// "m<sup>2</sup>" gives "m2" and "m²", and "m²" is returned when `plain` is "m2".
std::u16string superscript_text(std::u16string_view raw, std::u16string_view plain) {
  if (!mentions_superscript(raw)) return std::u16string(plain);
  std::u16string decoded;   // the text as the reader would see it
  std::u16string mapped;    // the same with superscript characters
  // Neither is longer than the mark-up: each entity and tag is longer than what it adds.
  decoded.reserve(raw.size());
  mapped.reserve(raw.size());
  std::vector<OpenElement> open;
  std::size_t i = 0;
  while (i < raw.size()) {
    const char16_t c = raw[i];
    if (c == u'<') {
      std::size_t j = i + 1;
      const bool closing = j < raw.size() && raw[j] == u'/';
      if (closing) ++j;
      if (j >= raw.size() || !is_name_start(raw[j])) return std::u16string(plain);
      const std::size_t name_start = j;
      while (j < raw.size() && is_name_char(raw[j])) ++j;
      const std::u16string name = lowered(raw.substr(name_start, j - name_start));
      const std::size_t close = raw.find(u'>', j);
      if (close == std::u16string_view::npos) return std::u16string(plain);
      const std::u16string_view attributes = raw.substr(j, close - j);
      const bool self_closing = !attributes.empty() && trim(attributes).ends_with(u'/');
      i = close + 1;
      // A self-closing tag holds no text, so it must not go on the stack, where nothing would
      // close it.
      if (self_closing) continue;
      if (closing) {
        // Elements must close in the reverse order of opening; otherwise it is unknown which text
        // is superscript.
        if (open.empty() || open.back().name != name) return std::u16string(plain);
        open.pop_back();
        continue;
      }
      const std::u16string ctype = ctype_of(attributes);
      // A nested element keeps the state around it unless it sets its own: <g> inside <sup> stays
      // superscript, while <sub> inside <sup> ends it until </sub>.
      bool superscript = !open.empty() && open.back().superscript;
      if (name == u"sup" || ctype == u"superscript") superscript = true;
      else if (name == u"sub" || ctype == u"subscript") superscript = false;
      open.push_back({name, superscript});
      continue;
    }
    const bool in_superscript = !open.empty() && open.back().superscript;
    if (c == u'&') {
      if (const auto entity = decode_entity(raw, i)) {
        const std::size_t before = decoded.size();
        append_code_point(decoded, entity->first);
        // A code point above U+FFFF adds two units, and both go to `mapped` to keep the lengths
        // equal.
        for (std::size_t k = before; k < decoded.size(); ++k) {
          mapped.push_back(in_superscript ? superscript_of(decoded[k]) : decoded[k]);
        }
        i += entity->second;
        continue;
      }
    }
    // A run of plain characters, up to the next tag or entity, in one piece.
    std::size_t run_end = i + 1;
    while (run_end < raw.size() && raw[run_end] != u'<' && raw[run_end] != u'&') ++run_end;
    // An '&' that starts no entity also lands here and stands for itself; the run holds at least
    // that one unit, so the walk moves on.
    const std::u16string_view run = raw.substr(i, run_end - i);
    decoded.append(run);
    if (in_superscript) {
      for (const char16_t unit : run) mapped.push_back(superscript_of(unit));
    } else {
      mapped.append(run);
    }
    i = run_end;
  }
  if (!open.empty()) return std::u16string(plain);
  if (same_text(decoded, plain)) return mapped;
  const std::u16string_view trimmed = trim(decoded);
  if (same_text(trimmed, plain)) {
    // The plain text may lack the outer white space of the mark-up. With `decoded` " m2 " and
    // `plain` "m2", `leading` is 1 and units 1 to 2 of `mapped` are returned, which works only
    // because both strings have the same length.
    const std::size_t leading = static_cast<std::size_t>(trimmed.data() - decoded.data());
    return mapped.substr(leading, trimmed.size());
  }
  return std::u16string(plain);
}

std::u16string apply_inside_spans(std::u16string_view folded, std::u16string_view superscript,
                                  const std::vector<TextSpan>& spans) {
  std::u16string out(folded);
  // Characters are paired by index alone, which means nothing once the lengths differ.
  if (folded.size() != superscript.size()) return out;
  for (const auto& span : spans) {
    for (std::size_t k = span.begin; k < span.end && k < out.size(); ++k) out[k] = superscript[k];
  }
  return out;
}

// The view starts out equal to the folded text, and each early return leaves it so. The returned
// object keeps a pointer to `segment`, which the caller must keep alive as long as that pointer is
// used.
SegmentView make_segment_view(const document::Segment& segment, const QASettings& options,
                              MeasurementSpanFinder measurement_spans) {
  SegmentView view;
  view.segment = &segment;
  auto fill = [](SideTexts& side, const std::string& plain, const std::string& raw) {
    side.written = to_utf16(plain);
    side.folded = fold_full_width_digits(side.written);
    side.view = side.folded;
    side.has_raw = !raw.empty();
    side.raw = side.has_raw ? to_utf16(raw) : side.written;
  };
  fill(view.source, segment.source, segment.raw_source);
  fill(view.target, segment.target, segment.raw_target);
  if (!options.wants_superscript_view()) return view;

  const auto superscript_side = [](const SideTexts& side) {
    if (!side.has_raw) return side.folded;
    // Digits are folded here too, so a side without superscripts comes out equal to `folded` and
    // the comparison below can end the work early.
    return fold_full_width_digits(superscript_text(side.raw, side.written));
  };
  const std::u16string source_sup = superscript_side(view.source);
  const std::u16string target_sup = superscript_side(view.target);
  if (same_text(source_sup, view.source.folded) && same_text(target_sup, view.target.folded)) return view;
  if (measurement_spans == nullptr) return view;
  // The spans are found in the superscript text but applied to the folded one. Superscripts
  // outside a measurement therefore stay as plain digits in the view.
  view.source.view = apply_inside_spans(view.source.folded, source_sup,
                                        measurement_spans(source_sup, target_sup));
  view.target.view = apply_inside_spans(view.target.folded, target_sup,
                                        measurement_spans(target_sup, source_sup));
  view.has_superscript_view =
      !same_text(view.source.view, view.source.folded) || !same_text(view.target.view, view.target.folded);
  return view;
}

}  // namespace sorvantide::local_qa
