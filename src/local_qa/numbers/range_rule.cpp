/*
 * Finds ranges, approximations and literal tildes in the source and target of a segment, and
 * reports those written with a tilde whose other side differs or is absent. A finder scans each
 * text in passes of falling priority and reduces a hit to a kind and a normalised key, so "5~10"
 * and "5 to 10" compare equal. The check first pairs equal keys, then gives leftovers that hold a
 * tilde their nearest counterpart, once from each side, with the matched flags shared between both
 * directions. Expressions without a tilde serve as counterparts but start no report. The number,
 * measurement and sign issues must already be in the list, because ranges they touch are skipped.
 */
#include "local_qa/numbers/range_rule.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>

#include "local_qa/numbers/highlights.hpp"
#include "local_qa/numbers/number_tokens.hpp"
#include "local_qa/numbers/target_buckets.hpp"
#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/numbers/unit_tables.hpp"

namespace sorvantide::local_qa::numbers {
namespace {

using Kind = TildeExpression::Kind;

bool is_tilde(char16_t c) { return c == u'~' || c == u'～' || c == u'〜'; }

// Han, kana and Hangul count as letters in \p{L}, so the first branch is what lets a number start
// right after them, as the 5 in "约5~10". After any other letter, mark, digit or "_" no match may
// start, which keeps a match from beginning inside a longer number or word.
const std::u16string kStartFree =
    u"(?:(?<=[\\p{Han}\\p{Hiragana}\\p{Katakana}\\p{Hangul}])|(?<![\\p{L}\\p{M}0-9_]))";
// Mirrors the start condition, but only Han may follow directly. The digit in the second branch
// also stops a match from ending in the middle of a number.
const std::u16string kEndFree = u"(?:(?=\\p{Han})|(?![\\p{L}\\p{M}0-9_]))";
// The grouped forms stand before the plain one so that "1,234.5" is taken whole rather than as
// "1,234". The pattern has no capturing group of its own, so wrapping it in one keeps the group
// numbers of the larger patterns predictable.
const std::u16string kNumber =
    u"[+−-]?(?:[0-9]{1,3}(?:,[0-9]{3}){1,64}(?:\\.[0-9]+)?|[0-9]{1,3}(?:\\.[0-9]{3}){1,64}(?:,[0-9]+)?|[0-9]+(?:[.,][0-9]+)?)";
// Symbols may touch the numbers, while words need blanks on both sides. "und" and "and" are
// accepted here although they often join two separate items; the passes that use this pattern
// decide whether they make a range.
const std::u16string kConnector = u"(?:\\s*(?:-|–|—|−|~|～|〜|到|至)\\s*|\\s+(?:bis|to|through|und|and)\\s+)";

// Brings a written number to one spelling for use in keys: no group separators, "." as decimal
// point, no plus sign, no trailing zeros in the fraction. In the dot style "+1,234.50" becomes
// "1234.5", and in the comma style "1.234,5" becomes the same.
std::u16string canonical_number(std::u16string_view raw, const RangeConventions& conventions) {
  std::u16string text(raw);
  static const Regex comma_groups(u"^[+−-]?[0-9]{1,3}(?:,[0-9]{3})+(?:\\.[0-9]+)?$");
  static const Regex dot_groups(u"^[+−-]?[0-9]{1,3}(?:\\.[0-9]{3})+(?:,[0-9]+)?$");
  // The style decides what a lone separator with three digits means: "1,234" is 1234 in the dot
  // style but 1.234 in the comma style. Groups must be removed before the next step, which reads a
  // remaining comma as the decimal point.
  if (conventions.decimal_style == "dot" && contains(comma_groups, text)) {
    text.erase(std::remove(text.begin(), text.end(), u','), text.end());
  } else if (conventions.decimal_style == "comma" && contains(dot_groups, text)) {
    text.erase(std::remove(text.begin(), text.end(), u'.'), text.end());
  }
  // A comma still present is the decimal separator, also in the dot style when it does not form
  // groups of three: "2,5" becomes "2.5".
  auto comma = text.find(u',');
  if (comma != std::u16string::npos) text[comma] = u'.';
  bool negative = false;
  if (!text.empty() && (text[0] == u'−' || text[0] == u'-')) {
    negative = true;
    text.erase(0, 1);
  } else if (!text.empty() && text[0] == u'+') {
    text.erase(0, 1);
  }
  auto dot = text.find(u'.');
  std::u16string integer = strip_leading_zeros(text.substr(0, dot));
  std::u16string fraction = dot == std::u16string::npos ? u"" : text.substr(dot + 1);
  while (!fraction.empty() && fraction.back() == u'0') fraction.pop_back();
  std::u16string out = integer + (fraction.empty() ? u"" : u"." + fraction);
  // Zero carries no sign, so "-0" and "0" share a key.
  if (negative && out != u"0") out = u"-" + out;
  return out;
}

// Pairs of lower-case phrase and decimal text. Each table is built on first use and then shared,
// so callers that reorder it need a copy. Families other than "en" and "de" get an empty table,
// which callers must handle when they build an alternation from it.
const std::vector<std::pair<std::u16string, std::u16string>>& number_words(const RangeConventions& conventions) {
  static const std::vector<std::pair<std::u16string, std::u16string>> english = [] {
    std::vector<std::pair<std::u16string, std::u16string>> words;
    const std::vector<std::u16string> units = {u"zero",    u"one",     u"two",       u"three",    u"four",
                                               u"five",    u"six",     u"seven",     u"eight",    u"nine",
                                               u"ten",     u"eleven",  u"twelve",    u"thirteen", u"fourteen",
                                               u"fifteen", u"sixteen", u"seventeen", u"eighteen", u"nineteen"};
    const std::vector<std::u16string> tens = {u"twenty", u"thirty", u"forty", u"fifty", u"sixty", u"seventy", u"eighty", u"ninety"};
    for (std::size_t i = 0; i < units.size(); ++i) words.emplace_back(units[i], decimal(static_cast<long long>(i)));
    for (std::size_t t = 0; t < tens.size(); ++t) {
      words.emplace_back(tens[t], decimal(20 + 10 * static_cast<long long>(t)));
      // Compounds are stored with a blank; the pattern and the lookup both treat a hyphen as a
      // blank, so "twenty-one" finds the entry "twenty one".
      for (int u = 1; u <= 9; ++u) words.emplace_back(tens[t] + u" " + units[u], decimal(20 + 10 * static_cast<long long>(t) + u));
    }
    for (auto [phrase, value] : std::initializer_list<std::pair<std::u16string_view, long long>>{
             {u"one hundred", 100}, {u"one thousand", 1000}, {u"ten thousand", 10000}, {u"one hundred thousand", 100000},
             {u"one million", 1000000}, {u"one hundred million", 100000000}}) {
      words.emplace_back(std::u16string(phrase), decimal(value));
    }
    return words;
  }();
  static const std::vector<std::pair<std::u16string, std::u16string>> german = [] {
    std::vector<std::pair<std::u16string, std::u16string>> words = {
        {u"null", u"0"}, {u"ein", u"1"}, {u"eins", u"1"}, {u"eine", u"1"}, {u"einen", u"1"}, {u"einem", u"1"},
        {u"einer", u"1"}, {u"eines", u"1"}};
    // The position is the value, so the empty entry at 0 must stay. Position 1 holds "ein" because
    // compounds need it ("einundzwanzig"); the plain forms of zero and one are in the list above,
    // which is why the loop below starts at 2.
    const std::vector<std::u16string> units = {u"",       u"ein",     u"zwei",     u"drei",     u"vier",     u"fünf",
                                               u"sechs",  u"sieben",  u"acht",     u"neun",     u"zehn",     u"elf",
                                               u"zwölf",  u"dreizehn", u"vierzehn", u"fünfzehn", u"sechzehn", u"siebzehn",
                                               u"achtzehn", u"neunzehn"};
    const std::vector<std::u16string> tens = {u"zwanzig", u"dreißig", u"vierzig", u"fünfzig", u"sechzig", u"siebzig", u"achtzig", u"neunzig"};
    for (std::size_t i = 2; i < units.size(); ++i) words.emplace_back(units[i], decimal(static_cast<long long>(i)));
    for (std::size_t t = 0; t < tens.size(); ++t) {
      words.emplace_back(tens[t], decimal(20 + 10 * static_cast<long long>(t)));
      for (int u = 1; u <= 9; ++u) words.emplace_back(units[u] + u"und" + tens[t], decimal(20 + 10 * static_cast<long long>(t) + u));
    }
    return words;
  }();
  static const std::vector<std::pair<std::u16string, std::u16string>> none;
  if (conventions.family == "en") return english;
  if (conventions.family == "de") return german;
  return none;
}

// Regex alternatives for the number words of the family, or an empty string when it has none.
// Callers must then leave out the "|" too, since an empty alternative would match no text at all.
std::u16string word_alternation(const RangeConventions& conventions) {
  auto words = number_words(conventions);
  // Alternatives are tried in order, so longer words go first: "sixteen" is tried before "six",
  // and "twenty one" before "twenty". The sort works on a copy and leaves the shared table as it
  // is.
  std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  std::u16string out;
  for (const auto& [word, value] : words) {
    if (!out.empty()) out += u"|";
    for (char16_t c : word) out += c == u' ' ? std::u16string(u"[\\s\\x{00A0}-]+") : std::u16string(1, c);
  }
  return out;
}

// Looks a matched word up again after folding it the way the table is written: lower case, with a
// run of blanks, tabs or hyphens as one blank, so "Twenty - One" becomes "twenty one" and gives
// "21". An empty result means that the text is no number word.
std::u16string word_value(std::u16string_view written, const RangeConventions& conventions) {
  std::u16string folded;
  for (char16_t c : written) {
    bool gap = c == u' ' || c == u'-' || c == 0xA0 || c == u'\t';
    if (gap) {
      if (folded.empty() || folded.back() != u' ') folded.push_back(u' ');
    } else {
      folded.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c);
    }
  }
  for (const auto& [word, value] : number_words(conventions)) {
    if (word == folded) return value;
  }
  return {};
}

// Longer names come first, so a unit that begins with another unit's name is tried whole. The
// names go into the pattern unescaped, so an added name must not contain regex syntax.
std::u16string chinese_unit_alternation() {
  std::vector<std::u16string> names = UnitVocabulary::instance().chinese_names();
  for (std::u16string_view extra : {u"片", u"个", u"项", u"张", u"次", u"倍"}) names.emplace_back(extra);
  std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  std::u16string out;
  for (const auto& name : names) {
    if (!out.empty()) out += u"|";
    out += name;
  }
  return out;
}

// Label of a labelled range and its family.
const std::u16string kLabel =
    u"(步骤|图|表|实施例|权利要求|段落|(?:Schritten|Schritte|Schritt|steps|step|Abbildungen|Abbildung|Abb\\.|Figures|Figure|"
    u"Figs\\.?|Fig\\.?|Tabellen|Tabelle|Tables|Table|Ausführungsbeispielen|Ausführungsbeispiele|Ausführungsbeispiel|examples|"
    u"example|Ansprüche|Anspruch|claims|claim|Absätze|paragraphs|paragraph)(?![\\p{Latin}\\p{M}]))";

// Maps the Chinese, German and English labels to one family, so that "图1~3" and "Fig. 1~3" both
// get the key "figure:1:3". Prefix tests cover plurals and abbreviations.
std::u16string label_family(std::u16string_view label) {
  std::u16string lower = to_lower_ascii(label);
  if (lower.rfind(u"步骤", 0) == 0 || lower.rfind(u"schritt", 0) == 0 || lower.rfind(u"step", 0) == 0) return u"step";
  if (lower.rfind(u"图", 0) == 0 || lower.rfind(u"abb", 0) == 0 || lower.rfind(u"fig", 0) == 0) return u"figure";
  if (lower.rfind(u"表", 0) == 0 || lower.rfind(u"tab", 0) == 0) return u"table";
  if (lower.rfind(u"实施例", 0) == 0 || lower.rfind(u"ausführungsbeispiel", 0) == 0 || lower.rfind(u"example", 0) == 0) {
    return u"example";
  }
  if (lower.rfind(u"权利要求", 0) == 0 || lower.rfind(u"anspr", 0) == 0 || lower.rfind(u"claim", 0) == 0) return u"claim";
  // This fallback stands for 段落, "Absätze" and "paragraph". It relies on the caller passing text
  // matched by the label pattern, so a label added there needs its own test above, or it is
  // treated as a paragraph.
  return u"paragraph";
}

// A label numeral as decimal text, or empty when it is none.
std::u16string label_numeral(std::u16string_view numeral) {
  // The numeral may be ASCII digits, a single Roman numeral character, Chinese or Roman letters.
  // All are brought to decimal text, so "步骤三" and "step III" yield the same "3". The callers drop
  // the whole expression when one numeral comes back empty.
  if (numeral.empty()) return {};
  if (is_ascii_digit(numeral[0])) return strip_leading_zeros(numeral);
  // The characters Ⅰ to Ⅹ are consecutive code points, so the offset from the first gives the
  // value: Ⅳ is 3 after Ⅰ and becomes "4".
  if (numeral[0] >= u'Ⅰ' && numeral[0] <= u'Ⅹ' && numeral.size() == 1) return decimal(numeral[0] - u'Ⅰ' + 1);
  if (numeral == u"零" || numeral == u"〇") return u"0";
  if (is_han(numeral[0])) {
    int value = chinese_numeral_value(numeral);
    return value > 0 ? decimal(value) : std::u16string();
  }
  // The finder's pattern admits any run of the letters I, V, X and L, so the form is checked here.
  // "IIX" does not fit and gives an empty result.
  static const Regex roman(u"^(?:L?X{0,3})(?:IX|IV|V?I{0,3})$", Regex::icase);
  std::u16string upper(numeral);
  for (auto& c : upper) if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  if (!contains(roman, upper)) return {};
  int total = 0;
  int previous = 0;
  for (auto it = upper.rbegin(); it != upper.rend(); ++it) {
    int v = *it == u'I' ? 1 : *it == u'V' ? 5 : *it == u'X' ? 10 : 50;
    total += v < previous ? -v : v;
    previous = std::max(previous, v);
  }
  return total > 0 && total < 90 ? decimal(total) : std::u16string();
}

// Collects the expressions of one text in spans that do not overlap. It keeps a view of the text
// and a reference to the conventions, so both must outlive it; the one caller creates it and runs
// it in a single expression.
class ExpressionFinder {
 public:
  ExpressionFinder(std::u16string_view text, const RangeConventions& conventions) : text_(text), conventions_(conventions) {}

  // The order of the passes is their priority, because a later hit that overlaps an earlier one is
  // dropped. Paths and code go first so their tildes are not read as ranges, labelled ranges go
  // before general ones so "图1~3" keeps its family, and lone tildes go last because they take what
  // is left. The passes append by kind, so the final sort restores text order.
  std::vector<TildeExpression> run() {
    literals();
    labelled_ranges();
    labelled_lists();
    multiplier_ranges();
    general_ranges();
    approximations();
    lone_tildes();
    std::stable_sort(found_.begin(), found_.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
    return found_;
  }

 private:
  // Records an expression unless its span overlaps one already recorded, in which case the hit is
  // silently dropped. An expression without a tilde, such as "5-10", is recorded too, with an
  // empty `tildes` list: it can still be the counterpart of "5~10" on the other side.
  void add(std::size_t begin, std::size_t end, Kind kind, std::u16string key, std::u16string family = {},
           std::u16string left = {}, std::u16string right = {}) {
    if (occupied(begin, end)) return;
    occupied_.emplace(begin, end);
    TildeExpression e;
    e.index = begin;
    e.end = end;
    e.text = std::u16string(text_.substr(begin, end - begin));
    e.kind = kind;
    e.key = std::move(key);
    e.family = std::move(family);
    e.left = std::move(left);
    e.right = std::move(right);
    for (std::size_t i = begin; i < end; ++i) {
      if (is_tilde(text_[i])) e.tildes.push_back(i);
    }
    found_.push_back(std::move(e));
  }

  // The key is the text itself, so code and paths pair only with an identical copy on the other
  // side.
  void literals() {
    static const Regex code(u"`[^`\\n]*[~～〜][^`\\n]*`");
    for (const auto& m : code.find_all(text_)) add(m.begin, m.end, Kind::literal, std::u16string(group_text(m, text_)));
    // A path starts with a drive letter, with a tilde and a slash, or with a slash not preceded by
    // an ASCII letter or digit, which leaves out the slash of "mm/s". It runs to the next blank,
    // comma or semicolon, and is kept only when it holds a tilde.
    static const Regex path(u"(?:[A-Za-z]:[\\\\/]|[~～〜][\\\\/]|(?<![A-Za-z0-9])[\\\\/])[^\\s,;，；]*");
    for (const auto& m : path.find_all(text_)) {
      std::u16string_view part = group_text(m, text_);
      if (std::any_of(part.begin(), part.end(), is_tilde)) add(m.begin, m.end, Kind::literal, std::u16string(part));
    }
  }

  void labelled_ranges() {
    // The label pattern contributes one group each time it is used and the connector is wrapped in
    // one, so the groups are: 1 label, 2 left numeral, 3 connector, 4 optional second label, 5
    // right numeral. A new capturing group in either shared pattern would shift the indexes below.
    static const Regex pattern(kLabel + u"\\s*第?([0-9]+|[零〇一二三四五六七八九十]+|[IVXLivxl]+|[Ⅰ-Ⅹ])(" + kConnector + u")(?:" +
                                   kLabel + u"\\s*)?第?([0-9]+|[零〇一二三四五六七八九十]+|[IVXLivxl]+|[Ⅰ-Ⅹ])" + kEndFree,
                               Regex::icase);
    for (const auto& m : pattern.find_all(text_)) {
      std::u16string left = label_numeral(group_text(m, text_, 2));
      std::u16string right = label_numeral(group_text(m, text_, 5));
      std::u16string connector = to_lower_ascii(trim(group_text(m, text_, 3)));
      // "Figures 1 and 3" names two items, not a range, so the connectors "und" and "and" are
      // refused here.
      if (left.empty() || right.empty() || connector == u"und" || connector == u"and") continue;
      std::u16string family = label_family(group_text(m, text_, 1));
      // A repeated label must be of the same family: "Figure 1 to Figure 3" is a range, "Figure 1
      // to Table 3" is not.
      if (has_group(m, 4) && label_family(group_text(m, text_, 4)) != family) continue;
      add(m.begin, m.end, Kind::range, family + u":" + left + u":" + right, family, left, right);
    }
  }

  // Treats a written-out list as the range it spells: "步骤1、2、3" gets the key "step:1:3", the same
  // as "steps 1~3", so a translation may switch between the two forms.
  void labelled_lists() {
    static const Regex pattern(kLabel + u"\\s*((?:[0-9]+|[一二三四五六七八九十]+)(?:\\s*(?:,|、|\\bund\\b|\\band\\b|和|及)\\s*(?:[0-9]+|[一二三四五六七八九十]+)){2,64})",
                               Regex::icase);
    static const Regex numeral(u"[0-9]+|[一二三四五六七八九十]+");
    for (const auto& m : pattern.find_all(text_)) {
      std::u16string_view list = group_text(m, text_, 2);
      std::vector<long long> values;
      bool valid = true;
      for (const auto& n : numeral.find_all(list)) {
        std::u16string value = label_numeral(group_text(n, list));
        if (value.empty()) valid = false;
        else values.push_back(std::stoll(to_utf8(value)));
      }
      // The pattern asks for at least two further items, so a pair such as "steps 1, 2" stays out;
      // longer lists than 30 are ignored.
      if (!valid || values.size() < 3 || values.size() > 30) continue;
      // Only numbers that rise by exactly one equal a range: "1, 2, 3" passes, "1, 2, 4" does not.
      bool consecutive = true;
      for (std::size_t i = 1; i < values.size(); ++i) consecutive = consecutive && values[i] == values[i - 1] + 1;
      if (!consecutive) continue;
      std::u16string family = label_family(group_text(m, text_, 1));
      std::u16string left = decimal(values.front());
      std::u16string right = decimal(values.back());
      add(m.begin, m.end, Kind::range, family + u":" + left + u":" + right, family, left, right);
    }
  }

  // A number or number word as a range side's value: digits made canonical, words by
  // their word value.
  std::u16string side_value(std::u16string_view written) const {
    static const Regex number(u"^" + kNumber + u"$");
    if (contains(number, written)) return canonical_number(written, conventions_);
    return word_value(written, conventions_);
  }

  // "2- bis 3fach", "zwei- bis dreifache", "two- to threefold", "2-3-fold". A connector is
  // required: without one "10fach" would read as a range from 1 to 0.
  void multiplier_ranges() {
    // Compiled patterns are kept per thread and looked up by family alone. The pattern may
    // therefore depend on nothing else in the conventions; the decimal style is applied
    // afterwards, when the values are made canonical.
    static thread_local std::map<std::string, Regex> cache;
    auto it = cache.find(conventions_.family);
    if (it == cache.end()) {
      std::u16string words = word_alternation(conventions_);
      std::u16string value = u"(" + kNumber + (words.empty() ? u"" : u"|" + words) + u")";
      it = cache.emplace(conventions_.family,
                         Regex(kStartFree + value + u"(?:\\s*-\\s*(?:(?:bis|to)\\s*)?|\\s+(?:bis|to)\\s+)" + value +
                                   u"[\\s-]*(?:fach(?:er|em|en|es|e|r|m|n|s)?|fold)(?![\\p{L}\\p{M}])",
                               Regex::icase))
               .first;
    }
    for (const auto& m : it->second.find_all(text_)) {
      std::u16string left = side_value(group_text(m, text_, 1));
      std::u16string right = side_value(group_text(m, text_, 2));
      if (left.empty() || right.empty()) continue;
      // The key has the form of a plain number range, so "2- bis 3fach" and "2~3倍" both give
      // "number:2:3".
      add(m.begin, m.end, Kind::range, u"number:" + left + u":" + right, u"number", left, right);
    }
  }

  // One side of a general range, with exactly two groups: the value and its units. The value is a
  // number, a number word, or an identifier that begins with a Latin or Greek letter and holds a
  // digit ("R1"). Up to two units may follow, and none is required.
  std::u16string side_pattern() const {
    static const std::u16string chinese_units = chinese_unit_alternation();
    std::u16string words = word_alternation(conventions_);
    std::u16string value = u"(" + kNumber + (words.empty() ? u"" : u"|" + words) +
                           u"|[\\p{Latin}\\p{Greek}][\\p{L}\\p{M}0-9_'’-]*[0-9][\\p{L}\\p{M}0-9_'’-]*)";
    // A connector word or a number word is never a unit ("zwei~dreifache" is no range
    // "zwei" to "drei" with the unit of the word before it).
    std::u16string unit = u"(?:\\s*(?:" + chinese_units + u"|(?!(?:bis|to|through|und|and" +
                          (words.empty() ? u"" : u"|" + words) + u")(?![\\p{L}\\p{M}]))[\\p{Latin}\\p{Greek}%‰°µμΩΩÅ$€£¥₹]+(?:[/·⋅^⁺⁻−²³.-][\\p{Latin}\\p{Greek}%‰°µμΩΩÅ$€£¥₹0-9]+)*)){0,2}";
    return value + u"(" + unit + u")";
  }

  void general_ranges() {
    static thread_local std::map<std::string, Regex> cache;
    auto it = cache.find(conventions_.family);
    if (it == cache.end()) {
      std::u16string side = side_pattern();
      // Each side brings two groups, so the groups are: 1 left value, 2 left units, 3 connector, 4
      // right value, 5 right units. The cache follows the same rule as for multipliers: the
      // pattern depends on the family alone.
      it = cache.emplace(conventions_.family, Regex(kStartFree + side + u"(" + kConnector + u")" + side + kEndFree, Regex::icase)).first;
    }
    static const Regex between_before(
        u"(?:zwischen|between)(?:\\s+(?:etwa|ungefähr|ca\\.?|about|roughly|approximately)){0,2}\\s*$", Regex::icase);
    for (const auto& m : it->second.find_all(text_)) {
      std::u16string connector = to_lower_ascii(trim(group_text(m, text_, 3)));
      if (connector == u"und" || connector == u"and") {
        // "5 and 10" is a range only after "between" or "zwischen", with at most two hedging words
        // in between. Looking back no further than 100 characters keeps the cost of each match
        // bounded in a long text.
        std::size_t from = m.begin > 100 ? m.begin - 100 : 0;
        if (!contains(between_before, text_.substr(from, m.begin - from))) continue;
      }
      // Tries a number first, then a number word, and treats the rest as an identifier.
      // Identifiers are compared without ASCII case and with one form of apostrophe, so "R1’" and
      // "r1'" are equal.
      auto value_of = [&](std::u16string_view written, bool* identifier) {
        *identifier = false;
        static const Regex number(u"^" + kNumber + u"$");
        if (contains(number, written)) return canonical_number(written, conventions_);
        std::u16string word = word_value(written, conventions_);
        if (!word.empty()) return word;
        *identifier = true;
        std::u16string id = to_lower_ascii(written);
        for (auto& c : id) if (c == u'’') c = u'\'';
        return id;
      };
      bool left_id = false;
      bool right_id = false;
      std::u16string left = value_of(group_text(m, text_, 1), &left_id);
      std::u16string right = value_of(group_text(m, text_, 4), &right_id);
      // One identifier is enough to change the family: "R1~3" becomes "identifier:r1:3" and cannot
      // pair with the number range "1~3".
      std::u16string family = (left_id || right_id) ? u"identifier" : u"number";
      // The units are matched so that the expression covers them, but they are not part of the
      // key: "5mm~10mm" and "5~10mm" are both "number:5:10".
      add(m.begin, m.end, Kind::range, family + u":" + left + u":" + right, family, left, right);
    }
  }

  // The key is the number alone, so "~5", "约5", "about 5" and "5左右" pair with each other. Numbers
  // inside a range found earlier are dropped by the overlap test.
  void approximations() {
    static const Regex before(u"(?:[~～〜]|约为|大约|大概|近似|大致|约|\\b(?:about|approximately|approx\\.?|ca\\.?|circa|roughly|around|nearly|etwa|ungefähr|ungefaehr)\\s*)\\s*(" +
                                  kNumber + u")",
                              Regex::icase);
    for (const auto& m : before.find_all(text_)) {
      add(m.begin, m.end, Kind::approximation, canonical_number(group_text(m, text_, 1), conventions_));
    }
    static const Regex after(u"(" + kNumber + u")\\s*(?:[\\p{L}%‰°µ]+\\s*)?(?:左右|上下|前后|\\bor so\\b)", Regex::icase);
    for (const auto& m : after.find_all(text_)) {
      add(m.begin, m.end, Kind::approximation, canonical_number(group_text(m, text_, 1), conventions_));
    }
  }

  // Handles the tildes that no earlier pass claimed, so none in the text is left without an
  // expression.
  void lone_tildes() {
    static const Regex named(u"(?:字符|符号|波浪号|\\b(?:tilde|character|symbol|Zeichen)\\b)\\s*[„‚“‘«»‹›「『＂＇\"']?$", Regex::icase);
    for (std::size_t i = 0; i < text_.size(); ++i) {
      if (!is_tilde(text_[i])) continue;
      if (occupied(i, i + 1)) continue;
      std::size_t from = i > 30 ? i - 30 : 0;
      // A tilde that the text names as a character, as in "the character ~", is literal. The
      // pattern is anchored at the end of the window, so the naming word must stand directly
      // before the tilde, with at most one quotation mark between.
      if (contains(named, text_.substr(from, i - from))) {
        add(i, i + 1, Kind::literal, std::u16string(1, text_[i]));
      } else {
        // With no known meaning, up to 12 characters on each side become the key, so two unknown
        // tildes pair only when their surroundings are identical. The recorded span is still just
        // the tilde.
        std::size_t begin = i > 12 ? i - 12 : 0;
        std::size_t end = std::min(text_.size(), i + 13);
        add(i, i + 1, Kind::unknown, std::u16string(text_.substr(begin, end - begin)));
      }
    }
  }

  // Whether [begin, end) overlaps an expression already added. The added spans never
  // overlap, so only the last one starting before `end` can.
  bool occupied(std::size_t begin, std::size_t end) const {
    // With [3, 7) recorded, a query for [5, 9) steps back to the start 3, finds the end 7 beyond 5
    // and reports an overlap. A query for [7, 9) does not overlap, since ends are exclusive.
    auto it = occupied_.lower_bound(end);
    if (it == occupied_.begin()) return false;
    --it;
    return it->second > begin;
  }

  std::u16string_view text_;
  const RangeConventions& conventions_;
  std::vector<TildeExpression> found_;
  std::map<std::size_t, std::size_t> occupied_;  // start -> end of every added expression
};

// Highlight spans of issues, sorted, for overlap questions. An empty highlight counts as
// one character wide.
class HighlightIndex {
 public:
  // Issues store their highlights as UTF-8, while positions count UTF-16 units, so each text is
  // converted to get its width. The single highlight may repeat an entry of the list; that does no
  // harm, as only overlap is asked.
  void add(const std::optional<std::string>& text, const std::optional<std::int64_t>& index,
           const std::optional<std::vector<HighlightSpan>>& list) {
    if (text && index) put(*index, to_utf16(*text).size());
    if (list) {
      for (const auto& span : *list) put(span.index, to_utf16(span.text).size());
    }
  }
  // Must be called after the last `add` and before the first `overlaps`, whose binary search needs
  // sorted spans.
  void finish() { std::sort(spans_.begin(), spans_.end()); }
  bool overlaps(std::size_t begin, std::size_t end) const {
    // Highlights may overlap each other, so one step back is not enough. A span that reaches past
    // `begin` cannot start earlier than `begin` minus the widest width: with a widest span of 4
    // and `begin` 10, the scan starts at 6, because anything starting at 5 ends by 9.
    const std::size_t from = begin > widest_ ? begin - widest_ : 0;
    for (auto it = std::lower_bound(spans_.begin(), spans_.end(), std::pair<std::size_t, std::size_t>{from, 0});
         it != spans_.end() && it->first < end; ++it) {
      if (it->second > begin) return true;
    }
    return false;
  }

 private:
  void put(std::int64_t index, std::size_t length) {
    // A negative index marks no position in the text, and converting it to an unsigned value would
    // give a huge one.
    if (index < 0) return;
    const auto start = static_cast<std::size_t>(index);
    const std::size_t width = std::max<std::size_t>(length, 1);
    spans_.emplace_back(start, start + width);
    widest_ = std::max(widest_, width);
  }
  std::vector<std::pair<std::size_t, std::size_t>> spans_;  // start, end
  std::size_t widest_ = 0;
};

// Selects the issues that count as having already explained a range. A new number or measurement
// rule must be listed here, otherwise a range it highlights is reported a second time.
bool is_number_family_issue(const QAIssue& issue) {
  if (!issue.rule) return false;
  switch (*issue.rule) {
    case RuleKey::number_missing:
    case RuleKey::number_extra:
    case RuleKey::number_count:
    case RuleKey::measurement_micro_sign:
    case RuleKey::measurement_added_micro:
    case RuleKey::measurement_repeated_degree:
    case RuleKey::measurement_missing:
    case RuleKey::measurement_misplaced_unit:
    case RuleKey::measurement_extra:
    case RuleKey::numeric_sign:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The family selects number words and compiled patterns, the decimal style tells which separator
// forms groups. Japanese and Korean get the dot style without a family being set, and other
// languages keep the defaults of both fields.
RangeConventions range_conventions(std::string_view language) {
  RangeConventions c;
  if (language_is(language, "zh", "chinese")) c.family = "zh";
  else if (language_is(language, "de", "german")) c.family = "de";
  else if (language_is(language, "en", "english")) c.family = "en";
  if (c.family == "de") c.decimal_style = "comma";
  else if (c.family == "zh" || c.family == "en" || language_is(language, "ja", "japanese") || language_is(language, "ko", "korean")) {
    c.decimal_style = "dot";
  }
  return c;
}

std::vector<TildeExpression> find_tilde_expressions(std::u16string_view text, const RangeConventions& conventions) {
  return ExpressionFinder(text, conventions).run();
}

// Works in two stages: exact pairs by kind and key, then a report for each remaining expression
// that holds a tilde. What cannot be judged is gathered into one informational issue at the end
// instead of one issue each.
void check_tilde_ranges(SegmentCheck& check) {
  std::u16string_view source_text = check.view.source.folded;
  std::u16string_view target_text = check.view.target.folded;
  // A tilde on either side is enough to go on, because the source may write "5 to 10" where the
  // target has "5~10". Segments without one return before any pattern runs.
  bool any = std::any_of(source_text.begin(), source_text.end(), is_tilde) ||
             std::any_of(target_text.begin(), target_text.end(), is_tilde);
  if (!any) return;
  // Without a source language the target's conventions are used for both sides, so separators are
  // read alike.
  const std::string& source_lang = check.run.source_lang.empty() ? check.run.target_lang : check.run.source_lang;
  auto source = find_tilde_expressions(source_text, range_conventions(source_lang));
  auto target = find_tilde_expressions(target_text, range_conventions(check.run.target_lang));
  // Removes tilde positions that lie in protected spans. The expression itself stays in the list:
  // with no tildes left it is no longer checked in its own right, but it can still serve as a
  // counterpart.
  auto unprotect = [](std::vector<TildeExpression>& list, const std::vector<TextSpan>& spans) {
    for (auto& e : list) {
      e.tildes.erase(std::remove_if(e.tildes.begin(), e.tildes.end(),
                                    [&](std::size_t t) {
                                      return std::any_of(spans.begin(), spans.end(), [&](const TextSpan& s) { return s.contains(t); });
                                    }),
                     e.tildes.end());
    }
  };
  unprotect(source, check.scratch.protected_source);
  unprotect(target, check.scratch.protected_target);
  std::vector<bool> source_matched(source.size(), false);
  std::vector<bool> target_matched(target.size(), false);
  // First matching: same kind and key. Expressions are bucketed by kind and key so that a
  // segment with thousands of ranges pairs them without comparing every pair.
  const auto bucket_name = [](const TildeExpression& e) {
    return std::u16string(1, static_cast<char16_t>(u'0' + static_cast<int>(e.kind))) + e.key;
  };
  {
    // Per bucket, the target expressions with the most tildes first (then in text order).
    std::unordered_map<std::u16string, std::vector<std::size_t>> by_tildes;
    for (std::size_t j = 0; j < target.size(); ++j) by_tildes[bucket_name(target[j])].push_back(j);
    TargetBuckets most_tildes_first;
    for (auto& [name, members] : by_tildes) {
      // Example: the source has "5~10", the target "5-10" and later "5~10". Taking the target's
      // tilde form first leaves "5-10", which needs no partner; taking them in text order would
      // leave "5~10" unmatched and report it.
      std::stable_sort(members.begin(), members.end(),
                       [&](std::size_t a, std::size_t b) { return target[a].tildes.size() > target[b].tildes.size(); });
      for (const std::size_t j : members) most_tildes_first.add(name, j);
    }
    for (std::size_t i = 0; i < source.size(); ++i) {
      if (source[i].tildes.empty()) continue;
      if (const auto j = most_tildes_first.first_unused(bucket_name(source[i]), target_matched)) {
        source_matched[i] = target_matched[*j] = true;
      }
    }
    // The pass above started from source expressions with a tilde. This one starts from the
    // target's, so a target "5~10" can pair with a source "5 to 10" that was skipped there.
    TargetBuckets source_in_order;
    for (std::size_t i = 0; i < source.size(); ++i) source_in_order.add(bucket_name(source[i]), i);
    for (std::size_t j = 0; j < target.size(); ++j) {
      if (target[j].tildes.empty() || target_matched[j]) continue;
      if (const auto i = source_in_order.first_unused(bucket_name(target[j]), source_matched)) {
        source_matched[*i] = target_matched[j] = true;
      }
    }
  }

  const Texts& t = check.texts();
  std::vector<HighlightSpan> uncertain_source;
  std::vector<HighlightSpan> uncertain_target;
  // An inline placeholder or equation in the raw text may stand for content that the scanned text
  // does not show. A missing counterpart is then uncertain rather than an error.
  auto raw_has_inline_math = [](std::u16string_view raw) {
    static const Regex inline_element(u"<(?:x|ph|it)\\b|ctype=\"x-equation\"");
    return contains(inline_element, raw);
  };
  // The highlights of the number, measurement and sign issues found so far: a range they
  // touch is already reported. Indexed once, so each range asks in logarithmic time.
  struct {
    HighlightIndex source;
    HighlightIndex target;
  } number_spans;
  // Only issues added before this point are seen, so the number, measurement and sign rules have
  // to run earlier for their ranges to be skipped below.
  for (const QAIssue& issue : check.issues) {
    if (!is_number_family_issue(issue)) continue;
    number_spans.source.add(issue.source_highlight, issue.source_highlight_index, issue.source_highlights);
    number_spans.target.add(issue.target_highlight, issue.target_highlight_index, issue.target_highlights);
  }
  number_spans.source.finish();
  number_spans.target.finish();
  // Reports the unmatched tilde expressions of `own` against what is left of `other`. Each takes
  // at most one counterpart, which is then used up, and both flag lists are updated so that the
  // call for the opposite direction does not report the same pair again.
  auto resolve = [&](std::vector<TildeExpression>& own, std::vector<bool>& own_matched, std::vector<TildeExpression>& other,
                     std::vector<bool>& other_matched, std::u16string_view own_text, std::u16string_view other_text,
                     bool own_is_source) {
    // The unmatched expressions of the other side, by kind and family, and also by equal
    // left or right bound, each keyed by position: the best counterpart (most equal bounds,
    // then nearest relative position, the earlier one on a tie) is found by search, not by
    // a scan over every expression.
    using ByPosition = std::map<std::size_t, std::size_t>;  // position -> index in `other`
    // Expressions of one text never overlap, so their positions are unique and no entry displaces
    // another. The NUL characters keep family, left and right bound apart within a key.
    std::map<std::u16string, ByPosition> any_bound, left_bound, right_bound, both_bounds;
    std::map<std::size_t, std::size_t> unknowns;
    const auto group = [](const TildeExpression& x) {
      return std::u16string(1, static_cast<char16_t>(u'0' + static_cast<int>(x.kind))) + x.family + u'\0';
    };
    for (std::size_t j = 0; j < other.size(); ++j) {
      if (other_matched[j]) continue;
      const std::u16string g = group(other[j]);
      any_bound[g].emplace(other[j].index, j);
      left_bound[g + other[j].left].emplace(other[j].index, j);
      right_bound[g + u'\0' + other[j].right].emplace(other[j].index, j);
      both_bounds[g + other[j].left + u'\0' + other[j].right].emplace(other[j].index, j);
      if (other[j].kind == Kind::unknown) unknowns.emplace(j, j);
    }
    const double other_length = static_cast<double>(std::max<std::size_t>(other_text.size(), 1));
    const auto distance_of = [&](std::size_t j, double relative) {
      return std::abs(static_cast<double>(other[j].index) / other_length - relative);
    };
    // The nearest entry of `map` to `relative` (the earlier one on a tie), or nothing.
    const auto nearest = [&](const std::map<std::u16string, ByPosition>& maps, const std::u16string& key,
                             double relative) -> std::optional<std::size_t> {
      const auto found = maps.find(key);
      if (found == maps.end() || found->second.empty()) return std::nullopt;
      const ByPosition& entries = found->second;
      // Turns the relative position into an offset in the other text: 30 of 60 characters is 0.5,
      // which in a text of 100 gives 50. With entries at 40 and 55 the latter wins, at a distance
      // of 0.05 against 0.10.
      const auto at = static_cast<std::size_t>(std::max(0.0, relative * other_length));
      const auto after = entries.lower_bound(at);
      std::optional<std::size_t> best;
      if (after != entries.end()) {
        best = after->second;
        // The offset was rounded down, so the entry after the first can be the nearer one: for an
        // exact place of 50.9 the search starts at 50, yet an entry at 51 is closer than one at
        // 50.
        const auto next = std::next(after);
        if (next != entries.end() && distance_of(next->second, relative) < distance_of(*best, relative)) {
          best = next->second;
        }
      }
      if (after != entries.begin()) {
        const auto before = std::prev(after);  // an earlier one wins a tie
        if (!best || distance_of(before->second, relative) <= distance_of(*best, relative)) best = before->second;
      }
      return best;
    };
    // Removes the counterpart from all the indexes at once, otherwise a later expression could
    // pick it again. The keys must be composed exactly as when the maps were filled.
    const auto take = [&](std::size_t j) {
      other_matched[j] = true;
      const std::u16string g = group(other[j]);
      any_bound[g].erase(other[j].index);
      left_bound[g + other[j].left].erase(other[j].index);
      right_bound[g + u'\0' + other[j].right].erase(other[j].index);
      both_bounds[g + other[j].left + u'\0' + other[j].right].erase(other[j].index);
      unknowns.erase(j);
    };
    for (std::size_t i = 0; i < own.size(); ++i) {
      if (own[i].tildes.empty() || own_matched[i]) continue;
      own_matched[i] = true;
      const TildeExpression& e = own[i];
      double relative = static_cast<double>(e.index) / static_cast<double>(std::max<std::size_t>(own_text.size(), 1));
      const std::u16string g = group(e);
      // Literals, approximations and unknown tildes have no family or bounds, so for them this
      // first lookup already finds the nearest of the same kind: "~5" meets "~6" here. For ranges
      // it needs both bounds equal.
      std::optional<std::size_t> choice = nearest(both_bounds, g + e.left + u'\0' + e.right, relative);
      if (!choice) {
        const auto by_left = nearest(left_bound, g + e.left, relative);
        const auto by_right = nearest(right_bound, g + u'\0' + e.right, relative);
        // When one candidate shares the left bound and another the right, the nearer wins, and on
        // equal distance the earlier. For "5~10" that may be a choice between "5~12" and "3~10".
        if (by_left && by_right) {
          const double l = distance_of(*by_left, relative);
          const double r = distance_of(*by_right, relative);
          choice = (l < r || (l == r && *by_left < *by_right)) ? by_left : by_right;
        } else {
          choice = by_left ? by_left : by_right;
        }
      }
      if (!choice) choice = nearest(any_bound, g, relative);
      std::ptrdiff_t best = choice ? static_cast<std::ptrdiff_t>(*choice) : -1;
      bool same_kind = best >= 0;
      // With nothing of the same kind and family left, the first unknown tilde is taken as a
      // possible counterpart. `same_kind` stays false, and the pair ends up as uncertain.
      if (!same_kind && !unknowns.empty()) best = static_cast<std::ptrdiff_t>(unknowns.begin()->first);
      if (best >= 0) take(static_cast<std::size_t>(best));
      const TildeExpression* counterpart = best >= 0 ? &other[static_cast<std::size_t>(best)] : nullptr;
      const TildeExpression* source_side = own_is_source ? &e : counterpart;
      const TildeExpression* target_side = own_is_source ? counterpart : &e;
      std::u16string_view other_raw = own_is_source ? check.view.target.raw : check.view.source.raw;
      // A missing literal is reported even when the other side has inline elements; a missing
      // range or approximation is not, as it may sit inside one of them.
      bool unknown = e.kind == Kind::unknown || (counterpart && counterpart->kind == Kind::unknown) ||
                     (!same_kind && e.kind != Kind::literal && raw_has_inline_math(other_raw));
      if (unknown) {
        if (source_side) uncertain_source.push_back(span_of(source_side->text, source_side->index));
        if (target_side) uncertain_target.push_back(span_of(target_side->text, target_side->index));
        continue;
      }
      if (e.kind == Kind::range) {
        // A highlight on either side is enough. The pair has already been marked as matched, so
        // skipping it here also keeps the opposite direction from reporting it.
        bool explained = (source_side && number_spans.source.overlaps(source_side->index, source_side->end)) ||
                         (target_side && number_spans.target.overlaps(target_side->index, target_side->end));
        if (explained) continue;
      }
      // These defaults are the ones for literals. Unknown expressions have left the loop above, so
      // only ranges and approximations need to replace them.
      RuleKey rule = RuleKey::range_literal;
      TextKey label = TextKey::rangeRuleTexts_literal;
      // A range with a counterpart of its family differs in its bounds, as "5~10" against "5~12";
      // a range without one is missing.
      if (e.kind == Kind::range && same_kind) {
        rule = RuleKey::range_mismatch;
        label = TextKey::rangeRuleTexts_mismatch;
      } else if (e.kind == Kind::range) {
        rule = RuleKey::range_missing;
        label = TextKey::rangeRuleTexts_missing;
      } else if (e.kind == Kind::approximation) {
        rule = RuleKey::range_approximation;
        label = TextKey::rangeRuleTexts_approximation;
      }
      std::string absent(t.text(TextKey::rangeRuleTexts_absent));
      std::string message = std::string(t.text(label)) + " (~)：" + std::string(t.text(TextKey::rangeRuleTexts_source)) +
                            "“" + (source_side ? to_utf8(source_side->text) : absent) + "”；" +
                            std::string(t.text(TextKey::rangeRuleTexts_target)) + "“" +
                            (target_side ? to_utf8(target_side->text) : absent) + "”。";
      QAIssue& issue = check.add(rule, Severity::major, std::move(message));
      if (source_side) highlight_source(issue, source_side->text, source_side->index);
      if (target_side) highlight_target(issue, target_side->text, target_side->index);
    }
  };
  resolve(source, source_matched, target, target_matched, source_text, target_text, true);
  // The second direction finds what only the target has. It uses the flags set by the first, so
  // pairs reported there are left out.
  resolve(target, target_matched, source, source_matched, target_text, source_text, false);
  if (uncertain_source.empty() && uncertain_target.empty()) return;
  QAIssue& issue = check.add(RuleKey::range_review, Severity::info, std::string(t.text(TextKey::rangeRuleTexts_uncertain)));
  if (!uncertain_source.empty()) {
    // The first uncertain place also fills the single highlight fields. It has to be copied before
    // the lists are moved into the issue below, which leaves them without usable content.
    issue.source_highlight = uncertain_source.front().text;
    issue.source_highlight_index = uncertain_source.front().index;
  }
  if (!uncertain_target.empty()) {
    issue.target_highlight = uncertain_target.front().text;
    issue.target_highlight_index = uncertain_target.front().index;
  }
  issue.source_highlights = std::move(uncertain_source);
  issue.target_highlights = std::move(uncertain_target);
}

}  // namespace sorvantide::local_qa::numbers
