/*
 * Finds letters that carry sub- or superscript indices on both sides of a segment and reports
 * those the target holds fewer times than the source. A side is first turned into a ScriptReading,
 * three parallel arrays of character, place in the plain text and script run, taken from the
 * mark-up if it lines up with the plain text and from the plain text otherwise. Tokens are cut
 * from that reading but positioned in the plain text, and they are kept in the segment's scratch,
 * so the step 12 check and the list built by indexed_identifiers share one reading per side.
 */
#include "local_qa/identifiers/indexed_identifiers.hpp"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <unordered_map>

#include "local_qa/numbers/highlights.hpp"
#include "local_qa/numbers/text_scan.hpp"

namespace sorvantide::local_qa::identifiers {
namespace {

// Script runs of sub- and superscript characters get numbers with this bit, element runs
// numbers without it: an element must hold a short index, a run of characters need not.
constexpr std::uint32_t kCharacterRun = 0x80000000u;

bool is_greek_letter(char16_t c) {
  if (c < 0x80) return false;
  UErrorCode status = U_ZERO_ERROR;
  return u_isalpha(c) && uscript_getScript(c, &status) == USCRIPT_GREEK;
}
// Surrogate halves are refused, so a letter outside the 16-bit range ends a token instead of being
// classified by half of its code.
bool is_identifier_start(char16_t c) {
  return (c < 0xD800 || c > 0xDFFF) && (numbers::is_latin_letter(c) || is_greek_letter(c));
}
bool is_identifier_character(char16_t c) {
  return is_identifier_start(c) || numbers::is_ascii_digit(c) || c == u'_';
}

char16_t lower(char16_t c) { return lower_unit(c); }

// Works unit by unit, so the result has the length of the input and positions carry over.
std::u16string lowered(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = lower(c);
  return out;
}

bool is_tag_name_start(char16_t c) { return numbers::is_ascii_letter(c) || c == u'_'; }
bool is_tag_name_character(char16_t c) {
  return is_tag_name_start(c) || numbers::is_ascii_digit(c) || c == u':' || c == u'.' || c == u'-';
}

// Elements whose tags the finders take out; every other tag stands as one blank.
bool is_formatting_element(std::u16string_view name) {
  return name == u"g" || name == u"sub" || name == u"sup" || name == u"mrk";
}

// The ctype counts on any element, so a g with ctype="x-subscript" opens a script run just as sub
// does.
bool sets_script(std::u16string_view name, std::u16string_view attributes) {
  if (name == u"sub" || name == u"sup") return true;
  const std::u16string ctype = ctype_attribute(attributes);
  return ctype == u"subscript" || ctype == u"superscript" || ctype == u"x-subscript" || ctype == u"x-superscript";
}

// Splits a code point above 0xFFFF into a surrogate pair: 0x1F600 leaves 0xF600, which gives
// 0xD83D and 0xDE00. Such a character takes two places in the reading, as it does in UTF-16 plain
// text.
void append_code_point(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
    return;
  }
  c -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

ScriptReading read_plain(std::u16string_view plain) {
  ScriptReading reading;
  reading.text = std::u16string(plain);
  reading.plain_index.resize(plain.size());
  reading.script.assign(plain.size(), 0);
  for (std::size_t k = 0; k < plain.size(); ++k) reading.plain_index[k] = k;
  return reading;
}

// Walks the mark-up; nothing when it cannot be walked (a malformed tag, a closing tag that
// closes no open element, elements left open).
std::optional<ScriptReading> read_markup(std::u16string_view raw) {
  struct Open {
    std::u16string name;
    std::uint32_t script;
  };
  // Stack of the open elements, each with the run number its characters get; the top one applies
  // to the text being read.
  std::vector<Open> open;
  std::uint32_t next_run = 1;
  ScriptReading reading;
  // The reading is never longer than the mark-up: one allocation per list.
  reading.text.reserve(raw.size());
  reading.plain_index.reserve(raw.size());
  reading.script.reserve(raw.size());
  // Counts decoded characters only, not mark-up or tag blanks, so it is the place in the plain
  // text as long as no outer blanks were trimmed there; align_with_plain corrects for those.
  std::size_t plain_at = 0;
  const auto add = [&](char16_t c) {
    reading.text.push_back(c);
    reading.plain_index.push_back(plain_at++);
    reading.script.push_back(open.empty() ? 0 : open.back().script);
  };
  // The blank leaves plain_at alone because it has no counterpart in the plain text. Having script
  // 0 and being no identifier character, it also splits tokens: letters on either side of such a
  // tag never join.
  const auto add_blank = [&] {
    reading.text.push_back(u' ');
    reading.plain_index.push_back(ScriptReading::kNoPlace);
    reading.script.push_back(0);
  };
  std::size_t i = 0;
  while (i < raw.size()) {
    const char16_t c = raw[i];
    if (c == u'<') {
      std::size_t j = i + 1;
      const bool closing = j < raw.size() && raw[j] == u'/';
      if (closing) ++j;
      // Comments, CDATA sections and a bare "<" end the walk here, and the caller falls back to
      // the plain text.
      if (j >= raw.size() || !is_tag_name_start(raw[j])) return std::nullopt;
      const std::size_t name_start = j;
      while (j < raw.size() && is_tag_name_character(raw[j])) ++j;
      const std::u16string name = lowered(raw.substr(name_start, j - name_start));
      const std::size_t close = raw.find(u'>', j);
      if (close == std::u16string_view::npos) return std::nullopt;
      const std::u16string_view attributes = raw.substr(j, close - j);
      // The slash of "<x/>" is not a name character, so it lands in the attributes, where it is
      // the last character before ">".
      const bool self_closing = !attributes.empty() && trim(attributes).ends_with(u'/');
      i = close + 1;
      if (!is_formatting_element(name)) add_blank();
      // A self-closing element has no content and no closing tag, so it must not reach the stack;
      // left there, it would make the next closing tag mismatch.
      if (self_closing) continue;
      if (closing) {
        if (open.empty() || open.back().name != name) return std::nullopt;
        open.pop_back();
        continue;
      }
      // An element without script of its own inherits the run around it, so the 1 in
      // <sub><g>1</g></sub> belongs to the sub. Each script element gets a fresh number, which
      // keeps <sub>1</sub><sub>2</sub> as two runs.
      std::uint32_t script = open.empty() ? 0 : open.back().script;
      if (sets_script(name, attributes)) script = next_run++;
      open.push_back({name, script});
      continue;
    }
    // An entity becomes its character and takes one place per UTF-16 unit. An "&" that does not
    // decode falls through and is read as an ordinary character.
    if (c == u'&') {
      if (const auto entity = decode_xml_entity(raw, i)) {
        std::u16string decoded;
        append_code_point(decoded, entity->first);
        for (const char16_t unit : decoded) add(unit);
        i += entity->second;
        continue;
      }
    }
    // A run of plain characters, up to the next tag or entity, in one piece.
    std::size_t run_end = i + 1;
    while (run_end < raw.size() && raw[run_end] != u'<' && raw[run_end] != u'&') ++run_end;
    const std::size_t length = run_end - i;
    reading.text.append(raw.substr(i, length));
    for (std::size_t k = 0; k < length; ++k) reading.plain_index.push_back(plain_at++);
    reading.script.insert(reading.script.end(), length, open.empty() ? 0 : open.back().script);
    i = run_end;
  }
  if (!open.empty()) return std::nullopt;
  return reading;
}

// Lines the mark-up reading up with the plain text: true when its characters (digits
// folded) are the plain text, or the plain text with blanks trimmed at both ends.
bool align_with_plain(ScriptReading& reading, std::u16string_view plain) {
  std::u16string decoded;
  decoded.reserve(reading.text.size());
  for (std::size_t k = 0; k < reading.text.size(); ++k) {
    if (reading.plain_index[k] != ScriptReading::kNoPlace) decoded.push_back(reading.text[k]);
  }
  // The plain text passed in has its digits folded, so the decoded text must be folded too before
  // they can match. The places set by the walk stay usable only because folding keeps the length.
  decoded = fold_full_width_digits(decoded);
  std::size_t leading = 0;
  if (!same_text(decoded, plain)) {
    const std::u16string_view trimmed = trim(decoded);
    if (!same_text(trimmed, plain)) return false;
    // The trimmed view points into decoded, so the pointer difference is the number of blanks cut
    // at the front.
    leading = static_cast<std::size_t>(trimmed.data() - decoded.data());
  }
  for (std::size_t k = 0; k < reading.text.size(); ++k) {
    std::size_t& at = reading.plain_index[k];
    if (at == ScriptReading::kNoPlace) continue;
    // Characters that were trimmed away become blanks without a place. With " R1 " against "R1",
    // leading is 1: the blanks at 0 and 3 drop out, and R and 1 move from 1 and 2 to 0 and 1.
    if (at < leading || at - leading >= plain.size()) {
      at = ScriptReading::kNoPlace;
      reading.text[k] = u' ';
      continue;
    }
    at -= leading;
    reading.text[k] = plain[at];
  }
  return true;
}

// Sub- and superscript characters read plain; a run of them outside script mark-up is one
// script run.
void read_script_characters(ScriptReading& reading) {
  // Numbers the character runs from 1. The high bit added below keeps them apart from element runs
  // with the same count.
  std::uint32_t run = 0;
  bool in_run = false;
  for (std::size_t k = 0; k < reading.text.size(); ++k) {
    const auto plain = plain_script_character(reading.text[k]);
    if (!plain) {
      in_run = false;
      continue;
    }
    reading.text[k] = *plain;
    // A script character inside a script element keeps the element's number, so the short index
    // limit applies to it as well.
    if (reading.script[k] != 0) {
      in_run = false;
      continue;
    }
    if (!in_run) ++run;
    in_run = true;
    reading.script[k] = kCharacterRun | run;
  }
}

// An index written in one element holds one or two letters or one to six digits.
bool is_short_index(std::u16string_view run) {
  const bool letters = std::all_of(run.begin(), run.end(), [](char16_t c) { return numbers::is_ascii_letter(c); });
  const bool digits = std::all_of(run.begin(), run.end(), [](char16_t c) { return numbers::is_ascii_digit(c); });
  return (letters && run.size() <= 2) || (digits && run.size() <= 6);
}

// Tests whether [begin, end) is one unscripted base character followed only by scripted ASCII
// letters and digits, at most six of them. H<sub>2</sub>O fails because its O is unscripted.
bool is_indexed(const ScriptReading& reading, std::size_t begin, std::size_t end) {
  const std::size_t size = end - begin;
  if (size < 2 || size > 7 || reading.script[begin] != 0) return false;
  std::size_t run_start = begin + 1;
  for (std::size_t k = begin + 1; k < end; ++k) {
    if (!numbers::is_ascii_alnum(reading.text[k]) || reading.script[k] == 0) return false;
    // A run ends where the number changes, so adjacent elements are judged separately:
    // R<sub>1</sub><sub>a</sub> passes, while R<sub>1a</sub> fails because one element mixes a
    // digit and a letter.
    const bool run_ends = k + 1 == end || reading.script[k + 1] != reading.script[k];
    if (!run_ends) continue;
    if ((reading.script[k] & kCharacterRun) == 0 &&
        !is_short_index(std::u16string_view(reading.text).substr(run_start, k + 1 - run_start))) {
      return false;
    }
    run_start = k + 1;
  }
  return true;
}

// A Latin letter followed by Latin letters and digits, with at least one digit: the shape
// the alphanumeric rule compares.
bool is_alphanumeric_shape(std::u16string_view value) {
  if (value.empty() || !numbers::is_ascii_letter(value[0])) return false;
  bool digit = false;
  for (const char16_t c : value) {
    if (!numbers::is_ascii_alnum(c)) return false;
    digit = digit || numbers::is_ascii_digit(c);
  }
  return digit;
}

// Whether the side can hold a sub- or superscript at all: a script character, or mark-up
// that names sub or sup (an element or a ctype). Most segments have neither and skip the
// reading.
bool may_hold_script(const SideTexts& side) {
  // A cheap filter that may say yes too often: "script" also matches inside "description". That
  // costs only a needless reading, whereas a wrong no would lose identifiers.
  for (const char16_t c : side.folded) {
    if (plain_script_character(c)) return true;
  }
  if (!side.has_raw) return false;
  const auto names = [](std::u16string_view raw, std::u16string_view word) {
    return std::search(raw.begin(), raw.end(), word.begin(), word.end(),
                       [](char16_t a, char16_t b) { return lower(a) == b; }) != raw.end();
  };
  return names(side.raw, u"<su") || names(side.raw, u"script");  // <sub>, <sup>, ctype="subscript"
}

}  // namespace

// Superscript 1, 2 and 3 sit apart from the other superscript digits in Unicode, hence their own
// cases. Both the subscript and the superscript i and n are covered, so two codes lead to each of
// these letters.
std::optional<char16_t> script_character_lookup(char16_t c) {
  if (c >= 0x2080 && c <= 0x2089) return static_cast<char16_t>(u'0' + (c - 0x2080));
  if (c >= 0x2074 && c <= 0x2079) return static_cast<char16_t>(u'0' + (c - 0x2070));
  switch (c) {
    case 0x2070: return u'0';
    case 0x00B9: return u'1';
    case 0x00B2: return u'2';
    case 0x00B3: return u'3';
    case 0x2090: return u'a';
    case 0x2091: return u'e';
    case 0x2095: return u'h';
    case 0x1D62: return u'i';
    case 0x2C7C: return u'j';
    case 0x2096: return u'k';
    case 0x2097: return u'l';
    case 0x2098: return u'm';
    case 0x2099: return u'n';
    case 0x2092: return u'o';
    case 0x209A: return u'p';
    case 0x1D63: return u'r';
    case 0x209B: return u's';
    case 0x209C: return u't';
    case 0x1D64: return u'u';
    case 0x1D65: return u'v';
    case 0x2093: return u'x';
    case 0x2071: return u'i';
    case 0x207F: return u'n';
    default: return std::nullopt;
  }
}

ScriptReading read_script_text(const SideTexts& side) {
  ScriptReading reading;
  bool from_markup = false;
  if (side.has_raw && side.raw.find(u'<') != std::u16string::npos) {
    if (auto walked = read_markup(side.raw); walked && align_with_plain(*walked, side.folded)) {
      reading = std::move(*walked);
      from_markup = true;
    }
  }
  if (!from_markup) reading = read_plain(side.folded);
  // Must come after the alignment, which compares with the plain text and copies its characters
  // into the reading; done earlier, the script characters would no longer match or would be
  // written back.
  read_script_characters(reading);
  return reading;
}

// For "see R<sub>1</sub>" the reading is "see R1": the token runs from place 4 to 6, with value
// "R1" and index 4. For "R₁" the value is also "R1", while raw keeps "R₁".
std::vector<IndexedToken> identifier_tokens(const ScriptReading& reading, std::u16string_view plain) {
  std::vector<IndexedToken> tokens;
  const std::u16string& text = reading.text;
  std::size_t k = 0;
  while (k < text.size()) {
    if (!is_identifier_character(text[k])) {
      ++k;
      continue;
    }
    const std::size_t begin = k;
    while (k < text.size() && is_identifier_character(text[k])) ++k;
    // The whole run has been passed by now, so "2R1" yields no token at all, not "R1".
    if (!is_identifier_start(text[begin])) continue;  // glued to a digit or "_"
    const std::size_t from = reading.plain_index[begin];
    const std::size_t to = reading.plain_index[k - 1] + 1;
    // Guards the substr below: a place of kNoPlace at the end wraps to 0 when 1 is added and is
    // caught by the last test.
    if (from == ScriptReading::kNoPlace || to > plain.size() || to <= from) continue;
    IndexedToken token;
    token.raw = std::u16string(plain.substr(from, to - from));
    token.index = from;
    token.value = text.substr(begin, k - begin);
    token.indexed = is_indexed(reading, begin, k);
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// The returned reference points into the scratch, and later calls for the same side return the
// same list without reading again.
const std::vector<IndexedToken>& side_identifier_tokens(SegmentCheck& check, bool source) {
  auto& kept = source ? check.scratch.source_identifier_tokens : check.scratch.target_identifier_tokens;
  if (!kept) {
    const SideTexts& side = source ? check.view.source : check.view.target;
    kept = identifier_tokens(read_script_text(side), side.folded);
  }
  return *kept;
}

// The plain argument must match the folded text in length, since token places are applied to it
// unchanged; raw thus shows the identifier as that text writes it, while normalized is for
// comparing without case.
std::vector<IndexedIdentifier> indexed_identifiers(SegmentCheck& check, bool source, std::u16string_view plain) {
  std::vector<IndexedIdentifier> identifiers;
  if (!may_hold_script(source ? check.view.source : check.view.target)) return identifiers;
  for (const auto& token : side_identifier_tokens(check, source)) {
    if (!token.indexed || !is_alphanumeric_shape(token.value)) continue;
    // The token's place and length are the same in every text of the side.
    identifiers.push_back({std::u16string(plain.substr(token.index, token.raw.size())), token.index,
                           lowered(token.value)});
  }
  return identifiers;
}

void check_indexed_identifiers(SegmentCheck& check) {
  if (!may_hold_script(check.view.source)) return;  // no indexed identifier in the source
  const auto& source = side_identifier_tokens(check, true);
  if (std::none_of(source.begin(), source.end(), [](const IndexedToken& t) { return t.indexed; })) return;
  const auto& target = side_identifier_tokens(check, false);
  // The two counts take in all tokens with the value, indexed or not, so a plain "R1" in the
  // target makes up for an R<sub>1</sub> in the source. The pointers refer to the kept source
  // list, which filling the target list leaves alone.
  struct Counts {
    std::size_t source = 0;
    std::size_t target = 0;
    std::vector<const IndexedToken*> qualifying;
  };
  std::unordered_map<std::u16string, Counts> by_value;
  std::vector<std::u16string> values;  // in order of the first qualifying source token
  const bool left_to_alphanumeric_rule = check.run.options.alpha_numeric;
  for (const IndexedToken& token : source) {
    const std::u16string key = lowered(token.value);
    Counts& counts = by_value[key];
    ++counts.source;
    // Only a capital base letter qualifies, so α₂ is not reported here. With the alphanumeric
    // option on, R₁ is left to that rule, but Rₐ has no digit and Φ₂ no Latin base, so both stay.
    const bool qualifies = token.indexed && u_isupper(token.value[0]) &&
                           !(left_to_alphanumeric_rule && is_alphanumeric_shape(token.value));
    if (!qualifies) continue;
    if (counts.qualifying.empty()) values.push_back(key);
    counts.qualifying.push_back(&token);
  }
  if (values.empty()) return;
  for (const IndexedToken& token : target) {
    const auto found = by_value.find(lowered(token.value));
    if (found != by_value.end()) ++found->second.target;
  }
  // Goes through the list rather than the map, whose order is unspecified, so issues follow the
  // source text.
  for (const auto& value : values) {
    const Counts& counts = by_value[value];
    if (counts.target >= counts.source) continue;
    const std::size_t missing = counts.source - counts.target;
    // Unindexed source tokens may account for part of the shortfall. With one Rₐ and two plain
    // "Ra" in the source and none in the target, 3 are missing but 1 qualifies, and nothing is
    // reported.
    if (counts.qualifying.size() < missing) continue;
    // Takes the last ones as the missing ones: with three Rₐ in the source and one in the target,
    // the second and third are reported.
    const std::vector<const IndexedToken*> reported(counts.qualifying.end() - static_cast<std::ptrdiff_t>(missing),
                                                    counts.qualifying.end());
    const IndexedToken& first = *reported.front();
    QAIssue& issue = check.add(
        RuleKey::indexed_identifier, Severity::major,
        check.texts().format(TextKey::indexedIdentifierTexts_message, {to_utf8(first.value), std::to_string(missing)}));
    numbers::highlight_source(issue, first.raw, first.index);
    // Starts an empty list that then receives every reported token, the first included, so one
    // issue marks all the missing occurrences.
    issue.source_highlights.emplace();
    for (const IndexedToken* token : reported) issue.source_highlights->push_back(numbers::span_of(token->raw, token->index));
  }
}

}  // namespace sorvantide::local_qa::identifiers
