/*
 * Finds numbers spelled out in Chinese, English or German and pairs them with digits in the other
 * text. English and German share one path: a phrase table is compiled into one long pattern, two
 * cheap scans decide whether the pattern is worth running, and matches that are part of a bigger
 * number are dropped. Chinese runs of numeral characters are evaluated directly and kept or
 * dropped by their neighbours. The resulting tokens can then go to pair_spelled_with_digits, which
 * adds a word to its own side's tokens when the other side has a digit number of that value still
 * uncovered.
 */
#include "local_qa/numbers/spelled_numbers.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <functional>

#include "local_qa/literal_prefilter.hpp"
#include "local_qa/numbers/text_scan.hpp"

namespace sorvantide::local_qa::numbers {
namespace {

struct Phrase {
  std::u16string words;
  long long value;
};

// The position in the list is the value: "zero" at 0, "nineteen" at 19. english_table relies on
// this, so an inserted or missing word would shift every value after it.
const std::vector<std::u16string>& english_units() {
  static const std::vector<std::u16string> words = {
      u"zero",    u"one",     u"two",       u"three",    u"four",     u"five",    u"six",
      u"seven",   u"eight",   u"nine",      u"ten",      u"eleven",   u"twelve",  u"thirteen",
      u"fourteen", u"fifteen", u"sixteen",  u"seventeen", u"eighteen", u"nineteen"};
  return words;
}
// Position t stands for 20 + 10 * t, so "seventy" at 5 gives 70.
const std::vector<std::u16string>& english_tens() {
  static const std::vector<std::u16string> words = {u"twenty", u"thirty",  u"forty",  u"fifty",
                                                    u"sixty",  u"seventy", u"eighty", u"ninety"};
  return words;
}
const std::vector<std::u16string>& german_units() {
  static const std::vector<std::u16string> words = {
      u"null",     u"eins",     u"zwei",     u"drei",      u"vier",     u"fünf",     u"sechs",
      u"sieben",   u"acht",     u"neun",     u"zehn",      u"elf",      u"zwölf",    u"dreizehn",
      u"vierzehn", u"fünfzehn", u"sechzehn", u"siebzehn", u"achtzehn", u"neunzehn"};
  return words;
}
// Has to keep the order of english_tens, since german_table derives the value from the position in
// the same way.
const std::vector<std::u16string>& german_tens() {
  static const std::vector<std::u16string> words = {u"zwanzig", u"dreißig", u"vierzig", u"fünfzig",
                                                    u"sechzig", u"siebzig", u"achtzig", u"neunzig"};
  return words;
}

// Covers 0 to 99 in full, then six round numbers. "three hundred" has no entry, and latin_spelled
// drops the "three" in it rather than take it for 3.
std::vector<Phrase> english_table() {
  std::vector<Phrase> table;
  for (std::size_t i = 0; i < english_units().size(); ++i) table.push_back({english_units()[i], static_cast<long long>(i)});
  for (std::size_t t = 0; t < english_tens().size(); ++t) {
    long long tens = 20 + 10 * static_cast<long long>(t);
    table.push_back({english_tens()[t], tens});
    // "forty-two" comes from t = 2 and u = 2 as 40 + 2. Zero is left out because the bare ten has
    // its own entry.
    for (long long u = 1; u <= 9; ++u) table.push_back({english_tens()[t] + u"-" + english_units()[u], tens + u});
  }
  table.push_back({u"one hundred", 100});
  table.push_back({u"one thousand", 1000});
  table.push_back({u"ten thousand", 10000});
  table.push_back({u"one hundred thousand", 100000});
  table.push_back({u"one million", 1000000});
  table.push_back({u"one hundred million", 100000000});
  return table;
}

std::vector<Phrase> german_table() {
  std::vector<Phrase> table;
  for (std::size_t i = 0; i < german_units().size(); ++i) table.push_back({german_units()[i], static_cast<long long>(i)});
  for (std::size_t t = 0; t < german_tens().size(); ++t) {
    long long tens = 20 + 10 * static_cast<long long>(t);
    table.push_back({german_tens()[t], tens});
    for (long long u = 1; u <= 9; ++u) {
      // The unit goes before the ten, and 1 loses its s: "einundzwanzig" is 21, "zweiundzwanzig"
      // is 22.
      std::u16string unit = u == 1 ? u"ein" : german_units()[u];
      table.push_back({unit + u"und" + german_tens()[t], tens + u});
    }
  }
  // German writes 100 and 1000 with or without "ein", so both forms have a row.
  for (auto [words, value] : std::initializer_list<std::pair<std::u16string_view, long long>>{
           {u"hundert", 100}, {u"einhundert", 100}, {u"tausend", 1000}, {u"eintausend", 1000},
           {u"zehntausend", 10000}, {u"hunderttausend", 100000}, {u"eine Million", 1000000},
           {u"hundert Millionen", 100000000}}) {
    table.push_back({std::u16string(words), value});
  }
  return table;
}

// The compiled table of one language. `phrases` must stay in the order of the pattern's groups, as
// group n belongs to phrases[n - 1]. `first_words` must stay sorted, both for the binary search
// and for the ranges in `starting_with`.
struct PhraseMatcher {
  std::vector<Phrase> phrases;
  Regex pattern;
  // The first words of the phrases in lower case, sorted, without repeats.
  std::vector<std::u16string> first_words;
  // For each ASCII character, the range of first_words that start with it.
  std::array<std::pair<std::size_t, std::size_t>, 128> starting_with{};
};

PhraseMatcher build_matcher(std::vector<Phrase> phrases) {
  // An alternation takes the first branch that fits, so longer phrases come first: "one hundred
  // thousand" has to be tried before "one hundred", and that before "one".
  std::stable_sort(phrases.begin(), phrases.end(),
                   [](const Phrase& a, const Phrase& b) { return a.words.size() > b.words.size(); });
  std::u16string alternatives;
  for (const auto& phrase : phrases) {
    if (!alternatives.empty()) alternatives += u"|";
    // Each phrase gets one capturing group. flexible_phrase_pattern must not add capturing groups
    // of its own, or the group numbers would lead to the wrong phrase.
    alternatives += u"(" + flexible_phrase_pattern(phrase.words) + u")";
  }
  std::vector<std::u16string> words;
  for (const auto& phrase : phrases) {
    std::u16string lower = to_lower_ascii(phrase.words);
    // Cuts at the first space or hyphen: "twenty-one" gives "twenty", while "einundzwanzig" has
    // neither and stays whole. The repeats this causes are removed below.
    std::size_t stop = lower.find_first_of(u" -");
    words.push_back(lower.substr(0, stop));
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  // The lookarounds keep a phrase from matching inside a longer word or number, so "ten" is not
  // found in "often" or "tent".
  PhraseMatcher matcher{phrases, Regex(u"(?<![\\p{Latin}0-9])(?:" + alternatives + u")(?![\\p{Latin}0-9])", Regex::icase),
                        std::move(words)};
  // Sorting has put words with the same first character side by side, so two searches give a
  // half-open range. A character that starts no word gets an empty range at the end of the list.
  for (std::size_t c = 0; c < matcher.starting_with.size(); ++c) {
    const auto first_is = [c](const std::u16string& word) { return !word.empty() && word[0] == c; };
    const auto begin = std::find_if(matcher.first_words.begin(), matcher.first_words.end(), first_is);
    const auto end = std::find_if_not(begin, matcher.first_words.end(), first_is);
    matcher.starting_with[c] = {static_cast<std::size_t>(begin - matcher.first_words.begin()),
                                static_cast<std::size_t>(end - matcher.first_words.begin())};
  }
  return matcher;
}

// Built on the first call and then reused, as sorting the table and compiling the pattern for each
// text would be costly.
const PhraseMatcher& english_matcher() {
  static const PhraseMatcher matcher = build_matcher(english_table());
  return matcher;
}
const PhraseMatcher& german_matcher() {
  static const PhraseMatcher matcher = build_matcher(german_table());
  return matcher;
}

// Searches anywhere in the phrase, so "einhundert" counts through "hundert".
bool has_large_word(std::u16string_view phrase) {
  std::u16string lower = to_lower_ascii(phrase);
  for (std::u16string_view word : {u"hundred", u"thousand", u"million", u"hundert", u"tausend", u"millionen"}) {
    if (lower.find(word) != std::u16string::npos) return true;
  }
  return false;
}

// Whether any Latin word of the text starts a phrase of the table; most texts have none,
// and the phrase pattern is long.
bool may_spell_numbers(std::u16string_view text, const PhraseMatcher& matcher) {
  const auto& words = matcher.first_words;
  // std::less<> compares strings with views directly, so a lookup builds no temporary string.
  const auto known = [&words](std::u16string_view word) {
    return std::binary_search(words.begin(), words.end(), word, std::less<>());
  };
  std::u16string word;
  for (std::size_t i = 0; i < text.size();) {
    if (!is_letter(text[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && is_letter(text[j])) ++j;
    word.assign(text.substr(i, j - i));
    for (auto& c : word) {
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    }
    // German words also lower-case their capitals outside ASCII ("Fünf" has none to fold).
    if (known(word)) return true;
    // A word that starts with a first word of four or more letters ("fünfte", "sevenfold").
    for (std::size_t length = 4; length < word.size(); ++length) {
      if (known(std::u16string_view(word).substr(0, length))) return true;
    }
    // Continues behind the whole word, so a word is tested from its start alone: "often" does not
    // count because of its "ten".
    i = j;
  }
  return false;
}

// Whether a phrase can start anywhere in the text: a first word, caseless, not inside a
// word or number, that ends the phrase or meets the space or hyphen before the next word.
bool may_start_phrase(std::u16string_view text, const PhraseMatcher& matcher) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Looser than the pattern, which refuses other Latin letters as neighbours too. A needless hit
    // here costs one more scan, while a missed start would lose a number.
    if (at > 0 && is_ascii_alnum(text[at - 1])) continue;
    const char16_t first = fold_caseless(text[at]);
    // `starting_with` has 128 entries, so a character outside ASCII must not index it and is
    // compared with the whole list instead.
    const auto [begin, end] = first < 0x80 ? matcher.starting_with[first] : std::pair{std::size_t{0}, matcher.first_words.size()};
    for (std::size_t k = begin; k < end; ++k) {
      const std::u16string& word = matcher.first_words[k];
      if (word.empty() || word[0] != first || !caseless_at(text, at, word)) continue;
      const std::size_t stop = at + word.size();
      if (stop == text.size() || !is_ascii_alnum(text[stop])) return true;
    }
  }
  return false;
}

// Both scans must agree before the pattern runs. The three patterns below then look at the text
// around each match, since a phrase next to a scale word is often a piece of a larger number.
NumberTokens latin_spelled(std::u16string_view text, const PhraseMatcher& matcher) {
  if (!may_start_phrase(text, matcher) || !may_spell_numbers(text, matcher)) return {};
  static const Regex large_after(
      u"^[\\s\\x{00A0}-]+(?:hundred|thousand|million|billion|hundert|tausend|millionen|milliarden|milliarde)\\b",
      Regex::icase);
  static const Regex large_before(
      u"\\b(?:hundred|thousand|million|billion|hundert|tausend|millionen|milliarden|milliarde)[\\s\\x{00A0}-]+$",
      Regex::icase);
  static const Regex continued(
      u"^[\\s\\x{00A0}-]+(?:and[\\s\\x{00A0}]+)?(?:one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|"
      u"thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen|twenty|thirty|forty|fifty|sixty|seventy|"
      u"eighty|ninety|eins|ein|zwei|drei|vier|fünf|sechs|sieben|acht|neun|zehn|zwanzig|dreißig|vierzig|fünfzig|"
      u"sechzig|siebzig|achtzig|neunzig)\\b",
      Regex::icase);
  NumberTokens tokens;
  for (const auto& m : matcher.pattern.find_all(text)) {
    // A match comes from exactly one branch of the alternation, so one group is set and the loop
    // needs no bound.
    std::size_t alternative = 1;
    while (!has_group(m, alternative)) ++alternative;
    const Phrase& phrase = matcher.phrases[alternative - 1];
    std::u16string_view after = text.substr(m.end);
    // In "five million" the "five" is dropped, as 5 is not the number meant. The 64 characters
    // before the match limit what large_before has to search, however long the text is.
    if (contains(large_after, after) || contains(large_before, text_before(text, m.begin, 64))) continue;
    // In "one hundred five" the phrase "one hundred" is dropped here because "five" continues it,
    // and "five" is then dropped by large_before. No token is better than the wrong values 100 and
    // 5.
    if (has_large_word(phrase.words) && contains(continued, after)) continue;
    tokens.push_back(NumberToken{std::u16string(group_text(m, text)), decimal(phrase.value), m.begin, false});
  }
  return tokens;
}

// Looks in the fixed list first and leaves the rest, such as "二十三", to chinese_numeral_value. A
// negative result is handed on and makes chinese_spelled drop the run.
long long chinese_table_value(std::u16string_view run) {
  static const std::map<std::u16string, long long> large = {{u"一百", 100},    {u"一千", 1000},       {u"一万", 10000},
                                                            {u"十万", 100000}, {u"一百万", 1000000}, {u"一亿", 100000000},
                                                            {u"两", 2},        {u"零", 0}};
  auto it = large.find(std::u16string(run));
  if (it != large.end()) return it->second;
  int value = chinese_numeral_value(run);
  return value;
}

bool is_measure_word(char16_t c) {
  return std::u16string_view(u"个片张项次件台套根块只枚层组种人份对颗条点").find(c) != std::u16string_view::npos;
}

NumberTokens chinese_spelled(std::u16string_view text) {
  static const Regex run(u"[零一二两三四五六七八九十百千万亿]+");
  static const std::u16string_view numerals = u"零一二两三四五六七八九十百千万亿";
  NumberTokens tokens;
  for (const auto& m : run.find_all(text)) {
    std::u16string_view words = group_text(m, text);
    long long value = chinese_table_value(words);
    if (value < 0) continue;
    // "第三" is an ordinal, not a count of three.
    if (m.begin > 0 && text[m.begin - 1] == u'第') continue;
    // A measure word counts when no numeral follows it: "三个" is measured, but in "三个五" the 个 does
    // not count as one.
    bool measured = m.end < text.size() && is_measure_word(text[m.end]) &&
                    !(m.end + 1 < text.size() && numerals.find(text[m.end + 1]) != std::u16string_view::npos);
    // A code point of 0 counts as no neighbour, so a run at the edge of the text can stand free.
    auto glued = [](char32_t c) { return c != 0 && (is_letter(c) || is_ascii_digit(c) || c == U'_'); };
    bool free_standing = !glued(code_point_before(text, m.begin)) && !glued(code_point_at(text, m.end));
    // One of the two is enough: "A三个" is kept for its measure word although A touches the run, and
    // a "三" between blanks is kept because nothing touches it. "A三" is dropped.
    if (!measured && !free_standing) continue;
    tokens.push_back(NumberToken{std::u16string(words), decimal(value), m.begin, false});
  }
  return tokens;
}

}  // namespace

// Returns tokens in text order that do not overlap. A language other than these three gives an
// empty list.
NumberTokens spelled_numbers(std::u16string_view text, std::string_view language) {
  NumberTokens found;
  if (language_is(language, "zh", "chinese")) found = chinese_spelled(text);
  else if (language_is(language, "en", "english")) found = latin_spelled(text, english_matcher());
  else if (language_is(language, "de", "german")) found = latin_spelled(text, german_matcher());
  // The loop below keeps the first token that claims a place, so the order decides: the earlier
  // start wins, and at the same start the longer text.
  std::stable_sort(found.begin(), found.end(), [](const NumberToken& a, const NumberToken& b) {
    if (a.index != b.index) return a.index < b.index;
    return a.raw.size() > b.raw.size();
  });
  NumberTokens kept;
  for (auto& token : found) {
    bool clash = std::any_of(kept.begin(), kept.end(),
                             [&](const NumberToken& k) { return token.index < k.end() && k.index < token.end(); });
    if (!clash) kept.push_back(std::move(token));
  }
  return kept;
}

// Changes `own_tokens`: the paired words are added and the list ends up sorted by position. Words
// without a pair stay out of it.
std::vector<SpelledPair> pair_spelled_with_digits(const NumberTokens& words, NumberTokens& own_tokens,
                                                  const NumberTokens& other_tokens, std::u16string_view own_text,
                                                  std::u16string_view other_text) {
  const auto by_index = [](const NumberToken& a, const NumberToken& b) { return a.index < b.index; };
  // Without words nothing pairs, and tokens already in order stay as they are.
  if (words.empty() && std::is_sorted(own_tokens.begin(), own_tokens.end(), by_index)) return {};
  // In "12(3):45" the 12 and the 3 lie inside the match and are not counted, while the 45 is.
  static const Regex citation(u"\\d+\\(\\d+\\):");
  auto integer_counts = [](const NumberTokens& tokens, std::u16string_view text) {
    std::vector<std::pair<std::size_t, std::size_t>> citations;
    for (const auto& m : citation.find_all(text)) citations.emplace_back(m.begin, m.end);
    std::map<std::u16string, std::vector<const NumberToken*>> by_value;
    for (const auto& t : tokens) {
      // Keeps plain digit strings, so a value such as "1.5" never stands against a word.
      if (t.normalized.empty() || t.normalized.find_first_not_of(u"0123456789") != std::u16string::npos) continue;
      bool cited = std::any_of(citations.begin(), citations.end(),
                               [&](const auto& c) { return t.index >= c.first && t.index < c.second; });
      if (!cited) by_value[t.normalized].push_back(&t);
    }
    return by_value;
  };
  auto other_values = integer_counts(other_tokens, other_text);
  std::map<std::u16string, std::size_t> own_counts;
  // Just the counts are kept for the own side. The pointers from integer_counts would not survive
  // the insertion into `own_tokens` further down.
  for (const auto& [value, list] : integer_counts(own_tokens, own_text)) own_counts[value] = list.size();
  std::vector<SpelledPair> pairs;
  NumberTokens added;
  for (const auto& word : words) {
    auto it = other_values.find(word.normalized);
    if (it == other_values.end()) continue;
    // A value absent on the own side starts at 0. The reference writes back into the map, so the
    // increment below is seen by the next word of the same value.
    std::size_t& own = own_counts[word.normalized];
    // With "5" and "five" here and "5", "5" there, `own` is 1 and the other side has 2, so "five"
    // pairs with the second "5". `own` is then 2, and a further "five" finds nothing left. The
    // test also keeps the index below within the list.
    if (it->second.size() <= own) continue;
    pairs.push_back({word, *it->second[own]});
    ++own;
    added.push_back(word);
  }
  own_tokens.insert(own_tokens.end(), added.begin(), added.end());
  // Restores position order, as the words were appended at the end. Being stable, the sort leaves
  // an existing token ahead of an added word at the same position.
  std::stable_sort(own_tokens.begin(), own_tokens.end(),
                   [](const NumberToken& a, const NumberToken& b) { return a.index < b.index; });
  return pairs;
}

}  // namespace sorvantide::local_qa::numbers
