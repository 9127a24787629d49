/*
 * Finds written months in a text and uses them to explain, or contradict, a number on the other
 * side of a translation. find_month_words gathers hits from the name patterns, from a bare "May"
 * whose surroundings look like a date, and from dates with a Roman month; the two match functions
 * look a number up in that list. A number with no equal month becomes a mismatch only if its own
 * text writes it as a month, which writes_month_number decides. The list is ordered by pass, not
 * by position in the text, and a mismatch names its first entry.
 */
#include "local_qa/numbers/month_words.hpp"

#include <algorithm>

#include "local_qa/numbers/recent_answers.hpp"
#include "local_qa/numbers/text_scan.hpp"

namespace sorvantide::local_qa::numbers {
namespace {

// Row i holds month i + 1. The fifth row is empty because May has patterns of its own;
// month_patterns has to skip it, as an empty alternation would match at every word edge.
const std::vector<std::vector<std::u16string_view>>& month_spellings() {
  static const std::vector<std::vector<std::u16string_view>> months = {
      {u"January", u"Januar", u"Januars", u"Jänner", u"Janner", u"Jänners", u"Janners", u"Jaenner", u"Jaenners",
       u"Janvier", u"Janv", u"Enero", u"Janu", u"Jan", u"Jän", u"Jaen", u"Ene"},
      {u"February", u"Feburary", u"Februar", u"Februars", u"Feber", u"Febers", u"Février", u"Fevrier", u"Févriers",
       u"Fevriers", u"Févr", u"Fevr", u"Fév", u"Fev", u"Febrero", u"Febr", u"Feb"},
      {u"March", u"März", u"Marz", u"Märzes", u"Marzes", u"Maerz", u"Maerzes", u"Mars", u"Marzo", u"Mrz", u"Mär",
       u"Mar", u"Maer"},
      {u"April", u"Aprils", u"Avril", u"Abril", u"Avr", u"Abr", u"Apl", u"Apr"},
      {},
      {u"June", u"Juni", u"Junis", u"Juno", u"Juin", u"Junio", u"Jun", u"Jn"},
      {u"July", u"Juli", u"Julis", u"Julei", u"Juillet", u"Juil", u"Juill", u"Julio", u"Jul", u"Jl"},
      {u"August", u"Augusts", u"Août", u"Aout", u"Agosto", u"Aug", u"Ago"},
      {u"September", u"Septembers", u"Septembre", u"Septiembre", u"Setiembre", u"Sept", u"Sep", u"Spt", u"Set"},
      {u"October", u"Octobers", u"Oktober", u"Oktobers", u"Octobre", u"Octubre", u"Okt", u"Oct"},
      {u"November", u"Novembers", u"Novembre", u"Noviembre", u"Nov", u"Nv"},
      {u"December", u"Decembers", u"Dezember", u"Dezembers", u"Décembre", u"Decembre", u"Diciembre", u"Dez", u"Déc",
       u"Dec", u"Dic", u"Dc"},
  };
  return months;
}

// Longest spelling first, equal lengths in table order, so "January" is tried before "Jan".
std::u16string alternation(std::vector<std::u16string_view> words) {
  std::stable_sort(words.begin(), words.end(), [](auto a, auto b) { return a.size() > b.size(); });
  std::u16string out;
  for (auto w : words) {
    if (!out.empty()) out += u"|";
    out += std::u16string(w);
  }
  return out;
}

struct MonthPattern {
  int month;
  Regex pattern;
};

const std::vector<MonthPattern>& month_patterns() {
  static const std::vector<MonthPattern> patterns = [] {
    std::vector<MonthPattern> out;
    for (int month = 1; month <= 12; ++month) {
      if (month == 5) continue;
      out.push_back({month, Regex(u"\\b(?:" + alternation(month_spellings()[month - 1]) + u")(?=\\.|\\b|$)",
                                  Regex::icase)});
    }
    // A dotted "May." is accepted here whatever stands around it, whereas the bare word has to
    // pass the context test in month_words_in.
    out.push_back({5, Regex(u"\\b(?:Maies|Mayo|Mais|Mai)(?=\\.|\\b|$)|\\bMay\\.(?!\\w)", Regex::icase)});
    return out;
  }();
  return patterns;
}

int roman_value(std::u16string_view numeral) {
  static const std::vector<std::u16string_view> numerals = {u"I",   u"II", u"III", u"IV", u"V",  u"VI",
                                                            u"VII", u"VIII", u"IX", u"X",  u"XI", u"XII"};
  for (std::size_t i = 0; i < numerals.size(); ++i) {
    if (numerals[i] == numeral) return static_cast<int>(i) + 1;
  }
  return 0;
}

}  // namespace

namespace {

std::vector<MonthWord> month_words_in(std::u16string_view text) {
  std::vector<MonthWord> words;
  for (const auto& p : month_patterns()) {
    for (const auto& m : p.pattern.find_all(text)) {
      // Every spelling counts as written, everyday words such as "set", "ago" or "mais"
      // included: a number beside one is read as its month.
      words.push_back({p.month, std::u16string(group_text(m, text)), m.begin});
    }
  }
  static const Regex bare_may(u"\\bMay\\b(?!\\.)");
  static const Regex modal(
      u"may\\s+(?:be|include|comprise|have|also|further|contain|provide|refer|apply|differ|depend|occur|consist|use|"
      u"represent|not|act|serve|perform|generate|allow|enable|operate|relate|form|cause|define|take|select|adjust|vary|"
      u"extend|exist|carry|hold|receive|transmit|determine|indicate|require)\\b",
      Regex::icase);
  static const Regex date_words(
      u"(?:\\b(?:filed|dated|on|in|submitted|published|received|of)\\s+May\\b|\\bMay\\s+[0-9]{1,2}(?:st|nd|rd|th)?\\b|"
      u"\\b[0-9]{1,2}(?:st|nd|rd|th)?\\.?\\s+May\\b|\\bMay\\s+(?:19|20)[0-9]{2}\\b|(?:19|20)[0-9]{2}|[0-9])",
      Regex::icase);
  for (const auto& m : bare_may.find_all(text)) {
    // The context runs from 25 code units before the word to 35 after its start, clipped to the
    // text. A modal phrase in it rejects the hit even beside a digit: "May 5" is kept, "May
    // include 5" is not.
    std::size_t from = m.begin > 25 ? m.begin - 25 : 0;
    std::size_t to = std::min(text.size(), m.begin + 35);
    std::u16string_view context = text.substr(from, to - from);
    if (contains(modal, context) || !contains(date_words, context)) continue;
    words.push_back({5, std::u16string(group_text(m, text)), m.begin});
  }
  static const Regex roman_date(
      u"\\b[0-9]{1,2}[ \\t]*[./-][ \\t]*(XII|XI|X|IX|VIII|VII|VI|V|IV|III|II|I)[ \\t]*[./-][ \\t]*[0-9]{2,4}\\b");
  for (const auto& m : roman_date.find_all(text)) {
    // "5.III.2020" gives month 3, while word and index cover the whole date.
    words.push_back({roman_value(group_text(m, text, 1)), std::u16string(group_text(m, text)), m.begin});
  }
  return words;
}

}  // namespace

std::vector<MonthWord> find_month_words(std::u16string_view text) {
  thread_local RecentAnswers<std::vector<MonthWord>> recent;
  return recent.get(text, [&] { return month_words_in(text); });
}

// The month must carry its sign or be the middle part of a date with a four-digit year:
// "2020-03-05" writes 3 as a month but not 5. The lookbehind keeps "13月" from counting as month 3.
bool writes_month_number(std::u16string_view text, int n) {
  if (n < 1 || n > 12) return false;
  std::u16string month = u"0?" + decimal(n);
  Regex pattern(u"(?<![0-9])" + month + u"\\s*[月월]|(?<![0-9])(?:19|20)[0-9]{2}[-/.\\s]+" + month +
                u"[-/.\\s]+[0-9]{1,2}(?![0-9])|(?<![0-9])[0-9]{1,2}[-/.\\s]+" + month +
                u"[-/.\\s]+(?:19|20)[0-9]{2}(?![0-9])");
  return contains(pattern, text);
}

// An empty result means months say nothing about n. With "March" in the source, n = 3 matches; n =
// 4 is a mismatch if the target writes "4月", and gives no result if the target merely counts 4
// items.
std::optional<MonthMatch> match_target_number_to_source_month(std::u16string_view source, std::u16string_view target,
                                                              int n) {
  if (n < 1 || n > 12) return std::nullopt;
  auto words = find_month_words(source);
  if (words.empty()) return std::nullopt;
  auto same = std::find_if(words.begin(), words.end(), [&](const MonthWord& w) { return w.month == n; });
  if (same != words.end()) return MonthMatch{true, *same, n, n};
  if (writes_month_number(target, n)) return MonthMatch{false, words.front(), n, words.front().month};
  return std::nullopt;
}

std::optional<MonthMatch> match_source_number_to_target_month(std::u16string_view source, std::u16string_view target,
                                                              int n) {
  if (n < 1 || n > 12) return std::nullopt;
  auto words = find_month_words(target);
  if (words.empty()) return std::nullopt;
  auto same = std::find_if(words.begin(), words.end(), [&](const MonthWord& w) { return w.month == n; });
  if (same != words.end()) return MonthMatch{true, *same, n, n};
  // Here n is the source's number, so the last two fields swap: as above, the third takes the
  // target's month and the fourth the source's.
  if (writes_month_number(source, n)) return MonthMatch{false, words.front(), words.front().month, n};
  return std::nullopt;
}

}  // namespace sorvantide::local_qa::numbers
