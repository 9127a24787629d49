/*
 * Turns the raw text of a translation file into lookup tables keyed by definition id. One scan
 * collects the format, tag and comment definitions; the tag pass then reduces each format to a set
 * of flags and uses those flags, the tag's own text and its mark-up to settle one class per tag
 * and, where the content hints at mathematics, a formula. Comments take a separate, simpler path.
 * The helpers keep no state between calls, so the one order that matters is formats before tags. A
 * definition without an id is dropped.
 */
#include "document/file_tables.hpp"

#include <array>
#include <cctype>
#include <optional>
#include <vector>

#include "document/markup_scan.hpp"
#include "document/text_codec.hpp"

namespace sorvantide::document {
namespace {

using markup::Element;
using markup::ElementScanner;
using markup::next_element;

// Text that is all blanks gives an empty view, so callers can test the start of the result without
// a length check of their own.
std::string_view after_blanks(std::string_view s) {
  std::size_t p = 0;
  while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\n' || s[p] == '\r')) ++p;
  return s.substr(p);
}

// Is there a `value` element with one of `keys` whose content begins (after blanks)
// with `word`?
bool has_value(std::string_view content, std::initializer_list<std::string_view> keys, std::string_view word) {
  ElementScanner scan(content);
  std::size_t pos = 0;
  while (auto value = scan.next(pos, {"value"}, true)) {
    // Goes on past the whole element, so a `value` nested inside another one is not looked at
    // separately.
    pos = value->end;
    auto key = markup::attribute(value->attributes, "key");
    if (!key) continue;
    bool key_matches = false;
    for (auto k : keys) key_matches = key_matches || text::iequals(*key, k);
    // Only the beginning has to fit: with key "Bold" and word "True", content of a line break
    // followed by "true" matches, and so would "Trueish". A fitting key with another word does not
    // end the search; a later `value` may still match.
    if (key_matches && text::istarts_with(after_blanks(value->content), word)) return true;
  }
  return false;
}

// Any start tag carrying a `val` attribute equal to `word`.
bool has_val_attribute(std::string_view content, std::string_view word) {
  // The closing quote last found for each kind of quote: many "val=" with no closing
  // quote would otherwise each search to the end of the text.
  struct QuoteSearch {
    // These starting values force a search on the first call for each kind of quote: a value
    // begins at position 1 or later, which is past `at`.
    std::size_t from = 1, at = 0;
  } searches[2];
  auto closing_quote = [&](char quote, std::size_t from) {
    QuoteSearch& s = searches[quote == '"' ? 0 : 1];
    // The remembered quote answers for any start between `from` and `at`. If a search from 10
    // found a quote at 40, a question from 25 gets 40 at once, while one from 41 searches again. A
    // remembered npos holds for every later start, as nothing further on can match either.
    if (from < s.from || (s.at != std::string_view::npos && from > s.at)) {
      s.from = from;
      s.at = content.find(quote, from);
    }
    return s.at;
  };
  std::size_t pos = 0;
  for (;;) {
    pos = text::ifind(content, "val", pos);
    if (pos == std::string_view::npos) return false;
    // Keeps longer names out: "interval" and "data-val" are refused, while a prefixed name such as
    // "w:val" passes because a colon counts as a boundary.
    const bool boundary_before = pos == 0 || !(std::isalnum(static_cast<unsigned char>(content[pos - 1])) ||
                                               content[pos - 1] == '-' || content[pos - 1] == '_');
    std::size_t p = pos + 3;
    // Moves on before any of the checks below, so each `continue` resumes past this hit and the
    // loop is sure to end.
    pos += 3;
    if (!boundary_before) continue;
    while (p < content.size() && content[p] == ' ') ++p;
    if (p >= content.size() || content[p] != '=') continue;
    ++p;
    while (p < content.size() && content[p] == ' ') ++p;
    if (p >= content.size() || (content[p] != '"' && content[p] != '\'')) continue;
    const char quote = content[p];
    const std::size_t close = closing_quote(quote, p + 1);
    // The whole value has to equal the word, unlike the prefix test in has_value: for "bold", a
    // value of "bold italic" does not count.
    if (close != std::string_view::npos && text::iequals(content.substr(p + 1, close - p - 1), word)) return true;
  }
}

// "word = true" with blanks around "=" and optional quotes around true, `word` standing
// as a whole word.
bool holds_true_flag(std::string_view s, std::string_view word) {
  std::size_t pos = 0;
  auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (;;) {
    pos = text::ifind(s, word, pos);
    if (pos == std::string_view::npos) return false;
    const std::size_t start = pos;
    pos += word.size();
    // Refuses a hit inside a longer word, such as "bold" in "semibold". The end of the word needs
    // no test like this, since after blanks only "=" is accepted.
    if (start > 0 && is_word(s[start - 1])) continue;
    std::size_t p = pos;
    while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
    if (p >= s.size() || s[p] != '=') continue;
    ++p;
    while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
    if (p < s.size() && (s[p] == '"' || s[p] == '\'')) ++p;
    // The character after "true" must not continue a word: bold="True" passes because a quote
    // follows, and bold=trueish fails. At the end of the text there is nothing to check, hence the
    // length test first.
    if (text::istarts_with(s.substr(p), "true") && (p + 4 >= s.size() || !is_word(s[p + 4]))) return true;
  }
}

// What a format definition switches on. Several flags may be set together; tag_class later picks
// one of them.
struct FormatFlags {
  bool bold = false, italic = false, superscript = false, subscript = false, underline = false,
       strikethrough = false;
};

FormatFlags read_format_definition(std::string_view content) {
  FormatFlags f;
  f.bold = has_value(content, {"Bold"}, "True");
  f.italic = has_value(content, {"Italic"}, "True");
  // A raised position can be written in two ways: as the word in a position key, or as "True"
  // under a key of its own.
  f.superscript = has_value(content, {"TextPosition", "Position"}, "Superscript") ||
                  has_value(content, {"superscript"}, "True");
  f.subscript = has_value(content, {"TextPosition", "Position"}, "Subscript") ||
                has_value(content, {"subscript"}, "True") || has_val_attribute(content, "subscript");
  f.underline = has_value(content, {"Underline"}, "True");
  f.strikethrough = has_value(content, {"Strikethrough"}, "True");
  return f;
}

// Returns nullopt when there is no such element and an empty string when it holds only blanks.
// Trimming comes after decoding, so it also removes blanks that decoding produced.
std::optional<std::string> inner_text(std::string_view content, std::string_view name) {
  auto element = next_element(content, 0, {name}, true);
  if (!element) return std::nullopt;
  return std::string(text::trim(text::decode_basic_entities(element->content)));
}

// The class the tag states outright, either as a flag in its opening text (bold="True") or in its
// properties. The first match wins, so a tag that is both bold and subscript is classed as
// subscript.
std::optional<std::string> explicit_class(std::string_view bpt_text, std::string_view props) {
  auto position_is = [&](std::string_view word) {
    return holds_true_flag(bpt_text, word) || has_val_attribute(props, word) ||
           has_value(props, {"TextPosition", "Position"}, word);
  };
  if (position_is("subscript")) return "subscript";
  if (position_is("superscript")) return "superscript";
  if (holds_true_flag(bpt_text, "bold") || has_val_attribute(props, "bold")) return "bold";
  if (holds_true_flag(bpt_text, "italic") || has_val_attribute(props, "italic")) return "italic";
  if (holds_true_flag(bpt_text, "underline")) return "underline";
  return std::nullopt;
}

// Accepts "cf" with or without the leading angle bracket, as a whole word: "cf bold=..." fits,
// "cfx" and "cf_1" do not. The size test guards the read of the third character.
bool begins_with_cf_word(std::string_view bpt_text) {
  std::string_view s = bpt_text;
  if (!s.empty() && s[0] == '<') s.remove_prefix(1);
  if (!text::istarts_with(s, "cf")) return false;
  return s.size() == 2 || !(std::isalnum(static_cast<unsigned char>(s[2])) || s[2] == '_');
}

bool has_cf_bpt(std::string_view content) {
  ElementScanner scan(content);
  std::size_t pos = 0;
  while (auto bpt = scan.next(pos, {"bpt"}, false)) {
    // One past the element's own start is enough not to find it again, and it still lets the scan
    // see a `bpt` nested inside.
    pos = bpt->start + 1;
    auto name = markup::attribute(bpt->attributes, "name");
    if (name && text::iequals(*name, "cf")) return true;
  }
  return false;
}

// Takes its argument by value because it lower-cases it in place. Exact names are tried first,
// then fragments.
std::optional<std::string> class_from_type_name(std::string value) {
  for (char& c : value) c = text::ascii_lower(c);
  if (value == "bold" || value == "b") return "bold";
  if (value == "italic" || value == "i" || value == "em") return "italic";
  if (value == "superscript" || value == "sup") return "superscript";
  if (value == "subscript" || value == "sub") return "subscript";
  if (value.find("equation") != std::string::npos || value == "formula" || value == "math") return "x-equation";
  // Has to come before the "font" test below: "default paragraph font" contains "font" and would
  // otherwise end up as x-cf-font.
  if (value.find("standardschrift") != std::string::npos || value.find("default paragraph font") != std::string::npos)
    return "x-cf";
  if (value.find("cf") != std::string::npos || value.find("font") != std::string::npos ||
      value.find("style") != std::string::npos)
    return "x-cf-font";
  return std::nullopt;
}

// Tries each occurrence of the marker, not just the first. The word is matched as a prefix, so
// with marker "font-weight:" and word "bold", both " bold" and "bolder" fit.
bool followed_by(std::string_view content, std::string_view marker, std::string_view word) {
  std::size_t pos = 0;
  for (;;) {
    pos = text::ifind(content, marker, pos);
    if (pos == std::string_view::npos) return false;
    pos += marker.size();
    if (text::istarts_with(after_blanks(content.substr(pos)), word)) return true;
  }
}

// Picks one class by falling from the most direct evidence to the vaguest: stated flags, default
// font names, cf tags, a referenced format, the type name of the first inline element, style text,
// and last any mention of mathematics. Moving a step changes the class of tags that satisfy
// several of them. Nullopt means none applied.
std::optional<std::string> tag_class(std::string_view bpt_text, std::string_view content,
                                     const std::unordered_map<std::string, FormatFlags>& formats) {
  std::string_view props;
  if (auto p = next_element(content, 0, {"bpt-props"}, true)) props = p->content;
  if (auto c = explicit_class(bpt_text, props)) return c;
  // Tested ahead of the cf check, so a cf tag that names the default font becomes x-cf, not
  // x-cf-font.
  if (text::icontains(bpt_text, "standardschrift") || text::icontains(bpt_text, "default paragraph font") ||
      text::icontains(content, "standardschrift") || text::icontains(content, "default paragraph font"))
    return "x-cf";
  if (begins_with_cf_word(bpt_text) || has_cf_bpt(content)) return "x-cf-font";
  {
    ElementScanner scan(content);
    std::size_t pos = 0;
    // The first `fmt` that has an id decides, and later ones are not consulted; the loop goes
    // round again only for a `fmt` without an id.
    while (auto fmt = scan.next(pos, {"fmt"}, false)) {
      pos = fmt->start + 1;
      auto id = markup::attribute(fmt->attributes, "id");
      if (!id) continue;
      auto def = formats.find(std::string(*id));
      // A reference to a format that was not collected still shows that the tag carries
      // formatting, so it gets the general font class.
      if (def == formats.end()) return "x-cf-font";
      const FormatFlags& f = def->second;
      // Reduces the flags to one class in this order: a format that is bold and italic yields
      // "bold". A format with no flag set falls through to the general font class.
      if (f.bold) return "bold";
      if (f.italic) return "italic";
      if (f.superscript) return "superscript";
      if (f.subscript) return "subscript";
      if (f.underline) return "underline";
      if (f.strikethrough) return "strikethrough";
      return "x-cf-font";
    }
  }
  if (auto first = next_element(content, 0, {"bpt", "ph", "st"}, false)) {
    if (auto value = markup::first_attribute(first->attributes, {"name", "ctype", "type"})) {
      // A type name that is not recognised does not settle the matter; the style text below is
      // still tried.
      if (auto c = class_from_type_name(std::string(*value))) return c;
    }
  }
  if (followed_by(content, "font-weight:", "bold")) return "bold";
  if (followed_by(content, "font-style:", "italic")) return "italic";
  if (text::icontains(content, "equation") || text::icontains(content, "math")) return "x-equation";
  if (text::icontains(content, "font-family:")) return "x-cf-font";
  return std::nullopt;
}

// A candidate that is only one opening or closing tag of a formula wrapper is no formula.
bool is_bare_wrapper_tag(std::string_view s) {
  // The minimum of three characters keeps the reads at positions 1 and 2 inside the text.
  if (s.size() < 3 || s.front() != '<' || s.back() != '>') return false;
  std::size_t p = 1;
  if (s[p] == '/') ++p;
  std::size_t name_end = p;
  while (name_end < s.size() && (std::isalnum(static_cast<unsigned char>(s[name_end])) || s[name_end] == '-')) ++name_end;
  const std::string_view name = s.substr(p, name_end - p);
  static constexpr std::array<std::string_view, 8> kWrappers = {"equation", "disp-formula", "inline-formula", "math",
                                                                "ph",       "bpt",          "ept",            "it"};
  bool known = false;
  for (auto w : kWrappers) known = known || text::iequals(name, w);
  if (!known || name_end >= s.size()) return false;
  const char after = s[name_end];
  if (!(after == '>' || after == '/' || std::isspace(static_cast<unsigned char>(after)))) return false;
  // The first '>' after the name must also be the last character. A lone `ph` start tag with
  // attributes meets this; a complete `math` element does not, as its start tag already closes at
  // position 5.
  return s.find('>', name_end) == s.size() - 1;
}

// Looks for a formula in three places, in order: an attribute, a complete `math` element, then the
// content of the first `ph`, `bpt` or `sub`. Nullopt means none of them held usable text.
std::optional<std::string> formula_text(std::string_view content) {
  // Attribute candidate: the first formula-bearing attribute of any start tag.
  std::size_t gt = 0;
  for (std::size_t lt = content.find('<'); lt != std::string_view::npos; lt = content.find('<', lt + 1)) {
    // Every '<' before the last '>' found shares it.
    if (gt <= lt) gt = content.find('>', lt);
    // With no '>' left, no later '<' can open a complete tag either.
    if (gt == std::string_view::npos) break;
    std::string_view tag = content.substr(lt + 1, gt - lt - 1);
    if (tag.empty() || tag[0] == '/') continue;
    // A tag with neither a blank nor a slash after its name has no attributes to look at.
    const std::size_t name_end = tag.find_first_of(" \t\r\n/");
    if (name_end == std::string_view::npos) continue;
    if (auto value = markup::first_attribute(tag.substr(name_end), {"equiv-text", "data", "alt", "tex", "formula"})) {
      std::string decoded(text::trim(text::decode_basic_entities(*value)));
      if (decoded.empty()) continue;
      // A wrapper tag found in an attribute settles the question: the result is no formula, and
      // the two later places are not tried. An empty value, by contrast, only moves on to the next
      // tag.
      if (is_bare_wrapper_tag(decoded)) return std::nullopt;
      return decoded;
    }
  }
  std::size_t pos = 0;
  for (;;) {
    const std::size_t open = text::ifind(content, "<math", pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = text::ifind(content, "</math>", open);
    // No closing tag from here on means that no later `math` start can be closed either, so the
    // search stops.
    if (close == std::string_view::npos) break;
    // Keeps the element's own tags along with its content; 7 is the length of the closing tag.
    std::string decoded = text::decode_basic_entities(content.substr(open, close + 7 - open));
    if (!is_bare_wrapper_tag(decoded)) return decoded;
    pos = close + 7;
  }
  if (auto first = next_element(content, 0, {"ph", "bpt", "sub"}, true)) {
    std::string decoded(text::trim(text::decode_basic_entities(first->content)));
    if (!decoded.empty() && !is_bare_wrapper_tag(decoded)) return decoded;
  }
  return std::nullopt;
}

// The definitions sorted by kind, each list in file order. That order matters for repeated ids,
// where a later entry can replace an earlier one.
struct DefinitionElements {
  std::vector<Element> formats;
  std::vector<Element> tags;
  std::vector<Element> comments;
  bool saw_table_wrapper = false;  // a tag-defs or fmt-defs element
};

// One pass over the text for every definition element; a definition without its closing
// tag is skipped.
DefinitionElements find_definitions(std::string_view text, const std::atomic<bool>* cancel) {
  DefinitionElements found;
  // The scan that honours `cancel`; the passes over the collected elements run without it.
  ElementScanner scan(text, cancel);
  std::size_t pos = 0;
  while (auto e = scan.next(pos, {"fmt-def", "tag", "tag-def", "cmt-def", "tag-defs", "fmt-defs"}, false)) {
    const std::string_view name = e->local_name;
    if (text::iequals(name, "tag-defs") || text::iequals(name, "fmt-defs") || !e->has_closing_tag) {
      found.saw_table_wrapper = found.saw_table_wrapper || text::iequals(name, "tag-defs") ||
                                text::iequals(name, "fmt-defs");
      // Steps into the element instead of over it. The definitions stand inside the table
      // wrappers, and after an unclosed definition the ones that follow can still be found.
      pos = e->start + 1;
      continue;
    }
    if (text::iequals(name, "fmt-def")) found.formats.push_back(*e);
    else if (text::iequals(name, "cmt-def")) found.comments.push_back(*e);
    else found.tags.push_back(*e);
    // Steps over the whole definition, so elements inside it are not taken for definitions of
    // their own.
    pos = e->end;
  }
  return found;
}

void read_tag_tables(const DefinitionElements& found, FileTables& tables) {
  std::unordered_map<std::string, FormatFlags> formats;
  // Every format is read before the first tag, so a tag may refer to one that stands later in the
  // file. For a repeated id the last definition holds.
  for (const Element& def : found.formats) {
    auto id = markup::attribute(def.attributes, "id");
    if (id) formats[std::string(*id)] = read_format_definition(def.content);
  }
  for (const Element& tag : found.tags) {
    auto id_value = markup::attribute(tag.attributes, "id");
    if (!id_value) continue;
    const std::string id(*id_value);
    TagDefinition definition{inner_text(tag.content, "bpt"), inner_text(tag.content, "ept"),
                             inner_text(tag.content, "ph")};
    const bool any = (definition.bpt && !definition.bpt->empty()) || (definition.ept && !definition.ept->empty()) ||
                     (definition.ph && !definition.ph->empty());
    // Copied before the move below empties `definition`; tag_class still needs the text.
    const std::string bpt_text = definition.bpt.value_or("");
    // A tag whose parts are all missing or blank gets no entry here, yet its class and formula are
    // still recorded below.
    if (any) tables.tag_defs[id] = std::move(definition);
    auto cls = tag_class(bpt_text, tag.content, formats);
    if (cls) tables.tag_formats[id] = *cls;
    // Without this gate, formula_text would accept the content of an ordinary `ph` as a formula.
    // The content is tested as well as the class, because a bold tag that mentions an equation is
    // classed as "bold" and would be missed.
    const bool formula_like = (cls && *cls == "x-equation") || text::icontains(tag.content, "equation") ||
                              text::icontains(tag.content, "formula") || text::icontains(tag.content, "math");
    if (formula_like) {
      if (auto formula = formula_text(tag.content)) tables.tag_formulas[id] = std::move(*formula);
    }
  }
}

// Keeps one comment per definition: the last one with text. Blank ones are passed over, so they
// never displace an earlier comment, and a definition with nothing but blanks gets no entry.
void read_comments(const DefinitionElements& found, FileTables& tables) {
  for (const Element& def : found.comments) {
    auto id = markup::attribute(def.attributes, "id");
    if (!id) continue;
    std::optional<SegmentComment> last;
    ElementScanner scan(def.content);
    std::size_t inner = 0;
    while (auto comment = scan.next(inner, {"Comment"}, true)) {
      inner = comment->end;
      const std::string_view body = text::trim(comment->content);
      if (body.empty()) continue;
      SegmentComment entry;
      entry.text = text::decode_basic_entities(body);
      // Keeps a missing attribute distinct from an empty one, and copies the value so that the
      // entry owns its strings.
      auto take = [&](std::string_view name) -> std::optional<std::string> {
        auto v = markup::attribute(comment->attributes, name);
        return v ? std::optional<std::string>(std::string(*v)) : std::nullopt;
      };
      entry.user = take("user");
      entry.date = take("date");
      entry.severity = take("severity");
      last = std::move(entry);
    }
    if (last) tables.comments[std::string(*id)] = std::move(*last);
  }
}

}  // namespace

FileTables read_file_tables(std::string_view text, const std::atomic<bool>* cancel) {
  FileTables tables;
  const DefinitionElements found = find_definitions(text, cancel);
  // Tag and format definitions count only in a file that has their tables; the full
  // search runs only in the rare file with definitions but no table element.
  const bool has_tag_tables = found.saw_table_wrapper ||
                              ((!found.tags.empty() || !found.formats.empty()) &&
                               (text::icontains(text, "tag-defs") || text::icontains(text, "fmt-defs")));
  if (has_tag_tables) read_tag_tables(found, tables);
  // Comment definitions need no table wrapper, so they are read even when the tag tables are
  // skipped.
  read_comments(found, tables);
  return tables;
}

}  // namespace sorvantide::document
