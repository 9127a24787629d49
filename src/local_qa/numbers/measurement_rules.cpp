/*
 * Compares the measurements of a segment's source and target and adds an issue to the SegmentCheck
 * for each difference it decides to report. The micro-unit check reads the folded texts and looks
 * for "u" against "µ", then for micro units the target adds after "更". The measurement check reads
 * tokens from both sides, pairs them, and reports unpaired source tokens before unpaired target
 * tokens. Both use micro_sign_findings, the second so that it can pass over a measurement whose
 * unit is already part of such a finding. Results travel as code-unit offsets into the texts, so
 * helpers that rewrite a text must keep its length.
 */
#include "local_qa/numbers/measurement_rules.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "local_qa/numbers/highlights.hpp"
#include "local_qa/numbers/measurement_tokens.hpp"
#include "local_qa/numbers/number_tokens.hpp"
#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/numbers/unit_tables.hpp"
#include "local_qa/regex.hpp"

namespace sorvantide::local_qa::numbers {
namespace {

// A micro unit found in a text. `raw` is the exact wording, `value` the form used for comparison,
// and `base` the unit without its prefix; spaced_micro_units leaves `base` empty because its
// caller compares by `value` alone.
struct MicroToken {
  std::u16string raw;
  std::size_t index = 0;
  std::u16string base;
  std::u16string value;
  // True for a plain Latin "u" prefix; both micro characters, the micro sign and the Greek letter,
  // give false.
  bool ascii_u() const { return !raw.empty() && raw[0] == u'u'; }
};

// Turns the Greek mu into the micro sign and drops blanks, so "μ m" becomes "µm". A Latin "u" is
// left as it is: "um" and "µm" must stay different for micro_sign_findings to see the deviation.
std::u16string micro_value(std::u16string_view raw) {
  std::u16string value;
  for (char16_t c : raw) {
    if (c == u'μ') c = u'µ';
    if (!is_blank(c)) value.push_back(c);
  }
  return value;
}

// The two patterns that use this list forbid a letter, digit or underscore after it, so "µmol"
// cannot be cut short to "µm".
const std::u16string kMicroUnits = u"(?:mol|Wb|Pa|Ah|[mgLsVAWJFHNMCSTΩΩl])";

// Finds a prefix directly followed by its unit. The character before may be a digit but not a
// Latin letter: "5um" gives "um", while the "um" in "album" gives nothing.
std::vector<MicroToken> micro_tokens(std::u16string_view text) {
  static const Regex token(u"(?<![\\p{Latin}µμ_])[µμu]" + kMicroUnits + u"(?![\\p{L}0-9µμ_])");
  std::vector<MicroToken> tokens;
  for (const auto& m : token.find_all(text)) {
    std::u16string raw(group_text(m, text));
    // Each of the three possible prefixes is one UTF-16 code unit, so substr(1) removes exactly
    // the prefix.
    tokens.push_back({raw, m.begin, raw.substr(1), micro_value(raw)});
  }
  return tokens;
}

// Unlike micro_tokens, this allows blanks between sign and unit and does not accept a Latin "u",
// since "u m" would be too vague.
std::vector<MicroToken> spaced_micro_units(std::u16string_view text) {
  static const Regex token(u"(?<![\\p{Latin}µμ_])[µμ][ \\t\\x{00A0}]*" + kMicroUnits + u"(?![\\p{L}0-9µμ_])");
  std::vector<MicroToken> tokens;
  for (const auto& m : token.find_all(text)) {
    std::u16string raw(group_text(m, text));
    tokens.push_back({raw, m.begin, {}, micro_value(raw)});
  }
  return tokens;
}

// One leftover token from each side with the same base. Their values differ, so one is written
// with "u" and the other with a micro sign.
struct MicroFinding {
  MicroToken source;
  MicroToken target;
};

// Micro-sign tokens whose "u" stands in for "µ" on one side only.
std::vector<MicroFinding> micro_sign_findings(std::u16string_view source_text, std::u16string_view target_text) {
  auto source = micro_tokens(source_text);
  auto target = micro_tokens(target_text);
  // Bases are taken from the source alone. A base that occurs just in the target could not give a
  // finding anyway, because the counts on the two sides have to agree.
  std::vector<std::u16string> bases;
  for (const auto& t : source) {
    if (std::find(bases.begin(), bases.end(), t.base) == bases.end()) bases.push_back(t.base);
  }
  std::vector<MicroFinding> findings;
  for (const auto& base : bases) {
    std::vector<MicroToken> s;
    std::vector<MicroToken> t;
    for (const auto& x : source) if (x.base == base) s.push_back(x);
    for (const auto& x : target) if (x.base == base) t.push_back(x);
    bool any_sign = std::any_of(s.begin(), s.end(), [](const MicroToken& x) { return !x.ascii_u(); }) ||
                    std::any_of(t.begin(), t.end(), [](const MicroToken& x) { return !x.ascii_u(); });
    // With unequal counts a unit was added or lost, which is a different matter from its spelling.
    // Without a real micro sign on either side, "um" is simply the shared notation.
    if (s.size() != t.size() || !any_sign) continue;
    // Tokens of equal value cancel out one to one. With "µm, um" in the source and "um, um" in the
    // target, one "um" pair is removed and "µm" is left facing "um".
    std::vector<bool> t_used(t.size(), false);
    std::vector<MicroToken> s_left;
    for (const auto& x : s) {
      bool paired = false;
      for (std::size_t j = 0; j < t.size() && !paired; ++j) {
        if (!t_used[j] && t[j].value == x.value) t_used[j] = paired = true;
      }
      if (!paired) s_left.push_back(x);
    }
    std::vector<MicroToken> t_left;
    for (std::size_t j = 0; j < t.size(); ++j) if (!t_used[j]) t_left.push_back(t[j]);
    // With more leftovers on a side it would be unclear which token belongs to which, so a base
    // yields at most one finding.
    if (s_left.size() != 1 || t_left.size() != 1) continue;
    bool suspect_in_target = t_left[0].ascii_u();
    const MicroToken& suspect = suspect_in_target ? t_left[0] : s_left[0];
    std::u16string_view text = suspect_in_target ? target_text : source_text;
    // Blanks are skipped on the way back, so "5 um" counts as following a digit just as "5um"
    // does.
    std::size_t before = suspect.index;
    while (before > 0 && is_blank(text[before - 1])) --before;
    bool after_digit = before > 0 && is_ascii_digit(text[before - 1]);
    // A Han character must touch the token directly, before or after it; blanks are not skipped
    // here.
    bool next_to_han = is_han(code_point_before(text, suspect.index)) ||
                       is_han(code_point_at(text, suspect.index + suspect.raw.size()));
    // The token with "u" needs a digit or Han neighbour to count as a unit. This keeps ordinary
    // words such as English "us" or German "um" from being reported.
    if (after_digit || next_to_han) findings.push_back({s_left[0], t_left[0]});
  }
  return findings;
}

}  // namespace

// Runs two independent passes over the folded texts: first the spelling of the prefix, then micro
// units that the target has more often than the source. The offsets passed to the highlighters
// refer to the folded texts.
void check_micro_units(SegmentCheck& check) {
  const auto& source = check.view.source.folded;
  const auto& target = check.view.target.folded;
  for (const auto& f : micro_sign_findings(source, target)) {
    QAIssue& issue = check.add(RuleKey::measurement_micro_sign, Severity::critical,
                               to_utf8(f.source.raw) + " → " + to_utf8(f.target.raw));
    highlight_source(issue, f.source.raw, f.source.index);
    highlight_target(issue, f.target.raw, f.target.index);
  }
  // Micro units the target adds in a comparison ("更µm小" style wording).
  auto source_units = spaced_micro_units(source);
  auto target_units = spaced_micro_units(target);
  std::vector<std::u16string> values;
  for (const auto& t : target_units) {
    if (std::find(values.begin(), values.end(), t.value) == values.end()) values.push_back(t.value);
  }
  // This pattern is tied to the end of the text before the unit and the next one to the start of
  // the text after it. Together they require the unit to stand between "更" and the adjective, with
  // nothing but blanks around it.
  static const Regex comparative_before(u"更[ \\t\\x{00A0}]*$");
  static const Regex comparative_after(u"^[ \\t\\x{00A0}]*[小大高低少多短长]");
  for (const auto& value : values) {
    auto count = [&](const std::vector<MicroToken>& list) {
      return static_cast<long long>(std::count_if(list.begin(), list.end(), [&](const MicroToken& x) { return x.value == value; }));
    };
    // The surplus is worked out for each value: two "µm" in the target and one in the source give
    // 1.
    long long extra = count(target_units) - count(source_units);
    if (extra <= 0) continue;
    // These pointers lead into target_units, which must not be changed until the loop below has
    // used them.
    std::vector<const MicroToken*> comparative;
    for (const auto& t : target_units) {
      if (t.value != value) continue;
      std::u16string_view before = std::u16string_view(target).substr(0, t.index);
      std::u16string_view after = std::u16string_view(target).substr(t.index + t.raw.size());
      std::size_t open = before.find_last_of(u"(（");
      std::size_t close = before.find_last_of(u")）");
      // The last opening bracket before the unit is still open if no closing bracket follows it.
      // In "(a) 更µm小" the bracket opens at 0 and closes at 2, so the unit is outside.
      bool in_bracket = open != std::u16string_view::npos && (close == std::u16string_view::npos || close < open);
      if (contains(comparative_before, text_before(before, before.size(), 32)) && contains(comparative_after, after) &&
          !in_bracket) {
        comparative.push_back(&t);
      }
    }
    // The comparative hits must account for the whole surplus. With a surplus of two and one hit,
    // nothing is reported, because the added units cannot be told from the others.
    if (static_cast<long long>(comparative.size()) != extra) continue;
    for (const auto* t : comparative) {
      std::string raw = to_utf8(t->raw);
      QAIssue& issue = check.add(RuleKey::measurement_added_micro, Severity::minor,
                                 check.texts().format(TextKey::measurementExtraMessage, {raw, raw}));
      highlight_target(issue, t->raw, t->index);
    }
  }
}

namespace {

// Number or unit standing alone in the target (outside measurement tokens).
struct FreePiece {
  std::u16string text;
  // Numbers have a decimal point here and units have gone through normalize_unit, which lets both
  // be compared with the fields of a MeasurementToken.
  std::u16string normalized;
  // An offset into the blanked text that is valid in the target text too, since blanking keeps
  // every position.
  std::size_t index;
  std::size_t end() const { return index + text.size(); }
};

// Overwrites inline code, dollar-delimited spans, links and tags with one space per code unit.
// "<b>5</b>" becomes three spaces, "5" and four spaces, so the "5" stays at offset 3.
std::u16string blank_out_code_and_links(std::u16string_view text) {
  std::u16string out(text);
  static const Regex hidden(u"`[^`\\n]*`|\\$[^$\\n]*\\$|\\b(?:https?://|www\\.)[^\\s]+|<[^<>]*>");
  for (const auto& m : hidden.find_all(text)) {
    for (std::size_t i = m.begin; i < m.end; ++i) out[i] = u' ';
  }
  return out;
}

// `tokens` are sorted by position: only the tokens next to `begin` can overlap.
bool inside_any(const MeasurementTokens& tokens, std::size_t begin, std::size_t end) {
  // Finds the first token starting after `begin`. It overlaps if it starts before `end`; earlier
  // tokens overlap if they reach past `begin`, which the backward walk checks.
  auto next = std::upper_bound(tokens.begin(), tokens.end(), begin,
                               [](std::size_t at, const MeasurementToken& t) { return at < t.index; });
  if (next != tokens.end() && next->index < end) return true;
  for (auto it = next; it != tokens.begin();) {
    --it;
    if (it->end() > begin) return true;
    if (begin - it->index > 256) break;  // no unit is that long
  }
  return false;
}

// Fills both lists in text order, which the binary search over `units` in check_measurements
// depends on. Pieces that overlap a measurement token are left out, as they are already in use.
void free_pieces(std::u16string_view text, const MeasurementTokens& tokens, std::vector<FreePiece>& numbers,
                 std::vector<FreePiece>& units) {
  const std::u16string blanked = blank_out_code_and_links(text);
  const WellFormedText checked(blanked);  // searched at every position below
  static const Regex number(u"(?<![\\p{L}0-9_])[0-9]+(?:[.,][0-9]+)?(?![\\p{L}0-9_])");
  for (const auto& m : number.find_all(blanked)) {
    if (inside_any(tokens, m.begin, m.end)) continue;
    std::u16string raw(group_text(m, blanked));
    std::u16string normalized = raw;
    // "1,5" is stored as "1.5", the form under which numbers_by_value is searched.
    std::replace(normalized.begin(), normalized.end(), u',', u'.');
    numbers.push_back({raw, normalized, m.begin});
  }
  static const Regex signs(u"°[CF]?|[℃℉%％µμΩΩ]+");
  std::u16string_view view = blanked;
  for (std::size_t i = 0; i < view.size();) {
    char32_t before = code_point_before(view, i);
    // A unit name may not begin inside a word or right after a digit, so the "m" of "item" is not
    // taken. The signs pattern is still tried there, which lets a lone "%" be found behind a
    // letter.
    bool glued = before != 0 && (is_letter(before) || is_ascii_digit(before) || before == U'_');
    std::size_t length = 0;
    if (!glued) length = match_unit(view, i);
    if (length == 0) {
      if (auto m = match_at(signs, view, i)) length = m->end - m->begin;
    }
    if (length > 0 && !inside_any(tokens, i, i + length)) {
      std::u16string raw(view.substr(i, length));
      units.push_back({raw, normalize_unit(raw), i});
      i += length;
      continue;
    }
    // A unit that belongs to a measurement is stepped over whole; anything else moves on by one,
    // so the loop always advances.
    i += length > 0 ? length : 1;
  }
}

}  // namespace

// Works in a fixed order: repeated degree signs, tokens and pairing, misplaced units, then the
// unpaired source tokens and the unpaired target tokens. The later stages rely on the indexes and
// sets made by the earlier ones.
void check_measurements(SegmentCheck& check) {
  const Texts& texts = check.texts();
  const auto& source_text = check.view.source.view;
  const auto& target_text = check.view.target.view;

  // A following C or F joins the highlight when it ends the word: "20°° C" marks "°° C", but "°°
  // Cat" marks just the signs.
  static const Regex repeated_degree(u"°{2,}(?:[ \\t\\x{00A0}]*([CF])\\b)?");
  auto degree_runs = repeated_degree.find_all(target_text);
  for (const auto& m : degree_runs) {
    QAIssue& issue = check.add(RuleKey::measurement_repeated_degree, Severity::minor,
                               std::string(texts.text(TextKey::repeatedDegreeTexts_message)));
    highlight_target(issue, group_text(m, target_text), m.begin);
  }

  // Each side is read with the other as context. The sets in `pairing` hold indexes into these two
  // vectors, so their order and size must not change afterwards.
  MeasurementTokens source = measurement_tokens(source_text, std::u16string_view(target_text));
  MeasurementTokens target = measurement_tokens(target_text, std::u16string_view(source_text));
  MeasurementPairing pairing = pair_measurements(source, target, source_text, target_text);
  // These findings carry offsets of the folded texts, which are compared with unit_index values of
  // the view texts below. That works as long as both forms of a text share their offsets.
  auto micro = micro_sign_findings(check.view.source.folded, check.view.target.folded);

  // Misplaced units: an unpaired source measurement whose number and unit stand apart
  // in the target ("10 个 mg"). A token's candidates depend only on its number and unit,
  // so they are found once per number-and-unit, among the units that follow each free
  // number within the 40 characters the gap may have.
  std::map<std::size_t, std::pair<FreePiece, FreePiece>> misplaced;
  if (pairing.source.size() < source.size()) {
    std::vector<FreePiece> numbers;
    std::vector<FreePiece> units;
    free_pieces(target_text, target, numbers, units);
    // The gap must contain a letter and may otherwise hold letters, marks, blanks and hyphens. " 个
    // " passes, while a comma or a digit between number and unit rules the pair out.
    static const Regex wordy_gap(u"^(?=.*\\p{L})[\\p{L}\\p{M}\\s-]{1,40}$");
    std::unordered_map<std::u16string, std::vector<std::size_t>> numbers_by_value;
    for (std::size_t n = 0; n < numbers.size(); ++n) numbers_by_value[numbers[n].normalized].push_back(n);
    using Candidates = std::vector<std::pair<std::size_t, std::size_t>>;
    std::unordered_map<std::u16string, Candidates> candidates_by_key;
    const auto candidates_of = [&](const MeasurementToken& token) -> const Candidates& {
      // The null character keeps number and unit apart, so different pairs do not run together
      // into one key.
      const std::u16string key = token.normalized_number + u'\0' + token.normalized_unit;
      auto found = candidates_by_key.find(key);
      if (found != candidates_by_key.end()) return found->second;
      Candidates list;
      const auto same_number = numbers_by_value.find(token.normalized_number);
      if (same_number != numbers_by_value.end()) {
        for (const std::size_t n : same_number->second) {
          const std::size_t from = numbers[n].end();
          // Starting at the first unit at or behind the number keeps the unsigned distance below
          // from wrapping, and the sorted order lets the loop stop at the first unit beyond 40.
          auto u = std::lower_bound(units.begin(), units.end(), from,
                                    [](const FreePiece& piece, std::size_t at) { return piece.index < at; });
          for (; u != units.end() && u->index - from <= 40; ++u) {
            if (u->normalized != token.normalized_unit) continue;
            std::u16string_view gap = std::u16string_view(target_text).substr(from, u->index - from);
            if (contains(wordy_gap, gap)) list.push_back({n, static_cast<std::size_t>(u - units.begin())});
          }
        }
      }
      // References to elements of an unordered_map survive later insertions, so the pointers kept
      // in token_candidates remain valid while the map grows.
      return candidates_by_key.emplace(key, std::move(list)).first->second;
    };
    // How many unpaired source tokens name each free number and each free unit.
    std::unordered_map<std::size_t, std::size_t> number_users;
    std::unordered_map<std::size_t, std::size_t> unit_users;
    std::vector<const Candidates*> token_candidates(source.size(), nullptr);
    for (std::size_t i = 0; i < source.size(); ++i) {
      if (pairing.source.count(i)) continue;
      const Candidates& list = candidates_of(source[i]);
      if (list.empty()) continue;
      token_candidates[i] = &list;
      // The sets count a token once per number and once per unit, even if several of its candidate
      // pairs share one of them.
      std::set<std::size_t> own_numbers;
      std::set<std::size_t> own_units;
      for (const auto& [n, u] : list) {
        own_numbers.insert(n);
        own_units.insert(u);
      }
      for (const std::size_t n : own_numbers) ++number_users[n];
      for (const std::size_t u : own_units) ++unit_users[u];
    }
    for (std::size_t i = 0; i < source.size(); ++i) {
      if (token_candidates[i] == nullptr || token_candidates[i]->size() != 1) continue;
      const auto [n, u] = token_candidates[i]->front();
      // A pair is accepted only when nobody else wants either half. If two unpaired "10 mg" face a
      // single "10 个 mg", number_users is 2 and both are treated as missing.
      if (number_users[n] == 1 && unit_users[u] == 1) misplaced.emplace(i, std::make_pair(numbers[n], units[u]));
    }
  }

  // Counts of each measurement on both sides, for the count highlights.
  std::unordered_map<std::u16string, std::pair<std::size_t, std::size_t>> counts;
  for (const auto& x : source) ++counts[x.normalized].first;
  for (const auto& x : target) ++counts[x.normalized].second;

  auto count_highlights = [&](QAIssue& issue, const MeasurementToken& token) {
    const auto [s, t] = counts[token.normalized];
    // Highlighting all occurrences helps when a repeated measurement differs in count, such as 3
    // against 2. For 1 against 0 the single highlight is enough.
    if (s == t || std::max(s, t) < 2) return;
    issue.frequency_highlight_key = "measurement:" + to_utf8(token.normalized);
    std::vector<HighlightSpan> source_spans;
    for (const auto& x : source) if (x.normalized == token.normalized) source_spans.push_back(span_of(x.raw, x.index));
    std::vector<HighlightSpan> target_spans;
    for (const auto& x : target) if (x.normalized == token.normalized) target_spans.push_back(span_of(x.raw, x.index));
    issue.source_highlights = std::move(source_spans);
    issue.target_highlights = std::move(target_spans);
  };

  for (std::size_t i = 0; i < source.size(); ++i) {
    if (pairing.source.count(i)) continue;
    const auto& token = source[i];
    // The unit of this token is already the subject of a micro-sign finding, so calling the
    // measurement missing would report the same difference twice.
    bool micro_here = std::any_of(micro.begin(), micro.end(), [&](const MicroFinding& f) { return f.source.index == token.unit_index; });
    if (micro_here) continue;
    auto found = misplaced.find(i);
    const RuleKey rule = found == misplaced.end() ? RuleKey::measurement_missing : RuleKey::measurement_misplaced_unit;
    std::string message =
        found == misplaced.end()
            ? texts.format(TextKey::measurementMessage, {to_utf8(token.raw_unit), to_utf8(token.raw)})
            : texts.format(TextKey::misplacedUnitTexts_message,
                           {to_utf8(token.raw), to_utf8(found->second.first.text), to_utf8(found->second.second.text)});
    // The message names no position, so a second unpaired "5 mg" produces the same text, and this
    // test decides whether it is reported again.
    if (check.already_reported(rule, Severity::critical, message)) continue;
    QAIssue& issue = check.add(rule, Severity::critical, std::move(message));
    count_highlights(issue, token);
    highlight_source(issue, token.raw, token.index);
    if (found != misplaced.end()) {
      const auto& [number, unit] = found->second;
      highlight_target(issue, unit.text, unit.index);
      std::vector<HighlightSpan> spans = issue.target_highlights.value_or(std::vector<HighlightSpan>{});
      spans.push_back(span_of(number.text, number.index));
      spans.push_back(span_of(unit.text, unit.index));
      // Number and unit were appended behind the spans already present, so the list has to be put
      // back into text order.
      std::stable_sort(spans.begin(), spans.end(), [](const HighlightSpan& a, const HighlightSpan& b) { return a.index < b.index; });
      issue.target_highlights = std::move(spans);
    }
  }

  std::unordered_set<std::u16string> source_numbers;
  for (const auto& t : source) source_numbers.insert(t.normalized_number);
  std::unordered_set<std::u16string> paired_target_numbers;
  for (std::size_t j : pairing.target) paired_target_numbers.insert(target[j].normalized_number);
  std::optional<NumberTokens> source_plain_numbers;  // read once, only when needed
  for (std::size_t j = 0; j < target.size(); ++j) {
    if (pairing.target.count(j)) continue;
    const auto& token = target[j];
    bool micro_here = std::any_of(micro.begin(), micro.end(), [&](const MicroFinding& f) { return f.target.index == token.unit_index; });
    if (micro_here) continue;
    // For "5 mg" against "5 g" the source loop has dealt with the 5, so "5 g" is not reported as
    // well. If the target has both "5 mg" and "5 g", the 5 is paired and "5 g" stays a candidate
    // for an extra.
    bool source_reports_it =
        source_numbers.contains(token.normalized_number) && !paired_target_numbers.contains(token.normalized_number);
    if (source_reports_it) continue;
    std::string message =
        texts.format(TextKey::measurementExtraMessage, {to_utf8(token.raw_unit), to_utf8(token.raw)});
    if (check.already_reported(RuleKey::measurement_extra, Severity::minor, message)) continue;
    if (!source_plain_numbers) source_plain_numbers = plain_number_tokens(source_text, target_text, "");
    // A source "5 and 10 mg" may be written "5 mg and 10 mg" in the target; the "5 mg" then merely
    // repeats a shared unit.
    if (extra_explained_by_shared_unit(token, source_text, source, *source_plain_numbers)) continue;
    QAIssue& issue = check.add(RuleKey::measurement_extra, Severity::minor, std::move(message));
    count_highlights(issue, token);
    highlight_target(issue, token.raw, token.index);
  }
}

}  // namespace sorvantide::local_qa::numbers
