/*
 * Finds comparisons in a text, as signs or as words in English, German and Chinese, and reduces
 * each to a state and a number so that two languages can be compared. comparison_expressions runs
 * a table of patterns, normalises the numbers and thins out overlaps. comparison_tokens builds on
 * it and adds the signs it left over, with or without a number. The language decides both the word
 * patterns that apply and how commas and full stops in a number are read.
 */
#include "local_qa/symbols/comparisons.hpp"

#include <algorithm>

#include "local_qa/regex.hpp"

namespace sorvantide::local_qa::symbols {
namespace {

// A comparison number: thousands groups of three or plain digits, then an optional decimal
// part.
constexpr std::u16string_view kNumber = u"([+\\-]?(?:\\d{1,3}(?:[.,]\\d{3})+|\\d+)(?:[.,]\\d+)?)";
// Whole words: no letter, digit or "_" on either side (JavaScript's \b is ASCII-only, and
// the German words carry umlauts).
constexpr std::u16string_view kWordStart = u"(?<![\\p{L}\\p{N}_])";
constexpr std::u16string_view kWordEnd = u"(?![\\p{L}\\p{N}_])";

struct Pattern {
  ComparisonLanguage language;  // none: every language
  std::string state;
  Regex regex;
};

// Turns a list such as "at least|no less than" into one pattern whose only capture is the number.
// Each blank becomes \s+, so the words may be separated by several spaces or a line break.
std::u16string words(std::u16string_view alternatives) {
  // Blanks between the words are any white space; whitespace before the number is required.
  std::u16string body;
  for (const char16_t c : alternatives) {
    if (c == u' ') body += u"\\s+";
    else body += c;
  }
  return std::u16string(kWordStart) + u"(?:" + body + u")" + std::u16string(kWordEnd) + u"\\s+" +
         std::u16string(kNumber);
}

// No word limits here: Chinese is written without blanks between words, so a letter may stand
// directly before the phrase, and the number may follow at once.
std::u16string chinese(std::u16string_view alternatives) {
  return u"(?:" + std::u16string(alternatives) + u")\\s*" + std::u16string(kNumber);
}

// Compiled on the first call and shared afterwards. Rows may overlap on the same words, as "more
// than" does with "no more than"; comparison_expressions sorts that out, so a row need not exclude
// the others.
const std::vector<Pattern>& patterns() {
  static const std::vector<Pattern> table = [] {
    using L = ComparisonLanguage;
    const std::u16string number(kNumber);
    std::vector<Pattern> p;
    const auto add = [&p](L language, std::string state, const std::u16string& pattern, unsigned flags = Regex::none) {
      p.push_back({language, std::move(state), Regex(pattern, flags)});
    };
    add(L::none, "greaterOrEqual", u"(?:≥|>=)\\s*" + number);
    add(L::none, "lessOrEqual", u"(?:≤|<=)\\s*" + number);
    // The sign must follow a letter, digit, white space, closing bracket or "°", which keeps out
    // the ">" of "->5" and one at the very start of the text. (?!=) leaves ">=" to its own row.
    add(L::none, "greater", u"(?<=[\\p{L}\\p{N}\\s)\\]}°])>(?!=)\\s*" + number);
    add(L::none, "less", u"(?<=[\\p{L}\\p{N}\\s)\\]}°])<(?!=)\\s*" + number);
    add(L::en, "greaterOrEqual",
        words(u"greater than or equal to|at least|no less than|not less than|no fewer than|not fewer than"), Regex::icase);
    add(L::en, "lessOrEqual",
        words(u"less than or equal to|at most|no more than|not more than|no greater than|not greater than"), Regex::icase);
    add(L::en, "greater", words(u"greater than|more than|higher than|above"), Regex::icase);
    add(L::en, "less", words(u"less than|fewer than|lower than|below|under"), Regex::icase);
    // Written out instead of built by words(), because "als" is optional and a slash may replace
    // "oder": "größer als oder gleich 5" and "größer/gleich 5" both match.
    add(L::de, "greaterOrEqual",
        std::u16string(kWordStart) +
            u"(?:(?:größer|groesser|grösser)(?:\\s+als)?(?:\\s+oder\\s+|\\s*/\\s*)gleich|mindestens|wenigstens|"
            u"nicht\\s+weniger\\s+als)" + std::u16string(kWordEnd) + u"\\s+" + number,
        Regex::icase);
    add(L::de, "lessOrEqual",
        std::u16string(kWordStart) +
            u"(?:kleiner(?:\\s+als)?(?:\\s+oder\\s+|\\s*/\\s*)gleich|höchstens|maximal|nicht\\s+mehr\\s+als|"
            u"nicht\\s+größer\\s+als)" + std::u16string(kWordEnd) + u"\\s+" + number,
        Regex::icase);
    add(L::de, "greater", words(u"größer als|groesser als|grösser als|mehr als|höher als|über"), Regex::icase);
    add(L::de, "less", words(u"kleiner als|weniger als|niedriger als|unter"), Regex::icase);
    add(L::zh, "greaterOrEqual", chinese(u"大于或等于|大于等于|不小于|不低于|不少于|至少|最少"));
    add(L::zh, "lessOrEqual", chinese(u"小于或等于|小于等于|不大于|不超过|至多|最多"));
    add(L::zh, "greater", chinese(u"大于|高于|超过|多于"));
    add(L::zh, "less", chinese(u"小于|低于|少于"));
    return p;
  }();
  return table;
}

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// "1.000" (German) or "1,000" (elsewhere): one to three digits, then groups of a separator
// and three digits.
bool thousands_grouped(std::u16string_view digits, char16_t separator) {
  std::size_t lead = 0;
  while (lead < digits.size() && is_digit(digits[lead])) ++lead;
  // Four or more leading digits cannot be grouped, and a number without any separator is not
  // grouped either.
  if (lead == 0 || lead > 3 || lead == digits.size()) return false;
  for (std::size_t i = lead; i < digits.size(); i += 4) {
    // For "1.000.5" the second round starts at 5 and would need 9 units where there are 7, so the
    // text is refused.
    if (digits[i] != separator || i + 4 > digits.size()) return false;
    for (std::size_t k = 1; k <= 3; ++k) {
      if (!is_digit(digits[i + k])) return false;
    }
  }
  return true;
}

// The shortest decimal form of a plain decimal text ("+05.50" -> "5.5", "-0" -> "0").
std::string shortest_decimal(std::u16string_view number) {
  bool negative = false;
  if (!number.empty() && (number[0] == u'+' || number[0] == u'-')) {
    negative = number[0] == u'-';
    number.remove_prefix(1);
  }
  const std::size_t point = number.find(u'.');
  std::u16string_view whole = number.substr(0, point);
  std::u16string_view fraction = point == std::u16string_view::npos ? std::u16string_view() : number.substr(point + 1);
  while (whole.size() > 1 && whole.front() == u'0') whole.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == u'0') fraction.remove_suffix(1);
  // An empty whole part reads as 0, so ".5" becomes "0.5".
  std::string out = to_utf8(whole.empty() ? u"0" : whole);
  if (!fraction.empty()) out += "." + to_utf8(fraction);
  if (negative && out != "0") out = "-" + out;
  return out;
}

// The number of an expression as a value, or nothing when it is not a well-formed number
// of the language.
std::optional<std::string> normalise_number(std::u16string_view written, ComparisonLanguage language) {
  std::u16string number;
  for (const char16_t c : written) {
    if (!is_trim_space(c)) number.push_back(c);
  }
  std::u16string_view unsigned_part = number;
  // The sign is left out only for the grouping test, which wants a digit first; the copies below
  // are made from `number` and keep it.
  if (!unsigned_part.empty() && (unsigned_part[0] == u'+' || unsigned_part[0] == u'-')) unsigned_part.remove_prefix(1);
  std::u16string plain;
  if (language == ComparisonLanguage::de) {
    if (number.find(u',') != std::u16string::npos) {
      bool first_comma = true;
      for (const char16_t c : number) {
        // Once a German number has a comma, that comma is the decimal point and the full stops are
        // separators to drop.
        if (c == u'.') continue;
        if (c == u',' && first_comma) {
          plain.push_back(u'.');
          first_comma = false;
        } else if (c != u',') {
          plain.push_back(c);
        }
      }
      // Two commas cannot both be decimal points, so "1,000,000" has no value in German.
      if (!first_comma && std::count(number.begin(), number.end(), u',') > 1) return std::nullopt;
    } else if (thousands_grouped(unsigned_part, u'.')) {
      for (const char16_t c : number) {
        if (c != u'.') plain.push_back(c);
      }
    } else {
      plain = number;
    }
  } else if (number.find(u',') != std::u16string::npos) {
    const std::size_t point = unsigned_part.find(u'.');
    // Outside German a comma only separates thousands, so "1,5" is refused; what follows the full
    // stop takes no part in the test.
    if (!thousands_grouped(unsigned_part.substr(0, point), u',')) return std::nullopt;
    for (const char16_t c : number) {
      if (c != u',') plain.push_back(c);
    }
  } else {
    plain = number;
  }
  // Catches texts such as "1.000.5", which the number pattern accepts but which have no single
  // decimal point.
  if (std::count(plain.begin(), plain.end(), u'.') > 1) return std::nullopt;
  return shortest_decimal(plain);
}

// The state names must equal those in the pattern table, or a sign and its wording would get
// different keys. A sign without a name, such as "≈", stands for itself.
std::string state_of(std::u16string_view sign) {
  if (sign == u"≤" || sign == u"≦" || sign == u"<=") return "lessOrEqual";
  if (sign == u"≥" || sign == u"≧" || sign == u">=") return "greaterOrEqual";
  if (sign == u"<" || sign == u"＜") return "less";
  if (sign == u">" || sign == u"＞") return "greater";
  if (sign == u"≠" || sign == u"!=" || sign == u"<>") return "notEqual";
  if (sign == u"=" || sign == u"＝") return "equal";
  return to_utf8(sign);
}

// Maps sign variants to the forms the pattern table knows. Each replacement is one unit for one,
// so comparison_tokens can use offsets found in the result to slice the original text.
std::u16string with_ascii_signs(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    switch (c) {
      case u'≦': c = u'≤'; break;
      case u'≧': c = u'≥'; break;
      case u'＜': c = u'<'; break;
      case u'＞': c = u'>'; break;
      case u'＝': c = u'='; break;
      default: break;
    }
  }
  return out;
}

bool starts_inside(const std::vector<TextSpan>& spans, std::size_t index) {
  return std::any_of(spans.begin(), spans.end(), [&](const TextSpan& s) { return s.contains(index); });
}

}  // namespace

// Accepts a code, alone or followed by "-", or a language name anywhere in the text. "de" and
// "de-AT" match, while "den" does not match as a code; the first language that fits wins.
ComparisonLanguage comparison_language(std::string_view language) {
  std::u16string lowered = to_utf16(language);
  lowered = std::u16string(trim(lowered));
  for (char16_t& c : lowered) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  const auto code = [&](std::u16string_view prefix) {
    return lowered == prefix || lowered.starts_with(std::u16string(prefix) + u"-");
  };
  if (code(u"zh") || lowered.find(u"chinese") != std::u16string::npos || lowered.find(u"中文") != std::u16string::npos) {
    return ComparisonLanguage::zh;
  }
  if (code(u"en") || lowered.find(u"english") != std::u16string::npos) return ComparisonLanguage::en;
  if (code(u"de") || lowered.find(u"german") != std::u16string::npos || lowered.find(u"deutsch") != std::u16string::npos) {
    return ComparisonLanguage::de;
  }
  return ComparisonLanguage::none;
}

// Stricter than comparison_language about names: "German (Austria)" passes, but a text with
// "German" further in does not.
bool is_german(std::string_view language) {
  // The copy is needed because trim returns a view into a temporary that ends with this statement.
  std::u16string lowered(trim(to_utf16(language)));
  for (char16_t& c : lowered) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return lowered == u"de" || lowered.starts_with(u"de-") || lowered.starts_with(u"german") ||
         lowered.starts_with(u"deutsch");
}

// Collects the matches of the sign rows and of the rows for `language`, then thins them. With
// `none` only the sign rows run. The results are sorted by start and do not overlap, and a match
// whose number has no value is dropped before it can displace another.
std::vector<ComparisonExpression> comparison_expressions(std::u16string_view text, ComparisonLanguage language) {
  std::vector<ComparisonExpression> found;
  for (const Pattern& pattern : patterns()) {
    if (pattern.language != ComparisonLanguage::none && pattern.language != language) continue;
    for (const RegexMatch& match : pattern.regex.find_all(text)) {
      // The number is the only capturing group in each row of the table; the other groups are
      // non-capturing and must stay so.
      const auto& group = match.groups.empty() ? std::nullopt : match.groups.back();
      if (!group) continue;
      const auto value = normalise_number(text.substr(group->first, group->second - group->first), language);
      if (!value) continue;
      found.push_back({pattern.state, *value, match.begin, match.end});
    }
  }
  // Thinning: longer first at one start, then keep what overlaps nothing kept before.
  std::stable_sort(found.begin(), found.end(), [](const ComparisonExpression& a, const ComparisonExpression& b) {
    if (a.start != b.start) return a.start < b.start;
    return a.end - a.start > b.end - b.start;
  });
  std::vector<ComparisonExpression> kept;
  std::size_t kept_end = 0;  // kept spans are sorted and disjoint: the last end is enough
  for (auto& expression : found) {
    // In "no more than 5" the full phrase covers 0 to 14 and "more than 5" starts at 3, so only
    // lessOrEqual is kept and the opposite reading disappears.
    if (!kept.empty() && expression.start < kept_end) continue;
    kept_end = expression.end;
    kept.push_back(std::move(expression));
  }
  return kept;
}

// Works in two passes: expressions with a number first, then the signs no expression has covered,
// such as "=" or a sign without a number. "at least 5" and "≥ 5" both get the key
// "greaterOrEqual:5" and differ in whether the sign itself was written.
std::vector<ComparisonToken> comparison_tokens(std::u16string_view text, ComparisonLanguage language,
                                               const std::vector<TextSpan>& skip) {
  const std::u16string ascii = with_ascii_signs(text);
  // An unknown language is read with the English phrases and number rules.
  const ComparisonLanguage words = language == ComparisonLanguage::none ? ComparisonLanguage::en : language;
  std::vector<ComparisonToken> tokens;
  std::vector<TextSpan> expressions;
  for (const auto& expression : comparison_expressions(ascii, words)) {
    if (starts_inside(skip, expression.start)) continue;
    // Sliced from the original, so the token shows a full-width sign as it was written.
    const std::u16string_view written = text.substr(expression.start, expression.end - expression.start);
    const bool literal = std::u16string_view(u"≤≥≦≧＜＞<>").find(written.front()) != std::u16string_view::npos;
    tokens.push_back({std::u16string(written), expression.start, expression.state + ":" + expression.value, literal});
    expressions.push_back({expression.start, expression.end});
  }
  // The two-unit signs come first in the alternation; otherwise "<=" would be found as "<" and
  // then "=".
  static const Regex operators(u"<=|>=|!=|<>|[≤≥≦≧≠≡≈≃≅≪≫＜＞＝<>=]");
  static const Regex number_after(u"\\s*([+\\-]?\\d+(?:[.,]\\d+)*)");
  for (const RegexMatch& match : operators.find_all(text)) {
    if (starts_inside(skip, match.begin) || starts_inside(expressions, match.begin)) continue;
    const std::u16string_view sign = text.substr(match.begin, match.end - match.begin);
    std::string number;
    std::size_t end = match.end;
    // A sign with no number after it still becomes a token, with nothing behind the colon:
    // "equal:".
    if (const auto after = number_after.match_at(text, match.end)) {
      for (const char16_t c : text.substr(after->groups[0]->first, after->groups[0]->second - after->groups[0]->first)) {
        if (c == u',') {
          if (language == ComparisonLanguage::de) number.push_back('.');
        } else {
          // The capture holds only ASCII signs, digits, commas and full stops, so narrowing to
          // char loses nothing.
          number.push_back(static_cast<char>(c));
        }
      }
      end = after->end;
    }
    tokens.push_back({std::u16string(text.substr(match.begin, end - match.begin)), match.begin,
                      state_of(sign) + ":" + number, true});
  }
  // The second pass appended its signs after all the expressions, so the tokens are put back into
  // text order.
  std::stable_sort(tokens.begin(), tokens.end(),
                   [](const ComparisonToken& a, const ComparisonToken& b) { return a.index < b.index; });
  return tokens;
}

// Lists where "<", ">" and "=" act as comparison signs, so ">= 5" at 0 yields 0 and 1. Expressions
// in words or starting with "≤" or "≥" add nothing, and a bare "=" is no expression at all.
std::vector<std::size_t> comparison_operator_positions(std::u16string_view text, ComparisonLanguage language) {
  std::vector<std::size_t> positions;
  for (const auto& expression : comparison_expressions(text, language)) {
    const char16_t first = text[expression.start];
    if (first != u'<' && first != u'>') continue;
    for (std::size_t i = expression.start; i < expression.end; ++i) {
      if (text[i] == u'<' || text[i] == u'>' || text[i] == u'=') positions.push_back(i);
    }
  }
  return positions;
}

// The ASCII signs "<", ">" and "=" are not looked for, so "> 5" gives false while "＞ 5" gives
// true.
bool has_comparison_sign(std::u16string_view text) {
  constexpr std::u16string_view kSigns = u"≤≥≦≧≠≡≈≃≅≪≫＜＞＝";
  for (const char16_t c : text) {
    // Every sign lies at or above U+2243 (≃): most characters of a text are told apart at once.
    if (c >= u'≃' && kSigns.find(c) != std::u16string_view::npos) return true;
  }
  return false;
}

}  // namespace sorvantide::local_qa::symbols
