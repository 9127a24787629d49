/*
 * Finds ordinals in Chinese, English, German, French, Spanish and Roman numerals, and judges how
 * two nearby numbers relate. One path turns a whole text into a position-sorted list of ordinal
 * words with values 1 to 20; another looks for one given number written as an ordinal in digits.
 * The comparison functions join the two: the digit form on one side is checked against the word
 * list of the other. The rest classifies numbers by context (claim, figure, bracketed reference)
 * to decide whether a swapped pair in a patent text counts as an order change. Indexes are offsets
 * in UTF-16 units into the text passed in.
 */
#include "local_qa/numbers/ordinals.hpp"

#include <algorithm>

#include "local_qa/numbers/number_tokens.hpp"
#include "local_qa/numbers/recent_answers.hpp"
#include "local_qa/numbers/text_scan.hpp"

namespace sorvantide::local_qa::numbers {
namespace {

// One regex for one value. Several entries share a value, and their order in the list decides
// which one reports a span that two of them match.
struct OrdinalPattern {
  int value;
  Regex pattern;
  bool roman;
};

// The label must be followed by at least one blank, so the numeral behind it starts a new word.
const std::u16string kLabelWords =
    u"(?:Phase|Part|Stage|Section|Table|Type|Method|Step|Claim|Embodiment|Chapter|Volume|Class)[ \\t\\x{00A0}]+";
// Lacks Chapter, Volume and Class. It is used for XI, XII and XX, so "Chapter X" gives 10 while
// "Chapter XI" gives nothing.
const std::u16string kNarrowLabelWords =
    u"(?:Phase|Part|Stage|Section|Table|Type|Method|Step|Claim|Embodiment)[ \\t\\x{00A0}]+";

// 11 to 13 are tested first because their last digit would give the wrong ending: 12 % 10 is 2,
// yet the form is "12th", not "12nd".
std::u16string english_suffix(int value) {
  if (value % 100 >= 11 && value % 100 <= 13) return u"th";
  switch (value % 10) {
    case 1: return u"st";
    case 2: return u"nd";
    case 3: return u"rd";
    default: return u"th";
  }
}

// Builds the patterns value by value, spelled-out and digit forms before Roman ones. The language
// tables are indexed by v - 1, so each needs exactly 20 entries in ascending order.
std::vector<OrdinalPattern> build_patterns() {
  static const std::vector<std::u16string> english = {
      u"first",      u"second",     u"third",       u"fourth",     u"fifth",     u"sixth",     u"seventh",
      u"eighth",     u"ninth",      u"tenth",       u"eleventh",   u"twelfth",   u"thirteenth", u"fourteenth",
      u"fifteenth",  u"sixteenth",  u"seventeenth", u"eighteenth", u"nineteenth", u"twentieth"};
  static const std::vector<std::u16string> german = {
      u"erst",      u"zweit",     u"dritt",                u"viert",     u"fünft|fuenft", u"sechst",
      u"siebt",     u"acht",      u"neunt",                u"zehnt",     u"elft",         u"zwölft|zwoelft",
      u"dreizehnt", u"vierzehnt", u"fünfzehnt|fuenfzehnt", u"sechzehnt", u"siebzehnt",    u"achtzehnt",
      u"neunzehnt", u"zwanzigst"};
  static const std::vector<std::u16string> french = {
      u"premier|première|premiere|premiers|premières|premieres|1er|1ère|1re",
      u"deuxi[èe]mes?|second|seconde|secondes|2e|2nd",
      u"troisi[èe]mes?|3e", u"quatri[èe]mes?|4e", u"cinqui[èe]mes?|5e", u"sixi[èe]mes?|6e", u"septi[èe]mes?|7e",
      u"huiti[èe]mes?|8e", u"neuvi[èe]mes?|9e", u"dixi[èe]mes?|10e", u"onzi[èe]mes?|11e", u"douzi[èe]mes?|12e",
      u"treizi[èe]me|13e", u"quatorzi[èe]me|14e", u"quinzi[èe]me|15e", u"seizi[èe]me|16e",
      u"dix-septi[èe]me|17e", u"dix-huiti[èe]me|18e", u"dix-neuvi[èe]me|19e", u"vingti[èe]me|20e"};
  static const std::vector<std::u16string> spanish = {
      u"primer|primer[oa]s?|1er", u"segund[oa]s?", u"tercer|tercer[oa]s?", u"cuart[oa]s?", u"quint[oa]s?",
      u"sext[oa]s?", u"s[ée]ptim[oa]s?", u"octav[oa]s?", u"noven[oa]s?", u"d[ée]cim[oa]s?",
      u"und[ée]cim[oa]", u"duod[ée]cim[oa]", u"decimotercer|decimotercer[oa]", u"decimocuart[oa]",
      u"decimoquint[oa]", u"decimosext[oa]", u"decimos[ée]ptim[oa]", u"decimoctav[oa]", u"decimonoven[oa]",
      u"vig[ée]sim[oa]"};
  static const std::vector<std::u16string> roman = {u"I",   u"II",   u"III",  u"IV",  u"V",    u"VI",    u"VII",
                                                    u"VIII", u"IX",  u"X",    u"XI",  u"XII",  u"XIII",  u"XIV",
                                                    u"XV",  u"XVI",  u"XVII", u"XVIII", u"XIX", u"XX"};
  std::vector<OrdinalPattern> patterns;
  // These two borders keep a form from matching inside a longer word or number: "22nd" does not
  // give 2, and "firstly" does not give 1. Combining marks count as part of the word.
  const std::u16string before = u"(?<![\\p{L}\\p{M}0-9])";
  const std::u16string after = u"(?![\\p{L}\\p{M}0-9])";
  for (int v = 1; v <= 20; ++v) {
    std::u16string digits = decimal(v);
    std::u16string words = english[v - 1] + u"|" + digits + english_suffix(v) + u"\\.?";
    // The German entries are stems and match only with an ending: "dritte" and "drittes" count,
    // "dritt" does not. The inner group makes the ending apply to both spellings of entries such
    // as "fünft|fuenft".
    words += u"|(?:" + german[v - 1] + u")(?:e|er|es|en|em)";
    words += u"|" + french[v - 1] + u"|" + spanish[v - 1];
    if (v <= 20) words += u"|" + digits + u"[ºª]";
    patterns.push_back({v, Regex(before + u"(?:" + words + u")" + after, Regex::icase), false});
    if (v <= 12) {
      // German "3. Tag": the digits, a dot and a capitalised word (case matters here).
      patterns.push_back({v, Regex(u"(?<![0-9.])" + digits + u"\\.(?=[ \\t\\x{00A0}]+\\p{Lu})"), false});
    }
    const std::u16string& numeral = roman[v - 1];
    std::u16string labelled = (v == 11 || v == 12 || v == 20) ? kNarrowLabelWords : kLabelWords;
    // Four forms: after a label, in round brackets, in square brackets, or after 第. Only the
    // labelled form has a capture group, so the bracketed forms are reported with their brackets.
    // The closing border stops "Phase II" from matching as I.
    std::u16string forms = u"\\b" + labelled + u"(" + numeral + u")" + after + u"|\\(" + numeral + u"\\)|\\[" +
                           numeral + u"\\]|(?<=第)" + numeral + after;
    // V and X must be upper case here, so "(v)" and "(x)" are not read as 5 and 10, whereas "(i)"
    // is read as 1. The flag covers the whole regex, so their labels must also be written as
    // listed.
    bool case_sensitive = v == 5 || v == 10;
    patterns.push_back({v, Regex(forms, case_sensitive ? Regex::none : Regex::icase), true});
    if (v == 1) patterns.push_back({v, Regex(u"\\bI\\.(?=[ \\t\\x{00A0}])"), true});
    // These numerals count without a label, in either case. I, V, X, XI, XII and XX are left out,
    // since a bare "I" or "X" is often a word or a symbol; they need one of the marked forms
    // above.
    bool alone = (v >= 2 && v <= 4) || (v >= 6 && v <= 9) || (v >= 13 && v <= 19);
    if (alone) patterns.push_back({v, Regex(u"\\b" + numeral + after, Regex::icase), true});
  }
  return patterns;
}

// The regexes are compiled once, on the first call, and shared read-only by all threads after
// that.
const std::vector<OrdinalPattern>& ordinal_patterns() {
  static const std::vector<OrdinalPattern> patterns = build_patterns();
  return patterns;
}

}  // namespace

namespace {

// Runs every pattern over the whole text, so hits arrive grouped by value and not by position; the
// sort at the end restores text order.
std::vector<OrdinalWord> ordinal_words_in(std::u16string_view text) {
  std::vector<OrdinalWord> words;
  for (const auto& p : ordinal_patterns()) {
    for (const auto& m : p.pattern.find_all(text)) {
      // A labelled numeral ("Phase II") reports the numeral alone.
      std::size_t begin = !m.groups.empty() && m.groups[0] ? m.groups[0]->first : m.begin;
      std::size_t end = !m.groups.empty() && m.groups[0] ? m.groups[0]->second : m.end;
      std::u16string word = std::u16string(trim(text.substr(begin, end - begin)));
      // Start and length identify a hit. In "Phase II" the labelled and the bare pattern both
      // report "II" at index 6, and the second is dropped.
      bool seen = std::any_of(words.begin(), words.end(),
                              [&](const OrdinalWord& w) { return w.index == begin && w.word.size() == word.size(); });
      if (!seen) words.push_back({p.value, word, begin, p.roman});
    }
  }
  // Being stable, the sort leaves hits with the same start in pattern order, lower values first.
  std::stable_sort(words.begin(), words.end(), [](const OrdinalWord& a, const OrdinalWord& b) { return a.index < b.index; });
  return words;
}

}  // namespace

// The cache is per thread, so it needs no lock. The result depends on the text alone, which is why
// the text can serve as the key.
std::vector<OrdinalWord> find_ordinal_words(std::u16string_view text) {
  thread_local RecentAnswers<std::vector<OrdinalWord>> recent;
  return recent.get(text, [&] { return ordinal_words_in(text); });
}

// Returns the first hit of the first form that matches, in the order 第, suffix, label, German
// period, article. This is not always the leftmost ordinal: with "3rd" early and "第3" late in the
// text, "第3" is returned. The match text covers the whole form, such as "Step 3", and the index
// points at its start.
std::optional<OrdinalExpression> find_ordinal_expression(std::u16string_view text, int n) {
  if (n < 1 || n > 99) return std::nullopt;
  std::u16string digits = decimal(n);
  // Every form holds the number's digits. What stands next to them tells which forms can
  // match at all; the others are neither made nor searched.
  const auto is_blank_unit = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\u00A0'; };
  bool suffix_after = false, period_after = false, blank_before = false;
  // Collects only necessary conditions. Digits inside a longer number also set the flags, and the
  // regexes below reject those. Stepping by one also visits overlapping occurrences, such as "11"
  // in "111".
  for (std::size_t at = text.find(digits); at != std::u16string_view::npos; at = text.find(digits, at + 1)) {
    const std::size_t end = at + digits.size();
    if (end < text.size()) {
      // The suffixes' first letters in either case (a caseless "s" also matches the long s).
      suffix_after = suffix_after || std::u16string_view(u"sSnNrRtT\u017F").find(text[end]) != std::u16string_view::npos;
      const char16_t next = text[end];
      period_after = period_after || next == u'.';
    }
    blank_before = blank_before || (at > 0 && is_blank_unit(text[at - 1]));
  }
  // Tested anywhere in the text rather than next to the digits, because blanks and a leading zero
  // may stand between, as in "第 03".
  const bool numbered = text.find(u'第') != std::u16string_view::npos;
  if (!numbered && !suffix_after && !period_after && !blank_before) return std::nullopt;
  const std::u16string blanks = u"[ \\t\\x{00A0}]";
  std::vector<Regex> patterns;
  if (numbered) {
    // The lookahead keeps n = 3 from matching "第31". The classifier is optional but becomes part
    // of the reported text when present.
    patterns.emplace_back(u"第" + blanks + u"*0?" + digits +
                          u"(?![0-9])(?:个|次|步|项|方面|实施例|阶段|层|轮|代|节|篇|章|电极|模块|单元|部件)?");
  }
  // Any of the four suffixes is accepted for any number. The lookbehind keeps "13th" from matching
  // n = 3, while "03rd" still does.
  if (suffix_after) patterns.emplace_back(u"(?<![0-9])0?" + digits + u"(?:st|nd|rd|th)\\b", Regex::icase);
  if (blank_before) {
    patterns.emplace_back(u"\\b(?:Phase|Part|Stage|Section|Table|Type|Method|Step|Claim|Embodiment|Round)" + blanks +
                              u"+" + digits + u"\\b",
                          Regex::icase);
  }
  // Case matters: a capitalised word after the period marks "3. Tag" as an ordinal. Lower-case
  // words are left to the article check below.
  if (period_after) patterns.emplace_back(u"(?<![0-9.])" + digits + u"\\." + blanks + u"+\\p{Lu}\\p{L}*");
  for (const auto& pattern : patterns) {
    if (auto m = pattern.search(text)) return OrdinalExpression{std::u16string(group_text(*m, text)), m->begin};
  }
  if (!period_after) return std::nullopt;
  // Reached when no capitalised word followed the period. An article before the digits then serves
  // as evidence, so "die 3. neue" is found. The article match takes in its trailing blanks, so its
  // end is where the digits must begin.
  static const Regex article(u"\\b(?:ein(?:e|er|es|en|em)?|der|die|das|dem|den|des)[ \\t\\x{00A0}]+", Regex::icase);
  Regex after_article(u"(?<![0-9])" + digits + u"\\." + blanks + u"+\\p{L}+");
  for (const auto& a : article.find_all(text)) {
    if (auto m = match_at(after_article, text, a.end)) {
      return OrdinalExpression{std::u16string(group_text(*m, text)), m->begin};
    }
  }
  return std::nullopt;
}

namespace {

// Looks for n as a digit ordinal on one side and for ordinal words on the other. An empty result
// means there is nothing to compare, because either side has none; a mismatch is a filled result
// with `matched` false. The limit of 20 is the highest value the word patterns know.
std::optional<OrdinalComparison> compare(std::u16string_view expression_side, std::u16string_view word_side, int n,
                                         std::u16string_view raw, bool expression_is_source) {
  if (n < 1 || n > 20) return std::nullopt;
  auto expression = find_ordinal_expression(expression_side, n);
  if (!expression) return std::nullopt;
  auto words = find_ordinal_words(word_side);
  if (words.empty()) return std::nullopt;
  OrdinalComparison result;
  std::u16string expression_word = expression->match_text.empty() ? std::u16string(raw) : expression->match_text;
  // Prefers the first word with value n. Failing that, the first ordinal in the text stands in as
  // the differing one, which the emptiness check above makes possible.
  auto same = std::find_if(words.begin(), words.end(), [&](const OrdinalWord& w) { return w.value == n; });
  const OrdinalWord& word = same != words.end() ? *same : words.front();
  result.matched = same != words.end();
  if (expression_is_source) {
    result.source_word = expression_word;
    result.source_index = expression->index;
    result.target_word = word.word;
    result.target_index = word.index;
    // The expected value comes from the source in both directions. Source "第3" against target
    // "second" gives expected 3 and actual 2.
    result.expected_value = n;
    if (!result.matched) result.actual_value = word.value;
  } else {
    result.target_word = expression_word;
    result.target_index = expression->index;
    result.source_word = word.word;
    result.source_index = word.index;
    // Here n belongs to the target, so the roles turn round: target "3rd" against source "second"
    // gives expected 2 and actual 3.
    result.expected_value = result.matched ? n : word.value;
    if (!result.matched) result.actual_value = n;
  }
  return result;
}

}  // namespace

std::optional<OrdinalComparison> compare_source_ordinal(std::u16string_view source, std::u16string_view target, int n,
                                                        std::u16string_view raw) {
  return compare(source, target, n, raw, true);
}

std::optional<OrdinalComparison> compare_target_ordinal(std::u16string_view source, std::u16string_view target, int n,
                                                        std::u16string_view raw) {
  // The target is passed as the expression side and the source as the word side; the false flag
  // puts the results back into the right fields.
  return compare(target, source, n, raw, false);
}

// The label must stand directly before the number, with at most a period and blanks between. In
// "Fig. 3 and 4" this holds for 3 but not for 4. The lookbehind keeps "config" from counting as
// "Fig".
bool in_figure_context(std::u16string_view text, std::size_t index) {
  static const Regex figure(
      u"(?:附图|图|(?<![\\p{L}0-9])(?:Figs|Figures|Figure|Fig|FIGS|FIGURES|FIGURE|FIG|Abbildungen|Abbildung|Abbn|Abb)\\.?)"
      u"[ \\t\\x{00A0}]*$",
      Regex::icase);
  return contains(figure, text_before(text, index, 30));
}

bool after_operator(std::u16string_view text, std::size_t index) {
  static const Regex op(u"[+\\-±*/][ \\t\\x{00A0}]*$");
  return contains(op, text_before(text, index, 6));
}

bool is_long_separator(std::u16string_view between) {
  // The length first: it is the cheap test, and the pair loops meet long texts most.
  if (trim(between).size() > kLongestPairedSeparator) return true;
  // The ASCII period is not a break, so a gap like " and Fig. " can still join two numbers.
  static const Regex breaks(u"[;；。!?！？\\n\\r]");
  if (contains(breaks, between)) return true;
  // A gap with a comma passes only if it is a single comma with an optional conjunction: ", and "
  // joins, ", step " separates. Gaps without a comma are not checked for their words.
  static const Regex list_only(
      u"^[ \\t\\x{00A0}]*[,，、][ \\t\\x{00A0}]*(?:(?:and|und|or|oder|sowie)[ \\t\\x{00A0}]+|[和与及][ \\t\\x{00A0}]*)?$",
      Regex::icase);
  static const Regex comma(u"[,，、]");
  return contains(comma, between) && !contains(list_only, between);
}

}  // namespace sorvantide::local_qa::numbers

namespace sorvantide::local_qa::numbers {

// Gives the numbers written in the reference, not those a range implies: "according to claims 1 to
// 3" gives the spans 20-21 and 25-26, and nothing for 2. A lead-in is needed, so a bare "claim 1"
// gives no span. Other languages give an empty list.
std::vector<NumberSpan> claim_number_spans(std::u16string_view text, std::string_view language) {
  // Up to 32 characters may stand between the lead word and 权利要求, but no full-width comma or
  // sentence mark, which keeps the match within one clause.
  static const Regex chinese(
      u"(?:根据|依据|按照|依照|如)[^，。；;！？!?\\n\\r]{0,32}?权利要求\\s*第?([0-9]+(?:\\s*(?:至|到|-|–|—|~|～|、|，|,|和|或|及)\\s*"
      u"(?:权利要求)?\\s*第?[0-9]+)*)");
  static const Regex german(
      u"\\b(?:nach|gemäß|gemäss|gemaess|entsprechend|laut)\\s+(?:(?:zumindest|mindestens)\\s+)?"
      u"(?:(?:einem der|einer der|den|der)\\s+)?(?:(?:vorhergehenden|vorstehenden|nachfolgenden)\\s+)?"
      u"Anspr(?:u|ü|ue)ch(?:e|en|s)?\\s*(?:Nr\\.?\\s*)?([0-9]+(?:\\s*(?:bis|-|–|—|~|～|,|，|;|und|oder)\\s*[0-9]+)*)",
      Regex::icase);
  static const Regex english(
      u"\\b(?:(?:according to|pursuant to|in accordance with|as (?:claimed|defined|set forth|recited|described) in|"
      u"of|in|under|as per)\\s+(?:(?:any|either)\\s+)?|any\\s+)(?:(?:one of|some of)\\s+)?(?:the\\s+)?"
      u"(?:(?:preceding|foregoing|previous|above)\\s+)?claims?\\s*([0-9]+(?:\\s*(?:to|through|-|–|—|~|～|,|，|;|and|or)\\s*[0-9]+)*)",
      Regex::icase);
  const Regex* pattern = nullptr;
  if (language_is(language, "zh", "chinese")) pattern = &chinese;
  else if (language_is(language, "de", "german")) pattern = &german;
  else if (language_is(language, "en", "english")) pattern = &english;
  std::vector<NumberSpan> spans;
  if (!pattern) return spans;
  static const Regex digits(u"[0-9]+");
  for (const auto& m : pattern->find_all(text)) {
    std::size_t list_begin = group_begin(m, 1);
    std::u16string_view list = group_text(m, text, 1);
    // The digit runs are found within the captured list, so the list's start is added to get
    // offsets into the whole text.
    for (const auto& d : digits.find_all(list)) spans.push_back({list_begin + d.begin, list_begin + d.end});
  }
  return spans;
}

namespace {

enum class NumberRole { claim, figure, reference, unknown };

// The tests run from the most specific context down, and the first that fits wins: a number in a
// claim reference stays a claim even inside brackets.
NumberRole role_of(std::u16string_view text, NumberSpan number, const std::vector<NumberSpan>& claims) {
  bool in_claim = std::any_of(claims.begin(), claims.end(),
                              [&](const NumberSpan& c) { return overlaps(c.begin, c.end, number.begin, number.end); });
  if (in_claim) return NumberRole::claim;
  if (in_figure_context(text, number.begin)) return NumberRole::figure;
  // Takes the nearest opening bracket before and the nearest closing one after the number. They
  // need not belong together, but the content check settles that: in "(a) 12 (b)" the text between
  // is "a) 12 (b", which is not a plain list of numerals.
  std::size_t open = text.substr(0, number.begin).find_last_of(u"(（");
  std::size_t close = text.find_first_of(u")）", number.end);
  if (open != std::u16string_view::npos && close != std::u16string_view::npos && close - open <= 40) {
    static const Regex numerals_only(u"^\\s*[0-9]+[A-Za-z]?(?:\\s*[,，、;；]\\s*[0-9]+[A-Za-z]?)*\\s*$");
    if (contains(numerals_only, text.substr(open + 1, close - open - 1))) return NumberRole::reference;
  }
  return NumberRole::unknown;
}

// Spans that overlap or come in the wrong order give an empty gap, which none of the separator
// patterns match, so the order test returns false.
std::u16string_view gap(std::u16string_view text, std::size_t begin, std::size_t end) {
  return begin <= end ? text.substr(begin, end - begin) : std::u16string_view();
}

}  // namespace

// Expects the target counterparts in swapped order, the second before the first. Source
// "根据权利要求1至3" with target "according to claims 3 to 1" has four claim numbers and the gaps "至" and
// " to ", so the result is true.
bool patent_order_test(std::u16string_view source, std::u16string_view target, std::string_view source_language,
                       std::string_view target_language, NumberSpan first, NumberSpan second, NumberSpan target_first,
                       NumberSpan target_second) {
  auto source_claims = claim_number_spans(source, source_language);
  auto target_claims = claim_number_spans(target, target_language);
  NumberRole role = role_of(source, first, source_claims);
  // All four numbers must share one role. In "Fig. 3 and 4" the 4 has no label of its own, so the
  // pair is rejected; "图3和图4" passes this check.
  if (role_of(source, second, source_claims) != role || role_of(target, target_first, target_claims) != role ||
      role_of(target, target_second, target_claims) != role) {
    return false;
  }
  std::u16string_view source_gap = gap(source, first.end, second.begin);
  std::u16string_view target_gap = gap(target, target_second.end, target_first.begin);
  static const Regex range(u"至|到|～|~|-|–|—|\\b(?:to|through|bis)\\b", Regex::icase);
  static const Regex range_or_list(
      u"至|到|～|~|-|–|—|,|，|、|和|与|及|以及|或|或者|\\b(?:to|through|bis|and|or|und|oder|sowie)\\b", Regex::icase);
  // Matches the gap between two separately bracketed numerals, such as ") and (" in "(10) and
  // (12)". Two numerals inside one pair of brackets do not fit.
  static const Regex bracket_pair(
      u"^\\s*[)）]\\s*(?:[,，、;；]|and|or|und|oder|和|与|及|以及|或)?\\s*[(（]\\s*$", Regex::icase);
  // Claims and unknown numbers need a range on both sides, since 1 to 3 and 3 to 1 differ while "1
  // and 3" may be reordered freely. For figures, a list is enough.
  switch (role) {
    case NumberRole::claim:
    case NumberRole::unknown:
      return contains(range, source_gap) && contains(range, target_gap);
    case NumberRole::figure:
      return contains(range_or_list, source_gap) && contains(range_or_list, target_gap);
    case NumberRole::reference:
      return contains(bracket_pair, source_gap) && contains(bracket_pair, target_gap);
  }
  return false;
}

}  // namespace sorvantide::local_qa::numbers
