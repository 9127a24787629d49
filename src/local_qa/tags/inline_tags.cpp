/*
 * Compares the inline tags of a target segment with those of its source and reports the
 * differences as issues. Raw text is parsed into tokens, and scan_tags joins each one to a reading
 * of its facts and comparison key, taken from a cache shared between threads or worked out on the
 * spot. TagCheck then works through malformed text, unpaired target tags and counts per key, and
 * looks at tag order if nothing was reported before. prepare_tag_facts has to run before
 * check_tags_step for the cache to be used. Token indices are UTF-16 offsets, so a tag list
 * belongs to the text it was scanned from.
 */
#include "local_qa/tags/inline_tags.hpp"

#include <algorithm>
#include <unordered_set>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "local_qa/regex.hpp"
#include "local_qa/utf16.hpp"

namespace sorvantide::local_qa {
namespace {

using Text = std::u16string;
using View = std::u16string_view;

// ---------------------------------------------------------------- small text helpers

bool is_word(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}
bool is_name_start(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
// Colon, dot and hyphen belong to a name, so "w:b" and "x-cf" are read whole instead of ending at
// the punctuation.
bool is_name_char(char16_t c) { return is_word(c) || c == u':' || c == u'.' || c == u'-'; }
bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v'; }

// Folds ASCII letters only, unit for unit, so the result is as long as the input. The checks below
// compare against lower-case literals and rely on their input having passed through here.
Text lower(View text) {
  Text out(text);
  for (auto& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return out;
}

bool contains(View text, View piece) { return text.find(piece) != View::npos; }

bool contains_any(View text, std::initializer_list<View> pieces) {
  return std::any_of(pieces.begin(), pieces.end(), [&](View p) { return contains(text, p); });
}

bool equals_any(View text, std::initializer_list<View> values) {
  return std::any_of(values.begin(), values.end(), [&](View v) { return text == v; });
}

// `prefix` followed only by digits, "_" or "-" (or nothing).
bool prefix_then_digits(View text, View prefix) {
  if (!text.starts_with(prefix)) return false;
  // With the prefix "sub" this accepts "sub", "sub3" and "sub_12" but rejects "subject", which a
  // plain prefix test would take for a subscript id.
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(prefix.size()), text.end(),
                     [](char16_t c) { return is_digit(c) || c == u'_' || c == u'-'; });
}

// Takes the first run of digits and ignores later ones: "rId12-3" gives "12". Text without digits
// gives an empty result, which callers treat as "no number".
Text first_digits(View text) {
  std::size_t i = 0;
  while (i < text.size() && !is_digit(text[i])) ++i;
  std::size_t j = i;
  while (j < text.size() && is_digit(text[j])) ++j;
  return Text(text.substr(i, j - i));
}

// Parses an element tag starting at `at` ('<'); returns its end (one past '>') or 0.
std::size_t tag_end(View text, std::size_t at, Text* name) {
  // Accepts "<" or "</", a name, and then whatever comes before the next ">". A "<" met first
  // makes it fail, so in "<b <i>" nothing is found at 0 but a tag is found at 3. No tag therefore
  // contains a second "<".
  std::size_t j = at + 1;
  if (j < text.size() && text[j] == u'/') ++j;
  if (j >= text.size() || !is_name_start(text[j])) return 0;
  const std::size_t name_start = j;
  while (j < text.size() && is_name_char(text[j])) ++j;
  // The name is stored before the closing ">" is confirmed, so it means nothing to the caller when
  // the result is 0.
  if (name != nullptr) *name = Text(text.substr(name_start, j - name_start));
  // The unit after the name may be a slash as well as a blank, so for "<x/>" the slash is taken
  // here and j already stands on ">".
  if (j < text.size() && text[j] != u'<' && text[j] != u'>' && !is_word(text[j])) {
    ++j;
    while (j < text.size() && text[j] != u'<' && text[j] != u'>') ++j;
  }
  if (j < text.size() && text[j] == u'/') ++j;
  if (j >= text.size() || text[j] != u'>') return 0;
  return j + 1;
}

// The value of the first of `names` given as an attribute (quoted or not), in text order.
Text attribute_value(View raw, std::initializer_list<View> names) {
  // The outer loop walks the text and the inner one the names, so position wins over the order of
  // the list: <x mid="7" id="3"/> asked for id and mid gives 7.
  for (std::size_t p = 0; p < raw.size(); ++p) {
    // A name has to start at a word boundary; otherwise the "id" inside "mid" would be read as an
    // id attribute.
    if (p > 0 && is_word(raw[p - 1])) continue;
    for (View attribute : names) {
      // The first unit rules out most places before the whole name is compared.
      if (raw[p] != attribute.front() || raw.substr(p, attribute.size()) != attribute) continue;
      std::size_t j = p + attribute.size();
      // The name has to end here too, so "idx=" does not count as "id".
      if (j < raw.size() && is_word(raw[j])) continue;
      while (j < raw.size() && is_blank(raw[j])) ++j;
      if (j >= raw.size() || raw[j] != u'=') continue;
      ++j;
      while (j < raw.size() && is_blank(raw[j])) ++j;
      if (j >= raw.size()) continue;
      if (raw[j] == u'"' || raw[j] == u'\'') {
        const std::size_t close = raw.find(raw[j], j + 1);
        // A quote without a partner yields no value; the search goes on with the next name or
        // place.
        if (close == View::npos) continue;
        // An empty quoted value returns empty text, which callers cannot tell from a missing
        // attribute.
        return Text(raw.substr(j + 1, close - j - 1));
      }
      std::size_t end = j;
      while (end < raw.size() && !is_blank(raw[end]) && raw[end] != u'>') ++end;
      if (end == j) continue;
      return Text(raw.substr(j, end - j));
    }
  }
  return {};
}

// Builds a token when a complete tag starts at `at`. The raw text is copied, so the token stays
// valid after the scanned text is gone, while its index still refers to that text.
std::optional<TagToken> parse_token(View text, std::size_t at) {
  TagToken token;
  const std::size_t end = tag_end(text, at, &token.name);
  if (end == 0) return std::nullopt;
  token.raw = Text(text.substr(at, end - at));
  token.index = at;
  token.id = attribute_value(token.raw, {u"id", u"mid", u"rid", u"xid", u"cid"});
  // The self-closing form is tested before "</", so a tag that has both is standalone. Pairing
  // later on depends on this: standalone tags are never pushed on a stack or matched to a closing
  // tag.
  if (token.raw.ends_with(u"/>") || token.raw.ends_with(u"/ >")) token.type = TagType::standalone;
  else if (token.raw.starts_with(u"</")) token.type = TagType::close;
  else token.type = TagType::open;
  return token;
}

std::vector<TagToken> all_tags(View text) {
  std::vector<TagToken> tokens;
  // A "<" that starts no complete tag is passed over by one unit, so a real tag right after it is
  // still found.
  for (std::size_t i = text.find(u'<'); i != View::npos; i = text.find(u'<', i + 1)) {
    if (auto token = parse_token(text, i)) {
      // Moves to the closing ">" of the tag just read; the loop's i + 1 then continues with the
      // first unit after it.
      i = token->index + token->raw.size() - 1;
      tokens.push_back(std::move(*token));
    }
  }
  return tokens;
}

Text strip_tags(View text) {
  Text out;
  std::size_t i = 0;
  while (i < text.size()) {
    // A "<" that starts no complete tag is kept as ordinary text, so "a < b" comes out unchanged.
    if (text[i] == u'<') {
      const std::size_t end = tag_end(text, i, nullptr);
      if (end != 0) {
        i = end;
        continue;
      }
    }
    out.push_back(text[i++]);
  }
  return out;
}

// ---------------------------------------------------------------- what a tag is

const document::TagDefinition* find_definition(const TagDefinitions* defs, View id) {
  // Looks the id up as written and then by its first run of digits, so "bpt12" also finds a
  // definition stored under "12". The result points into the map and holds as long as that entry
  // does.
  if (defs == nullptr || defs->empty() || id.empty()) return nullptr;
  const auto found = defs->find(to_utf8(id));
  if (found != defs->end()) return &found->second;
  const Text digits = first_digits(id);
  if (digits.empty()) return nullptr;
  const auto by_digits = defs->find(to_utf8(digits));
  return by_digits != defs->end() ? &by_digits->second : nullptr;
}

// Joins the parts of a definition in lower case for substring tests. Parts that are not set count
// as empty, and a null definition gives empty text, so callers need no check of their own.
Text definition_text(const document::TagDefinition* def, bool with_ept) {
  if (def == nullptr) return {};
  std::string joined = def->bpt.value_or("") + def->ph.value_or("");
  if (with_ept) joined += def->ept.value_or("");
  return lower(to_utf16(joined));
}

// Everything the rule asks about one tag, worked out once.
struct TagFacts {
  // Both lower-case copies exist so that the many literal tests do not fold the text again.
  Text lower_raw;
  Text lower_id;
  Text kind;  // "fmt:bold", ... or empty
  bool comment = false;
  // Set for tags that carry nothing but character style; such tags are left out of the comparison
  // when ignore_cf_style is on.
  bool style_only = false;
  bool has_ph_definition = false;
  // Points into the tag definitions passed in, so those must stay in place and unchanged as long
  // as the facts are used, including facts kept in the cache.
  const document::TagDefinition* definition = nullptr;
};

// Whether the tag has ctype="value" or ctype='value'.
bool has_ctype(View lower_raw, View value) {
  // Tries every "ctype=" in the tag. The closing quote must follow the value directly and equal
  // the opening one, so asking for "b" does not match ctype="bold".
  for (std::size_t at = lower_raw.find(u"ctype="); at != View::npos; at = lower_raw.find(u"ctype=", at + 1)) {
    const std::size_t open = at + 6;
    if (open >= lower_raw.size() || (lower_raw[open] != u'"' && lower_raw[open] != u'\'')) continue;
    if (lower_raw.substr(open + 1, value.size()) == value && open + 1 + value.size() < lower_raw.size() &&
        lower_raw[open + 1 + value.size()] == lower_raw[open]) {
      return true;
    }
  }
  return false;
}

// Decides the format by the first group that matches: subscript, superscript, bold and italic,
// underline, strikethrough. A tag that is both bold and subscript is therefore "fmt:subscript".
// The evidence may come from the tag text, its id or its definition, all expected in lower case.
// Without evidence the kind is empty and tag_key falls back to the id.
Text format_kind(View raw, View id, View def) {
  const bool subscript = contains(raw, u"subscript") || has_ctype(raw, u"sub") || has_ctype(raw, u"subscript") ||
                         equals_any(id, {u"subscript", u"sub"}) || prefix_then_digits(id, u"sub") ||
                         contains_any(def, {u"subscript=true", u"subscript=\"true\"", u"val=\"subscript\"",
                                            u"position=\"subscript\""});
  if (subscript) return u"fmt:subscript";
  const bool superscript =
      contains(raw, u"superscript") || has_ctype(raw, u"sup") || has_ctype(raw, u"superscript") ||
      equals_any(id, {u"superscript", u"super", u"sup"}) || prefix_then_digits(id, u"sup") ||
      contains_any(def, {u"superscript=true", u"superscript=\"true\"", u"val=\"superscript\"",
                         u"position=\"superscript\""});
  if (superscript) return u"fmt:superscript";
  const bool bold = contains(raw, u"bold") || has_ctype(raw, u"b") || has_ctype(raw, u"bold") ||
                    equals_any(id, {u"bold", u"b", u"strong"}) || prefix_then_digits(id, u"bold") ||
                    contains_any(def, {u"bold=true", u"bold=\"true\"", u"val=\"bold\"", u"<w:b/>",
                                       u"key=\"bold\">true"});
  const bool italic = contains(raw, u"italic") || has_ctype(raw, u"i") || has_ctype(raw, u"italic") ||
                      equals_any(id, {u"italic", u"i", u"em"}) || prefix_then_digits(id, u"italic") ||
                      contains_any(def, {u"italic=true", u"italic=\"true\"", u"val=\"italic\"", u"<w:i/>",
                                         u"key=\"italic\">true"});
  // The combination has to be tested before its two parts; with bold first, a bold italic tag
  // would share a key with plain bold and the loss of the italic would go unnoticed.
  if (bold && italic) return u"fmt:bolditalic";
  if (bold) return u"fmt:bold";
  if (italic) return u"fmt:italic";
  if (contains_any(raw, {u"underlined", u"underline", u"ctype=\"u\""}) ||
      equals_any(id, {u"underlined", u"underline", u"u"}) ||
      contains_any(def, {u"underline=true", u"underline=single"})) {
    return u"fmt:underline";
  }
  if (contains_any(raw, {u"strikethrough", u"strike"}) || equals_any(id, {u"strikethrough", u"strike", u"del"}) ||
      contains_any(def, {u"strikethrough=true", u"strike=true"})) {
    return u"fmt:strikethrough";
  }
  return {};
}

// Matches substrings of the whole tag, so one "cid=" anywhere in it is enough. A closing tag such
// as "</mrk>" carries none of these marks and is not recognised by itself; scan_tags and the
// pairing steps have to treat it through its opening tag.
bool is_comment_tag(View lower_raw, View lower_name) {
  return contains_any(lower_raw, {u"mtype=\"x-sdl-comment\"", u"mtype='x-sdl-comment'", u"x-sdl-comment",
                                  u"x-sdl-location", u"x-sdl-feedback", u"mtype=\"comment\"",
                                  u"mtype='comment'", u"ctype=\"comment\"", u"ctype='comment'", u"cid="}) ||
         lower_name == u"comment" || lower_name == u"cmt";
}

// A cf element: "<cf" / "</cf" followed by "style", a blank, ">", "/" or "=".
bool is_cf_element(View lower_raw) {
  // Skips "<" or "</" before looking for the name. The test of the unit after "cf" keeps longer
  // names that merely begin with these letters from matching, apart from those that continue with
  // "style".
  std::size_t at = lower_raw.starts_with(u"</") ? 2 : 1;
  if (lower_raw.substr(at, 2) != u"cf") return false;
  at += 2;
  if (at >= lower_raw.size()) return false;
  const char16_t next = lower_raw[at];
  return lower_raw.substr(at, 5) == u"style" || is_blank(next) || next == u'>' || next == u'/' || next == u'=';
}

// "cf" as a word followed later by "style=".
bool cf_word_then_style(View lower_raw) {
  for (std::size_t at = lower_raw.find(u"cf"); at != View::npos; at = lower_raw.find(u"cf", at + 1)) {
    const bool start = at == 0 || !is_word(lower_raw[at - 1]);
    const bool end = at + 2 >= lower_raw.size() || !is_word(lower_raw[at + 2]);
    if (start && end && lower_raw.find(u"style=", at + 2) != View::npos) return true;
  }
  return false;
}

// Asks the definition first and the tag text second. In both, signs of real formatting or content
// are tested before signs of mere style, because a definition often holds both: one with "font"
// and "bold=true" must stay in the comparison. A definition with neither kind of sign leaves the
// decision to the tag text.
bool style_only(View lower_raw, const TagDefinitions* defs) {
  const Text id_attribute = attribute_value(lower_raw, {u"id"});
  if (const auto* def = find_definition(defs, id_attribute)) {
    // The ept part is left out here, while format_kind gets it: the decision rests on what the
    // opening part or placeholder says.
    const Text text = definition_text(def, false);
    if (contains_any(text, {u"bold=true", u"bold=\"true\"", u"b=true", u"bold =", u"bold=\"", u"<w:b/>",
                            u"&lt;w:b/&gt;", u"italic=true", u"italic=\"true\"", u"i=true", u"italic =",
                            u"italic=\"", u"<w:i/>", u"&lt;w:i/&gt;", u"subscript", u"superscript",
                            u"underline", u"strike", u"del", u"equation", u"formula", u"math"})) {
      return false;
    }
    if (contains_any(text, {u"standardschrift", u"default paragraph font", u"cf", u"font", u"size", u"style",
                            u"color=auto", u"nfa=true"})) {
      return true;
    }
  }
  // These words veto the style tests below, so a cf tag that also says bold=true is not dropped as
  // style.
  if (contains_any(lower_raw, {u"equation", u"formula", u"math", u"link", u"image", u"subscript", u"superscript",
                               u"bold=true", u"bold=\"true\"", u"italic=true", u"italic=\"true\""})) {
    return false;
  }
  if (is_cf_element(lower_raw)) return true;
  if (has_ctype(lower_raw, u"cf") || has_ctype(lower_raw, u"x-cf") || has_ctype(lower_raw, u"cf-style") ||
      has_ctype(lower_raw, u"x-cf-style")) {
    return true;
  }
  if (contains_any(lower_raw, {u"standardschrift", u"default paragraph font", u"cfstyle", u"cf style"})) return true;
  if (cf_word_then_style(lower_raw)) return true;
  return contains(lower_raw, u"style=") && contains(lower_raw, u"color=auto");
}

// Works out the facts from the token and the definitions alone, with no regard to neighbouring
// tags. That is what allows a reading to be cached under the tag's text.
TagFacts facts_of(const TagToken& token, const TagDefinitions* defs) {
  TagFacts facts;
  facts.lower_raw = lower(token.raw);
  facts.lower_id = lower(token.id);
  facts.definition = find_definition(defs, token.id);
  facts.kind = format_kind(facts.lower_raw, facts.lower_id, definition_text(facts.definition, true));
  facts.comment = is_comment_tag(facts.lower_raw, lower(token.name));
  // A standalone placeholder stands for content (a footnote reference, say) even when its
  // definition names a style: only paired formatting tags can be style-only.
  const Text lower_name = lower(token.name);
  const bool placeholder = token.type == TagType::standalone && (lower_name == u"x" || lower_name == u"ph");
  facts.style_only = !placeholder && style_only(facts.lower_raw, defs);
  facts.has_ph_definition = facts.definition != nullptr && facts.definition->ph.has_value();
  return facts;
}

bool mentions_equation(View lower_raw) { return contains_any(lower_raw, {u"equation", u"formula", u"math"}); }

// The order matters: an equation wins over a format and a format over a placeholder. The category
// decides in compare_counts which missing and extra tags may be taken as a substitution.
Text tag_category(const TagToken& token, const TagFacts& facts) {
  if (mentions_equation(facts.lower_raw)) return u"equation";
  if (!facts.kind.empty()) return u"format";
  const Text name = lower(token.name);
  if (token.raw.ends_with(u"/>") || name == u"x" || name == u"ph") return u"placeholder";
  return u"other";
}

// Standalone tags are excluded whatever their kind. The raw text is consulted as well, because the
// words may appear in a tag whose kind names another format.
bool is_formatting(const TagToken& token, const TagFacts& facts) {
  if (token.type == TagType::standalone) return false;
  return !facts.kind.empty() ||
         contains_any(facts.lower_raw, {u"italic", u"bold", u"subscript", u"superscript", u"underline",
                                        u"strikethrough", u"x-cf-font", u"ctype=\"italic\"", u"ctype=\"bold\""});
}

// Wider than the placeholder category: a paired tag counts as well when it mentions an equation,
// is a comment or has a ph definition. A tag can be both this and formatting, and check_order has
// to cope with that.
bool is_placeholder_like(const TagToken& token, const TagFacts& facts) {
  const Text name = lower(token.name);
  return token.type == TagType::standalone || mentions_equation(facts.lower_raw) || facts.comment ||
         name == u"x" || name == u"ph" || facts.has_ph_definition;
}

Text decode_basic_entities(View text) {
  Text out(text);
  static constexpr std::array<std::pair<View, View>, 4> kEntities = {
      {{u"&lt;", u"<"}, {u"&gt;", u">"}, {u"&quot;", u"\""}, {u"&apos;", u"'"}}};
  for (const auto& [entity, replacement] : kEntities) {
    // Resumes after the replacement, so the text just written is not examined again. No
    // replacement contains "&", so one pass per entity cannot create a new entity.
    for (std::size_t at = out.find(entity); at != Text::npos; at = out.find(entity, at + replacement.size())) {
      out.replace(at, entity.size(), replacement);
    }
  }
  return out;
}

bool is_ole_bookmark(View text) {
  // Compiled once, on first use. The name may be quoted or not and the w: prefix is optional, but
  // digits must follow OLE_LINK, and the element must stand at the start of the trimmed, decoded
  // text.
  static const Regex pattern(
      u"^<\\s*(?:w:)?bookmark(?:start|end)\\b[^>]*\\b(?:w:)?name\\s*=\\s*[\"']?OLE_LINK\\d+", Regex::icase);
  return pattern.search(trim(decode_basic_entities(text))).has_value();
}

// The bookmark may stand in the tag itself or in the bpt or ph text of its definition, where its
// angle brackets can be written as entities.
bool is_word_bookmark(const TagToken& token, const TagFacts& facts) {
  if (is_ole_bookmark(token.raw)) return true;
  if (facts.definition == nullptr) return false;
  return (facts.definition->bpt && is_ole_bookmark(to_utf16(*facts.definition->bpt))) ||
         (facts.definition->ph && is_ole_bookmark(to_utf16(*facts.definition->ph)));
}

// Names a tag for messages, testing equation and comment before the format. A tag with id "bold3"
// becomes "bold 3"; one named "g" with id "12" and no known format becomes "g 12". Tags with equal
// names produce equal messages, which matters for first_of_message.
Text friendly_name(const TagToken& token, const TagFacts& facts, bool chinese) {
  Text number = first_digits(token.id);
  // Needed for tokens put together by friendly_name_of_text from incomplete text: their id is not
  // filled in, but the attribute may still be readable.
  if (number.empty()) number = first_digits(attribute_value(token.raw, {u"id", u"mid", u"xid"}));
  const auto with_number = [&](View word) {
    return number.empty() ? Text(word) : Text(word) + u" " + number;
  };
  if (mentions_equation(facts.lower_raw)) return with_number(chinese ? u"公式" : u"equation");
  if (facts.comment) return chinese ? u"备注" : u"comment";
  if (facts.kind == u"fmt:bolditalic") return with_number(chinese ? u"粗斜体" : u"bold italic");
  if (facts.kind == u"fmt:bold") return with_number(chinese ? u"粗体" : u"bold");
  if (facts.kind == u"fmt:italic") return with_number(chinese ? u"斜体" : u"italic");
  if (facts.kind == u"fmt:subscript") return with_number(chinese ? u"下标" : u"subscript");
  if (facts.kind == u"fmt:superscript") return with_number(chinese ? u"上标" : u"superscript");
  if (facts.kind == u"fmt:underline") return with_number(chinese ? u"下划线" : u"underline");
  if (facts.kind == u"fmt:strikethrough") return with_number(chinese ? u"删除线" : u"strikethrough");
  const Text word = token.name.empty() ? Text(u"tag") : token.name;
  if (!token.id.empty()) return word + u" " + token.id;
  return with_number(word);
}

// The friendly name of a tag known only by its text (unclosed tags): parsed when it is a
// complete tag; otherwise named by the first element name in it ("<b" is "b", text with
// no element name is "tag"), with the number of its id attribute when it has one.
Text friendly_name_of_text(View raw, const TagDefinitions* defs, bool chinese) {
  // The length test makes sure the tag is the whole text; a complete tag followed by more text
  // takes the path below.
  if (auto token = parse_token(raw, 0); token && token->raw.size() == raw.size()) {
    return friendly_name(*token, facts_of(*token, defs), chinese);
  }
  static const Regex element_name(u"<\\s*/?\\s*([A-Za-z_][A-Za-z0-9_:.-]*)");
  // Only raw, name and type are filled in. The id stays empty, so no definition is found through
  // it and the format has to show in the raw text.
  TagToken token;
  token.raw = Text(raw);
  if (const auto m = element_name.search(raw)) {
    token.name = Text(raw.substr(m->groups[0]->first, m->groups[0]->second - m->groups[0]->first));
  }
  token.type = raw.ends_with(u"/>") ? TagType::standalone : TagType::open;
  return friendly_name(token, facts_of(token, defs), chinese);
}

// Tags with equal keys are interchangeable for counting. A known format replaces the id, so
// "bold1" and "bold2" on the element g both give "g#fmt:bold#paired" and renumbering is no
// difference; without a format the id counts, as in "g#12#paired". The name keeps its case.
Text tag_key(const TagToken& token, const TagFacts& facts) {
  return token.name + u"#" + (facts.kind.empty() ? token.id : facts.kind) + u"#" +
         (token.type == TagType::standalone ? u"standalone" : u"paired");
}

// What a tag's text alone decides: its facts, its key and its element name in lower case.
struct TagReading {
  TagFacts facts;
  Text key;
  Text lower_name;
};

// A tag with everything worked out. The reading is shared, not copied: the run's cache
// keeps it, or, when the cache is full or absent, the tag's own `owned` does (copies of
// the tag share it).
struct Tag {
  TagToken token;
  // Points into the cache or at the object held by `owned`. Copying or moving a Tag leaves it
  // valid, because neither moves the reading itself.
  const TagReading* reading = nullptr;
  std::shared_ptr<const TagReading> owned;

  const TagFacts& facts() const { return reading->facts; }
  const Text& key() const { return reading->key; }
};

TagReading read_tag(const TagToken& token, const TagDefinitions* defs) {
  TagReading reading;
  reading.facts = facts_of(token, defs);
  reading.key = tag_key(token, reading.facts);
  reading.lower_name = lower(token.name);
  return reading;
}

}  // namespace

// Shares tag readings between the segments of a run and between threads. The key is the tag's text
// alone, so one cache must be used with one set of definitions; the readings also hold pointers
// into that set. Entries are not removed or changed, which is why callers may keep the returned
// pointer without a lock.
class TagFactsCache {
 public:
  // The reading of `token` (parsed from its text, so the text decides it), worked out on
  // first use; the entry stays put for the cache's life. Null once the cache is full (a
  // document of countless distinct tags): the caller then reads the tag itself.
  const TagReading* reading(const TagToken& token, const TagDefinitions* defs) {
    // The shard is chosen by the hash of the text, so equal tags meet in the same shard and
    // threads that read different tags seldom wait for each other.
    Shard& shard = shards_[std::hash<View>()(token.raw) % shards_.size()];
    {
      std::lock_guard lock(shard.mutex);
      const auto found = shard.entries.find(token.raw);
      if (found != shard.entries.end()) return found->second.get();
      // The limit holds per shard and is tested after the lookup, so a full shard still serves the
      // tags it knows and turns away just the new ones.
      if (shard.entries.size() >= kMaxEntriesPerShard) return nullptr;
    }
    // The reading is made without holding the lock, since it involves many text searches. The
    // price is that two threads may do the same work once each, and that a shard can end slightly
    // above its limit.
    auto made = std::make_unique<TagReading>(read_tag(token, defs));
    std::lock_guard lock(shard.mutex);
    // Another thread may have read the same tag meanwhile: the first entry stays.
    return shard.entries.try_emplace(token.raw, std::move(made)).first->second.get();
  }

 private:
  static constexpr std::size_t kMaxEntriesPerShard = 4096;
  struct Shard {
    std::mutex mutex;
    // The unique_ptr keeps each reading at a fixed address however the table grows.
    std::unordered_map<Text, std::unique_ptr<TagReading>> entries;
  };
  std::array<Shard, 16> shards_;
};

namespace {

// `scanInlineTags` keeping what was worked out about each tag.
std::vector<Tag> scan_tags(View raw, const TagScanOptions& options) {
  struct Open {
    Text name;
    bool ignored;
  };
  std::vector<Tag> out;
  std::vector<Open> stack;
  for (auto& token : all_tags(raw)) {
    const TagReading* cached =
        options.facts_cache != nullptr ? options.facts_cache->reading(token, options.tag_defs) : nullptr;
    std::shared_ptr<const TagReading> owned;
    // The fallback for a missing cache or a full shard; the tag then owns its reading.
    if (cached == nullptr) owned = std::make_shared<const TagReading>(read_tag(token, options.tag_defs));
    const TagReading& reading = cached != nullptr ? *cached : *owned;
    const TagFacts& facts = reading.facts;
    const bool ignored = (options.ignore_cf_style && facts.style_only) || (options.ignore_comments && facts.comment);
    const Text& name = reading.lower_name;
    bool keep = !ignored;
    if (token.type == TagType::close) {
      // For a closing tag the comment flag is not consulted here: whether it goes with an ignored
      // comment is decided by the opening tag it meets below. Without such a partner it stays in
      // the list.
      keep = !(options.ignore_cf_style && facts.style_only);
      for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        // The nearest open tag of the same name is the partner. Names beginning with "cf" pair
        // with each other even when they differ, so an opening "cfstyle" is closed by "cf".
        if (it->name == name || (it->name.starts_with(u"cf") && name.starts_with(u"cf"))) {
          keep = keep && !it->ignored;
          // std::next(it).base() is the forward iterator to the element `it` refers to. Just that
          // element is removed, so unclosed tags above it still wait for their own closing tags.
          stack.erase(std::next(it).base());
          break;
        }
      }
    } else if (token.type == TagType::open) {
      stack.push_back({name, ignored});
    }
    // Moving the shared_ptr does not move the reading it points to, so the address taken from
    // `reading` stays right.
    if (keep) out.push_back({std::move(token), &reading, std::move(owned)});
  }
  return out;
}

// ---------------------------------------------------------------- Latin phrases

struct LatinPhrase {
  Regex pattern;
  // Views of string literals, so they remain valid for as long as the static list does.
  std::vector<View> translations;
};

// Built once, on first use, and constant afterwards, so threads can share it. One hit on any
// translation of a phrase is enough, hence the short forms next to longer ones.
const std::vector<LatinPhrase>& latin_phrases() {
  static const std::vector<LatinPhrase> phrases = [] {
    const auto phrase = [](View body, std::vector<View> translations) {
      // The end is a lookahead for a text end, word boundary or comma. In "e.g. mice" the final
      // dot is followed by a blank, where there is no boundary, so the match gives up the optional
      // dot and ends after "g".
      const Text pattern = Text(u"(?:^|\\b)(?:") + Text(body) + u")(?=$|\\b|,)";
      return LatinPhrase{Regex(pattern, Regex::icase), std::move(translations)};
    };
    std::vector<LatinPhrase> list;
    list.push_back(phrase(u"e\\.g\\.?", {u"例如", u"比如"}));
    list.push_back(phrase(u"i\\.e\\.?", {u"即", u"也就是"}));
    list.push_back(phrase(u"in\\s+vitro", {u"体外"}));
    list.push_back(phrase(u"in\\s+vivo", {u"体内"}));
    list.push_back(phrase(u"ex\\s+vivo", {u"离体"}));
    list.push_back(phrase(u"in\\s+situ", {u"原位"}));
    list.push_back(phrase(u"in\\s+silico", {u"计算机模拟", u"模拟"}));
    list.push_back(phrase(u"et\\s+al\\.?", {u"等", u"等人"}));
    list.push_back(phrase(u"de\\s+novo", {u"从头", u"新生"}));
    list.push_back(phrase(u"ad\\s+hoc", {u"特别", u"临时的", u"特别的"}));
    list.push_back(phrase(u"inter\\s+alia", {u"特别是", u"其中包括"}));
    list.push_back(phrase(u"per\\s+se", {u"本身"}));
    list.push_back(phrase(u"vice\\s+versa", {u"反之亦然"}));
    list.push_back(phrase(u"cynomolgus", {u"食蟹猴"}));
    list.push_back(phrase(u"(?:S\\.|Streptococcus)\\s+pyogenes", {u"酿脓链球菌", u"化脓链球菌", u"链球菌"}));
    list.push_back(phrase(u"(?:S\\.|Staphylococcus)\\s+aureus", {u"金黄色葡萄球菌", u"葡萄球菌"}));
    list.push_back(phrase(u"Acidaminococcus(?:\\s+sp\\.?)?", {u"氨基酸球菌属", u"氨基酸球菌"}));
    list.push_back(phrase(u"Homo\\s+sapiens", {u"智人", u"人"}));
    list.push_back(phrase(u"see\\s+also|see|also", {u"还参见", u"参见", u"参看"}));
    // Anchored to the whole text, unlike the phrases above: a lone "t" inside a longer text must
    // not count.
    list.push_back(LatinPhrase{Regex(u"^(?:t|t-)$", Regex::icase), {u"叔"}});
    return list;
  }();
  return phrases;
}

// True when one listed phrase occurs in `text` and one of its translations occurs anywhere in the
// target. A phrase whose translation is not found does not end the search; later phrases still get
// their chance.
bool latin_phrase_rendered(View text, View raw_target) {
  for (const auto& phrase : latin_phrases()) {
    if (!phrase.pattern.search(text)) continue;
    for (View translation : phrase.translations) {
      if (contains(raw_target, translation)) return true;
    }
  }
  return false;
}

bool only_digits(View text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_digit); }

// Italic around Latin phrases (and numbers) that a Chinese target writes without italics.
bool italic_exempt(View enclosed, View raw_target) {
  // Splits at blanks, list punctuation, slashes and the words for "and" and "or" in both
  // languages, so that each member of an enumeration is judged by itself.
  static const Regex separators(u"\\s+|[,，、/或与及]|\\band\\b|\\bor\\b", Regex::icase);
  bool every_piece = true;
  std::size_t start = 0;
  const auto check_piece = [&](View piece) {
    // Empty pieces between neighbouring separators and plain numbers need no translation. Italic
    // "12, 34" is therefore exempt whatever the target says.
    if (piece.empty() || only_digits(piece)) return;
    if (!latin_phrase_rendered(piece, raw_target)) every_piece = false;
  };
  for (const auto& match : separators.find_all(enclosed)) {
    if (match.end == match.begin) continue;
    check_piece(enclosed.substr(start, match.begin - start));
    start = match.end;
  }
  check_piece(enclosed.substr(start));
  // The whole text has to be tried as well, since splitting at blanks breaks phrases apart: "in
  // vitro" becomes "in" and "vitro", which match nothing, while the unsplit text matches and needs
  // "体外" in the target.
  return every_piece || latin_phrase_rendered(enclosed, raw_target);
}

bool single_letter(View text) {
  if (text.empty()) return false;
  std::size_t i = 0;
  UChar32 c;
  // Reads a whole code point, so a letter stored as a surrogate pair still counts as one; i then
  // equals the size if nothing follows.
  U16_NEXT(text.data(), i, text.size(), c);
  return i == text.size() && u_isalpha(c);
}

// ---------------------------------------------------------------- the rule

// The index (in `list`) of the closing tag that closes list[open]: the next closing tag of
// the same name, counting nested opening tags of that name.
std::optional<std::size_t> matching_close(const std::vector<Tag>& list, std::size_t open) {
  // Names are compared in lower case, and tags of other names are skipped, so overlapping pairs
  // still find their partners. In <g><g></g></g> the depth goes to 1 and back to 0, and the outer
  // tag gets the last one.
  const Text name = lower(list[open].token.name);
  int depth = 0;
  for (std::size_t k = open + 1; k < list.size(); ++k) {
    if (lower(list[k].token.name) != name) continue;
    if (list[k].token.type == TagType::open) ++depth;
    if (list[k].token.type == TagType::close) {
      if (depth == 0) return k;
      --depth;
    }
  }
  return std::nullopt;
}

// `raw` must be the text `list` was scanned from, because token indices are used as offsets into
// it. Empty text is returned both for a missing closing tag and for a pair with nothing but tags
// or blanks inside; encloses_nothing tells the two apart.
Text enclosed_text(View raw, const std::vector<Tag>& list, std::size_t open) {
  const auto close = matching_close(list, open);
  if (!close) return {};
  const std::size_t begin = list[open].token.index + list[open].token.raw.size();
  const std::size_t end = list[*close].token.index;
  if (end <= begin) return {};
  return Text(trim(strip_tags(raw.substr(begin, end - begin))));
}

bool encloses_nothing(View raw, const std::vector<Tag>& list, std::size_t open) {
  return matching_close(list, open).has_value() && enclosed_text(raw, list, open).empty();
}

struct KeyCount {
  std::size_t count = 0;
  std::vector<std::size_t> tokens;  // indices into the counting list (opening and standalone)
};

// Counts opening and standalone tags; closing tags are left out so that a pair counts once. The
// ordered map makes the issues come out in key order, the same on each run.
std::map<Text, KeyCount> count_by_key(const std::vector<Tag>& list) {
  std::map<Text, KeyCount> counts;
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (list[k].token.type == TagType::close) continue;
    auto& entry = counts[list[k].key()];
    ++entry.count;
    entry.tokens.push_back(k);
  }
  return counts;
}

struct MissingEntry {
  // Points into the source list of compare_counts, which must not change while the entry is in
  // use.
  const Tag* tag;
  Text key;
  Text name;
  Text category;
  // One entry stands for one missing occurrence; step 8 brings this to 0 when the occurrence is
  // explained by a substitution.
  int count = 1;
};

struct ExtraEntry {
  Text key;
  std::size_t source_count = 0;
  std::size_t target_count = 0;
  const Tag* first;
  Text name;
  Text category;
  // How many surplus occurrences are still unexplained, in contrast to MissingEntry, where each
  // occurrence has its own entry. source_count and target_count keep the full numbers for the
  // message.
  int count = 0;
};

class TagCheck {
 public:
  // Holds references and views to its arguments, so these must outlive the object;
  // check_inline_tags uses it as a temporary within one call. The language of the tag names is
  // told from the text for the tag category.
  TagCheck(const std::string& segment_id, View raw_source, View raw_target, const Texts& texts,
           const TagScanOptions& options)
      : segment_id_(segment_id), raw_source_(raw_source), raw_target_(raw_target), texts_(texts),
        options_(options), chinese_(texts.text(TextKey::tags) == "标签错误") {}

  std::vector<QAIssue> run() {
    const auto source = scan_tags(raw_source_, options_);
    const auto target = scan_tags(raw_target_, options_);
    // Searches the raw text because an incomplete tag such as "<b" gives no token and would be
    // invisible to the steps that follow. It is reported even if neither side has a complete tag.
    const auto malformed = find_malformed_tag(raw_target_);
    if (malformed) report_unclosed_text(*malformed, {});
    if (source.empty() && target.empty()) return std::move(issues_);

    // Works on the full scan result, comments included, before counting_set thins out the list.
    report_unpaired(target);
    const auto source_set = counting_set(source, false);
    const auto target_set = counting_set(target, true);
    compare_counts(source_set, target_set);
    // Runs just when the steps above found nothing, so an unclosed or missing tag is not
    // accompanied by an order issue that may merely follow from it.
    if (issues_.empty()) check_order(source_set, target_set);
    return std::move(issues_);
  }

 private:
  // The reference points into issues_ and is invalid after the next call, so an issue has to be
  // completed before another is added.
  QAIssue& add(Severity severity, std::string message) {
    QAIssue issue;
    issue.segment_id = segment_id_;
    issue.severity = severity;
    issue.category = std::string(texts_.text(TextKey::tags));
    issue.message = std::move(message);
    issue.suggestion = std::string();
    issues_.push_back(std::move(issue));
    return issues_.back();
  }

  Text name_of(const Tag& tag) const { return friendly_name(tag.token, tag.facts(), chinese_); }

  // Steps 8 and 9 report per missing or extra occurrence, but occurrences of one key share
  // their message, so every issue after the first would be a duplicate that the run drops
  // anyway. Only the first is made: a source with thousands of one tag that the target
  // lacks would otherwise build thousands of issues, each holding every occurrence.
  bool first_of_message(Severity severity, const std::string& message) {
    // Asking also records the message, so a second call with the same arguments returns false.
    // Callers ask once, directly before adding the issue.
    return reported_messages_.insert(dedup_key(segment_id_, severity, texts_.text(TextKey::tags), message)).second;
  }

  void report_unclosed_text(View raw, const Text& id) {
    QAIssue& issue = add(Severity::critical,
                         texts_.format(TextKey::tagUnclosed,
                                       {to_utf8(friendly_name_of_text(raw, options_.tag_defs, chinese_))}));
    issue.rule = RuleKey::tag_unclosed;
    issue.target_highlight = to_utf8(raw);
    if (!id.empty()) issue.related_tag_ids = std::vector<std::string>{to_utf8(id)};
  }

  // Step 3: opening and closing tags of the target that do not pair up.
  void report_unpaired(const std::vector<Tag>& target) {
    // Identical tag texts are reported once, however often they fail to pair.
    std::set<Text> reported;
    const auto report = [&](const Tag& tag) {
      if (reported.insert(tag.token.raw).second) report_unclosed_text(tag.token.raw, tag.token.id);
    };
    std::vector<const Tag*> stack;
    for (const auto& tag : target) {
      if (tag.token.type == TagType::open) {
        stack.push_back(&tag);
      } else if (tag.token.type == TagType::close) {
        // Searches from the innermost open tag outwards. For <b><i></b> the closing tag finds "b",
        // the "i" above it is reported as unclosed, and both leave the stack.
        auto match = std::find_if(stack.rbegin(), stack.rend(),
                                  [&](const Tag* open) { return open->token.name == tag.token.name; });
        if (match == stack.rend()) {
          report(tag);
          continue;
        }
        // Turns the reverse iterator into a forward one to the same element, so that "above" means
        // towards the end of the vector.
        const auto matched = std::prev(match.base());
        for (auto above = std::next(matched); above != stack.end(); ++above) report(**above);
        stack.erase(matched, stack.end());
      }
    }
    for (const Tag* open : stack) report(*open);
  }

  // Step 4: the tags that are compared.
  std::vector<Tag> counting_set(const std::vector<Tag>& tags, bool is_target) const {
    std::vector<Tag> kept;
    std::vector<const Tag*> open;
    for (const auto& tag : tags) {
      if (tag.facts().comment) continue;
      if (options_.ignore_cf_style) {
        if (tag.facts().style_only) continue;
        if (contains(tag.facts().lower_raw, u"x-cf-font") && tag.facts().kind.empty()) continue;
      }
      if (is_target) {
        if (tag.token.type == TagType::open) {
          // The mark is the format kind, or the id if there is none, so two bold tags with
          // different ids count as repeats of each other.
          const Text& mark = tag.facts().kind.empty() ? tag.token.id : tag.facts().kind;
          const bool nested = std::any_of(open.begin(), open.end(), [&](const Tag* outer) {
            return (outer->facts().kind.empty() ? outer->token.id : outer->facts().kind) == mark;
          });
          if (nested) continue;
          open.push_back(&tag);
        } else if (tag.token.type == TagType::close) {
          if (open.empty()) continue;
          open.pop_back();
        }
      }
      kept.push_back(tag);
    }
    return kept;
  }

  // Tells whether the target may lack this source tag: a pair with nothing inside, bold around a
  // single letter, or italic that italic_exempt lets go. Standalone and unclosed tags are not
  // tolerated, since there is no enclosed text to judge.
  bool tolerated(const std::vector<Tag>& source, std::size_t k) const {
    const Tag& tag = source[k];
    if (tag.token.type == TagType::standalone) return false;
    if (!matching_close(source, k)) return false;
    const Text inner = enclosed_text(raw_source_, source, k);
    if (inner.empty()) return true;
    if (tag.facts().kind.starts_with(u"fmt:bold") && single_letter(inner)) return true;
    const bool italic = tag.facts().kind == u"fmt:italic" || contains(tag.facts().lower_raw, u"italic") ||
                        contains(tag.facts().lower_id, u"italic");
    return italic && italic_exempt(inner, raw_target_);
  }

  // Steps 5 to 9.
  void compare_counts(const std::vector<Tag>& source, const std::vector<Tag>& target) {
    const auto source_counts = count_by_key(source);
    const auto target_counts = count_by_key(target);
    std::vector<MissingEntry> missing;
    std::vector<ExtraEntry> extra;
    for (const auto& [key, entry] : source_counts) {
      const auto found = target_counts.find(key);
      const std::size_t target_count = found == target_counts.end() ? 0 : found->second.count;
      if (entry.count <= target_count) continue;
      // The comparison above guarantees that this unsigned subtraction cannot wrap around.
      const std::size_t difference = entry.count - target_count;
      std::vector<std::size_t> untolerated;
      std::size_t tolerated_count = 0;
      for (const std::size_t k : entry.tokens) {
        if (tolerated(source, k)) ++tolerated_count;
        else untolerated.push_back(k);
      }
      // Tolerated occurrences are taken to be the ones that are missing. With 4 in the source and
      // 1 in the target the difference is 3; if one is tolerated, 2 are reported.
      const std::size_t report = difference > tolerated_count ? difference - tolerated_count : 0;
      // Picks the last ones of the untolerated tags. In the same example there are 3 of them, so
      // first is 1 and the entries at 1 and 2 are reported.
      const std::size_t first = untolerated.size() > report ? untolerated.size() - report : 0;
      for (std::size_t u = first; u < untolerated.size(); ++u) {
        const Tag& tag = source[untolerated[u]];
        missing.push_back({&tag, key, name_of(tag), tag_category(tag.token, tag.facts())});
      }
    }
    for (const auto& [key, entry] : target_counts) {
      const auto found = source_counts.find(key);
      const std::size_t source_count = found == source_counts.end() ? 0 : found->second.count;
      if (entry.count <= source_count) continue;
      std::size_t difference = entry.count - source_count;
      for (const std::size_t k : entry.tokens) {
        if (difference == 0) break;
        // Surplus pairs around nothing have no visible effect and are forgiven one by one, until
        // the surplus is used up.
        if (target[k].token.type != TagType::standalone && encloses_nothing(raw_target_, target, k)) --difference;
      }
      if (difference == 0) continue;
      const Tag& first = target[entry.tokens.front()];
      extra.push_back({key, source_count, entry.count, &first, name_of(first),
                       tag_category(first.token, first.facts()), static_cast<int>(difference)});
    }

    // Step 8: a tag entered in place of another.
    const auto related = [](Text a, Text b) {
      // Equations and placeholders may stand for each other; otherwise the categories must be the
      // same.
      return a == b || ((a == u"equation" || a == u"placeholder") && (b == u"equation" || b == u"placeholder"));
    };
    for (auto& miss : missing) {
      for (auto& more : extra) {
        if (miss.count <= 0 || more.count <= 0) continue;
        // The surplus tag must also occur in the source. With A twice and B once in the source,
        // and A once and B twice in the target, B was entered in place of A. A tag unknown to the
        // source is left for step 9 as an extra one.
        if (!source_counts.contains(more.key) || !related(miss.category, more.category)) continue;
        const int n = std::min(miss.count, more.count);
        std::string message = texts_.format(TextKey::tagSubstituted, {to_utf8(miss.name), to_utf8(more.name)});
        if (first_of_message(Severity::critical, message)) {
          QAIssue& issue = add(Severity::critical, std::move(message));
          issue.rule = RuleKey::tag_substituted;
          issue.source_highlight = to_utf8(miss.tag->token.raw);
          issue.target_highlight = to_utf8(more.first->token.raw);
          std::vector<std::string> ids;
          if (!miss.tag->token.id.empty()) ids.push_back(to_utf8(miss.tag->token.id));
          if (!more.first->token.id.empty()) ids.push_back(to_utf8(more.first->token.id));
          issue.related_tag_ids = std::move(ids);
        }
        // The counts go down even when the message was a repeat and no issue was made; otherwise
        // step 9 would report the same tags again as missing and extra.
        miss.count -= n;
        more.count -= n;
      }
    }

    // Step 9: what is left.
    for (const auto& miss : missing) {
      if (miss.count <= 0) continue;
      // A lost Word link bookmark is reported as information only; other missing tags are
      // critical.
      const Severity severity = is_word_bookmark(miss.tag->token, miss.tag->facts()) ? Severity::info : Severity::critical;
      std::string message = texts_.format(TextKey::tagMissing, {to_utf8(miss.name)});
      if (!first_of_message(severity, message)) continue;
      QAIssue& issue = add(severity, std::move(message));
      issue.rule = RuleKey::tag_missing;
      add_key_highlights(issue, miss.key, source, source_counts, target, target_counts);
    }
    for (const auto& more : extra) {
      if (more.count <= 0) continue;
      // A key that the source has too gets the message with both counts; a key unknown to the
      // source is reported as an extra tag.
      const bool in_source = source_counts.contains(more.key);
      std::string message =
          in_source ? texts_.format(TextKey::tagCount, {to_utf8(more.name), std::to_string(more.source_count),
                                                        std::to_string(more.target_count)})
                    : texts_.format(TextKey::tagExtra, {to_utf8(more.name)});
      if (!first_of_message(Severity::critical, message)) continue;
      QAIssue& issue = add(Severity::critical, std::move(message));
      issue.rule = in_source ? RuleKey::tag_count : RuleKey::tag_extra;
      add_key_highlights(issue, more.key, source, source_counts, target, target_counts);
    }
  }

  static void add_key_highlights(QAIssue& issue, const Text& key, const std::vector<Tag>& source,
                                 const std::map<Text, KeyCount>& source_counts, const std::vector<Tag>& target,
                                 const std::map<Text, KeyCount>& target_counts) {
    // Shared by both calls of the lambda below, so an id found on both sides is listed once, with
    // the source ids first.
    std::vector<std::string> ids;
    const auto spans = [&](const std::vector<Tag>& list, const std::map<Text, KeyCount>& counts,
                           std::optional<std::string>& first) {
      std::vector<HighlightSpan> out;
      const auto found = counts.find(key);
      // Set to empty text, not left unset, when the key does not occur on this side.
      // check_tags_step tests for emptiness to choose the side for its frequency key.
      first = std::string();
      if (found == counts.end()) return out;
      for (const std::size_t k : found->second.tokens) {
        // The position is the UTF-16 offset in the raw text of its own side, not an offset in the
        // UTF-8 text stored next to it.
        out.push_back({to_utf8(list[k].token.raw), static_cast<std::int64_t>(list[k].token.index), std::nullopt});
        const std::string id = to_utf8(list[k].token.id);
        if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
      }
      if (!out.empty()) first = out.front().text;
      return out;
    };
    issue.source_highlights = spans(source, source_counts, issue.source_highlight);
    issue.target_highlights = spans(target, target_counts, issue.target_highlight);
    issue.related_tag_ids = std::move(ids);
  }

  // Step 10: a change in the relative order of tags.
  void check_order(const std::vector<Tag>& source_set, const std::vector<Tag>& target_set) {
    struct Placed {
      const Tag* tag;
      std::size_t list_index;
      std::vector<Text> enclosing;  // keys of the open tags around it
      Text inner;
    };
    // Lists opening and standalone tags in text order, with the keys of the tags open around each
    // of them. Closing tags get no entry and merely end the innermost open one.
    const auto place = [](const std::vector<Tag>& list, View raw) {
      std::vector<Placed> placed;
      std::vector<std::size_t> open;
      for (std::size_t k = 0; k < list.size(); ++k) {
        const Tag& tag = list[k];
        if (tag.token.type == TagType::close) {
          if (!open.empty()) open.pop_back();
          continue;
        }
        Placed entry{&tag, k, {}, {}};
        for (const std::size_t o : open) entry.enclosing.push_back(list[o].key());
        if (tag.token.type == TagType::open) {
          Text inner = enclosed_text(raw, list, k);
          // Runs of blanks become one space, so two texts that differ in spacing alone still
          // compare as equal in same_content.
          Text collapsed;
          for (const char16_t c : inner) {
            if (is_trim_space(c)) {
              if (!collapsed.empty() && collapsed.back() != u' ') collapsed.push_back(u' ');
            } else {
              collapsed.push_back(c);
            }
          }
          entry.inner = Text(trim(collapsed));
          open.push_back(k);
        }
        placed.push_back(std::move(entry));
      }
      return placed;
    };
    const auto source = place(source_set, raw_source_);
    const auto target = place(target_set, raw_target_);
    // With one tag there is no order to compare, and lists of different length have no one-to-one
    // mapping. Lengths can differ here although no issue was made, because compare_counts
    // tolerates some differences.
    if (source.size() <= 1 || source.size() != target.size()) return;

    std::vector<std::optional<std::size_t>> mapped(target.size());
    std::vector<bool> taken(source.size(), false);
    // Tags with equal id and key are mapped first. Otherwise a match by key alone could take a
    // source tag that a later target tag fits exactly: with ids "bold1", "bold2" in the source and
    // "bold2", "bold1" in the target, the keys are equal and the swap would not show.
    for (std::size_t t = 0; t < target.size(); ++t) {
      const Tag& tag = *target[t].tag;
      if (tag.token.id.empty()) continue;
      for (std::size_t s = 0; s < source.size(); ++s) {
        if (!taken[s] && source[s].tag->token.id == tag.token.id && source[s].tag->key() == tag.key()) {
          taken[s] = true;
          mapped[t] = s;
          break;
        }
      }
    }
    // The remaining tags take the first free source tag with the same key, so renumbered tags of
    // one format keep their order.
    for (std::size_t t = 0; t < target.size(); ++t) {
      if (mapped[t]) continue;
      for (std::size_t s = 0; s < source.size(); ++s) {
        if (!taken[s] && source[s].tag->key() == target[t].tag->key()) {
          taken[s] = true;
          mapped[t] = s;
          break;
        }
      }
    }
    // A tag without a partner counts as standing at its own index, so that it can still be
    // compared with the others.
    const auto position = [&](std::size_t t) { return mapped[t].value_or(t); };
    const auto same_content = [&](std::size_t t) {
      if (!mapped[t]) return false;
      const Placed& mine = target[t];
      const Placed& theirs = source[*mapped[t]];
      return !mine.inner.empty() && mine.inner == theirs.inner && mine.enclosing == theirs.enclosing;
    };
    for (std::size_t i = 0; i < target.size(); ++i) {
      for (std::size_t j = i + 1; j < target.size(); ++j) {
        // Positions that do not fall mean the pair kept its order. In the swap above the positions
        // are 1 and 0, so the pair goes on to the tests below.
        if (position(i) <= position(j)) continue;
        const Tag& first = *target[i].tag;
        const Tag& second = *target[j].tag;
        const bool first_format = is_formatting(first.token, first.facts());
        const bool second_format = is_formatting(second.token, second.facts());
        const bool first_placeholder = is_placeholder_like(first.token, first.facts());
        const bool second_placeholder = is_placeholder_like(second.token, second.facts());
        // Word order differs between languages, so a formatted passage may move past a placeholder
        // without being reported.
        if ((first_format && second_placeholder) || (first_placeholder && second_format)) continue;
        // Two formatted passages may change places if each still encloses the same text within the
        // same outer tags: then the words moved and took their formatting along.
        if (first_format && second_format && same_content(i) && same_content(j)) continue;
        QAIssue& issue = add(Severity::minor, texts_.format(TextKey::tagOrder, {to_utf8(name_of(first)),
                                                                                to_utf8(name_of(second))}));
        issue.rule = RuleKey::tag_order;
        issue.target_highlight = to_utf8(first.token.raw);
        std::vector<std::string> ids;
        if (!first.token.id.empty()) ids.push_back(to_utf8(first.token.id));
        if (!second.token.id.empty()) ids.push_back(to_utf8(second.token.id));
        issue.related_tag_ids = std::move(ids);
        // Reports the first pair out of order and stops, since one moved tag can be out of order
        // with many others.
        return;
      }
    }
  }

  const std::string& segment_id_;
  View raw_source_;
  View raw_target_;
  const Texts& texts_;
  const TagScanOptions& options_;
  bool chinese_;
  std::vector<QAIssue> issues_;
  std::unordered_set<std::string> reported_messages_;
};

}  // namespace

std::shared_ptr<TagFactsCache> make_tag_facts_cache() { return std::make_shared<TagFactsCache>(); }

// Gives the run a fresh cache, because the readings depend on the tag definitions of that run.
void prepare_tag_facts(RunContext& run, std::vector<QAIssue>& /*issues*/) { run.maps.tag_facts = make_tag_facts_cache(); }

std::vector<TagToken> scan_inline_tags(std::u16string_view raw, const TagScanOptions& options) {
  std::vector<TagToken> tokens;
  // Takes the tokens out and lets the readings go. The caller gets plain tokens with no tie to the
  // cache.
  for (auto& tag : scan_tags(raw, options)) tokens.push_back(std::move(tag.token));
  return tokens;
}

std::optional<std::u16string> find_malformed_tag(std::u16string_view raw) {
  std::size_t starts = 0;
  for (std::size_t i = raw.find(u'<'); i != View::npos; i = raw.find(u'<', i + 1)) {
    std::size_t j = i + 1;
    if (j < raw.size() && raw[j] == u'/') ++j;
    // Counts places that look like the start of a tag. The "<" in "a < b" has no name after it and
    // is not counted, so comparisons in the text raise no alarm.
    if (j < raw.size() && is_name_start(raw[j])) ++starts;
  }
  // The complete tags, counted as all_tags reads them, without making their tokens.
  std::size_t complete = 0;
  for (std::size_t i = raw.find(u'<'); i != View::npos; i = raw.find(u'<', i + 1)) {
    const std::size_t end = tag_end(raw, i, nullptr);
    if (end == 0) continue;
    ++complete;
    i = end - 1;
  }
  // Each start that is part of a complete tag is matched by one in `complete`; a surplus means
  // that at least one start has no end. For "<b <i>" there are 2 starts and 1 complete tag.
  if (starts <= complete) return std::nullopt;
  // The first tag start that runs to a line end or the next "<" without a ">".
  for (std::size_t i = raw.find(u'<'); i != View::npos; i = raw.find(u'<', i + 1)) {
    std::size_t j = i + 1;
    if (j < raw.size() && raw[j] == u'/') ++j;
    if (j >= raw.size() || !is_name_start(raw[j])) continue;
    while (j < raw.size() && is_name_char(raw[j])) ++j;
    std::size_t end = j;
    while (end < raw.size() && raw[end] != u'<' && raw[end] != u'>' && raw[end] != u'\n' && raw[end] != u'\r') ++end;
    // This start reaches its ">" and is not the one looked for.
    if (end < raw.size() && raw[end] == u'>') continue;
    const View found = trim(raw.substr(i, end - i));
    if (!found.ends_with(u'>')) return Text(found);
  }
  return Text(u"<...>");
}

std::vector<QAIssue> check_inline_tags(const std::string& segment_id, std::u16string_view raw_source,
                                       std::u16string_view raw_target, const Texts& texts,
                                       const TagScanOptions& options) {
  return TagCheck(segment_id, raw_source, raw_target, texts, options).run();
}

void check_tags_step(SegmentCheck& check) {
  const SideTexts& source = check.view.source;
  const SideTexts& target = check.view.target;
  if (source.raw.empty() && target.raw.empty()) return;
  // Without a "<" there is no tag and nothing malformed.
  if (source.raw.find(u'<') == std::u16string::npos && target.raw.find(u'<') == std::u16string::npos) return;
  TagScanOptions options;
  options.ignore_cf_style = check.run.options.ignore_cf_style;
  options.tag_defs = &check.run.tag_defs;
  // May be null if no cache was prepared; scan_tags then works out each reading itself.
  options.facts_cache = check.run.maps.tag_facts.get();
  auto issues = check_inline_tags(check.segment().id, source.raw, target.raw, check.texts(), options);
  for (auto& issue : issues) {
    // Highlight lists are filled by add_key_highlights, so missing, surplus and extra tags get a
    // frequency key, while unclosed, substituted and misplaced ones do not.
    if (issue.source_highlights || issue.target_highlights) {
      // The source text is preferred and the target text steps in when the source has none, as for
      // an extra tag. The const reference keeps the temporary produced by this expression alive
      // until the key is built.
      const std::string& highlight =
          issue.source_highlight && !issue.source_highlight->empty() ? *issue.source_highlight
                                                                     : issue.target_highlight.value_or("");
      issue.frequency_highlight_key = "tag:" + highlight;
    }
    check.issues.push_back(std::move(issue));
  }
}

}  // namespace sorvantide::local_qa
