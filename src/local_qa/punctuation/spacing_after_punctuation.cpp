#include "local_qa/punctuation/spacing_after_punctuation.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "local_qa/numbers/highlights.hpp"
#include "local_qa/punctuation/sentence_endings.hpp"
#include "local_qa/regex.hpp"
#include "local_qa/symbols/pairing.hpp"

namespace sorvantide::local_qa::punctuation {
namespace {

using numbers::highlight_target;

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// `code` is `name` alone or followed by one of `separators` and more.
bool code_is(std::string_view code, std::string_view name, std::u16string_view separators) {
  if (code.rfind(name, 0) != 0) return false;
  if (code.size() == name.size()) return true;
  return separators.find(static_cast<char16_t>(code[name.size()])) != std::u16string_view::npos;
}

bool names_one_of(std::string_view lowered, std::initializer_list<std::string_view> names) {
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view name) { return lowered.find(name) != std::string_view::npos; });
}

bool is_ascii_letter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool is_ascii_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool is_upper_ascii(char16_t c) { return c >= u'A' && c <= u'Z'; }

// Latin letters: ASCII, Latin-1 and the Latin Extended blocks (the multiplication and
// division signs sit among them and are no letters).
bool is_latin_letter(char16_t c) {
  if (is_ascii_letter(c)) return true;
  if (c == u'\u00D7' || c == u'\u00F7') return false;
  return (c >= u'\u00C0' && c <= u'\u024F') || (c >= u'\u1E00' && c <= u'\u1EFF');
}
bool is_latin_letter_or_digit(char16_t c) { return is_latin_letter(c) || is_ascii_digit(c); }

constexpr std::u16string_view kOpeningQuoteMarks = u"„‚“‘«»‹›\"";
constexpr std::u16string_view kSpacedPunctuation = u",;:.!?…";

bool is_opening_quote_mark(char16_t c) { return kOpeningQuoteMarks.find(c) != std::u16string_view::npos; }

// Marks the spans of every match of `pattern` in `mask`.
void mask_matches(std::vector<bool>& mask, std::u16string_view text, const Regex& pattern) {
  for (const auto& m : pattern.find_all(text)) std::fill(mask.begin() + m.begin, mask.begin() + m.end, true);
}

void mask_spans(std::vector<bool>& mask, const std::vector<TextSpan>& spans) {
  for (const auto& span : spans) {
    const std::size_t end = std::min(span.end, mask.size());
    if (span.begin < end) std::fill(mask.begin() + span.begin, mask.begin() + end, true);
  }
}

// Text between two `delimiter`s (code in backticks, formulas between "$" signs); an
// unpaired last delimiter opens nothing.
void mask_delimited(std::vector<bool>& mask, std::u16string_view text, char16_t delimiter) {
  std::size_t open = text.find(delimiter);
  while (open != std::u16string_view::npos) {
    const std::size_t close = text.find(delimiter, open + 1);
    if (close == std::u16string_view::npos) return;
    std::fill(mask.begin() + open, mask.begin() + close + 1, true);
    open = text.find(delimiter, close + 1);
  }
}

// What both spacing rules leave alone: addresses and other protected ranges, mark-up tags,
// code in backticks and text between "$" signs.
std::vector<bool> common_skipped(std::u16string_view text, const std::vector<TextSpan>& protected_ranges) {
  std::vector<bool> mask(text.size(), false);
  mask_spans(mask, protected_ranges);
  mask_spans(mask, tag_spans(text));
  mask_delimited(mask, text, u'`');
  mask_delimited(mask, text, u'$');
  return mask;
}

// Chemical locant lists (N,N-  1,2-  O,O'-) and bracketed letter lists ([a,b]), dotted
// formula groups (CuSO4.5H2O) and variant notations (p.Arg123, c.123).
const Regex& locant_lists() {
  static const Regex pattern(u"(?:[NOSP]['′]?|\\d+)(?:,(?:[NOSP]['′]?|\\d+))+(?=-|[A-Za-z])|\\[[a-z](?:,[a-z])+\\]");
  return pattern;
}
// One group of a dotted formula from `at`: digits, then element symbols (a capital, an
// optional small letter, digits), at least one. Its end, or npos when there is no symbol.
std::size_t formula_group_end(std::u16string_view text, std::size_t at, bool* has_digit) {
  std::size_t i = at;
  bool symbols = false;
  const auto digits = [&] {
    while (i < text.size() && is_ascii_digit(text[i])) {
      ++i;
      *has_digit = true;
    }
  };
  digits();
  while (i < text.size() && is_upper_ascii(text[i])) {
    symbols = true;
    ++i;
    if (i < text.size() && text[i] >= u'a' && text[i] <= u'z') ++i;
    digits();
  }
  return symbols ? i : std::u16string_view::npos;
}

// Dotted formula groups ("CuSO4.5H2O"): element groups joined by ".", each with a count
// ("USA.The" is two words). Read by hand in one pass: a regular expression backtracks
// over a long run of groups and gives up at its match limit.
void mask_dotted_formulas(std::vector<bool>& mask, std::u16string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    if (start > 0 && (is_ascii_letter(text[start - 1]) || is_ascii_digit(text[start - 1]))) {
      ++start;
      continue;
    }
    bool counted = false;
    std::size_t end = formula_group_end(text, start, &counted);
    if (end == std::u16string_view::npos) {
      ++start;
      continue;
    }
    bool every_group_counted = counted;
    std::size_t groups = 1;
    while (end < text.size() && text[end] == u'.') {
      bool group_counted = false;
      const std::size_t next = formula_group_end(text, end + 1, &group_counted);
      if (next == std::u16string_view::npos) break;
      every_group_counted = every_group_counted && group_counted;
      end = next;
      ++groups;
    }
    if (groups >= 2 && every_group_counted) std::fill(mask.begin() + start, mask.begin() + end, true);
    start = end;
  }
}

const Regex& variant_notations() {
  static const Regex pattern(u"(?<![A-Za-z])[pcgmnr]\\.(?:[A-Z][a-z]{2}\\d+|\\d+)");
  return pattern;
}

// For each "." that ends a run of initials (capital and dot, one or more: "U.S.", "J.R."),
// the position of the run's first capital; npos elsewhere. One pass, so a long run of
// initials is not walked again at every dot.
std::vector<std::size_t> initials_starts(std::u16string_view text) {
  std::vector<std::size_t> first(text.size(), std::u16string_view::npos);
  for (std::size_t dot = 1; dot < text.size(); ++dot) {
    if (text[dot] != u'.' || !is_upper_ascii(text[dot - 1])) continue;
    const bool continues = dot >= 3 && text[dot - 2] == u'.' && first[dot - 2] != std::u16string_view::npos;
    first[dot] = continues ? first[dot - 2] : dot - 1;
  }
  return first;
}

// "." at `dot` ends an abbreviation: e.g., i.e., z.B., u.a., d.h.; a capital's initial
// before another (U.S.); a run of initials before a capitalised word (J.R.Smith).
bool is_abbreviation_dot(std::u16string_view text, std::size_t dot, const std::vector<std::size_t>& initials) {
  const auto is_one_of = [](char16_t c, std::u16string_view set) { return set.find(c) != std::u16string_view::npos; };
  const auto starts_clear = [&](std::size_t at) { return at == 0 || !is_latin_letter(text[at - 1]); };
  const std::u16string_view rest = text.substr(dot + 1);
  if (dot >= 1 && starts_clear(dot - 1) && is_one_of(text[dot - 1], u"eizudEIZUD") && rest.size() >= 2 &&
      is_one_of(rest[0], u"gebahGEBAH") && rest[1] == u'.') {
    return true;
  }
  // The initials' first capital must not follow a letter ("USA." is a word).
  if (initials[dot] == std::u16string_view::npos || !starts_clear(initials[dot])) return false;
  if (rest.size() >= 2 && is_upper_ascii(rest[0]) && rest[1] == u'.') return true;
  return rest.size() >= 2 && is_upper_ascii(rest[0]) && rest[1] >= u'a' && rest[1] <= u'z';
}

bool is_number_separator(std::u16string_view text, std::size_t at) {
  if (at + 1 >= text.size() || !is_ascii_digit(text[at + 1])) return false;
  if (text[at] == u'.') return true;
  return text[at] == u',' && at > 0 && is_ascii_digit(text[at - 1]);
}

// The parentheses rule's words that are mathematical functions (sin(x) is no prose).
bool is_math_function(std::u16string_view word) {
  static const std::vector<std::string> functions = {
      "sin", "cos", "tan", "cot", "log", "ln", "exp", "sqrt", "abs", "min", "max", "det", "rank",
      "round", "floor", "ceil", "arcsin", "arccos", "arctan", "atan", "sinh", "cosh", "tanh"};
  const std::string lowered = lower_ascii(to_utf8(word));
  return std::find(functions.begin(), functions.end(), lowered) != functions.end();
}

bool is_all_capitals(std::u16string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char16_t c) { return !is_latin_letter(c) || is_upper_ascii(c) || (c >= u'\u00C0' && c <= u'\u00DE'); });
}

// Content that reads as a reference or an acronym glued to the word before it:
// "word(1)", "Claim(3a')", "Protein(ATP)".
bool wants_space_before(std::u16string_view content) {
  static const Regex reference(u"\\d+[A-Za-z]?['′]?");
  static const Regex acronym(u"[A-Za-z]{2,12}");
  if (reference.full_match(content)) return true;
  if (!acronym.full_match(content)) return false;
  return std::count_if(content.begin(), content.end(), is_upper_ascii) >= 2;
}

// Blanks: white space other than line breaks.
bool is_blank(char16_t c) { return c != u'\n' && c != u'\r' && is_trim_space(c); }

void report_missing_spaces(SegmentCheck& check, std::u16string_view target) {
  const std::vector<std::size_t> positions = missing_space_after_punctuation(target, check.scratch.protected_target);
  const Texts& texts = check.texts();
  // The run keeps one issue per segment, severity, category and message: only the first
  // position of each message is built (a long segment may hold thousands).
  bool reported[2] = {false, false};
  for (const std::size_t at : positions) {
    const bool before_quote = is_latin_letter_or_digit(target[at]) && is_opening_quote_mark(target[at + 1]);
    if (std::exchange(reported[before_quote ? 1 : 0], true)) continue;
    const std::string message(texts.text(before_quote ? TextKey::quoteSpacingText_message
                                                      : TextKey::addressQuoteTexts_checkSpacing));
    QAIssue& issue = check.add_to(check.scratch.address_and_punctuation_issues,
                                  before_quote ? RuleKey::quote_spacing : RuleKey::missing_space_after_punctuation,
                                  Severity::minor, message);
    issue.category = std::string(texts.spacing_issue_category());
    issue.suggestion = message;
    highlight_target(issue, target.substr(at, 2), at);
  }
}

// `checkParenthesisSpacing`.
void report_parenthesis_spacing(SegmentCheck& check, std::u16string_view target) {
  static const Regex pattern(
      u"(?<![\\p{L}\\p{N}_])(?:([A-Za-z\\x{00C0}-\\x{024F}]{3,})(\\h*))?\\(([^()\\r\\n]*)\\)", Regex::unicode_classes);
  const std::vector<bool> skipped = common_skipped(target, check.scratch.protected_target);
  const Texts& texts = check.texts();
  bool reported[3] = {false, false, false};
  const auto slice = [&](const std::optional<std::pair<std::size_t, std::size_t>>& group) {
    return group ? target.substr(group->first, group->second - group->first) : std::u16string_view();
  };
  for (const auto& m : pattern.find_all(target)) {
    if (skipped[m.begin]) continue;
    const std::u16string_view word = slice(m.groups[0]);
    const std::u16string_view blanks = slice(m.groups[1]);
    const std::u16string_view content = slice(m.groups[2]);
    if (!word.empty() && (is_math_function(word) || is_all_capitals(word))) continue;
    std::size_t leading = 0;
    while (leading < content.size() && is_blank(content[leading])) ++leading;
    const std::u16string_view trimmed = content.substr(leading);
    const bool missing = !word.empty() && blanks.empty() && wants_space_before(trimmed);
    const bool extra = leading > 0 && !trimmed.empty() && is_latin_letter_or_digit(trimmed[0]) &&
                       trimmed.find_first_of(u"=+*/^") == std::u16string_view::npos;
    if (!missing && !extra) continue;
    const int kind = missing && extra ? 2 : missing ? 1 : 0;
    if (std::exchange(reported[kind], true)) continue;  // one issue per message, as above
    const std::string message(missing && extra ? texts.text(TextKey::parenthesisSpacingTexts_missingAndExtra)
                              : missing        ? texts.spacing_issue_message()
                                               : texts.text(TextKey::parenthesisSpacingTexts_extraSpace));
    QAIssue& issue =
        check.add_to(check.scratch.address_and_punctuation_issues, RuleKey::parenthesis_spacing, Severity::minor, message);
    issue.category = std::string(texts.spacing_issue_category());
    std::u16string suggestion(word);
    suggestion += missing ? std::u16string(u" ") : std::u16string(blanks);
    suggestion += u'(';
    suggestion += extra ? trimmed : content;
    suggestion += u')';
    issue.suggestion = to_utf8(suggestion);
    highlight_target(issue, target.substr(m.begin, m.end - m.begin), m.begin);
  }
}

}  // namespace

bool is_space_after_punctuation_language(std::string_view language) {
  const std::string code = lower_ascii(language);
  for (const std::string_view name : {"en", "de", "fr", "es"}) {
    if (code_is(code, name, u"-")) return true;
  }
  return names_one_of(code, {"english", "german", "deutsch", "french", "spanish"});
}

bool is_parentheses_spacing_language(std::string_view language) {
  const std::string code = lower_ascii(language);
  for (const std::string_view name :
       {"de", "en", "fr", "es", "it", "pt", "nl", "sv", "da", "no", "fi", "pl", "cs", "sk", "ro", "hu", "tr"}) {
    if (code_is(code, name, u"-_")) return true;
  }
  return names_one_of(code, {"german", "english", "french", "spanish"});
}

std::vector<std::size_t> missing_space_after_punctuation(std::u16string_view target,
                                                         const std::vector<TextSpan>& protected_ranges) {
  std::vector<std::size_t> positions;
  if (target.size() < 2) return positions;
  std::vector<bool> skipped = common_skipped(target, protected_ranges);
  mask_matches(skipped, target, locant_lists());
  mask_dotted_formulas(skipped, target);
  mask_matches(skipped, target, variant_notations());

  const std::vector<std::size_t> initials = initials_starts(target);
  const symbols::QuotePairing quotes = symbols::quote_pairing(target);
  std::vector<bool> opening(target.size(), false);
  std::vector<bool> closing(target.size(), false);
  for (const std::size_t at : quotes.opening_indices) opening[at] = true;
  for (const std::size_t at : quotes.closing_indices) closing[at] = true;

  for (std::size_t c = 0; c + 1 < target.size(); ++c) {
    if (skipped[c]) continue;
    const char16_t here = target[c];
    const char16_t next = target[c + 1];
    if (is_latin_letter_or_digit(here) && is_opening_quote_mark(next) && opening[c + 1]) {
      positions.push_back(c);
      continue;
    }
    if (closing[c] && is_latin_letter_or_digit(next)) {
      positions.push_back(c);
      continue;
    }
    if (kSpacedPunctuation.find(here) == std::u16string_view::npos || closing[c + 1]) continue;
    std::size_t after = c + 1;
    if (is_opening_quote_mark(target[after])) ++after;
    if (after >= target.size() || !is_latin_letter_or_digit(target[after])) continue;
    if (is_number_separator(target, c)) continue;
    if (here == u':' && is_ratio_colon(target, c)) continue;
    if (here == u'.' && is_abbreviation_dot(target, c, initials)) continue;
    positions.push_back(c);
  }
  return positions;
}

void check_punctuation_spacing(SegmentCheck& check) {
  const std::u16string& target = check.view.target.folded;
  const std::string& language = check.run.target_lang;
  if (is_space_after_punctuation_language(language)) report_missing_spaces(check, target);
  if (is_parentheses_spacing_language(language)) report_parenthesis_spacing(check, target);
}

const Regex& chemical_locant_lists() { return locant_lists(); }

}  // namespace sorvantide::local_qa::punctuation
