/*
 * Compares the codes written in a segment's source with those in its target: bracketed numerals,
 * SEQ ID labels, numbers after abbreviations and mixed letter-digit identifiers. The checks
 * collect tokens with their UTF-16 positions from both sides, group them by a value or normalized
 * key, and report where the counts or the wrapping differ. Findings go out through `check.add` and
 * then receive their highlights. The checks read list markers, German markers and joined patent
 * spans from `check.scratch`, so those must be filled before the checks run. Positions refer to
 * the text form a check scans, either `view` or `folded`.
 */
#include "local_qa/identifiers/identifier_rules.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "local_qa/chemistry/chemical_formulas.hpp"
#include "local_qa/chemistry/keyed_matching.hpp"
#include "local_qa/identifiers/indexed_identifiers.hpp"
#include "local_qa/numbers/alphanumeric_tokens.hpp"
#include "local_qa/numbers/highlights.hpp"
#include "local_qa/numbers/measurement_tokens.hpp"
#include "local_qa/numbers/number_tokens.hpp"
#include "local_qa/numbers/patent_numerals.hpp"
#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/regex.hpp"

namespace sorvantide::local_qa::identifiers {
namespace {

using chemistry::KeyedItem;
using chemistry::KeyedMatch;
using chemistry::match_by_key;
using numbers::highlight_source;
using numbers::highlight_target;
using numbers::span_of;

// The pair holds begin and end offsets, end exclusive, into the same text the match ran on.
// Callers dereference the optional group first, so it must have taken part in the match.
std::u16string slice(std::u16string_view text, const std::pair<std::size_t, std::size_t>& group) {
  return std::u16string(text.substr(group.first, group.second - group.first));
}

// Spans sorted by start with the running maximum of their ends, so that "does [begin, end)
// overlap any span" costs one binary search however many spans there are.
class SpanIndex {
 public:
  // The spans may overlap or nest: [0, 10), [2, 4) and [12, 15) give the running ends 10, 10, 15.
  explicit SpanIndex(std::vector<TextSpan> spans) : spans_(std::move(spans)) {
    std::sort(spans_.begin(), spans_.end(), [](const TextSpan& a, const TextSpan& b) { return a.begin < b.begin; });
    std::size_t reach = 0;
    for (const TextSpan& span : spans_) {
      reach = std::max(reach, span.end);
      reach_.push_back(reach);
    }
  }
  bool overlaps(std::size_t begin, std::size_t end) const {
    // Spans starting before `end`; the furthest end among them decides.
    const auto after = std::lower_bound(spans_.begin(), spans_.end(), end,
                                        [](const TextSpan& span, std::size_t at) { return span.begin < at; });
    // No span starts before `end`; without this exit the index below would wrap under zero.
    if (after == spans_.begin()) return false;
    // With running ends 10, 10, 15 for spans starting at 0, 2 and 12, the query [5, 8) sees two
    // spans reaching 10 and overlaps, while [10, 12) sees the same two and does not, since 10 is
    // not beyond 10.
    return reach_[static_cast<std::size_t>(after - spans_.begin()) - 1] > begin;
  }

 private:
  std::vector<TextSpan> spans_;
  std::vector<std::size_t> reach_;
};

// --- identifier brackets (step 8) ---

struct BracketToken {
  std::u16string raw;  // the token, with its brackets when wrapped
  std::u16string value;
  std::size_t index = 0;  // of the token
  // Start of `raw`: the opening bracket when wrapped, otherwise the same as `index`.
  std::size_t raw_index = 0;
  bool wrapped = false;
  // The text before the token reads like a name for it, or the token is the whole text. Only
  // source tokens are tested for this in check_identifier_brackets.
  bool reference = false;
};

// The comparison is case-sensitive and the words are capitals, because the token pattern takes
// letters without digits only as one or two capitals. A lone "A" or "I" is therefore read as a
// word, while "B" stays a possible label.
bool is_short_word(std::u16string_view token) {
  static const std::set<std::u16string_view> words = {u"A",  u"I",  u"AM", u"AN", u"AS", u"AT", u"BE", u"BY", u"DO",
                                                      u"GO", u"HE", u"IF", u"IN", u"IS", u"IT", u"ME", u"MY", u"NO",
                                                      u"OF", u"ON", u"OR", u"SO", u"TO", u"UP", u"US", u"WE"};
  return words.contains(token);
}

// Two Han characters must stand at the very end, and the last must not be one of the listed
// linking characters. So "电极" qualifies, while "温度为" does not, because a number after it is a
// value rather than a label.
bool is_han_text_end(std::u16string_view before) {
  if (before.size() < 2) return false;
  const char32_t last = numbers::code_point_before(before, before.size());
  // A character above U+FFFF takes two UTF-16 units, so the step back to the previous one depends
  // on its width.
  const std::size_t last_width = last > 0xFFFF ? 2 : 1;
  const char32_t previous = numbers::code_point_before(before, before.size() - last_width);
  if (!numbers::is_han(last) || !numbers::is_han(previous)) return false;
  return std::u16string_view(u"为是有共达约至第").find(static_cast<char16_t>(last)) == std::u16string_view::npos;
}

// Looks at the run of ASCII letters that ends the text. "Electrode" qualifies; "in" is too short,
// and "The" is lowered and then found among the function words.
bool ends_with_naming_word(std::u16string_view before) {
  static const std::set<std::u16string> function_words = {u"and", u"the",  u"for", u"from", u"with", u"und",
                                                          u"der", u"die",  u"das", u"ein",  u"eine", u"von",
                                                          u"mit", u"bei",  u"als", u"bis"};
  std::size_t start = before.size();
  while (start > 0 && numbers::is_ascii_letter(before[start - 1])) --start;
  if (before.size() - start < 3) return false;
  return !function_words.contains(numbers::to_lower_ascii(before.substr(start)));
}

// Collects short numerals and labels that could be reference signs, in text order. The filters in
// the loop drop words, measurements, parts of decimals, operands and list markers; what remains is
// tested for surrounding brackets and for a name in front.
std::vector<BracketToken> bracket_tokens(std::u16string_view text, const std::optional<TextSpan>& list_marker) {
  // The guards on both sides refuse pieces of longer runs: "A12345678" has too many digits for the
  // first form and yields no token at all, not a shortened one.
  static const Regex token(
      u"(?<![A-Za-z0-9_\\p{Greek}])(?:[A-Za-z]{1,4}\\d{1,6}[A-Za-z]?|\\d{1,6}[A-Za-z]{1,2}|\\d{1,6}|[A-Z]{1,2})"
      u"(?![A-Za-z0-9_\\p{Greek}])");
  static const Regex number_with_unit(u"^\\d+(?:V|A|W|Hz|Pa|m|s|g|L|K|ms|mm|cm|kg|ml|mL)$");
  // Tried right at the token's end. The Latin units must not run on into another letter, so the
  // number in "5 bar" is dropped but the one in "5 bars" is kept.
  static const Regex unit_after(
      u"\\s*(?:[%％°℃µμ个次年月日秒米伏安瓦]|分钟|(?:mg|kg|mm|cm|mL|ml|mol|V|A|W|Hz|Pa|bar)(?![A-Za-z]))");
  const std::u16string_view trimmed = trim(text);
  std::vector<BracketToken> tokens;
  for (const RegexMatch& m : token.find_all(text)) {
    const std::u16string value(text.substr(m.begin, m.end - m.begin));
    // A number with a unit starts with a digit and ends with a unit's last letter.
    const bool may_be_measurement = numbers::is_ascii_digit(value.front()) &&
                                    std::u16string_view(u"VAWzamsgLKl").find(value.back()) != std::u16string_view::npos;
    // Every alternative of the token pattern takes at least one character, so `front` and `back`
    // have something to read. The letter test only spares the regular expression: a unit added to
    // that pattern also needs its last letter in the test's list.
    if (is_short_word(value) || (may_be_measurement && number_with_unit.full_match(value))) continue;
    // Zero stands for the edge of the text on either side.
    const char16_t before = m.begin > 0 ? text[m.begin - 1] : 0;
    const char16_t after = m.end < text.size() ? text[m.end] : 0;
    // Both halves of a decimal or grouped number go: in "3.14" this line drops "14" and the next
    // one drops "3". A digit is needed beyond the mark, so "12." at the end of a sentence and
    // "Fig.3" keep their numbers.
    if ((before == u'.' || before == u',') && m.begin >= 2 && numbers::is_ascii_digit(text[m.begin - 2])) continue;
    if ((after == u'.' || after == u',') && m.end + 1 < text.size() && numbers::is_ascii_digit(text[m.end + 1])) continue;
    // Operands are no labels: "10^3" loses its exponent here and its base on the next line.
    if (std::u16string_view(u"+−=^").find(before) != std::u16string_view::npos && before != 0) continue;
    if (std::u16string_view(u"+−=^").find(after) != std::u16string_view::npos && after != 0) continue;
    if (unit_after.match_at(text, m.end)) continue;
    // A token overlapping the list marker is part of the numbering. When the marker is the whole
    // text, there is no item behind it and its token is kept.
    if (list_marker && m.begin < list_marker->end && list_marker->begin < m.end &&
        trim(text.substr(list_marker->begin, list_marker->end - list_marker->begin)) != trimmed) {
      continue;
    }
    BracketToken t;
    t.value = value;
    t.index = m.begin;
    t.raw = value;
    t.raw_index = m.begin;
    // Wrapped: alone inside round brackets of one width.
    std::size_t open = m.begin;
    while (open > 0 && numbers::is_blank(text[open - 1])) --open;
    std::size_t close = m.end;
    while (close < text.size() && numbers::is_blank(text[close])) ++close;
    // Blanks inside the brackets are allowed and become part of `raw`, as in "( 12 )". Mixed
    // widths do not count, and in "(12, 14)" neither number stands alone, so neither is wrapped.
    if (open > 0 && close < text.size() &&
        ((text[open - 1] == u'(' && text[close] == u')') || (text[open - 1] == u'（' && text[close] == u'）'))) {
      t.wrapped = true;
      t.raw_index = open - 1;
      t.raw = std::u16string(text.substr(open - 1, close + 1 - (open - 1)));
    }
    // Only the end of the text before the token matters: trim the blanks before it.
    std::size_t before_end = t.wrapped ? t.raw_index : m.begin;
    while (before_end > 0 && is_trim_space(text[before_end - 1])) --before_end;
    const std::u16string_view before_text = text.substr(0, before_end);
    // The last test compares the whole trimmed text with the bare value, so a text that is just
    // "12" is a reference, while one that is just "(12)" is not.
    t.reference = is_han_text_end(before_text) || ends_with_naming_word(before_text) || trimmed == value;
    tokens.push_back(std::move(t));
  }
  return tokens;
}

// --- alphanumeric identifiers (step 33) ---

struct RuleToken {
  std::u16string raw;
  // The key under which both sides are counted; `raw` is what messages and highlights show.
  std::u16string normalized;
  std::size_t index = 0;
  std::size_t end() const { return index + raw.size(); }
};

// Gives chemical notations that differ between the two languages one shared key. It runs once for
// each side with the texts swapped, so both writings must lead to the same prefix and value.
std::vector<RuleToken> chemistry_tokens(std::u16string_view text, std::u16string_view other,
                                        const std::vector<numbers::AlphanumericToken>& own,
                                        const std::vector<numbers::AlphanumericToken>& others) {
  static const Regex primed(u"(?<![A-Za-z0-9])(\\d+)['’‘′ʼ＇]\\s*(OH|Fluorine|Fluoro|Tail|氟|尾)(?![A-Za-z0-9])",
                            Regex::icase);
  std::vector<RuleToken> tokens;
  for (const RegexMatch& m : primed.find_all(text)) {
    std::u16string kind = numbers::to_lower_ascii(slice(text, *m.groups[1]));
    // The words and the Han characters meet in one form: "2'氟" and "2' Fluoro" both become
    // "prime-chem:2:fluorine".
    if (kind == u"fluoro" || kind == u"氟") kind = u"fluorine";
    if (kind == u"尾") kind = u"tail";
    tokens.push_back({std::u16string(text.substr(m.begin, m.end - m.begin)),
                      u"prime-chem:" + slice(text, *m.groups[0]) + u":" + kind, m.begin});
  }
  // The identifiers the other text writes right after "二", found once.
  std::set<std::u16string> after_two;
  for (std::size_t at = other.find(u'二'); at != std::u16string_view::npos; at = other.find(u'二', at + 1)) {
    std::size_t end = at + 1;
    while (end < other.size() && numbers::is_ascii_alnum(other[end])) ++end;
    // A "二" with no ASCII letter or digit directly after it adds nothing.
    if (end > at + 1) after_two.insert(std::u16string(other.substr(at + 1, end - at - 1)));
  }
  // Filled only when a token of this text stands after "二", since few texts need it.
  std::set<std::u16string> other_lowered;
  for (const auto& token : own) {
    // "diC18" against "二C18".
    if (token.raw.size() > 2 && numbers::to_lower_ascii(token.raw.substr(0, 2)) == u"di") {
      const std::u16string identifier = token.raw.substr(2);
      // The digit keeps ordinary words that begin with "di" out of the lookup, and the other text
      // must really write the "二" form. Without that counterpart the token stays a plain
      // identifier.
      if (std::any_of(identifier.begin(), identifier.end(), [](char16_t c) { return numbers::is_ascii_digit(c); }) &&
          after_two.contains(identifier)) {
        tokens.push_back({token.raw, u"chem-di:" + numbers::to_lower_ascii(identifier), token.index});
        continue;
      }
    }
    // "二C18" against "diC18".
    if (token.index > 0 && text[token.index - 1] == u'二') {
      if (other_lowered.empty()) {
        for (const auto& o : others) other_lowered.insert(numbers::to_lower_ascii(o.raw));
      }
      if (other_lowered.contains(u"di" + numbers::to_lower_ascii(token.raw))) {
        tokens.push_back({token.raw, u"chem-di:" + numbers::to_lower_ascii(token.raw), token.index});
      }
    }
  }
  return tokens;
}

// Turns "近端 3" into the key "prox3" and "远端 3" into "dist3", but only when the other text holds a
// token with that key. A position without a counterpart adds no token and so no finding from here.
std::vector<RuleToken> proximal_distal_tokens(std::u16string_view text,
                                              const std::vector<numbers::AlphanumericToken>& others) {
  static const Regex position(u"(近端|远端)\\s*(\\d+)");
  std::vector<RuleToken> tokens;
  for (const RegexMatch& m : position.find_all(text)) {
    const bool proximal = slice(text, *m.groups[0]) == u"近端";
    const std::u16string digits = slice(text, *m.groups[1]);
    const std::u16string normalized = (proximal ? u"prox" : u"dist") + digits;
    if (std::none_of(others.begin(), others.end(), [&](const auto& o) { return o.normalized == normalized; })) continue;
    tokens.push_back({(proximal ? u"Prox" : u"DIST") + digits, normalized, m.begin});
  }
  return tokens;
}

// `alphanumericRuleTokens`; `indexed` are the side's identifiers written with sub- or
// superscript indices (chemistry tokens unless they overlap a measurement).
std::vector<RuleToken> rule_tokens(std::u16string_view text, std::u16string_view other,
                                   const std::vector<TextSpan>& avoid,
                                   const std::vector<IndexedIdentifier>& indexed, std::vector<RuleToken> added = {}) {
  // Collects one side's tokens from several recognizers. The specialized ones win: a plain
  // alphanumeric token is kept only where no measurement, avoided span or specialized token claims
  // its text.
  const auto own = numbers::alphanumeric_tokens(text);
  const auto others = numbers::alphanumeric_tokens(other);
  std::vector<TextSpan> taken = avoid;
  std::vector<TextSpan> measurements;
  for (const auto& m : numbers::measurement_tokens(text, other)) measurements.push_back({m.index, m.end()});
  taken.insert(taken.end(), measurements.begin(), measurements.end());
  std::vector<RuleToken> extra;
  for (const auto& t : numbers::find_standard_numbers(text)) extra.push_back({t.raw, t.normalized, t.index});
  for (const auto& t : numbers::find_patent_numbers(text)) extra.push_back({t.raw, t.normalized, t.index});
  for (auto& t : chemistry_tokens(text, other, own, others)) extra.push_back(std::move(t));
  if (!indexed.empty()) {
    // Moving is possible because the measurements were already copied into `taken`. Indexed
    // identifiers are tested against measurements alone, not against the avoided spans.
    const SpanIndex measurement_index(std::move(measurements));
    for (const auto& t : indexed) {
      if (!measurement_index.overlaps(t.index, t.index + t.raw.size())) extra.push_back({t.raw, t.normalized, t.index});
    }
  }
  // Without these spans "diC18" would count twice, once under its chemistry key and once as a
  // plain identifier.
  for (const auto& t : extra) taken.push_back({t.index, t.end()});
  // Added after the spans were recorded, so the position tokens and the caller's markers do not
  // displace any plain token.
  for (auto& t : proximal_distal_tokens(text, others)) extra.push_back(std::move(t));
  for (auto& t : added) extra.push_back(std::move(t));
  const SpanIndex taken_index(std::move(taken));
  std::vector<RuleToken> tokens;
  // Only the text's plain tokens are filtered here; the specialized ones follow unfiltered.
  for (const auto& t : own) {
    if (taken_index.overlaps(t.index, t.end())) continue;
    tokens.push_back({t.raw, t.normalized, t.index});
  }
  for (auto& t : extra) tokens.push_back(std::move(t));
  // Text order matters to the caller, which picks the nth occurrence of a value to highlight. The
  // sort is stable, so at equal positions plain tokens stay before specialized ones.
  std::stable_sort(tokens.begin(), tokens.end(), [](const RuleToken& a, const RuleToken& b) { return a.index < b.index; });
  return tokens;
}

// Patent texts glue reference numerals to words ("Kolben10", "10und"); the number rules and
// the spacing finding cover those, so the identifier rule leaves them alone.
std::vector<TextSpan> patent_joined_spans(const SegmentCheck& check, bool source_side) {
  // Outside the patent domain no span is left out, and glued forms are compared like other
  // identifiers.
  if (check.run.context.translation_domain != "domain_patent") return {};
  const std::u16string& source = check.view.source.view;
  const std::u16string& target = check.view.target.view;
  std::vector<TextSpan> spans;
  if (source_side) return check.scratch.patent_source_joined;  // German markers and primed numerals (step 21)
  // Two views of the source decide whether a glued target form is a kept identifier: the lowered
  // raw text for the whole joined form, and the normalized keys for tokens inside it.
  std::set<std::u16string> written_in_source;
  std::set<std::u16string> source_tokens;
  for (const auto& t : numbers::alphanumeric_tokens(source)) {
    written_in_source.insert(numbers::to_lower_ascii(t.raw));
    source_tokens.insert(t.normalized);
  }
  const auto target_tokens = numbers::alphanumeric_tokens(target);
  // A glued span is left to the spacing rule only when the source does not hold the same
  // identifier: "allow-tip-sha1-in-want" or "10a'" on both sides is an identifier kept.
  // The target's tokens stand in text order and do not overlap: those that overlap a span
  // are found from the last one starting at or before it.
  const auto source_holds_token_in = [&](std::size_t begin, std::size_t end) {
    auto it = std::upper_bound(target_tokens.begin(), target_tokens.end(), begin,
                               [](std::size_t at, const numbers::AlphanumericToken& t) { return at < t.index; });
    // The step back reaches a token that starts at or before the span and may extend into it.
    if (it != target_tokens.begin()) --it;
    for (; it != target_tokens.end() && it->index < end; ++it) {
      // The token stepped back to may end too early. With tokens at [0, 4) and [10, 14) and the
      // span [6, 12), the first fails this test and the second is looked up.
      if (begin < it->end() && source_tokens.contains(it->normalized)) return true;
    }
    return false;
  };
  const auto add = [&](const std::vector<numbers::JoinedNumeral>& glued) {
    for (const auto& j : glued) {
      const std::size_t end = j.joined_index + j.joined.size();
      if (!written_in_source.contains(numbers::to_lower_ascii(j.joined)) && !source_holds_token_in(j.joined_index, end)) {
        spans.push_back({j.joined_index, end});
      }
    }
  };
  // The two searches may report overlapping spans; SpanIndex accepts that.
  add(numbers::glued_reference_numerals(target));
  add(numbers::glued_function_word_numerals(target, check.run.target_lang));
  return spans;
}

// The dimensions a text writes with a multiplication sign ("9×11", "1920 × 1080"), each
// as the same numbers joined by an ASCII x ("9x11"), with how often it is written.
std::map<std::u16string, std::size_t> multiplied_dimensions(std::u16string_view text) {
  std::map<std::u16string, std::size_t> dimensions;
  // Most texts hold no multiplication sign, and this spares them the regular expression.
  if (text.find(u'×') == std::u16string_view::npos) return dimensions;
  // The possessive digits cannot be given back, so "9×11.5" is refused as a whole and not read as
  // "9×1". The guard in front likewise refuses "1.9×11".
  static const Regex dimension(
      u"(?<![A-Za-z0-9_.,])(\\d++)[ \\x{00A0}\\x{202F}]*×[ \\x{00A0}\\x{202F}]*(\\d++)(?![.,]\\d)(?![A-Za-z0-9_])");
  for (const RegexMatch& m : dimension.find_all(text)) {
    ++dimensions[slice(text, *m.groups[0]) + u"x" + slice(text, *m.groups[1])];
  }
  return dimensions;
}

// A target "9x11" that writes the source's "9×11" with an ASCII x holds the same two
// numbers (the number rules compare them) and is no identifier of its own; one for each
// "9×11" the source writes, so a "9x11" the source also writes stays counted.
void drop_written_dimensions(std::vector<RuleToken>& target, std::u16string_view source) {
  std::map<std::u16string, std::size_t> dimensions = multiplied_dimensions(source);
  if (dimensions.empty()) return;
  // The counts are captured by reference, so each drop uses one up. With "9×11" once in the source
  // and "9x11" twice in the target, the first is removed and the second stays to be compared. The
  // raw text must match exactly, including the small x.
  std::erase_if(target, [&dimensions](const RuleToken& t) {
    const auto found = dimensions.find(t.raw);
    if (found == dimensions.end() || found->second == 0) return false;
    --found->second;
    return true;
  });
}

// Looks for a mixed word such as "USBport" whose capitals the target also writes alone. A finding
// needs three things: the source never has "USB" as a word of its own, the target keeps "USBport"
// as often as the source, and no separate "USB" in the target follows an opening bracket.
void check_extra_identifiers(SegmentCheck& check) {
  // The underscore belongs to the word, so "USB_port" is one word and its "USB" is not counted as
  // standing alone.
  static const Regex word(u"(?<![A-Za-z0-9_])[A-Za-z][A-Za-z0-9_]*+");
  static const Regex identifier(u"^([A-Z]{2,6})_?[a-z]{2,8}$");
  const std::u16string& source = check.view.source.folded;
  const std::u16string& target = check.view.target.folded;
  const auto source_words = word.find_all(source);
  // An identifier of this kind starts with two capitals and has at least four letters;
  // without one in the source there is nothing to report.
  const auto may_be_identifier = [&source](const RegexMatch& m) {
    const auto capital = [](char16_t c) { return c >= u'A' && c <= u'Z'; };
    return m.end - m.begin >= 4 && capital(source[m.begin]) && capital(source[m.begin + 1]);
  };
  if (std::none_of(source_words.begin(), source_words.end(), may_be_identifier)) return;
  const auto target_words = word.find_all(target);
  const auto text_of = [](std::u16string_view text, const RegexMatch& m) { return text.substr(m.begin, m.end - m.begin); };
  std::unordered_map<std::u16string, std::size_t> source_counts;
  std::unordered_map<std::u16string, std::vector<std::size_t>> target_places;
  for (const RegexMatch& w : source_words) ++source_counts[std::u16string(text_of(source, w))];
  for (const RegexMatch& w : target_words) target_places[std::u16string(text_of(target, w))].push_back(w.begin);
  // Searches without inserting; the subscript operator would add empty entries for absent words.
  const auto count = [](const auto& counts, const std::u16string& word) -> std::size_t {
    const auto found = counts.find(word);
    return found == counts.end() ? 0 : found->second;
  };
  const auto places = [&target_places](const std::u16string& word) {
    const auto found = target_places.find(word);
    return found == target_places.end() ? std::vector<std::size_t>() : found->second;
  };
  std::set<std::u16string> seen;
  for (const RegexMatch& m : source_words) {
    if (!may_be_identifier(m)) continue;
    const auto parts = identifier.match_at(text_of(source, m), 0);
    if (!parts) continue;
    const std::u16string full(text_of(source, m));
    const std::u16string capitals = slice(full, *parts->groups[0]);
    // The first word with these capitals decides: after "USBport", a later "USBhub" in the same
    // source is passed over, whatever the outcome was.
    if (!seen.insert(capitals).second) continue;
    if (count(source_counts, capitals) > 0) continue;
    // When the full word's count differs, the bare capitals may stand in for it, and they are then
    // not reported as an addition.
    if (places(full).size() != count(source_counts, full)) continue;
    const std::vector<std::size_t> bare = places(capitals);
    bool bracketed = false;
    // One bare occurrence behind an opening bracket, with or without blanks between, is enough to
    // suppress the finding for all of them.
    for (const std::size_t at : bare) {
      std::size_t before = at;
      while (before > 0 && is_trim_space(target[before - 1])) --before;
      if (before > 0 && (target[before - 1] == u'(' || target[before - 1] == u'（')) bracketed = true;
    }
    if (bare.empty() || bracketed) continue;
    QAIssue& issue = check.add(RuleKey::extra_identifier, Severity::minor,
                               check.texts().format(TextKey::extraIdentifierTexts_message, {to_utf8(capitals)}));
    highlight_target(issue, capitals, bare.front());
    // The first place is the main highlight; the list is then started afresh to hold every bare
    // place once.
    issue.target_highlights.emplace();
    for (const std::size_t at : bare) issue.target_highlights->push_back(span_of(capitals, at));
  }
}

}  // namespace

// Reports a reference such as "12" that the target newly puts in round brackets. The value must
// occur equally often on both sides, and all its source occurrences must read as references, so a
// difference in wrapping is the only one reported here.
void check_identifier_brackets(SegmentCheck& check) {
  // A finding needs a target token wrapped in round brackets: a target without an opening
  // one has none, and its tokens need not be found.
  if (check.view.target.folded.find_first_of(u"(（") == std::u16string::npos) return;
  const auto source = bracket_tokens(check.view.source.folded, check.scratch.source_list_marker);
  const auto target = bracket_tokens(check.view.target.folded, check.scratch.target_list_marker);
  // Keeps the order of first appearance in the source, which the hash map does not, so findings
  // come out in a stable order.
  std::vector<std::u16string> values;
  // The entries point into `source` and `target`, which must stay unchanged until the loop over
  // the values ends.
  std::unordered_map<std::u16string, std::pair<std::vector<const BracketToken*>, std::vector<const BracketToken*>>> by_value;
  for (const auto& t : source) {
    auto& entry = by_value[t.value];
    if (entry.first.empty()) values.push_back(t.value);
    entry.first.push_back(&t);
  }
  for (const auto& t : target) {
    const auto found = by_value.find(t.value);
    // A value the source never writes has no entry and is ignored.
    if (found != by_value.end()) found->second.second.push_back(&t);
  }
  for (const auto& value : values) {
    const std::vector<const BracketToken*>& in_source = by_value[value].first;
    const std::vector<const BracketToken*>& in_target = by_value[value].second;
    const bool all_references = std::all_of(in_source.begin(), in_source.end(), [](const BracketToken* t) { return t->reference; });
    // With unequal counts a token was added or lost, and comparing the wrapping would not be
    // meaningful.
    if (!all_references || in_source.size() != in_target.size()) continue;
    const auto wrapped = [](const std::vector<const BracketToken*>& tokens) {
      std::vector<const BracketToken*> out;
      for (const BracketToken* t : tokens) {
        if (t->wrapped) out.push_back(t);
      }
      return out;
    };
    const auto source_wrapped = wrapped(in_source);
    const auto target_wrapped = wrapped(in_target);
    // Only added brackets count; a target with fewer wrapped tokens passes.
    if (target_wrapped.size() <= source_wrapped.size()) continue;
    // With no wrapped token in the source the message shows the change itself, "12 → (12)".
    // Otherwise it gives the counts, for example one wrapped in the source against two in the
    // target.
    const std::string message =
        source_wrapped.empty()
            ? to_utf8(value) + " → " + to_utf8(target_wrapped.front()->raw)
            : check.texts().format(TextKey::identifierBracketTexts_countMessage,
                                   {to_utf8(value), std::to_string(source_wrapped.size()), std::to_string(target_wrapped.size())});
    QAIssue& issue = check.add(RuleKey::identifier_bracket, Severity::minor, message);
    // The totals are equal and the target wraps more, so at least one source token is unwrapped
    // and serves as the main highlight.
    const auto unwrapped = std::find_if(in_source.begin(), in_source.end(), [](const BracketToken* t) { return !t->wrapped; });
    if (unwrapped != in_source.end()) highlight_source(issue, (*unwrapped)->raw, (*unwrapped)->raw_index);
    issue.source_highlights.emplace();
    for (const BracketToken* t : in_source) issue.source_highlights->push_back(span_of(t->raw, t->raw_index));
    highlight_target(issue, target_wrapped.front()->raw, target_wrapped.front()->raw_index);
    issue.target_highlights.emplace();
    // The target list holds only the wrapped tokens, while the source list holds all occurrences
    // of the value.
    for (const BracketToken* t : target_wrapped) issue.target_highlights->push_back(span_of(t->raw, t->raw_index));
  }
}

// Counts the labels only, not the sequence numbers behind them, and reports only a target with
// fewer labels than the source.
void check_seq_id_labels(SegmentCheck& check) {
  // No letter or digit may follow the match. In "SEQ ID NO: 5" the colon is included; in "SEQ ID
  // NO:5" it is given back, so the match ends after "NO".
  static const Regex label(u"(?<![A-Za-z0-9])SEQ\\s+ID\\s+NOs?\\s*[:：]?(?![A-Za-z0-9])", Regex::icase);
  const std::u16string& source = check.view.source.folded;
  const std::u16string& target = check.view.target.folded;
  // An empty target would lack every label, but it gets no finding here.
  if (trim(target).empty()) return;
  const auto in_source = label.find_all(source);
  const auto in_target = label.find_all(target);
  if (in_target.size() >= in_source.size()) return;
  // Losing every label is major; losing some is only informative.
  QAIssue& issue = check.add(RuleKey::seq_id_label, in_target.empty() ? Severity::major : Severity::info,
                             check.texts().format(TextKey::alphaNumericCountMessage,
                                                  {"SEQ ID NO", std::to_string(in_source.size()),
                                                   std::to_string(in_target.size())}));
  // With this key, and at least one label left in the target, the issue qualifies for a colour
  // group in assign_highlight_colors.
  issue.frequency_highlight_key = "technical-label:SEQ ID NO";
  // The target has fewer labels, so the index is in range: with three in the source and two in the
  // target, the third is highlighted. The choice goes by count, not by which label was really
  // dropped.
  const RegexMatch& first_missing = in_source[in_target.size()];
  highlight_source(issue, std::u16string_view(source).substr(first_missing.begin, first_missing.end - first_missing.begin),
                   first_missing.begin);
  issue.source_highlights.emplace();
  issue.target_highlights.emplace();
  for (const auto& m : in_source) issue.source_highlights->push_back(span_of(std::u16string_view(source).substr(m.begin, m.end - m.begin), m.begin));
  for (const auto& m : in_target) issue.target_highlights->push_back(span_of(std::u16string_view(target).substr(m.begin, m.end - m.begin), m.begin));
}

// Pairs abbreviations with the number after them and compares the numbers separately for each
// abbreviation, so "ABC 12" is never matched with "DEF 12".
void check_abbreviation_numbers(SegmentCheck& check) {
  // The number stands either in brackets or directly behind the abbreviation. The unbracketed form
  // refuses a decimal, a range or a longer word, so "ABC 12.5", "ABC 12-14" and "ABC 12a" give no
  // pair, while "ABC 12." does.
  static const Regex pair(
      u"(?<![\\p{L}\\p{N}_])([A-Z]{2,12})(?:\\s*[(（]\\s*(\\d+)\\s*[)）]|[ \\t\\x{00A0}]*(\\d+)(?![\\p{L}\\p{N}_]|[.,]\\d|-\\d))");
  // All entries are capitals because the pattern captures only capitals.
  static const std::set<std::u16string> units = {u"HZ",  u"KHZ", u"MHZ", u"GHZ", u"KB",  u"MB",  u"GB",
                                                 u"TB",  u"PA",  u"KPA", u"MPA", u"BAR", u"PSI", u"RPM",
                                                 u"PPM", u"USD", u"EUR", u"CNY", u"RMB", u"GBP", u"JPY"};
  struct Pair {
    std::u16string abbreviation;
    KeyedItem item;
  };
  const auto pairs_of = [](std::u16string_view text) {
    std::vector<Pair> pairs;
    for (const RegexMatch& m : pair.find_all(text)) {
      const std::u16string abbreviation = slice(text, *m.groups[0]);
      if (units.contains(abbreviation)) continue;
      // A match fills exactly one of the two number groups, so the second is present whenever the
      // first is not.
      const auto& number = m.groups[1] ? *m.groups[1] : *m.groups[2];
      // The raw text keeps the abbreviation for messages and highlights, while the key is the
      // number alone without leading zeros: "ABC 07" and "ABC 7" agree.
      pairs.push_back({abbreviation, {std::u16string(text.substr(m.begin, m.end - m.begin)), m.begin,
                                      numbers::strip_leading_zeros(slice(text, number))}});
    }
    return pairs;
  };
  const auto source = pairs_of(check.view.source.view);
  const auto target = pairs_of(check.view.target.view);
  std::vector<std::u16string> abbreviations;
  std::unordered_map<std::u16string, std::pair<std::vector<KeyedItem>, std::vector<KeyedItem>>> by_abbreviation;
  for (const Pair& p : source) {
    auto& entry = by_abbreviation[p.abbreviation];
    if (entry.first.empty()) abbreviations.push_back(p.abbreviation);
    entry.first.push_back(p.item);
  }
  for (const Pair& p : target) {
    const auto found = by_abbreviation.find(p.abbreviation);
    if (found != by_abbreviation.end()) found->second.second.push_back(p.item);
  }
  for (const auto& abbreviation : abbreviations) {
    const std::vector<KeyedItem>& source_items = by_abbreviation[abbreviation].first;
    const std::vector<KeyedItem>& target_items = by_abbreviation[abbreviation].second;
    // An abbreviation with no numbered occurrence in the target, perhaps because it was
    // translated, gives no finding here.
    if (target_items.empty()) continue;
    const KeyedMatch match = match_by_key(source_items, target_items);
    // One unmatched number on each side is read as a changed number: "ABC 12" against "ABC 13"
    // gives "ABC: ABC 12 → ABC 13.". Any other outcome goes to the count comparison below.
    if (match.missing.size() == 1 && match.remaining.size() == 1) {
      QAIssue& issue = check.add(RuleKey::abbreviation_number, Severity::major,
                                 to_utf8(abbreviation) + ": " + to_utf8(match.missing.front().raw) + " → " +
                                     to_utf8(match.remaining.front().raw) + ".");
      issue.suggestion = std::string(check.texts().text(TextKey::abbreviationNumberTexts_suggestion));
      highlight_source(issue, match.missing.front().raw, match.missing.front().index);
      highlight_target(issue, match.remaining.front().raw, match.remaining.front().index);
      continue;
    }
    chemistry::add_count_mismatch_issue(check, RuleKey::abbreviation_number_count, source_items, target_items, match);
  }
}

// Compares identifiers by normalized key and count. Both token lists must be complete before they
// are grouped, because the groups hold pointers into them.
void check_alphanumeric_identifiers(SegmentCheck& check) {
  check_extra_identifiers(check);
  const std::u16string& source_text = check.view.source.view;
  const std::u16string& target_text = check.view.target.view;
  std::vector<RuleToken> markers;
  // Only the source receives the German markers; the target must produce the same keys through its
  // own tokens to match them.
  for (const auto& marker : check.scratch.german_markers) markers.push_back({marker.raw, marker.normalized, marker.index});
  const auto source = rule_tokens(source_text, target_text, patent_joined_spans(check, true),
                                  indexed_identifiers(check, true, source_text), std::move(markers));
  // A German source's identifier glued to the next word ("S10ist") is a spacing slip.
  for (const auto& marker : check.scratch.german_markers) {
    // Markers written with proper spacing need no finding. The glued ones are reported on the
    // source side, independently of whether the target holds the identifier.
    if (!marker.glued) continue;
    QAIssue& issue = check.add(RuleKey::reference_spacing, Severity::minor,
                               check.texts().format(TextKey::referenceSpacingMessage,
                                                    {to_utf8(marker.joined), to_utf8(marker.spaced)}));
    issue.suggestion = std::string(check.texts().text(TextKey::referenceSpacingSuggestion));
    highlight_source(issue, marker.joined, marker.joined_index);
  }
  // The texts are swapped because several recognizers consult the opposite side while reading
  // their own.
  auto target = rule_tokens(target_text, source_text, patent_joined_spans(check, false),
                            indexed_identifiers(check, false, target_text));
  // This erases elements, so it has to precede the grouping below, which stores pointers to the
  // target tokens.
  drop_written_dimensions(target, source_text);
  const auto as_items = [](const std::vector<RuleToken>& tokens) {
    std::vector<KeyedItem> items;
    items.reserve(tokens.size());
    for (const auto& t : tokens) items.push_back({t.raw, t.index, t.normalized});
    return items;
  };
  // Formulas that come close to one of the other side, looked up later by normalized value. They
  // change only which highlights an issue carries, not whether it is raised.
  const auto near_matches = chemistry::formula_near_matches(as_items(source), as_items(target));
  std::vector<std::u16string> values;
  std::unordered_map<std::u16string, std::pair<std::vector<const RuleToken*>, std::vector<const RuleToken*>>> by_value;
  for (const auto& t : source) {
    auto& entry = by_value[t.normalized];
    // A value is listed once, when its entry is still empty on both sides. Source values come
    // first in text order, followed by those found only in the target.
    if (entry.first.empty() && entry.second.empty()) values.push_back(t.normalized);
    entry.first.push_back(&t);
  }
  for (const auto& t : target) {
    auto& entry = by_value[t.normalized];
    if (entry.first.empty() && entry.second.empty()) values.push_back(t.normalized);
    entry.second.push_back(&t);
  }
  const Texts& texts = check.texts();
  // Attaches the grouping key and the full highlight lists of both sides. It runs after the main
  // highlight is set and replaces the lists as a whole.
  const auto with_highlight_set = [&near_matches](QAIssue& issue, const std::u16string& value,
                                                  const std::vector<const RuleToken*>& in_source,
                                                  const std::vector<const RuleToken*>& in_target) {
    issue.frequency_highlight_key = "alphanumeric:" + to_utf8(value);
    // For a near match its own prepared spans are shown in place of the exact occurrences.
    if (const auto found = near_matches.find(value); found != near_matches.end()) {
      issue.source_highlights = found->second.source;
      issue.target_highlights = found->second.target;
      return;
    }
    issue.source_highlights.emplace();
    issue.target_highlights.emplace();
    for (const RuleToken* t : in_source) issue.source_highlights->push_back(span_of(t->raw, t->index));
    for (const RuleToken* t : in_target) issue.target_highlights->push_back(span_of(t->raw, t->index));
  };
  // Source side first (missing and fewer), then the target side (extra and more).
  for (const auto& value : values) {
    const auto& in_source = by_value[value].first;
    const auto& in_target = by_value[value].second;
    const std::size_t s = in_source.size();
    const std::size_t t = in_target.size();
    // The two loops exclude each other: a value with fewer tokens in the target is handled here,
    // one with more in the next loop, and equal counts in neither.
    if (s == 0 || t >= s) continue;
    // The first occurrence beyond the target's count is taken: with three in the source and one in
    // the target, the second is highlighted. As t is below s here, the index stays in range.
    const RuleToken& token = *in_source[std::min(t, s - 1)];
    // A value wholly absent from the target is major, while one merely written less often is
    // informative.
    QAIssue& issue =
        t == 0 ? check.add(RuleKey::alphanumeric_missing, Severity::major,
                           texts.missing_token(TextKey::alphaNumeric, to_utf8(token.raw)))
               : check.add(RuleKey::alphanumeric_count, Severity::info,
                           texts.format(TextKey::alphaNumericCountMessage,
                                        {to_utf8(token.raw), std::to_string(s), std::to_string(t)}));
    highlight_source(issue, token.raw, token.index);
    with_highlight_set(issue, value, in_source, in_target);
  }
  for (const auto& value : values) {
    const auto& in_source = by_value[value].first;
    const auto& in_target = by_value[value].second;
    const std::size_t s = in_source.size();
    const std::size_t t = in_target.size();
    if (t <= s) continue;
    // The mirror of the source side: with one in the source and three in the target, the second
    // target token is highlighted, and with none in the source the first.
    const RuleToken& token = *in_target[std::min(s, t - 1)];
    QAIssue& issue =
        s == 0 ? check.add(RuleKey::alphanumeric_extra, Severity::major,
                           texts.format(TextKey::alphaNumericExtraMessage, {to_utf8(token.raw)}))
               : check.add(RuleKey::alphanumeric_count, Severity::info,
                           texts.format(TextKey::alphaNumericCountMessage,
                                        {to_utf8(token.raw), std::to_string(s), std::to_string(t)}));
    highlight_target(issue, token.raw, token.index);
    with_highlight_set(issue, value, in_source, in_target);
  }
}

}  // namespace sorvantide::local_qa::identifiers
