/*
 * Finds measurements, a number with its unit, in a text and pairs those of a source with those of
 * a target. Requests go through a small per-thread store; on a miss the finders run in a fixed
 * order, the tokens are sorted by position, and weak ones are thinned out by the other side's
 * counts unless the caller keeps them. Pairing matches equal normalized forms first and then uses
 * value ranges for tokens still unpaired. Tokens are compared by `normalized`, number plus unit,
 * so a step that changes either part must rebuild it.
 */
#include "local_qa/numbers/measurement_tokens.hpp"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "local_qa/literal_prefilter.hpp"
#include "local_qa/numbers/number_tokens.hpp"
#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/numbers/unit_tables.hpp"

namespace sorvantide::local_qa::numbers {
namespace {


// Digits with an optional "." or "," fraction starting at `at`; returns the end.
std::size_t number_end(std::u16string_view text, std::size_t at) {
  // A separator belongs to the number only with a digit behind it: "5." ends after the 5, and
  // "1.5.2" is read as far as "1.5". Callers pass the position of a digit.
  std::size_t i = at;
  while (i < text.size() && is_ascii_digit(text[i])) ++i;
  if (i + 1 < text.size() && (text[i] == u'.' || text[i] == u',') && is_ascii_digit(text[i + 1])) {
    i += 1;
    while (i < text.size() && is_ascii_digit(text[i])) ++i;
  }
  return i;
}

// Returns `at` unchanged when no blank stands there, so "5mg" and "5 mg" take the same path.
std::size_t blanks_end(std::u16string_view text, std::size_t at) {
  while (at < text.size() && is_blank(text[at])) ++at;
  return at;
}

// Recognizes a label such as "Step 2 A (A_1)", where the capital names a variant of the step and
// is no unit. It needs a blank before the single capital, a whole number, the word in front and
// the bracket behind.
bool is_step_label(std::u16string_view text, const MeasurementToken& token) {
  if (!token.has_separator_space || token.raw_unit.size() != 1 || token.raw_unit[0] < u'A' || token.raw_unit[0] > u'Z') {
    return false;
  }
  if (token.raw_number.find_first_not_of(u"0123456789") != std::u16string::npos) return false;
  static const Regex before(u"(?:step|Schritt)\\s$", Regex::icase);
  if (!contains(before, text_before(text, token.index, 16))) return false;
  // The pattern contains the token's own letter, so it cannot be a static one. The letter was
  // checked to be A to Z and needs no escaping, and the tests above keep this compilation rare.
  std::u16string after_pattern = u"^\\s*[(（\\[]\\s*(?:" + token.raw_unit + u"_[A-Za-z0-9]+|[(（\\[][^)）\\]]*[)）\\]])\\s*[)）\\]]";
  Regex after(after_pattern);
  return contains(after, text.substr(token.end()));
}

// Builds a token whose number comes before its unit. `raw` keeps the blank between them and
// `normalized` does not: "1,5 mg" keeps its wording but compares as "1.5" plus the unit. Callers
// that know a better number or unit overwrite the field and then rebuild `normalized`.
MeasurementToken make_measurement(std::u16string_view text, std::size_t begin, std::size_t number_end_at,
                                  std::size_t unit_at, std::size_t end) {
  MeasurementToken token;
  token.index = begin;
  token.number_index = begin;
  token.unit_index = unit_at;
  token.raw = std::u16string(text.substr(begin, end - begin));
  token.raw_number = std::u16string(text.substr(begin, number_end_at - begin));
  token.normalized_number = comma_to_point(token.raw_number);
  token.raw_unit = std::u16string(text.substr(unit_at, end - unit_at));
  token.normalized_unit = normalize_unit(token.raw_unit);
  token.normalized = token.normalized_number + token.normalized_unit;
  token.has_separator_space = unit_at > number_end_at;
  return token;
}

// Scans from left to right and continues behind each token it takes, so its tokens are in text
// order and do not overlap.
void add_unit_measurements(std::u16string_view text, MeasurementTokens& tokens) {
  for (std::size_t i = 0; i < text.size();) {
    // A number that ends a word ("ARG1 %", "인수_1 %") is no amount.
    const char32_t before = code_point_before(text, i);
    if (!is_ascii_digit(text[i]) || is_ascii_alnum(before) || before == U'_') {
      ++i;
      continue;
    }
    // A number with thousands groups is read whole ("1,000,000 mm" is no "000,000 mm").
    const auto grouped = grouped_number_at(text, i);
    const bool is_grouped = grouped && grouped->certain();
    // Without a certain grouping the number is read as plain digits with an optional fraction.
    std::size_t number_stop = is_grouped ? grouped->end : number_end(text, i);
    std::size_t unit_at = blanks_end(text, number_stop);
    std::size_t unit_length = match_unit(text, unit_at);
    if (unit_length == 0) {
      // A grouped number without a unit is passed over whole, so that its last groups are not
      // tried as numbers of their own.
      i = is_grouped ? number_stop : i + 1;
      continue;
    }
    std::size_t end = unit_at + unit_length;
    char32_t after = code_point_at(text, end);
    // A letter right behind the unit means that a longer word was cut. CJK characters are exempt
    // because those scripts put no blank there: "5 mg的" is still a measurement.
    if (end < text.size() && is_letter(after) && !is_cjk(after)) {
      i = number_stop;
      continue;
    }
    MeasurementToken token = make_measurement(text, i, number_stop, unit_at, end);
    if (is_grouped) {
      // make_measurement would have treated the group commas as decimal ones, so the value read by
      // grouped_number_at takes their place.
      token.normalized_number = grouped->value;
      token.normalized = token.normalized_number + token.normalized_unit;
    }
    if (is_step_label(text, token)) {
      i = number_stop;
      continue;
    }
    tokens.push_back(std::move(token));
    i = end;
  }
}

// Adds forms the unit scan does not cover: "day 5", "6-month" and "for 10'". They are collected
// apart and appended at the end, so the caller has to sort afterwards.
void add_period_forms(std::u16string_view text, std::optional<std::u16string_view> other, MeasurementTokens& tokens) {
  // A span that touches an existing token is left alone. In "day 5 mg" the 5 already belongs to "5
  // mg", so no "day 5" is added.
  auto free_at = [&](std::size_t begin, std::size_t end) {
    return std::none_of(tokens.begin(), tokens.end(),
                        [&](const MeasurementToken& t) { return overlaps(t.index, t.end(), begin, end); });
  };
  // Comparing prefixes covers plurals. Falling back to "month" is right because the pattern that
  // supplies the word captures just days, weeks and months.
  auto period_unit = [](std::u16string_view word) -> std::u16string {
    std::u16string lower = to_lower_ascii(word);
    if (lower.rfind(u"day", 0) == 0) return u"d";
    if (lower.rfind(u"week", 0) == 0) return u"week";
    return u"month";
  };
  MeasurementTokens added;
  static const Regex word_first(u"\\b(days?|weeks?|months?)[\\s\\-]*(\\d+)(?![0-9])", Regex::icase);
  static const CaselessWords period_words{u"month", u"day", u"week", u"for"};
  // The bits follow the order of the word list: 1 for month, 2 for day, 4 for week, 8 for "for".
  // Reordering the list means changing the masks.
  const unsigned found = period_words.found(text);
  const bool month = (found & 1u) != 0;
  const bool any_period = (found & 7u) != 0;
  for (const auto& m : any_period ? word_first.find_all(text) : std::vector<RegexMatch>{}) {
    if (!free_at(m.begin, m.end)) continue;
    MeasurementToken token;
    token.index = m.begin;
    token.raw = std::u16string(group_text(m, text));
    token.raw_number = std::u16string(group_text(m, text, 2));
    token.normalized_number = token.raw_number;
    token.number_index = group_begin(m, 2);
    token.raw_unit = std::u16string(group_text(m, text, 1));
    // The unit comes first in this form, so unit_index equals the token's start and number_index
    // lies behind it. Code that handles tokens must not assume the number is in front.
    token.unit_index = m.begin;
    token.normalized_unit = period_unit(token.raw_unit);
    token.normalized = token.normalized_number + token.normalized_unit;
    added.push_back(std::move(token));
  }
  static const Regex number_first(u"(?<![A-Za-z0-9])(\\d+)\\s*-\\s*(months?)\\b", Regex::icase);
  for (const auto& m : month ? number_first.find_all(text) : std::vector<RegexMatch>{}) {
    if (!free_at(m.begin, m.end)) continue;
    MeasurementToken token = make_measurement(text, m.begin, group_end(m, 1), group_begin(m, 2), m.end);
    // The fixed unit makes "6-month", "6 - months" and "month 6" all compare as "6month".
    token.normalized_unit = u"month";
    token.normalized = token.normalized_number + token.normalized_unit;
    added.push_back(std::move(token));
  }
  if (other && (found & 8u) != 0) {
    static const Regex for_minutes(u"\\bfor\\s+(\\d+)['’′]", Regex::icase);
    auto matches = for_minutes.find_all(text);
    if (!matches.empty()) {
      // Passing no other text keeps the nested call out of this branch, which would otherwise have
      // the two sides asking each other without end.
      MeasurementTokens other_tokens = measurement_tokens(*other, std::nullopt, true);
      for (const auto& m : matches) {
        std::u16string number(group_text(m, text, 1));
        bool in_minutes = std::any_of(other_tokens.begin(), other_tokens.end(), [&](const MeasurementToken& t) {
          return t.normalized_number == number && t.normalized_unit == u"min";
        });
        // The mark after the number can mean several things, so "for 10'" counts as minutes only
        // if the other side has a 10 with the unit "min".
        if (!in_minutes || !free_at(group_begin(m, 1), m.end)) continue;
        // The token starts at the number and takes the mark as its unit; the word "for" stays
        // outside.
        MeasurementToken token = make_measurement(text, group_begin(m, 1), group_end(m, 1), group_end(m, 1), m.end);
        token.normalized_unit = u"min";
        token.normalized = number + u"min";
        added.push_back(std::move(token));
      }
    }
  }
  tokens.insert(tokens.end(), added.begin(), added.end());
}

// Gives a bare degree sign the scale of its range. In "20°–30°C" value_ranges has already set both
// units to "°C", so the token "20°" becomes "20°C" and can match a target that writes the scale
// twice.
void degrees_take_range_unit(std::u16string_view text, MeasurementTokens& tokens) {
  bool has_degree = std::any_of(tokens.begin(), tokens.end(), [](const MeasurementToken& t) { return t.normalized_unit == u"°"; });
  if (!has_degree) return;
  auto ranges = value_ranges(text);
  for (auto& token : tokens) {
    if (token.normalized_unit != u"°") continue;
    for (const auto& range : ranges) {
      if (token.index >= range.start && token.end() <= range.end && range.left_unit == range.right_unit &&
          (range.left_unit == u"°C" || range.left_unit == u"°F")) {
        token.normalized_unit = range.left_unit;
        token.normalized = token.normalized_number + token.normalized_unit;
      }
    }
  }
}

// Replaces tokens that caught just part of a fraction. In "1/2 mm" the unit scan finds "2 mm";
// once fraction_tokens reads "1/2", that token goes and one for the whole fraction is added.
void add_fraction_measurements(std::u16string_view text, std::optional<std::u16string_view> other,
                               MeasurementTokens& tokens) {
  NumberTokens fractions = fraction_tokens(text, other.value_or(std::u16string_view()));
  if (fractions.empty()) return;
  MeasurementTokens added;
  for (const auto& fraction : fractions) {
    std::size_t unit_at = blanks_end(text, fraction.end());
    std::size_t unit_length = match_unit(text, unit_at);
    if (unit_length == 0) continue;
    MeasurementToken token = make_measurement(text, fraction.index, fraction.end(), unit_at, unit_at + unit_length);
    token.normalized_number = fraction.normalized;
    token.normalized = token.normalized_number + token.normalized_unit;
    added.push_back(std::move(token));
  }
  // All fractions count here, including those without a unit: "day 1/2" loses its "day 1" token
  // and gets no replacement. The test uses the span of the number, since the unit may stand in
  // front of it.
  tokens.erase(std::remove_if(tokens.begin(), tokens.end(),
                              [&](const MeasurementToken& t) {
                                std::size_t number_stop = t.number_index + t.raw_number.size();
                                return std::any_of(fractions.begin(), fractions.end(), [&](const NumberToken& f) {
                                  return overlaps(f.index, f.end(), t.number_index, number_stop);
                                });
                              }),
               tokens.end());
  tokens.insert(tokens.end(), added.begin(), added.end());
}

}  // namespace

// A single Latin letter attached to the number, as in "5A", may be a label, whereas "5 A" is not
// weak. The two Chinese characters are weak wherever they occur.
bool is_weak_unit(const MeasurementToken& token) {
  const std::u16string& unit = token.raw_unit;
  if (unit.size() == 1 && is_ascii_letter(unit[0]) && !token.has_separator_space) return true;
  if (unit == u"年" || unit == u"岁") return true;
  return false;
}

namespace {
// Adds a case that depends on the context: a one-character Chinese unit that runs straight into
// another Han character may be the beginning of a word.
bool is_weak_in_text(std::u16string_view text, const MeasurementToken& token) {
  if (is_weak_unit(token)) return true;
  if (token.raw_unit.size() == 1 && is_han(token.raw_unit[0])) {
    const auto& names = UnitVocabulary::instance().chinese_names();
    // The binary search requires chinese_names() to be sorted.
    bool chinese_unit = std::binary_search(names.begin(), names.end(), token.raw_unit);
    return chinese_unit && token.end() < text.size() && is_han(code_point_at(text, token.end()));
  }
  return false;
}
}  // namespace

namespace {
// Declared ahead because this function and measurement_tokens call each other.
MeasurementTokens find_measurement_tokens(std::u16string_view text, std::optional<std::u16string_view> other,
                                          bool keep_weak);
// Weak-unit tokens survive only as often as the other side has the same measurement.
MeasurementTokens keep_weak_as_often_as_other(std::u16string_view text, std::optional<std::u16string_view> other,
                                              MeasurementTokens tokens);
}  // namespace

// The rules of one segment ask for the same tokens several times; each thread keeps the
// last few answers.
MeasurementTokens measurement_tokens(std::u16string_view text, std::optional<std::u16string_view> other,
                                     bool keep_weak) {
  // The three inputs together form the key. The texts are copied because the views of an earlier
  // call may no longer be valid.
  struct Entry {
    std::u16string text;
    std::optional<std::u16string> other;
    bool keep_weak;
    MeasurementTokens tokens;
  };
  thread_local std::vector<Entry> recent;
  for (const auto& entry : recent) {
    // Comparing has_value() first makes the dereferences that follow valid, and keeps a missing
    // other text apart from an empty one.
    if (entry.keep_weak == keep_weak && same_text(entry.text, text) && entry.other.has_value() == other.has_value() &&
        (!other || same_text(*entry.other, *other))) {
      return entry.tokens;
    }
  }
  // This call can come back to measurement_tokens and change `recent`, so no reference or iterator
  // into it may be held across this line.
  MeasurementTokens tokens = find_measurement_tokens(text, other, keep_weak);
  // The entry stored first is dropped at eight. A hit does not move an entry, so age counts and
  // not last use.
  if (recent.size() >= 8) recent.erase(recent.begin());
  recent.push_back({std::u16string(text), other ? std::optional<std::u16string>(std::u16string(*other)) : std::nullopt,
                    keep_weak, tokens});
  return tokens;
}

namespace {
MeasurementTokens find_measurement_tokens(std::u16string_view text, std::optional<std::u16string_view> other,
                                          bool keep_weak) {
  if (!keep_weak) {
    // The tokens kept are those with weak units kept, thinned out; the other side asks
    // for those of this side with weak units too, so they are found once.
    MeasurementTokens tokens = measurement_tokens(text, other, true);
    return keep_weak_as_often_as_other(text, other, std::move(tokens));
  }
  MeasurementTokens tokens;
  // The order matters. Period forms avoid spans taken by unit tokens, the degree step needs the
  // finished unit tokens, and the fraction step removes tokens made by the steps before it.
  add_unit_measurements(text, tokens);
  add_period_forms(text, other, tokens);
  degrees_take_range_unit(text, tokens);
  add_fraction_measurements(text, other, tokens);
  // Period forms and fractions were appended at the end, while later code searches the tokens by
  // binary search on `index`.
  std::stable_sort(tokens.begin(), tokens.end(),
                   [](const MeasurementToken& a, const MeasurementToken& b) { return a.index < b.index; });
  return tokens;
}

// A weak token needs support from a token on the other side that is not weak. With "5A" twice here
// and "5 A" once there, the first is kept and the second dropped; without another text, all weak
// tokens go.
MeasurementTokens keep_weak_as_often_as_other(std::u16string_view text, std::optional<std::u16string_view> other,
                                              MeasurementTokens tokens) {
  std::map<std::u16string, int> other_counts;
  if (other) {
    // Asking with weak units kept returns the other side before thinning. Asking for the thinned
    // list would make each side wait for the other.
    for (const auto& t : measurement_tokens(*other, text, true)) {
      // Weak tokens there are no evidence, so "5A" on both sides disappears from both.
      if (!is_weak_in_text(*other, t)) ++other_counts[t.normalized];
    }
  }
  std::map<std::u16string, int> kept_counts;
  MeasurementTokens kept;
  for (auto& token : tokens) {
    if (is_weak_in_text(text, token)) {
      if (kept_counts[token.normalized] >= other_counts[token.normalized]) continue;
    }
    // Tokens that are not weak use up the allowance too, so an "5 A" kept earlier can cause a
    // later "5A" to be dropped.
    ++kept_counts[token.normalized];
    kept.push_back(std::move(token));
  }
  return kept;
}
}  // namespace

// Reads two numbers joined by a connector, each with an optional unit. "5-10 mg" gives an empty
// left unit and the right unit of "mg". Ranges come in text order without overlaps, which
// pair_measurements needs for its search.
std::vector<ValueRange> value_ranges(std::u16string_view text) {
  static const std::vector<std::u16string_view> symbol_connectors = {u"-", u"–", u"—", u"−", u"~",
                                                                     u"～", u"〜", u"到", u"至"};
  static const std::vector<std::u16string_view> word_connectors = {u"bis", u"to", u"through"};
  std::vector<ValueRange> ranges;
  // When no unit follows, `end` is set in front of the blanks and not behind them. The word
  // connectors below use this to see whether a blank precedes them.
  auto unit_after = [&](std::size_t at, std::size_t* end) -> std::u16string {
    std::size_t unit_at = blanks_end(text, at);
    std::size_t length = match_unit(text, unit_at);
    if (length == 0) {
      *end = at;
      return {};
    }
    *end = unit_at + length;
    return normalize_unit(text.substr(unit_at, length));
  };
  for (std::size_t i = 0; i < text.size();) {
    char32_t before = code_point_before(text, i);
    // A digit after a letter, digit, underscore or point does not start a range, but one after a
    // CJK character may, as in "约5-10".
    bool glued = before != 0 && (is_letter(before) || is_ascii_digit(before) || before == U'_' || before == U'.') &&
                 !is_cjk(before);
    if (!is_ascii_digit(text[i]) || glued) {
      ++i;
      continue;
    }
    std::size_t left_end = number_end(text, i);
    std::size_t after_left = left_end;
    std::u16string left_unit = unit_after(left_end, &after_left);
    std::size_t c = blanks_end(text, after_left);
    std::size_t connector_end = c;
    // The symbols are one character long and differ from each other, so at most one matches and
    // the loop needs no break. They may touch the numbers on both sides.
    for (auto connector : symbol_connectors) {
      if (text.substr(c, connector.size()) == connector) connector_end = c + connector.size();
    }
    if (connector_end == c) {
      for (auto word : word_connectors) {
        // Words need a blank on either side, so "5 to 10" is a range and "5to 10" is not.
        bool spaced = c > after_left && text.substr(c, word.size()) == word && c + word.size() < text.size() &&
                      is_blank(text[c + word.size()]);
        if (spaced) connector_end = c + word.size();
      }
    }
    std::size_t right = blanks_end(text, connector_end);
    if (connector_end == c || right >= text.size() || !is_ascii_digit(text[right])) {
      // Scanning goes on right after the left number, so the next number can still open a range of
      // its own.
      i = left_end;
      continue;
    }
    std::size_t right_end = number_end(text, right);
    std::size_t after_right = right_end;
    std::u16string right_unit = unit_after(right_end, &after_right);
    ValueRange range{i, after_right, comma_to_point(text.substr(i, left_end - i)),
                     comma_to_point(text.substr(right, right_end - right)), left_unit, right_unit};
    // A bare degree sign on one side takes the scale of the other, as in "20°-30°C". A side
    // without any sign stays empty, as in "20-30°C".
    for (auto temperature : {u"°C", u"°F"}) {
      if (range.left_unit == u"°" && range.right_unit == temperature) range.left_unit = temperature;
      if (range.right_unit == u"°" && range.left_unit == temperature) range.right_unit = temperature;
    }
    ranges.push_back(std::move(range));
    i = after_right;
  }
  return ranges;
}

namespace {

// Relative rank of each member among the tokens of the same number on its side.
std::vector<double> relative_ranks(const MeasurementTokens& tokens, const std::vector<std::size_t>& members) {
  // The total covers all tokens of the same number, whatever their unit. In "5 mg, 5 g, 5 mg" the
  // two "5 mg" rank 0 and 1, because "5 g" holds the place between them.
  std::unordered_map<std::u16string, std::size_t> totals;
  for (const auto& token : tokens) ++totals[token.normalized_number];
  // Rank of every token among the earlier tokens of its number, in one pass.
  std::unordered_map<std::u16string, std::size_t> seen;
  std::vector<std::size_t> rank_of(tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) rank_of[i] = seen[tokens[i].normalized_number]++;
  std::vector<double> ranks;
  ranks.reserve(members.size());
  for (std::size_t member : members) {
    const std::size_t total = totals[tokens[member].normalized_number];
    // Ranks run from 0 to 1, so three tokens get 0, 0.5 and 1 and can be compared with a side that
    // has another count. A lone token gets 0, which also avoids dividing by zero.
    ranks.push_back(total <= 1 ? 0.0 : static_cast<double>(rank_of[member]) / static_cast<double>(total - 1));
  }
  return ranks;
}

// Chooses small.size() of the large side's members, in order, keeping the relative ranks
// as close as possible (least total difference). The i-th chosen member lies between i
// and i + (m - n), so the table holds only that band; when even the band would be huge
// (thousands of equal measurements on both sides) each small rank takes, in order, the
// nearest large rank that still leaves room for the rest.
std::vector<std::size_t> align(const std::vector<double>& small, const std::vector<double>& large) {
  const std::size_t n = small.size();
  const std::size_t m = large.size();
  // `large` must be at least as long as `small`, or this unsigned subtraction wraps.
  // pair_measurements passes the smaller group first.
  const std::size_t band = m - n + 1;
  std::vector<std::size_t> chosen(n);
  if (n == 0) return chosen;
  // The limit is 4,194,304 cells. Choosing 3,000 from 5,000 needs a band of 2,001 and 6,003,000
  // cells, so it takes the simpler route.
  constexpr std::size_t kMaxCells = 1u << 22;
  if (n * band > kMaxCells) {
    std::size_t next = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t last = m - (n - i);  // leave one large member for each later small one
      std::size_t best = next;
      // Moves to the last large rank that is not above the small one; the tiny margin absorbs
      // rounding between ranks from different divisions. The next line goes one further if that is
      // strictly nearer.
      for (std::size_t j = next + 1; j <= last && large[j] <= small[i] + 1e-12; ++j) best = j;
      if (best < last && std::abs(large[best + 1] - small[i]) < std::abs(large[best] - small[i])) ++best;
      chosen[i] = best;
      next = best + 1;
    }
    return chosen;
  }
  const double inf = std::numeric_limits<double>::infinity();
  // cost[i][k]: best cost matching the first i + 1 small ranks with the (i + 1)-th taken
  // at large member i + k; from[i][k]: the offset of the i-th choice on that best path.
  std::vector<double> cost(n * band, inf);
  std::vector<std::uint32_t> from(n * band, 0);
  // The first choice has no predecessor, so its cost is just its own distance.
  for (std::size_t k = 0; k < band; ++k) cost[k] = std::abs(small[0] - large[k]);
  for (std::size_t i = 1; i < n; ++i) {
    double best_before = inf;
    std::uint32_t best_k = 0;
    for (std::size_t k = 0; k < band; ++k) {
      // The previous choice may sit at any offset up to k.
      if (cost[(i - 1) * band + k] <= best_before) {  // ties go to the later member
        best_before = cost[(i - 1) * band + k];
        best_k = static_cast<std::uint32_t>(k);
      }
      // An earlier choice at an offset up to k lies at least one member before i + k, so the
      // chosen members strictly increase.
      cost[i * band + k] = best_before + std::abs(small[i] - large[i + k]);
      from[i * band + k] = best_k;
    }
  }
  std::size_t k = 0;
  for (std::size_t candidate = 1; candidate < band; ++candidate) {
    if (cost[(n - 1) * band + candidate] <= cost[(n - 1) * band + k]) k = candidate;
  }
  // Reads the path back from the end. For small {0, 1} and large {0, 0.5, 1} the best last offset
  // is 1, giving member 2, and its stored predecessor is offset 0, giving member 0.
  for (std::size_t i = n; i-- > 0;) {
    chosen[i] = i + k;
    k = from[i * band + k];
  }
  return chosen;
}

// An empty side is ignored, so "5-10 mg" passes for its unit. A range with two different units
// fails, and so does one without any.
bool range_has_only_unit(const ValueRange& range, const std::u16string& unit) {
  bool any = false;
  for (const auto* u : {&range.left_unit, &range.right_unit}) {
    if (u->empty()) continue;
    if (*u != unit) return false;
    any = true;
  }
  return any;
}

}  // namespace

// Returns the indexes of the tokens on each side that have a counterpart. Equal normalized forms
// are paired first; what is left over gets a second chance through matching ranges.
MeasurementPairing pair_measurements(const MeasurementTokens& source, const MeasurementTokens& target,
                                     std::u16string_view source_text, std::u16string_view target_text) {
  MeasurementPairing pairing;
  std::map<std::u16string, std::vector<std::size_t>> source_groups;
  std::map<std::u16string, std::vector<std::size_t>> target_groups;
  std::vector<std::u16string> order;
  for (std::size_t i = 0; i < source.size(); ++i) {
    auto& group = source_groups[source[i].normalized];
    if (group.empty()) order.push_back(source[i].normalized);
    group.push_back(i);
  }
  for (std::size_t i = 0; i < target.size(); ++i) target_groups[target[i].normalized].push_back(i);
  for (const auto& key : order) {
    auto it = target_groups.find(key);
    if (it == target_groups.end()) continue;
    const auto& source_members = source_groups[key];
    const auto& target_members = it->second;
    // With equal counts all members are paired, whatever their order in the text.
    if (source_members.size() == target_members.size()) {
      pairing.source.insert(source_members.begin(), source_members.end());
      pairing.target.insert(target_members.begin(), target_members.end());
      continue;
    }
    bool source_larger = source_members.size() > target_members.size();
    const auto& small_members = source_larger ? target_members : source_members;
    const auto& large_members = source_larger ? source_members : target_members;
    auto small_ranks = relative_ranks(source_larger ? target : source, small_members);
    auto large_ranks = relative_ranks(source_larger ? source : target, large_members);
    auto chosen = align(small_ranks, large_ranks);
    auto& small_set = source_larger ? pairing.target : pairing.source;
    auto& large_set = source_larger ? pairing.source : pairing.target;
    // The smaller group is always paired completely. Of three source tokens facing two in the
    // target, align picks two and the third stays unpaired for the caller to report.
    small_set.insert(small_members.begin(), small_members.end());
    // The chosen values are positions within the group, so they have to be translated into token
    // indexes.
    for (std::size_t c : chosen) large_set.insert(large_members[c]);
  }
  // A measurement inside a range gets its counterpart from the same range on the other side.
  // Ranges do not overlap and come in text order, so a token's range is found by search.
  auto source_ranges = value_ranges(source_text);
  auto target_ranges = value_ranges(target_text);
  // Gives no unit both for a range without units and for one with two different units; such ranges
  // cannot vouch for a token.
  const auto only_unit = [](const ValueRange& range) -> std::optional<std::u16string> {
    std::optional<std::u16string> unit;
    for (const auto* u : {&range.left_unit, &range.right_unit}) {
      if (u->empty()) continue;
      if (unit && *unit != *u) return std::nullopt;
      unit = *u;
    }
    return unit;
  };
  const auto range_key = [](const ValueRange& range, const std::u16string& unit) {
    // The null characters keep the ends apart: without them, 1 to 23 and 12 to 3 would share a
    // key.
    return range.left_number + u'\0' + range.right_number + u'\0' + unit;
  };
  // Covers a unit written once on one side and twice on the other. For source "5-10 mg" and target
  // "5 mg-10 mg", the target's "5 mg" has no equal token, but both ranges give the same key, so it
  // counts as paired. Just the set of the side passed in is changed, hence one call per direction.
  auto pair_through_ranges = [&](const MeasurementTokens& tokens, std::set<std::size_t>& paired,
                                 const std::vector<ValueRange>& own, const std::vector<ValueRange>& others) {
    std::unordered_set<std::u16string> other_keys;
    for (const auto& o : others) {
      if (auto unit = only_unit(o)) other_keys.insert(range_key(o, *unit));
    }
    if (other_keys.empty()) return;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      if (paired.count(i)) continue;
      const auto& token = tokens[i];
      // Finds the last range that starts at or before the token; the tests below decide whether
      // the token really lies in it and names one of its ends.
      auto range = std::upper_bound(own.begin(), own.end(), token.index,
                                    [](std::size_t at, const ValueRange& r) { return at < r.start; });
      if (range == own.begin()) continue;
      --range;
      bool inside = token.index >= range->start && token.index < range->end;
      bool names_number = range->left_number == token.normalized_number || range->right_number == token.normalized_number;
      if (!inside || !names_number || !range_has_only_unit(*range, token.normalized_unit)) continue;
      if (other_keys.contains(range_key(*range, token.normalized_unit))) paired.insert(i);
    }
  };
  pair_through_ranges(source, pairing.source, source_ranges, target_ranges);
  pair_through_ranges(target, pairing.target, target_ranges, source_ranges);
  return pairing;
}

// Convenience form that reads the plain numbers itself. A caller with many tokens should read them
// once and use the other overload.
bool extra_explained_by_shared_unit(const MeasurementToken& target_token, std::u16string_view source_text,
                                    const MeasurementTokens& source_tokens, std::u16string_view target_text) {
  return extra_explained_by_shared_unit(target_token, source_text, source_tokens,
                                        plain_number_tokens(source_text, target_text, ""));
}

// Looks for the target's number without a unit in the source, joined to another measurement of the
// same unit. For target "5 mg" and source "5 and 10 mg", the plain 5 and "10 mg" are separated by
// " and ", so the result is true.
bool extra_explained_by_shared_unit(const MeasurementToken& target_token, std::u16string_view source_text,
                                    const MeasurementTokens& source_tokens,
                                    const std::vector<NumberToken>& source_plain_numbers) {
  static const Regex sentence_break(u"[;.!?。；！？]");
  static const Regex connector(u"\\b(?:and|or|nor)\\b|以及|或者|或|和|与|及|[-–—−~～〜]|到|至", Regex::icase);
  constexpr std::size_t kReach = 120;  // from the first start to the last end
  for (const auto& plain : source_plain_numbers) {
    if (plain.normalized != target_token.normalized_number) continue;
    // A measurement's number stands at its start or, for "day 5", a few characters in.
    auto near = std::lower_bound(source_tokens.begin(), source_tokens.end(), plain.index > 32 ? plain.index - 32 : 0,
                                 [](const MeasurementToken& m, std::size_t at) { return m.index < at; });
    bool is_measured = false;
    for (; near != source_tokens.end() && near->index <= plain.index; ++near) {
      is_measured = is_measured || near->number_index == plain.index;
    }
    // A number that has its own unit in the source does not borrow one from a neighbour.
    if (is_measured) continue;
    // Source tokens are sorted by position: only those within reach of the number count.
    auto measurement = std::lower_bound(source_tokens.begin(), source_tokens.end(),
                                        plain.index > kReach ? plain.index - kReach : 0,
                                        [](const MeasurementToken& m, std::size_t at) { return m.index < at; });
    for (; measurement != source_tokens.end() && measurement->index <= plain.end() + kReach; ++measurement) {
      // The neighbour must have the same unit but a different number, since it is meant to be the
      // other item of the list or range.
      if (measurement->normalized_unit != target_token.normalized_unit ||
          measurement->normalized_number == target_token.normalized_number) {
        continue;
      }
      std::size_t first = std::min(plain.index, measurement->index);
      std::size_t last = std::max(plain.end(), measurement->end());
      if (last - first > kReach) continue;
      std::size_t gap_begin = plain.index < measurement->index ? plain.end() : measurement->end();
      std::size_t gap_end = plain.index < measurement->index ? measurement->index : plain.index;
      // Overlapping spans have no text between them, and the subtraction for the substring would
      // wrap.
      if (gap_begin > gap_end) continue;
      std::u16string_view between = source_text.substr(gap_begin, gap_end - gap_begin);
      // Number and measurement must stand in the same sentence or clause, and a connector must
      // join them; being close together is not enough.
      if (contains(sentence_break, between)) continue;
      if (contains(connector, between)) return true;
    }
  }
  return false;
}

}  // namespace sorvantide::local_qa::numbers

namespace sorvantide::local_qa::numbers {
// A span runs from the unit to the end of the token. For "5 mg" that is just "mg", but for "day 5"
// the unit comes first and the number is included.
std::vector<TextSpan> measurement_spans(std::u16string_view text, std::u16string_view other) {
  std::vector<TextSpan> spans;
  for (const auto& token : measurement_tokens(text, other)) spans.push_back({token.unit_index, token.end()});
  return spans;
}
}  // namespace sorvantide::local_qa::numbers
