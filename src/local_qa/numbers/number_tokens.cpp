/*
 * Turns a segment's text into number tokens, each with its raw text, start index and a normalized
 * form by which two language sides can be compared. number_tokens is the main path: it collects
 * standards, patents, fractions, measurements and powers, keeps the plain numbers that none of
 * these has claimed, and then adds the special tokens. plain_number_tokens runs its finders from
 * the most specific shape to the loosest, sharing a list of covered spans, so their order decides
 * how an ambiguous text is read. Several finders also look at the other side's text to choose
 * between two readings of one spelling.
 */
#include "local_qa/numbers/number_tokens.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <numeric>

#include "local_qa/numbers/measurement_tokens.hpp"
#include "local_qa/literal_prefilter.hpp"
#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/numbers/unit_tables.hpp"

namespace sorvantide::local_qa::numbers {
namespace {


bool overlaps_any(const std::vector<Span>& spans, std::size_t begin, std::size_t end) {
  return std::any_of(spans.begin(), spans.end(), [&](const Span& s) { return overlaps(s.begin, s.end, begin, end); });
}

// The index refers to the whole segment, so a finder that works on a piece of it has to add the
// piece's offset first. Begin must lie within the text, since substr throws beyond its end, and
// end must not be smaller than begin, since the unsigned length would wrap.
NumberToken make_token(std::u16string_view text, std::size_t begin, std::size_t end, std::u16string normalized) {
  return NumberToken{std::u16string(text.substr(begin, end - begin)), std::move(normalized), begin, false};
}

// Stability matters where two tokens start at the same place: in "10^-3" both the plain 10 and the
// power start at 0, and they keep the order in which they were added.
void sort_tokens(NumberTokens& tokens) {
  std::stable_sort(tokens.begin(), tokens.end(),
                   [](const NumberToken& a, const NumberToken& b) { return a.index < b.index; });
}

// Keeps tokens that do not overlap one kept before, preferring the earlier and then the longer.
NumberTokens drop_overlaps(NumberTokens tokens) {
  // Sorting first makes one forward pass enough: in "1 1/2" the mixed fraction starts at 0 and is
  // kept, and the simple "1/2" at 2 then clashes with it and is dropped.
  std::stable_sort(tokens.begin(), tokens.end(), [](const NumberToken& a, const NumberToken& b) {
    if (a.index != b.index) return a.index < b.index;
    return a.raw.size() > b.raw.size();
  });
  NumberTokens kept;
  for (auto& token : tokens) {
    bool clash = std::any_of(kept.begin(), kept.end(), [&](const NumberToken& k) {
      return overlaps(k.index, k.end(), token.index, token.end());
    });
    if (!clash) kept.push_back(std::move(token));
  }
  return kept;
}

// Reads leading digits and stops at the first other character, so empty input gives 0. It also
// stops once the value passes 10^12, which keeps the sum here within range: a run of fourteen
// nines returns the value of its first thirteen digits, not the whole number.
long long parse_int(std::u16string_view digits) {
  long long value = 0;
  for (char16_t c : digits) {
    if (!is_ascii_digit(c)) break;
    value = value * 10 + (c - u'0');
    if (value > 1'000'000'000'000LL) break;
  }
  return value;
}

// Reduces the fraction so that equal values share one key: 6/8 has divisor 2 and becomes
// "fraction:3/4". The sign stays on the numerator, so -2 3/4 arrives as -11 over 4 and gives
// "fraction:-11/4". Callers that parse a denominator skip zero before coming here; the divisor is
// replaced by 1 only when both numbers are 0, to avoid dividing by zero.
std::u16string fraction_key(long long numerator, long long denominator) {
  long long divisor = std::gcd(numerator < 0 ? -numerator : numerator, denominator);
  if (divisor == 0) divisor = 1;
  return u"fraction:" + decimal(numerator / divisor) + u"/" + decimal(denominator / divisor);
}

// The month must be 1 to 12, because it indexes the table directly. February has 29 days in 2000
// (divisible by 400) but 28 in 1900 (divisible by 100 only).
int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 400 == 0) || (year % 4 == 0 && year % 100 != 0))) return 29;
  return days[month - 1];
}

// ---- plain numbers --------------------------------------------------------------------

bool valid_date(int year, int month, int day) {
  // The order of the tests counts: the month range is checked before days_in_month uses the month
  // as an index.
  return month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

// Numeric dates: day.month.year and year.month.day, and the same written with "/" or "-"
// (03/04/2021, 2021-03-04). A full stop right after a date ends the sentence
// ("on 03.04.2021." is a date). A "/" or "-" date may put the month first (US order), so it
// is a date when either reading is; its day, month and year count as numbers by value, so
// a correctly localised date ("03/04/2021" -> "04.03.2021") compares equal.
void add_dates(std::u16string_view text, NumberTokens& tokens, std::vector<Span>& covered) {
  struct DateForm {
    Regex pattern;  // groups: first, second, third number
    bool year_leads;
    bool dotted;
  };
  // Built once, on the first call, since compiling six patterns for each segment would be
  // wasteful.
  static const std::vector<DateForm> forms = [] {
    std::vector<DateForm> out;
    // Each entry is pattern source, not a literal separator. The dotted one is longer than one
    // character, and its length is what marks the form as dotted below.
    for (std::u16string_view separator : {u"\\.\\s*", u"/", u"-"}) {
      const std::u16string sep(separator);
      const bool dotted = separator.size() > 1;  // the dotted form allows blanks
      // The lookaheads refuse a date that runs on, so "03.04.2021.5" is no date, while the full
      // stop in "03.04.2021." is allowed because no letter or digit comes right after it.
      out.push_back({Regex(u"(?<![A-Za-z0-9])(\\d{1,2})" + sep + u"(\\d{1,2})" + sep +
                           u"(\\d{4})(?![A-Za-z0-9])(?![./-][A-Za-z0-9])"),
                     false, dotted});
      // With the year in front, what may follow is looser: a separator and a letter may come after
      // the day, but a separator and a digit may not.
      out.push_back({Regex(u"(?<![A-Za-z0-9])(\\d{4})" + sep + u"(\\d{1,2})" + sep +
                           u"(\\d{1,2})(?![A-Za-z0-9])(?![./-][0-9])"),
                     true, dotted});
    }
    return out;
  }();
  for (const auto& form : forms) {
    for (const auto& m : form.pattern.find_all(text)) {
      if (overlaps_any(covered, m.begin, m.end)) continue;
      // The month is group 2 in both orders; day and year swap places between groups 1 and 3.
      const std::size_t day_group = form.year_leads ? 3 : 1;
      const std::size_t year_group = form.year_leads ? 1 : 3;
      const int day = static_cast<int>(parse_int(group_text(m, text, day_group)));
      const int month = static_cast<int>(parse_int(group_text(m, text, 2)));
      const int year = static_cast<int>(parse_int(group_text(m, text, year_group)));
      // Swaps day and month for forms that end in the year and use "/" or "-". "03/25/2021" first
      // reads as day 3 of month 25, which is invalid, then as month 3, day 25, which is valid.
      // "03.25.2021" gets no second try and is left to the later finders.
      const bool month_first_reading = !form.dotted && !form.year_leads && valid_date(year, day, month);
      if (!valid_date(year, month, day) && !month_first_reading) continue;
      covered.push_back({m.begin, m.end});
      // Pushes three tokens rather than one date, so the order of the parts does not matter when
      // the sides are compared: "03/04/2021" gives 3, 4 and 2021. The raw text of each keeps its
      // zero.
      for (std::size_t group = 1; group <= 3; ++group) {
        tokens.push_back(make_token(text, group_begin(m, group), group_end(m, group),
                                    strip_leading_zeros(group_text(m, text, group))));
      }
    }
  }
}

// Looks for the number standing alone: "2500" is not found in "12500" or "2500.5", but it is found
// in "2500." at the end of a sentence, since a point counts against it only when a digit follows.
bool contains_number(std::u16string_view haystack, std::u16string_view number) {
  if (haystack.find(number) == std::u16string_view::npos) return false;  // before compiling a pattern for it
  Regex pattern(u"(?<![0-9.,])" + escape_regex(number) + u"(?![0-9]|[.,][0-9])");
  return contains(pattern, haystack);
}

// Whether "a,b" inside a list is one decimal number.
bool comma_pair_is_decimal(std::u16string_view a, std::u16string_view b, bool before_hyphen_word,
                           std::optional<std::u16string_view> other, std::string_view language,
                           std::u16string_view text) {
  // These cases settle the question without the other side: a language with a decimal point uses
  // the comma as a separator, and numbers joined to a hyphenated word are separate.
  if (b.empty() || uses_decimal_point(language, text) || before_hyphen_word) return false;
  if (other) {
    // A decimal on the other side is the strongest evidence and is tried first: for "3,5" the text
    // "3.5" there settles it.
    if (contains_number(*other, std::u16string(a) + u"." + std::u16string(b))) return true;
    if (other->find(a) != std::u16string_view::npos && other->find(b) != std::u16string_view::npos) {
      // "3、5", "3，5" and "3, 5" on the other side show two numbers. A bare "3,5" there is as
      // ambiguous as this one, so the ASCII comma has to be followed by a blank.
      Regex separated(u"(?<![0-9])" + escape_regex(a) + u"(?:、|，|,\\s)\\s*" + escape_regex(b) + u"(?![0-9])");
      if (contains(separated, *other)) return false;
    }
  }
  // Without evidence the language decides, and a language not known for its decimal comma gets two
  // numbers.
  return uses_decimal_comma(language);
}

// Reads three or more comma-separated numbers. Two numbers alone are too ambiguous for this step
// and are left to the interval, pair, grouping and plain readings that follow it in
// plain_number_tokens.
void add_lists(std::u16string_view text, std::optional<std::u16string_view> other, std::string_view language,
               NumberTokens& tokens, std::vector<Span>& covered) {
  static const Regex list(u"(?<![A-Za-z0-9.,])\\d+(?:\\s*,\\s*\\d+){2,64}(?![.,]\\d)(?![A-Za-z0-9])");
  static const Regex thousands(u"^\\d{1,3}(?:,\\d{3})+$");
  static const Regex hyphen_word(u"['’]?-[A-Za-z]");
  static const Regex digit_run(u"\\d+");
  static const Regex number_or_pair(u"\\d+(?:,\\d+)?");
  for (const auto& m : list.find_all(text)) {
    if (overlaps_any(covered, m.begin, m.end)) continue;
    std::u16string compact;
    for (char16_t c : group_text(m, text)) {
      if (!is_white_space(c)) compact.push_back(c);
    }
    // "1,000,000" fits the list pattern too, so it is left uncovered for add_grouped_numbers.
    // Blanks were removed before this test, so "100, 200, 300" also leaves here and falls to the
    // later finders.
    if (contains(thousands, compact)) continue;
    covered.push_back({m.begin, m.end});
    std::u16string_view body = group_text(m, text);
    // In a compound such as "1,3,5-trimethyl" the commas separate positions, so each digit run
    // becomes a token of its own and no pair is tried as a decimal.
    bool before_hyphen_word = match_at(hyphen_word, text, m.end).has_value();
    if (before_hyphen_word) {
      for (const auto& run : digit_run.find_all(body)) {
        // The run's offsets count from the start of the list, hence the added m.begin.
        tokens.push_back(make_token(text, m.begin + run.begin, m.begin + run.end,
                                    std::u16string(group_text(run, body))));
      }
      continue;
    }
    // Pairs are taken from the left and need a comma without blanks. "1,2,3" is therefore cut into
    // "1,2" and "3", while "1, 2, 3" is cut into three single numbers.
    for (const auto& run : number_or_pair.find_all(body)) {
      std::u16string_view piece = group_text(run, body);
      std::size_t begin = m.begin + run.begin;
      auto comma = piece.find(u',');
      if (comma == std::u16string_view::npos) {
        tokens.push_back(make_token(text, begin, begin + piece.size(), std::u16string(piece)));
        continue;
      }
      std::u16string_view a = piece.substr(0, comma);
      std::u16string_view b = piece.substr(comma + 1);
      // The hyphen case has already left the loop, so false is passed for it here.
      if (comma_pair_is_decimal(a, b, false, other, language, text)) {
        tokens.push_back(make_token(text, begin, begin + piece.size(), comma_to_point(piece)));
      } else {
        // The comma belongs to neither token: for "1,2" starting at 10 the tokens start at 10 and
        // 12.
        tokens.push_back(make_token(text, begin, begin + a.size(), std::u16string(a)));
        tokens.push_back(make_token(text, begin + comma + 1, begin + piece.size(), std::u16string(b)));
      }
    }
  }
}

// A thousands-grouped number is one number with one value ("1,000,000", "1.000.000",
// "1 000 000" -> 1000000), never a fragment such as "000,000". One "," or "." group alone
// ("2,500") may be a decimal: it is read grouped only when the other side writes the
// ungrouped number ("2500"), so "2,500" -> "2500" agrees while "1.500" -> "1.500" stays as
// written on both sides.
void add_grouped_numbers(std::u16string_view text, std::optional<std::u16string_view> other, NumberTokens& tokens,
                         std::vector<Span>& covered) {
  // Scans by hand and tries grouped_number_at once per number, at its first digit. A digit after a
  // letter, a digit, "." or "," is the inside of something else and is passed over.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_ascii_digit(text[i])) continue;
    const char16_t before = i > 0 ? text[i - 1] : u' ';
    if (is_ascii_alnum(before) || before == u'.' || before == u',') continue;
    auto number = grouped_number_at(text, i);
    if (!number) {
      while (i + 1 < text.size() && is_ascii_digit(text[i + 1])) ++i;
      continue;
    }
    // Traced for "2,500", whose ungrouped value is 2500: if the other side has 2500 standing
    // alone, the token is 2500 and the span is covered. If not, nothing is covered and the plain
    // pattern later reads the same text as a decimal.
    const bool grouped = number->certain() || (other && contains_number(*other, number->value));
    if (grouped && !overlaps_any(covered, i, number->end)) {
      covered.push_back({i, number->end});
      tokens.push_back(make_token(text, i, number->end, number->value));
    }
    // Jumps past the whole number even when it was not accepted, so no fragment of it is tried.
    // The loop's own increment supplies the missing one.
    i = number->end - 1;
  }
}

// Three or more dot-joined digit groups that are no thousands grouping ("2.1.3", a version
// or section number) are one token compared as written, never a fraction such as "1.3".
void add_dotted_runs(std::u16string_view text, NumberTokens& tokens, std::vector<Span>& covered) {
  // The possessive quantifiers stop the matcher from retrying shorter runs, all of which the
  // lookaheads would reject anyway, so a long run that fails does so quickly.
  static const Regex dotted(u"(?<![A-Za-z0-9.,])\\d++(?:\\.\\d++){2,64}+(?![A-Za-z0-9])(?![.,]\\d)");
  for (const auto& m : dotted.find_all(text)) {
    // Dates such as "2021.03.04" and grouped numbers such as "1.000.000" have the same shape; they
    // are covered by now only because their finders run earlier.
    if (overlaps_any(covered, m.begin, m.end)) continue;
    covered.push_back({m.begin, m.end});
    tokens.push_back(make_token(text, m.begin, m.end, std::u16string(group_text(m, text))));
  }
}

// Expects a match whose groups 1 and 2 are the two numbers. The whole match is covered, comma
// included, so the plain pattern cannot read "3,5" in it once more as a decimal.
void add_pair(std::u16string_view text, const RegexMatch& m, NumberTokens& tokens, std::vector<Span>& covered) {
  covered.push_back({m.begin, m.end});
  for (std::size_t group = 1; group <= 2; ++group) {
    tokens.push_back(make_token(text, group_begin(m, group), group_end(m, group),
                                comma_to_point(group_text(m, text, group))));
  }
}

// Separates the two bounds of an interval, so that "[0,5]" gives 0 and 5 and not the decimal 0.5.
void add_intervals(std::u16string_view text, std::optional<std::u16string_view> other, NumberTokens& tokens,
                   std::vector<Span>& covered) {
  static const Regex interval(
      u"([\\[［(（])\\s*(\\d+(?:\\.\\d+)?)\\s*,\\s*(\\d+(?:\\.\\d+)?)\\s*([\\]］)）])");
  for (const auto& m : interval.find_all(text)) {
    std::u16string_view open = group_text(m, text, 1);
    std::u16string_view close = group_text(m, text, 4);
    // One square bracket is enough, so half-open forms such as "[0,1)" count. A pair in round
    // brackets on both sides may be something else and is left to the next finder.
    bool square = open == u"[" || open == u"［" || close == u"]" || close == u"］";
    if (!square || overlaps_any(covered, m.begin, m.end)) continue;
    std::u16string_view first = group_text(m, text, 2);
    std::u16string_view second = group_text(m, text, 3);
    bool all_digits = first.find(u'.') == std::u16string_view::npos && second.find(u'.') == std::u16string_view::npos;
    // After "∈" the brackets can hold only an interval, so "∈[1,500]" skips the test against the
    // other side. The sign must stand directly before the bracket.
    bool after_element_of = m.begin > 0 && text[m.begin - 1] == u'∈';
    if (all_digits && first.size() <= 3 && second.size() == 3 && !after_element_of) {
      // "[1,500]" may be one grouped number; only the other side's "1, 500" tells.
      if (!other || other->find(first) == std::u16string_view::npos) continue;
      // The blank after the comma is what proves two numbers: "1, 500" on the other side accepts
      // the interval, while "1,500" there leaves the text to add_grouped_numbers.
      Regex spaced(u"(?<![0-9])" + escape_regex(first) + u",\\s+" + escape_regex(second) + u"(?![0-9])");
      if (!contains(spaced, *other)) continue;
    }
    covered.push_back({m.begin, m.end});
    tokens.push_back(make_token(text, group_begin(m, 2), group_end(m, 2), std::u16string(first)));
    tokens.push_back(make_token(text, group_begin(m, 3), group_end(m, 3), std::u16string(second)));
  }
}

// Splits "(3,5)" or "3,5" into two numbers when the other side clearly keeps the same two apart.
// It has to run before the grouped and plain readings, which would take the comma as part of one
// number.
void add_pairs_written_apart_on_the_other_side(std::u16string_view text, std::u16string_view other,
                                               NumberTokens& tokens, std::vector<Span>& covered) {
  static const Regex bracketed(u"[(（]\\s*(\\d+)\\s*,\\s*(\\d+)\\s*[)）]");
  for (const auto& m : bracketed.find_all(text)) {
    if (overlaps_any(covered, m.begin, m.end)) continue;
    if (other.find(group_text(m, text, 1)) == std::u16string_view::npos) continue;  // the other form writes it too
    // The other side has to show a blank after an ASCII comma, or a "，" or "、". Its own "(3,5)"
    // would prove nothing.
    Regex other_form(u"[(（]\\s*" + escape_regex(group_text(m, text, 1)) + u"\\s*(?:,\\s+|，|、)\\s*" + escape_regex(group_text(m, text, 2)) +
                       u"\\s*[)）]");
    if (contains(other_form, other)) add_pair(text, m, tokens, covered);
  }
  // Without brackets the evidence is narrower: just "3、5" on the other side counts, since "3, 5"
  // in running text could be two unrelated numbers.
  static const Regex joined(u"(?<![0-9.,])(\\d+),(\\d+)(?![0-9]|[.,][0-9])");
  // The other form joins the two numbers with "、".
  if (other.find(u'、') == std::u16string_view::npos) return;
  for (const auto& m : joined.find_all(text)) {
    if (overlaps_any(covered, m.begin, m.end)) continue;
    Regex other_form(u"(?<![0-9])" + escape_regex(group_text(m, text, 1)) + u"、" + escape_regex(group_text(m, text, 2)) + u"(?![0-9])");
    if (contains(other_form, other)) add_pair(text, m, tokens, covered);
  }
}

// ---- fractions -------------------------------------------------------------------------

struct FractionPhrase {
  std::u16string words;  // words separated by single spaces
  long long numerator;
  long long denominator;
  bool article_form;  // "a third", "an eighth": may be an ordinal before a noun
};

// Builds the phrases once and keeps them for the program's life. Their order is part of the
// contract: fraction_phrase_pattern gives each phrase one capture group in this order, and
// find_fraction_tokens turns the group number back into an index.
const std::vector<FractionPhrase>& fraction_phrases() {
  static const std::vector<FractionPhrase> phrases = [] {
    std::vector<FractionPhrase> out;
    static const std::vector<std::u16string> english_numbers = {u"one", u"two", u"three", u"four", u"five",
                                                                u"six", u"seven", u"eight", u"nine"};
    static const std::vector<std::u16string> german_numbers = {u"ein", u"zwei", u"drei", u"vier", u"fünf",
                                                               u"sechs", u"sieben", u"acht", u"neun"};
    struct Denominator {
      std::vector<std::u16string> singular;
      std::vector<std::u16string> plural;
      std::u16string german;
    };
    static const std::vector<Denominator> denominators = {
        {{u"half"}, {u"halves"}, u"Halb"},
        {{u"third"}, {u"thirds"}, u"Drittel"},
        {{u"quarter", u"fourth"}, {u"quarters", u"fourths"}, u"Viertel"},
        {{u"fifth"}, {u"fifths"}, u"Fünftel"},
        {{u"sixth"}, {u"sixths"}, u"Sechstel"},
        {{u"seventh"}, {u"sevenths"}, u"Siebtel"},
        {{u"eighth"}, {u"eighths"}, u"Achtel"},
        {{u"ninth"}, {u"ninths"}, u"Neuntel"},
        {{u"tenth"}, {u"tenths"}, u"Zehntel"},
    };
    // Covers proper fractions from 1/2 to 9/10. The tables start at "half" and at "one", hence the
    // indexes d - 2 and n - 1: d = 3 and n = 2 give "two thirds" and "zwei Drittel".
    for (long long d = 2; d <= 10; ++d) {
      const auto& names = denominators[d - 2];
      for (long long n = 1; n < d; ++n) {
        for (const auto& word : n == 1 ? names.singular : names.plural) {
          out.push_back({english_numbers[n - 1] + u" " + word, n, d, false});
          if (n == 1) {
            // Chooses the article by the first letter: among these words it gives "an eighth", and
            // "a" for the others.
            bool vowel = std::u16string_view(u"aeiou").find(word[0]) != std::u16string_view::npos;
            // Only "third" to "tenth" are also ordinals: "a quarter" is always a fraction.
            out.push_back({std::u16string(vowel ? u"an " : u"a ") + word, n, d, d >= 3 && word != u"quarter"});
          }
        }
        std::u16string german_lower = to_lower_ascii(names.german);
        if (!german_lower.empty()) german_lower[0] = static_cast<char16_t>(german_lower[0] | 0x20);
        out.push_back({german_numbers[n - 1] + u" " + names.german, n, d, false});
        if (n == 1 && d == 2) out.push_back({u"einer Hälfte", 1, 2, false});
        // The German case forms of a single part, such as "einem Drittel" and "eines Drittels".
        // They are stored in lower case, which is enough because the pattern ignores case.
        if (n == 1 && d > 2) {
          out.push_back({u"einem " + german_lower, 1, d, false});
          out.push_back({u"eines " + german_lower + u"s", 1, d, false});
        }
        // The German dative plural, as in "mit zwei Dritteln".
        if (n > 1 && d > 2) out.push_back({german_numbers[n - 1] + u" " + german_lower + u"n", n, d, false});
      }
    }
    // Halves that name no numerator, so the loops above do not supply them all.
    for (std::u16string_view half : {u"eine Hälfte", u"die Hälfte", u"a half", u"half", u"ein Halb"}) {
      out.push_back({std::u16string(half), 1, 2, false});
    }
    // Longest first, because an alternation tries its branches in order: "zwei dritteln" comes
    // before "zwei Drittel", which is its beginning.
    std::stable_sort(out.begin(), out.end(),
                     [](const FractionPhrase& a, const FractionPhrase& b) { return a.words.size() > b.words.size(); });
    return out;
  }();
  return phrases;
}

// Joins all phrases into one pattern with a capture group for each. flexible_phrase_pattern must
// add no capturing group of its own, or every later group number would point at the wrong phrase.
// The outer lookarounds keep "half" from matching inside "halfway", yet let a Chinese character
// touch the phrase.
const Regex& fraction_phrase_pattern() {
  static const Regex pattern = [] {
    std::u16string alternatives;
    for (const auto& phrase : fraction_phrases()) {
      if (!alternatives.empty()) alternatives += u"|";
      alternatives += u"(" + flexible_phrase_pattern(phrase.words) + u")";
    }
    return Regex(u"(?<![\\p{Latin}0-9])(?:" + alternatives + u")(?![\\p{Latin}0-9])", Regex::icase);
  }();
  return pattern;
}

// Holds one capture group, the stem without its ending. ordinal_counts puts only non-capturing
// groups before it and so reads the stem as group 1.
const std::u16string_view kOrdinalStemPattern =
    u"(dritt|viert|fünft|fuenft|sechst|siebt|acht|neunt|zehnt)(?:e|er|es|en|em)\\b";

// Ordinals of a text by value ("第3", "der dritte", "the third"), used to read "a third
// party" as an ordinal when the other side has one.
std::map<long long, int> ordinal_counts(std::u16string_view text) {
  std::map<long long, int> counts;
  // The lookahead refuses a numeral that goes on with characters this pattern does not take, such
  // as 百, so no shortened value is counted.
  static const Regex chinese(u"第\\s*(\\d+|[零〇一二两三四五六七八九十]+)(?![零〇一二两三四五六七八九十百千万0-9])");
  for (const auto& m : chinese.find_all(text)) {
    std::u16string_view value = group_text(m, text, 1);
    // Arabic and Chinese numerals end up under the same key: "第3" and "第三" both count for 3.
    // Values of zero or below are dropped.
    long long n = is_ascii_digit(value[0]) ? parse_int(value) : chinese_numeral_value(value);
    if (n > 0) ++counts[n];
  }
  static const Regex german_word(u"\\b(?:ein(?:e|er|es|en|em)?|der|die|das|dem|den|des)\\s+" +
                                       std::u16string(kOrdinalStemPattern),
                                   Regex::icase);
  // Runs parallel to stem_values below: the two spellings of the fifth, "fünft" and "fuenft", both
  // stand for 5, so an entry must be added to both lists at the same place.
  static const std::vector<std::u16string_view> stems = {u"dritt", u"viert", u"fünft", u"fuenft", u"sechst",
                                                         u"siebt", u"acht",  u"neunt", u"zehnt"};
  static const std::vector<long long> stem_values = {3, 4, 5, 5, 6, 7, 8, 9, 10};
  for (const auto& m : german_word.find_all(text)) {
    std::u16string stem = to_lower_ascii(group_text(m, text, 1));
    for (std::size_t i = 0; i < stems.size(); ++i) {
      if (stem == stems[i]) ++counts[stem_values[i]];
    }
  }
  // An ordinal written with a digit and a point, as in "der 3. Abschnitt". The blank and letter
  // after the point tell it from a decimal such as "3.5".
  static const Regex german_digits(u"\\b(?:ein(?:e|er|es|en|em)?|der|die|das|dem|den|des)\\s+(\\d{1,2})\\.\\s\\p{L}",
                                     Regex::icase);
  for (const auto& m : german_digits.find_all(text)) ++counts[parse_int(group_text(m, text, 1))];
  // "a third of" is left out because it names a share, not a place in an order.
  static const Regex english(u"\\b(?:a|an|the)\\s+(third|fourth|fifth|sixth|seventh|eighth|ninth|tenth)\\b(?!\\s+of\\b)",
                               Regex::icase);
  static const std::vector<std::u16string_view> english_words = {u"third",   u"fourth", u"fifth", u"sixth",
                                                                 u"seventh", u"eighth", u"ninth", u"tenth"};
  for (const auto& m : english.find_all(text)) {
    std::u16string word = to_lower_ascii(group_text(m, text, 1));
    for (std::size_t i = 0; i < english_words.size(); ++i) {
      // The word list starts at "third", so position 0 means 3.
      if (word == english_words[i]) ++counts[static_cast<long long>(i) + 3];
    }
  }
  return counts;
}

// The 48 characters before a fraction end with a standard's code ("ISO 9001/2015").
bool after_standard_context(std::u16string_view text, std::size_t index) {
  // Anchored at the end of the window, so the code has to stand right before the number. One more
  // code may follow the first, as in "DIN EN "; it must be in capitals although the rest ignores
  // case, so an ordinary lower-case word in that place does not count as a code.
  static const Regex tail(
      u"(?:\\b(?:ISO(?:\\s*/\\s*IEC)?|DIN|EN|IEC|ASTM|JIS|ANSI|BS|GB|UL|SAE|VDE)\\s+(?:(?-i:[A-Z]{1,8})\\s*)?|"
      u"\\bISO/IEC\\s+)$",
      Regex::icase);
  return contains(tail, text_before(text, index, 48));
}

// The same symbols are written out again in find_fraction_tokens, in its quick test and in its
// pattern. A symbol added here has to be added there too, or it will not be found.
const std::vector<std::pair<char16_t, std::pair<int, int>>>& vulgar_fractions() {
  static const std::vector<std::pair<char16_t, std::pair<int, int>>> table = {
      {u'¼', {1, 4}}, {u'½', {1, 2}}, {u'¾', {3, 4}}, {u'⅐', {1, 7}}, {u'⅑', {1, 9}}, {u'⅒', {1, 10}},
      {u'⅓', {1, 3}}, {u'⅔', {2, 3}}, {u'⅕', {1, 5}}, {u'⅖', {2, 5}}, {u'⅗', {3, 5}}, {u'⅘', {4, 5}},
      {u'⅙', {1, 6}}, {u'⅚', {5, 6}}, {u'⅛', {1, 8}}, {u'⅜', {3, 8}}, {u'⅝', {5, 8}}, {u'⅞', {7, 8}}};
  return table;
}

// Callers pass a character that the pattern has already matched, so the {0, 0} result for an
// unknown symbol is a fallback and must not be used as a denominator.
std::pair<int, int> vulgar_value(char16_t c) {
  for (const auto& [symbol, value] : vulgar_fractions()) {
    if (symbol == c) return value;
  }
  return {0, 0};
}

// Words that keep "a third" a fraction when they follow it, as in "a third of" or "a third cup".
// Any other word may be a noun that makes it an ordinal. The entries must be in lower case, since
// they are compared with a lower-cased word.
const std::vector<std::u16string_view>& non_noun_followers() {
  static const std::vector<std::u16string_view> words = {
      u"of", u"as", u"more", u"less", u"times", u"per", u"cup", u"cups", u"teaspoon", u"teaspoons",
      u"tablespoon", u"tablespoons", u"hour", u"hours", u"minute", u"minutes", u"second", u"seconds", u"day",
      u"days", u"week", u"weeks", u"month", u"months", u"year", u"years", u"metre", u"metres", u"meter",
      u"meters", u"centimetre", u"centimetres", u"centimeter", u"centimeters", u"millimetre", u"millimetres",
      u"millimeter", u"millimeters", u"litre", u"litres", u"liter", u"liters", u"gram", u"grams", u"kilogram",
      u"kilograms", u"inch", u"inches", u"foot", u"feet", u"pound", u"pounds"};
  return words;
}

}  // namespace

// ---- public finders ---------------------------------------------------------------------

bool language_is(std::string_view language, std::string_view prefix, std::string_view name) {
  // Accepts a tag or a name in any ASCII case: "DE-at" becomes "de-at" and matches the prefix
  // "de", and "Swiss German" matches by containing "german". An empty name switches off the second
  // test, as every string contains the empty one.
  std::string lower;
  for (char c : language) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  if (lower.rfind(prefix, 0) == 0) return true;
  return !name.empty() && lower.find(name) != std::string::npos;
}

bool uses_decimal_comma(std::string_view language) {
  return language_is(language, "de", "german") || language_is(language, "fr", "french") ||
         language_is(language, "es", "spanish") || language_is(language, "it", "italian") ||
         language_is(language, "ru", "russian") || language_is(language, "pt", "portuguese");
}

// The language decides if it is one of the known ones; otherwise a single CJK character in the
// text is enough. This is not the opposite of uses_decimal_comma: for an unknown language and text
// without CJK both return false, so callers must not derive one from the other.
bool uses_decimal_point(std::string_view language, std::u16string_view text) {
  if (language_is(language, "zh", "chinese") || language_is(language, "en", "english") ||
      language_is(language, "ja", "japanese") || language_is(language, "ko", "korean")) {
    return true;
  }
  if (uses_decimal_comma(language)) return false;
  for (std::size_t i = 0; i < text.size(); i += code_point_width(text, i)) {
    if (is_cjk(code_point_at(text, i))) return true;
  }
  return false;
}

// The language tag wins over the text. When it is unknown, the first Han, kana or Hangul character
// decides, and when there is none a neutral phrase is returned. Names are in Chinese for the
// interface language "zh" and in English otherwise.
std::string language_display_name(std::string_view language, std::u16string_view text, std::string_view ui_language) {
  bool chinese = ui_language == "zh";
  struct Name {
    std::string_view prefix, english_key, zh, en;
  };
  static const Name names[] = {{"zh", "chinese", "中文", "Chinese"},       {"en", "english", "英文", "English"},
                               {"de", "german", "德语", "German"},         {"fr", "french", "法语", "French"},
                               {"es", "spanish", "西班牙语", "Spanish"},   {"ja", "japanese", "日语", "Japanese"},
                               {"ko", "korean", "韩语", "Korean"},         {"it", "italian", "意大利语", "Italian"},
                               {"pt", "portuguese", "葡萄牙语", "Portuguese"}, {"ru", "russian", "俄语", "Russian"}};
  for (const auto& name : names) {
    if (language_is(language, name.prefix, name.english_key)) return std::string(chinese ? name.zh : name.en);
  }
  for (std::size_t i = 0; i < text.size(); i += code_point_width(text, i)) {
    char32_t c = code_point_at(text, i);
    if (is_han(c)) return chinese ? "中文" : "Chinese";
    if (is_kana(c)) return chinese ? "日语" : "Japanese";
    if (is_hangul(c)) return chinese ? "韩语" : "Korean";
  }
  return chinese ? "目标语" : "target language";
}

namespace {

// Dimensions written with an ASCII x between the numbers ("9x11", "1920x1080") hold both
// numbers, as "9×11" and "9 x 11" do. A hexadecimal "0x…" is no dimension.
void add_dimensions(std::u16string_view text, NumberTokens& tokens, std::vector<Span>& covered) {
  if (text.find(u'x') == std::u16string_view::npos) return;
  // The lookahead before the first number refuses "0x…", and the lookbehind refuses a start inside
  // a longer word or number, so "a9x11" yields nothing.
  static const Regex dimension(u"(?<![A-Za-z0-9_.,])(?!0x)(\\d++)x(\\d++)(?![.,]\\d)(?![A-Za-z0-9_])");
  for (const auto& m : dimension.find_all(text)) {
    if (overlaps_any(covered, m.begin, m.end)) continue;
    for (const std::size_t g : {std::size_t{1}, std::size_t{2}}) {
      // m.groups counts from 0, while group_text counts from 1, hence g - 1. Both groups take part
      // in every match, so the optional always holds a value.
      const auto& group = *m.groups[g - 1];
      tokens.push_back(make_token(text, group.first, group.second, std::u16string(group_text(m, text, g))));
    }
    covered.push_back({m.begin, m.end});
  }
}

}  // namespace

// The calls below are in a fixed order, each covering what it claims. Dates come before dotted
// runs, and lists and pairs come before grouping, because a later finder would accept the same
// characters with another meaning. Without the other side's text, readings that need its evidence
// are not made.
NumberTokens plain_number_tokens(std::u16string_view text, std::optional<std::u16string_view> other,
                                 std::string_view language) {
  NumberTokens tokens;
  std::vector<Span> covered;
  add_dates(text, tokens, covered);
  add_lists(text, other, language, tokens, covered);
  add_intervals(text, other, tokens, covered);
  if (other) add_pairs_written_apart_on_the_other_side(text, *other, tokens, covered);
  add_grouped_numbers(text, other, tokens, covered);
  add_dotted_runs(text, tokens, covered);
  add_dimensions(text, tokens, covered);
  // A number with a letter right behind it, such as "5mm", does not match here; number_tokens gets
  // its number from the measurement instead.
  static const Regex plain(u"(?<![A-Za-z0-9])\\d+(?:[.,]\\d+)?(?![.,]\\d)(?![A-Za-z0-9])");
  for (const auto& m : plain.find_all(text)) {
    // Testing the start is enough and is needed: in "2.1.3" this pattern would still match "1.3"
    // at index 2, and the span covered by add_dotted_runs rejects it.
    bool inside = std::any_of(covered.begin(), covered.end(),
                              [&](const Span& s) { return m.begin >= s.begin && m.begin < s.end; });
    if (inside) continue;
    tokens.push_back(make_token(text, m.begin, m.end, comma_to_point(group_text(m, text))));
  }
  sort_tokens(tokens);
  return tokens;
}

// Finds an office code followed by at least four digits, with an optional second part and kind
// code. The key drops the blanks, so "EP 1234567A1" and "EP1234567A1" both become
// "patent:EP1234567A1".
NumberTokens find_patent_numbers(std::u16string_view text) {
  static const Regex patent(
      u"(?<![A-Za-z0-9_])(WO|US|EP|CN|DE|JP|KR|GB|FR|CA|AU|IN|BR|RU|TW|SG|NL|ES|IT|AT|BE|CH|DK|FI|SE|NO|PL|PT|MX|ZA|"
      u"NZ|IL|TR|UA|HK|ID|MY|TH|VN|PH|AR|CL|CO|PE|EG|SA|AE)[ \\x{00A0}]*\\d{4,}(?:[/-]\\d+)?(?:[A-Z]\\d)?"
      u"(?![A-Za-z0-9_])");
  static const Regex seq_id(u"SEQ\\s*ID\\s*$");
  NumberTokens tokens;
  // Every office code is two capital letters.
  bool has_code = false;
  // A cheap scan for two capitals in a row, which spares most texts the long alternation.
  for (std::size_t i = 1; i < text.size() && !has_code; ++i) {
    has_code = text[i] >= u'A' && text[i] <= u'Z' && text[i - 1] >= u'A' && text[i - 1] <= u'Z';
  }
  if (!has_code) return tokens;
  for (const auto& m : patent.find_all(text)) {
    // "NO" is an office code, but also the end of "SEQ ID NO 1234". The 24 characters before it
    // are checked for "SEQ ID", and the window start is held at 0 near the beginning of the text.
    if (group_text(m, text, 1) == u"NO") {
      std::size_t begin = m.begin > 24 ? m.begin - 24 : 0;
      if (contains(seq_id, text.substr(begin, m.begin - begin))) continue;
    }
    std::u16string key = u"patent:";
    for (char16_t c : group_text(m, text)) {
      if (c == u' ' || c == 0xA0) continue;
      key.push_back(c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c);
    }
    tokens.push_back(make_token(text, m.begin, m.end, key));
  }
  return tokens;
}

// The key is lower-cased and free of white space, so "GB / T 1234.5" and "GB/T 1234.5" both give
// "gb/t1234.5". The raw text and index stay as written, which number_tokens relies on to locate
// the digits.
NumberTokens find_standard_numbers(std::u16string_view text) {
  static const Regex standard(u"(?<![A-Za-z0-9])GB\\s*/\\s*T\\s*(\\d+(?:\\.\\d+){0,64})(?![A-Za-z0-9])");
  NumberTokens tokens;
  for (const auto& m : standard.find_all(text)) {
    std::u16string key;
    for (char16_t c : group_text(m, text)) {
      if (!is_white_space(c)) key.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c);
    }
    tokens.push_back(make_token(text, m.begin, m.end, key));
  }
  return tokens;
}

namespace {
NumberTokens find_fraction_tokens(std::u16string_view text, std::u16string_view other);
}  // namespace

// Both the number and the measurement finders ask for the fractions of a text; each thread
// keeps the last few answers.
NumberTokens fraction_tokens(std::u16string_view text, std::u16string_view other) {
  // Both texts are part of the key, because the other side's ordinals can change which phrases of
  // this text count as fractions.
  struct Entry {
    std::u16string text;
    std::u16string other;
    NumberTokens tokens;
  };
  thread_local std::vector<Entry> recent;
  for (const auto& entry : recent) {
    // Returns a copy, so a caller may change its list without touching the cached one.
    if (same_text(entry.text, text) && same_text(entry.other, other)) return entry.tokens;
  }
  NumberTokens tokens = find_fraction_tokens(text, other);
  // Holds at most six answers and drops the oldest one added; a hit does not move an entry back.
  // Being thread-local, the list needs no lock.
  if (recent.size() >= 6) recent.erase(recent.begin());
  recent.push_back({std::u16string(text), std::u16string(other), tokens});
  return tokens;
}

namespace {
// Each notation adds its own candidates, overlapping or not, and drop_overlaps settles them at the
// end. Every accepted form is turned into numerator and denominator and passed through
// fraction_key, so "1 1/2", "1½" and "一又二分之一" all become "fraction:3/2".
NumberTokens find_fraction_tokens(std::u16string_view text, std::u16string_view other) {
  NumberTokens found;
  NumberTokens patents = find_patent_numbers(text);
  auto inside_patent = [&](std::size_t begin, std::size_t end) {
    return std::any_of(patents.begin(), patents.end(),
                       [&](const NumberToken& p) { return begin >= p.index && end <= p.end(); });
  };
  // In "3/4/2021" the "3/4" is followed by another slash and digit, which marks a date and not a
  // fraction.
  static const Regex followed_by_date_part(u"\\s*/\\s*\\d");

  // Mixed ("1 1/2", "-2 3/4") and simple ("3/4") fractions.
  static const Regex mixed(
      u"(?<![\\p{Latin}0-9_])(-?)(\\d+)[ \\t\\x{00A0}]+(\\d+)\\s*([/⁄])\\s*(\\d+)(?![\\p{Latin}0-9_])");
  static const Regex simple(u"(?<![\\p{Latin}0-9_])(\\d+)\\s*([/⁄])\\s*(\\d+)(?![\\p{Latin}0-9_])");
  // Each pattern below needs its own mark: a slash, a vulgar fraction, 分之.
  const bool slashed = text.find_first_of(u"/⁄") != std::u16string_view::npos;
  const bool vulgar_mark = std::any_of(text.begin(), text.end(), [](char16_t c) {
    // "¼" has the lowest code of these symbols, so the comparison dismisses ordinary letters and
    // digits before the string search.
    return c >= u'¼' && std::u16string_view(u"¼½¾⅐⅑⅒⅓⅔⅕⅖⅗⅘⅙⅚⅛⅜⅝⅞").find(c) != std::u16string_view::npos;
  });
  const bool chinese_mark = text.find(u"分之") != std::u16string_view::npos;
  for (const auto& m : slashed ? mixed.find_all(text) : std::vector<RegexMatch>{}) {
    if (inside_patent(m.begin, m.end)) continue;
    if (group_text(m, text, 4) == u"/" && match_at(followed_by_date_part, text, m.end)) continue;
    long long whole = parse_int(group_text(m, text, 2));
    long long numerator = parse_int(group_text(m, text, 3));
    long long denominator = parse_int(group_text(m, text, 5));
    if (denominator == 0) continue;
    // For "-2 3/4" the value is 2 * 4 + 3 = 11, and the sign is applied to the sum, giving -11/4.
    // Applying it to the 2 alone would give -5/4.
    long long value = whole * denominator + numerator;
    if (!group_text(m, text, 1).empty()) value = -value;
    found.push_back(make_token(text, m.begin, m.end, fraction_key(value, denominator)));
  }
  for (const auto& m : slashed ? simple.find_all(text) : std::vector<RegexMatch>{}) {
    if (inside_patent(m.begin, m.end)) continue;
    bool slash = group_text(m, text, 2) == u"/";
    if (slash && after_standard_context(text, m.begin)) continue;
    if (slash && match_at(followed_by_date_part, text, m.end)) continue;
    // Catches the later half of a longer chain: in "1/2/3/4" the first match "1/2" is refused for
    // what follows it, and "3/4" is refused here for the slash before it.
    if (slash && m.begin > 0 && text[m.begin - 1] == u'/') continue;
    long long denominator = parse_int(group_text(m, text, 3));
    if (denominator == 0) continue;
    found.push_back(make_token(text, m.begin, m.end, fraction_key(parse_int(group_text(m, text, 1)), denominator)));
  }
  // Vulgar fractions, after a number (mixed) or alone.
  static const Regex vulgar(u"(?<![\\p{Latin}0-9_])(\\d*)([¼½¾⅐⅑⅒⅓⅔⅕⅖⅗⅘⅙⅚⅛⅜⅝⅞])");
  for (const auto& m : vulgar_mark ? vulgar.find_all(text) : std::vector<RegexMatch>{}) {
    // Each of these symbols is a single UTF-16 unit, so the first unit of the group is the whole
    // symbol. For "2½" the result is 2 * 2 + 1 = 5 over 2.
    auto [n, d] = vulgar_value(group_text(m, text, 2)[0]);
    long long whole = group_text(m, text, 1).empty() ? 0 : parse_int(group_text(m, text, 1));
    found.push_back(make_token(text, m.begin, m.end, fraction_key(whole * d + n, d)));
  }
  // Chinese fractions: 二分之一, 一又三分之二.
  static const Regex chinese(u"(?:([一二三四五六七八九十]{1,3})又)?([一二三四五六七八九十]{1,3})分之([一二三四五六七八九十]{1,3})");
  for (const auto& m : chinese_mark ? chinese.find_all(text) : std::vector<RegexMatch>{}) {
    int whole = has_group(m, 1) ? chinese_numeral_value(group_text(m, text, 1)) : 0;
    int denominator = chinese_numeral_value(group_text(m, text, 2));
    int numerator = chinese_numeral_value(group_text(m, text, 3));
    // Drops numerals that come back negative and a denominator of zero, so that fraction_key gets
    // usable numbers.
    if (whole < 0 || denominator <= 0 || numerator < 0) continue;
    found.push_back(make_token(text, m.begin, m.end, fraction_key(whole * denominator + numerator, denominator)));
  }
  // Fraction phrases ("two thirds", "ein Drittel", "a third").
  // Every phrase names a denominator; most texts have none, and the phrase pattern is long.
  static const Regex denominator_word(
      u"half|halv|third|quarter|fourth|fifth|sixth|seventh|eighth|ninth|tenth|halb|hälfte|drittel|viertel|fünftel|"
      u"sechstel|siebtel|achtel|neuntel|zehntel",
      Regex::icase);
  // Each denominator word starts with one of these.
  static const CaselessWords denominator_starts{u"half", u"halv", u"thir", u"quar", u"four", u"fift", u"sixt",
                                                u"seve", u"eigh", u"nint", u"tent", u"halb", u"h\u00e4lf", u"drit",
                                                u"vier", u"f\u00fcnf", u"sech", u"sieb", u"acht", u"neun", u"zehn"};
  // Two filters of growing cost run before the long phrase pattern. A denominator added to
  // fraction_phrases needs an entry in both, or its phrases will be skipped.
  bool may_have_phrase = denominator_starts.found_in(text) && contains(denominator_word, text);
  // Filled at the first phrase that needs it and then used up: each ordinal on the other side can
  // explain one phrase here.
  std::optional<std::map<long long, int>> other_ordinals;
  static const Regex next_word(u"[ \\t\\x{00A0}]+(\\p{L}+)");
  for (const auto& m : may_have_phrase ? fraction_phrase_pattern().find_all(text) : std::vector<RegexMatch>{}) {
    // Ends at a group, since every match comes through exactly one alternative; its number minus
    // one is the phrase's index.
    std::size_t alternative = 1;
    while (!has_group(m, alternative)) ++alternative;
    const FractionPhrase& phrase = fraction_phrases()[alternative - 1];
    NumberToken token = make_token(text, m.begin, m.end, fraction_key(phrase.numerator, phrase.denominator));
    if (phrase.article_form) {
      auto next = match_at(next_word, text, m.end);
      if (next) {
        std::u16string word = to_lower_ascii(group_text(*next, text, 1));
        const auto& excluded = non_noun_followers();
        // Traced for "a third party" against "第三方": "party" is not in the list, the other side has
        // one ordinal of value 3, so the phrase is dropped and the count falls to 0. A second "a
        // third party" would then be kept and marked as ambiguous.
        if (std::find(excluded.begin(), excluded.end(), word) == excluded.end()) {
          if (!other_ordinals) other_ordinals = ordinal_counts(other);
          auto it = other_ordinals->find(phrase.denominator);
          if (it != other_ordinals->end() && it->second > 0) {
            --it->second;
            continue;  // an ordinal ("a third party" against "第三方")
          }
          // A noun follows but no ordinal is left on the other side, so the token stays a fraction
          // with a mark telling later steps that it may be an ordinal.
          token.ambiguous_ordinal_fraction = true;
        }
      }
    }
    found.push_back(std::move(token));
  }
  NumberTokens kept = drop_overlaps(std::move(found));
  sort_tokens(kept);
  return kept;
}
}  // namespace

namespace {

// The superscripts 1, 2 and 3 have to be named one by one, because their character codes lie apart
// from the range "⁴" to "⁹".
bool is_power_mark(char16_t c) {
  return c == u'^' || c == u'⁺' || c == u'⁻' || c == u'⁰' || c == u'¹' || c == u'²' || c == u'³' ||
         (c >= u'⁴' && c <= u'⁹');
}

// Must accept the same characters as the letter base in the pattern given to caret_matches;
// otherwise a run would end at another place than the base does.
bool is_identifier_unit(char16_t c) { return is_ascii_alnum(c) || c == u'_' || c == u'.'; }

// Every match of `caret` (a base, then "^" and an exponent or superscript digits), left to
// right, as `find_all` would give them, without trying the pattern at every position.
// A letter base takes the whole run of identifier characters after it, and what may follow
// the base (blanks and "^", or superscripts) is none of those characters, so every start
// inside one run ends its base at the same place: the exponent after the run is read once
// per run, and a long run with no exponent ("a.a.a.a…") costs its length, not its square.
std::vector<RegexMatch> caret_matches(std::u16string_view text, const Regex& caret) {
  std::vector<RegexMatch> found;
  if (std::none_of(text.begin(), text.end(), is_power_mark)) return found;
  // Repeats the part of the caret pattern that follows the base, without groups. The two have to
  // be changed together, since a run is skipped when this one fails.
  static const Regex exponent(u"(?:\\s*\\^\\s*[+\\-−]?\\s*\\d+|[⁺⁻]?[⁰¹²³⁴⁵⁶⁷⁸⁹]+)(?![A-Za-z0-9])");
  std::size_t run_end = 0;
  bool run_has_exponent = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Stands in for the pattern's lookbehind: a base cannot start right after a letter or digit.
    if (!is_ascii_alnum(text[at]) || (at > 0 && is_ascii_alnum(text[at - 1]))) continue;
    if (is_ascii_letter(text[at])) {
      // A start beyond the last run opens a new one. A letter after "_" or "." inside the same run
      // reuses the answer already found.
      if (at >= run_end) {
        run_end = at + 1;
        while (run_end < text.size() && is_identifier_unit(text[run_end])) ++run_end;
        run_has_exponent = exponent.match_at(text, run_end).has_value();
      }
      if (!run_has_exponent) continue;
    }
    auto m = caret.match_at(text, at);
    if (!m) continue;
    // Continues after the match, as the loop adds one, so matches do not overlap.
    at = m->end - 1;
    found.push_back(std::move(*m));
  }
  return found;
}

}  // namespace

// Gives three ways of writing a power one key form: "x^2", "x²" and "x squared" all become
// "power:x^2". The spans in avoid belong to measurements and patents, and a power touching one of
// them is discarded.
NumberTokens power_tokens(std::u16string_view text, const std::vector<Span>& avoid) {
  NumberTokens found;
  static const Regex caret(
      u"(?<![A-Za-z0-9])([A-Za-z][A-Za-z0-9_.]*|\\d+(?:[.,]\\d+)?)"
      u"(?:\\s*\\^\\s*([+\\-−]?)\\s*(\\d+)|([⁺⁻]?)([⁰¹²³⁴⁵⁶⁷⁸⁹]+))(?![A-Za-z0-9])");
  for (const auto& m : caret_matches(text, caret)) {
    std::u16string sign;
    std::u16string digits;
    // Group 3 takes part only in the "^" form; otherwise the exponent is in superscripts, with its
    // sign in group 4 and its digits in group 5.
    if (has_group(m, 3)) {
      sign = std::u16string(group_text(m, text, 2));
      digits = std::u16string(group_text(m, text, 3));
    } else {
      sign = std::u16string(group_text(m, text, 4));
      for (char16_t c : group_text(m, text, 5)) {
        if (c == u'¹') digits.push_back(u'1');
        else if (c == u'²') digits.push_back(u'2');
        else if (c == u'³') digits.push_back(u'3');
        else digits.push_back(static_cast<char16_t>(u'0' + (c - u'⁰')));
      }
    }
    // Traced for "10⁻³": the digits become "3" and the sign adds a minus, giving "power:10^-3",
    // the same as for "10^-03". A plus sign is dropped, and an exponent of zero gets no minus.
    std::u16string exponent = strip_leading_zeros(digits);
    if ((sign == u"-" || sign == u"−" || sign == u"⁻") && exponent != u"0") exponent = u"-" + exponent;
    found.push_back(make_token(text, m.begin, m.end,
                               u"power:" + comma_to_point(group_text(m, text, 1)) + u"^" + exponent));
  }
  // One pattern for all area and volume words: Chinese forms anywhere, others as words.
  static const auto area_words = [] {
    // Copied and sorted longest first, so a longer word is tried before a shorter one it begins
    // with. The pattern below numbers its groups in this order, so the list must not change
    // afterwards.
    std::vector<std::pair<std::u16string, std::u16string>> words = UnitVocabulary::instance().area_volume_words();
    std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    return words;
  }();
  static const Regex area_pattern = [] {
    std::u16string alternatives;
    for (const auto& [word, unit] : area_words) {
      if (!alternatives.empty()) alternatives += u"|";
      // A word starting with a Han character may touch its neighbours, as Chinese is written
      // without blanks; other words need a boundary on both sides.
      alternatives += is_han(word[0]) ? u"(" + escape_regex(word) + u")"
                                      : u"(?<![\\p{L}0-9])(" + escape_regex(word) + u")(?![\\p{L}0-9])";
    }
    return Regex(alternatives, Regex::icase);
  }();
  // A quick test before the large pattern. An area or volume word without one of these stems would
  // be found only in texts that also hold a stem.
  static const Regex area_hint(u"square|cubic|quadrat|kubik|平方|立方", Regex::icase);
  for (const auto& m : contains(area_hint, text) ? area_pattern.find_all(text) : std::vector<RegexMatch>{}) {
    std::size_t alternative = 1;
    while (!has_group(m, alternative)) ++alternative;
    found.push_back(make_token(text, m.begin, m.end, u"power:" + area_words[alternative - 1].second));
  }
  static const Regex spoken(
      u"(?<![A-Za-z0-9_])([A-Za-zα-ωΑ-Ωµ][A-Za-z0-9_]*)(?:的(平方|二次方|立方|三次方)|\\s+(squared|cubed)\\b|"
      u"\\s+(?:zum|im)\\s+(Quadrat)\\b|\\s+zum\\s+(Kubus)\\b|\\s+hoch\\s+(3|drei|2|zwei)\\b)");
  // Every spoken power holds one of these words as written: a text with none of them is
  // not searched.
  static constexpr std::u16string_view kSpokenWords[] = {u"的", u"squared", u"cubed", u"Quadrat", u"Kubus", u"hoch"};
  const bool may_speak = std::any_of(std::begin(kSpokenWords), std::end(kSpokenWords), [&](std::u16string_view word) {
    return text.find(word) != std::u16string_view::npos;
  });
  for (const auto& m : may_speak ? spoken.find_all(text) : std::vector<RegexMatch>{}) {
    std::u16string_view how;
    // One of these five groups takes part in each match, and it names the exponent.
    for (std::size_t group = 2; group <= 6; ++group) {
      if (has_group(m, group)) how = group_text(m, text, group);
    }
    bool cube = how == u"立方" || how == u"三次方" || how == u"cubed" || how == u"Kubus" || how == u"3" || how == u"drei";
    found.push_back(make_token(text, m.begin, m.end,
                               u"power:" + std::u16string(group_text(m, text, 1)) + (cube ? u"^3" : u"^2")));
  }
  // Done before the overlaps are settled, so that a power about to be discarded cannot first push
  // out one that should stay.
  found.erase(std::remove_if(found.begin(), found.end(),
                             [&](const NumberToken& t) { return overlaps_any(avoid, t.index, t.end()); }),
              found.end());
  NumberTokens kept = drop_overlaps(std::move(found));
  sort_tokens(kept);
  return kept;
}

namespace {

// Spans sorted by start, each paired with the largest end among it and the spans before it,
// so that "does some span start before X and end after Y" is one binary search: a segment
// with thousands of numbers and measurements does not compare every pair.
class SpanLookup {
 public:
  // Used in three stages: add all spans, call build once, then ask. Before build the lookups hold
  // nothing and every question is answered with false; a second build would append to the lists
  // again.
  void add(std::size_t begin, std::size_t end) { spans_.emplace_back(begin, end); }
  void build() {
    std::sort(spans_.begin(), spans_.end());
    begins_.reserve(spans_.size());
    furthest_ends_.reserve(spans_.size());
    std::size_t furthest = 0;
    for (const auto& [begin, end] : spans_) {
      // For the spans 0 to 5 and 2 to 3 the stored ends are 5 and 5, so the long first span is not
      // forgotten behind the short one.
      furthest = std::max(furthest, end);
      begins_.push_back(begin);
      furthest_ends_.push_back(furthest);
    }
  }
  // Whether a span starts before `limit` and ends after `point`.
  bool any_starts_before_and_ends_after(std::size_t limit, std::size_t point) const {
    // Counts the spans that start before the limit. The stored end at the last of them is the
    // largest among them all, so a single comparison answers for every one.
    const auto starting_before = std::lower_bound(begins_.begin(), begins_.end(), limit) - begins_.begin();
    return starting_before > 0 && furthest_ends_[static_cast<std::size_t>(starting_before) - 1] > point;
  }
  // Whether a span starts in [from, to).
  bool any_starts_within(std::size_t from, std::size_t to) const {
    const auto first = std::lower_bound(begins_.begin(), begins_.end(), from);
    // The first start at or after the lower bound is the smallest such start; if it is not below
    // the upper bound, no other is.
    return first != begins_.end() && *first < to;
  }
  // Whether a span overlaps [begin, end).
  bool any_overlaps(std::size_t begin, std::size_t end) const { return any_starts_before_and_ends_after(end, begin); }
  // Whether a span holds `at`.
  bool any_holds(std::size_t at) const { return any_starts_before_and_ends_after(at + 1, at); }

 private:
  std::vector<std::pair<std::size_t, std::size_t>> spans_;
  std::vector<std::size_t> begins_;
  std::vector<std::size_t> furthest_ends_;
};

}  // namespace

// The other side's text is passed on to the finders that need it to choose a reading. Patents
// claim their digits here but are not returned as tokens; a caller that wants them asks
// find_patent_numbers.
NumberTokens number_tokens(std::u16string_view text, std::u16string_view other, std::string_view language) {
  NumberTokens standards = find_standard_numbers(text);
  // A standard number counts by its number part ("GB/T 1234.5" -> 1234.5).
  static const Regex digits_part(u"\\d+(?:\\.\\d+){0,64}");
  NumberTokens standard_digits;
  for (const auto& standard : standards) {
    auto m = digits_part.search(standard.raw);
    if (!m) continue;
    // The raw text is an exact slice of the segment, so the match's offset in it plus the
    // standard's index gives the position in the segment.
    standard_digits.push_back(make_token(text, standard.index + m->begin, standard.index + m->end,
                                         std::u16string(group_text(*m, standard.raw))));
  }
  NumberTokens patents = find_patent_numbers(text);
  NumberTokens fractions = fraction_tokens(text, other);
  MeasurementTokens measurements = measurement_tokens(text, other);
  std::vector<Span> avoid;
  // Measurements and patents are collected before the powers are sought, since the exponent in a
  // unit belongs to the measurement.
  for (const auto& m : measurements) avoid.push_back({m.index, m.end()});
  for (const auto& p : patents) avoid.push_back({p.index, p.end()});
  NumberTokens powers = power_tokens(text, avoid);

  SpanLookup claimed;  // standard numbers, patents and fractions: a plain token inside one is theirs
  for (const NumberTokens* list : {&standard_digits, &patents, &fractions}) {
    for (const auto& t : *list) claimed.add(t.index, t.end());
  }
  claimed.build();
  SpanLookup units;  // from each measurement's unit to its end
  // Starts at the unit and not at the number, so a digit inside the unit, such as the 2 of "m^2",
  // is dropped while the measured number can stay a plain token.
  for (const auto& m : measurements) units.add(m.unit_index, m.end());
  units.build();
  SpanLookup power_spans;
  for (const auto& p : powers) power_spans.add(p.index, p.end());
  power_spans.build();

  NumberTokens tokens;
  for (auto& token : plain_number_tokens(text, other, language)) {
    if (claimed.any_overlaps(token.index, token.end())) continue;
    if (units.any_holds(token.index)) continue;
    // Inside a power that does not start with it ("10" of "10^-3" stays a number of its own).
    const bool inside_power = power_spans.any_starts_before_and_ends_after(token.index, token.index) ||
                              power_spans.any_starts_within(token.index + 1, token.end());
    if (inside_power) continue;
    tokens.push_back(std::move(token));
  }
  // Fixes the count before measurement numbers are appended, so the lookup below compares
  // measurements with plain tokens alone.
  std::size_t plain_count = tokens.size();
  SpanLookup plain;
  for (std::size_t k = 0; k < plain_count; ++k) plain.add(tokens[k].index, tokens[k].end());
  plain.build();
  for (const auto& m : measurements) {
    // A plain token that starts at the measurement's number, or holds it (a grouped
    // number such as "1,000,000 mm"), already counts it.
    const bool taken = plain.any_starts_within(m.number_index, m.number_index + 1) ||
                       plain.any_starts_before_and_ends_after(m.number_index, m.number_index);
    // Supplies numbers the plain pattern cannot see, such as the 5 of "5mm".
    if (!taken) tokens.push_back(NumberToken{m.raw_number, m.normalized_number, m.number_index, false});
  }
  for (const auto& fraction : fractions) {
    bool measured = std::any_of(measurements.begin(), measurements.end(), [&](const MeasurementToken& m) {
      // A measured fraction such as "1/2 inch" was already added through its measurement, with the
      // same start and value; adding it again would count it twice.
      return m.number_index == fraction.index && m.normalized_number == fraction.normalized;
    });
    if (!measured) tokens.push_back(fraction);
  }
  tokens.insert(tokens.end(), powers.begin(), powers.end());
  tokens.insert(tokens.end(), standard_digits.begin(), standard_digits.end());
  sort_tokens(tokens);
  return tokens;
}

// Reads "一半" as a half only as far as the other side has more halves than this one, because the
// word is not always a quantity. With two halves there and one here, the first free "一半" becomes
// "fraction:1/2" and the rest are left alone.
void add_half_counterparts(std::u16string_view text, NumberTokens& tokens, const NumberTokens& other) {
  auto halves = [](const NumberTokens& list) {
    return std::count_if(list.begin(), list.end(), [](const NumberToken& t) { return t.normalized == u"fraction:1/2"; });
  };
  long long missing = static_cast<long long>(halves(other)) - static_cast<long long>(halves(tokens));
  if (missing <= 0) return;
  NumberTokens added;
  for (std::size_t at = text.find(u"一半"); at != std::u16string_view::npos && missing > 0;
       at = text.find(u"一半", at + 1)) {
    // In "第一半" the 一 belongs to the ordinal "第一", so this is no half.
    if (at > 0 && text[at - 1] == u'第') continue;
    bool clash = std::any_of(tokens.begin(), tokens.end(),
                             [&](const NumberToken& t) { return overlaps(t.index, t.end(), at, at + 2); });
    if (clash) continue;
    added.push_back(make_token(text, at, at + 2, u"fraction:1/2"));
    --missing;
  }
  // Added after the search: two occurrences of "一半" cannot overlap, so testing each against the
  // earlier tokens was enough.
  tokens.insert(tokens.end(), added.begin(), added.end());
  sort_tokens(tokens);
}

// A token is a duplicate when both its start and its value agree, so two readings of the same
// place can stand side by side. The list grows during the loop, so repeats within extra are
// dropped as well.
void merge_number_tokens(NumberTokens& tokens, const NumberTokens& extra) {
  for (const auto& token : extra) {
    bool present = std::any_of(tokens.begin(), tokens.end(), [&](const NumberToken& t) {
      return t.index == token.index && t.normalized == token.normalized;
    });
    if (!present) tokens.push_back(token);
  }
  sort_tokens(tokens);
}

// Pairs equal values by order of appearance. For the second 5 in a target of 5, 7, 5 the rank is
// 1, so the second 5 of the source is returned, or nothing if the source has only one. Both lists
// should be sorted by position for this to mean the same occurrence.
std::optional<NumberToken> counterpart_by_rank(const NumberTokens& source, const NumberTokens& target,
                                               const NumberToken& target_token) {
  std::size_t rank = 0;
  for (const auto& t : target) {
    if (t.index == target_token.index && t.normalized == target_token.normalized) break;
    if (t.normalized == target_token.normalized) ++rank;
  }
  for (const auto& s : source) {
    if (s.normalized != target_token.normalized) continue;
    if (rank == 0) return s;
    --rank;
  }
  return std::nullopt;
}

// Splits "3,14" into "3", "," and "14". Text around the number, a sign or a second separator gives
// no result.
std::optional<DecimalParts> split_decimal_number(std::u16string_view number) {
  static const Regex decimal_number(u"^(\\d+)([.,])(\\d+)$");
  auto m = decimal_number.search(number);
  if (!m) return std::nullopt;
  std::u16string int_part(group_text(*m, number, 1));
  std::u16string frac_part(group_text(*m, number, 3));
  // Three digits after the separator may be a thousands group, as in "1,500", so this is refused.
  // After a lone 0 that reading is impossible, and "0,500" is split.
  if (frac_part.size() == 3 && int_part != u"0") return std::nullopt;
  return DecimalParts{int_part, group_text(*m, number, 2)[0], frac_part};
}

}  // namespace sorvantide::local_qa::numbers
