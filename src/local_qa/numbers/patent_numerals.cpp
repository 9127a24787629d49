#include "local_qa/numbers/patent_numerals.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "local_qa/numbers/alphanumeric_tokens.hpp"
#include "local_qa/numbers/recent_answers.hpp"
#include "local_qa/numbers/text_scan.hpp"

namespace sorvantide::local_qa::numbers {
namespace {

std::unordered_set<std::u16string> normalized_set(const std::vector<AlphanumericToken>& tokens) {
  std::unordered_set<std::u16string> out;
  for (const auto& token : tokens) out.insert(token.normalized);
  return out;
}

// What the other side offers for the check below, gathered once per side so that many
// numerals cost one lookup each.
struct SideIndex {
  std::unordered_set<std::u16string> alphanumeric;  // normalised alphanumeric tokens
  std::unordered_set<std::u16string> numbers;       // number tokens and glued numerals
  std::unordered_multimap<std::size_t, std::u16string> alphanumeric_ends;  // end -> normalised token
};

SideIndex index_side(const std::vector<AlphanumericToken>& alphanumeric, const NumberTokens& tokens,
                     const std::vector<JoinedNumeral>& glued) {
  SideIndex side;
  side.alphanumeric = normalized_set(alphanumeric);
  for (const auto& token : tokens) side.numbers.insert(token.normalized);
  for (const auto& numeral : glued) side.numbers.insert(numeral.normalized);
  for (const auto& token : alphanumeric) side.alphanumeric_ends.emplace(token.end(), token.normalized);
  return side;
}

// Whether the numeral may be separated: the other side does not keep the glued text as an
// identifier, and has its number (as a number token or a glued numeral of its own).
bool keeps(const JoinedNumeral& numeral, const SideIndex& own, const SideIndex& other) {
  if (other.alphanumeric.contains(to_lower_ascii(numeral.joined))) return false;
  const std::size_t joined_end = numeral.joined_index + numeral.joined.size();
  const auto [first, last] = own.alphanumeric_ends.equal_range(joined_end);
  for (auto it = first; it != last; ++it) {
    if (other.alphanumeric.contains(it->second)) return false;
  }
  return other.numbers.contains(numeral.normalized);
}

void add_digits(NumberTokens& tokens, const std::vector<JoinedNumeral>& numerals) {
  NumberTokens extra;
  for (const auto& numeral : numerals) extra.push_back({numeral.raw, numeral.normalized, numeral.index, false});
  merge_number_tokens(tokens, extra);
}

}  // namespace

namespace {

bool is_latin_or_mark(char32_t c) { return is_latin_letter(c) || is_mark(c); }
bool is_apostrophe_form(char32_t c) { return c < 0x10000 && is_apostrophe(static_cast<char16_t>(c)); }
bool is_word_join(char32_t c) { return c == U'-' || is_apostrophe_form(c); }

// The end of a word from `at`: letters and marks, then parts joined by "-" or an
// apostrophe, each taken whole (a join not followed by a letter or mark ends the word
// before the join).
std::size_t word_chain_end(std::u16string_view text, std::size_t at) {
  while (at < text.size() && is_latin_or_mark(code_point_at(text, at))) at += code_point_width(text, at);
  while (at < text.size() && is_word_join(text[at])) {
    std::size_t part = at + 1;
    while (part < text.size() && is_latin_or_mark(code_point_at(text, part))) part += code_point_width(text, part);
    if (part == at + 1) break;
    at = part;
  }
  return at;
}

// A Latin word glued to digits, neither glued to a letter, mark, digit or "_" before nor
// followed by one (or an apostrophe) after the digits. Scanned by hand: every start inside
// one joined word ends at the same place, so a word that carries no numeral is read once,
// not once per part ("C'C'C'…" would otherwise cost its length squared).
std::vector<JoinedNumeral> find_glued_reference_numerals(std::u16string_view text) {
  std::vector<JoinedNumeral> found;
  std::size_t at = 0;
  while (at < text.size()) {
    const char32_t c = code_point_at(text, at);
    const char32_t before = code_point_before(text, at);
    const bool starts = is_latin_letter(c) && !(at > 0 && (is_latin_or_mark(before) || is_ascii_digit(before) || before == U'_'));
    if (!starts) {
      at += code_point_width(text, at);
      continue;
    }
    const std::size_t word_end = word_chain_end(text, at);
    std::size_t digits_end = word_end;
    while (digits_end < text.size() && is_ascii_digit(text[digits_end])) ++digits_end;
    const char32_t after = digits_end < text.size() ? code_point_at(text, digits_end) : 0;
    const bool glued_after = after != 0 && (is_latin_or_mark(after) || is_ascii_digit(after) || after == U'_' ||
                                            is_apostrophe_form(after));
    if (digits_end == word_end || glued_after) {
      at = std::max(word_end, at + 1);
      continue;
    }
    const std::u16string word(text.substr(at, word_end - at));
    const std::u16string digits(text.substr(word_end, digits_end - word_end));
    if (word.size() >= 2) {  // "A1" is an identifier, not a word with its numeral
      found.push_back({digits, digits, word_end, std::u16string(text.substr(at, digits_end - at)), at, word + u" " + digits});
    }
    at = digits_end;
  }
  return found;
}
}  // namespace

// Asked by the number and the identifier rules of one segment: each thread keeps the last
// few answers.
std::vector<JoinedNumeral> glued_reference_numerals(std::u16string_view text) {
  thread_local RecentAnswers<std::vector<JoinedNumeral>> recent;
  return recent.get(text, [&] { return find_glued_reference_numerals(text); });
}

std::vector<JoinedNumeral> glued_function_word_numerals(std::u16string_view text, std::string_view language) {
  static const std::unordered_set<std::u16string> german = {
      u"ab",    u"am",     u"an",     u"auf",  u"aus",  u"bei",    u"bis",   u"durch", u"für",   u"gegen", u"im",
      u"in",    u"ins",    u"mit",    u"nach", u"neben", u"oder",  u"über",  u"unter", u"vom",   u"von",   u"vor",
      u"wobei", u"zu",     u"zum",    u"zur",  u"und",  u"weiter", u"sowie", u"welche", u"welcher", u"welches",
      u"die",   u"der",    u"das",    u"dem",  u"den",  u"des",    u"ein",   u"eine",  u"einem", u"einen", u"einer",
      u"eines"};
  static const std::unordered_set<std::u16string> english = {
      u"a",    u"an",  u"and", u"as",   u"at",      u"by",   u"for", u"from",  u"in",    u"into", u"of",
      u"on",   u"onto", u"or", u"the",  u"through", u"to",   u"via", u"while", u"with",  u"which", u"that"};
  const std::unordered_set<std::u16string>* words = nullptr;
  if (language_is(language, "de", "german")) words = &german;
  else if (language_is(language, "en", "english")) words = &english;
  if (words == nullptr) return {};
  static const Regex glued(u"(?<![\\p{L}0-9])([0-9]++)(\\p{L}++)");
  std::vector<JoinedNumeral> found;
  for (const auto& m : glued.find_all(text)) {
    std::u16string word(group_text(m, text, 2));
    std::u16string lower;
    for (const char16_t c : word) {
      lower.push_back(c == u'Ü' ? u'ü' : (c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c));
    }
    if (!words->contains(lower)) continue;
    const std::u16string digits(group_text(m, text, 1));
    found.push_back({digits, digits, m.begin, std::u16string(group_text(m, text)), m.begin, digits + u" " + word});
  }
  return found;
}

std::vector<JoinedNumeral> primed_reference_numerals(std::u16string_view source, std::u16string_view target) {
  static const Regex target_primed(u"(?<![\\p{L}0-9])([0-9]+)['’‘′ʼ＇]");
  std::unordered_set<std::u16string> primed;
  for (const auto& m : target_primed.find_all(target)) primed.insert(std::u16string(group_text(m, target, 1)));
  if (primed.empty()) return {};
  static const Regex word_then_primed(u"^([A-Z][A-Za-z-]*[a-z][A-Za-z-]*|[A-Z][a-z][A-Za-z-]*)([0-9]+)['’‘′ʼ＇]$");
  std::vector<JoinedNumeral> found;
  for (const auto& token : alphanumeric_tokens(source)) {
    const auto m = word_then_primed.search(token.raw);
    if (!m) continue;
    const std::u16string digits(group_text(*m, token.raw, 2));
    if (!primed.contains(digits)) continue;
    const std::u16string word(group_text(*m, token.raw, 1));
    found.push_back({digits, digits, token.index + group_begin(*m, 2), token.raw, token.index,
                     word + u" " + digits + token.raw.back()});
  }
  return found;
}

bool writes_spaces_between_words(std::string_view language) {
  if (language.empty()) return false;
  return !(language_is(language, "zh", "chinese") || language_is(language, "ja", "japanese") ||
           language_is(language, "th", "thai") || language_is(language, "lo", "lao") ||
           language_is(language, "km", "khmer") || language_is(language, "my", "burmese"));
}

SeparatedNumerals separate_joined_numerals(NumberTokens& source_tokens, NumberTokens& target_tokens,
                                           const std::vector<JoinedNumeral>& source_glued,
                                           const std::vector<JoinedNumeral>& target_glued,
                                           const std::vector<AlphanumericToken>& source_alphanumeric,
                                           const std::vector<AlphanumericToken>& target_alphanumeric) {
  const SideIndex source_side = index_side(source_alphanumeric, source_tokens, source_glued);
  const SideIndex target_side = index_side(target_alphanumeric, target_tokens, target_glued);
  SeparatedNumerals kept;
  for (const auto& numeral : source_glued) {
    if (keeps(numeral, source_side, target_side)) kept.source.push_back(numeral);
  }
  for (const auto& numeral : target_glued) {
    if (keeps(numeral, target_side, source_side)) kept.target.push_back(numeral);
  }
  add_digits(source_tokens, kept.source);
  add_digits(target_tokens, kept.target);
  return kept;
}

}  // namespace sorvantide::local_qa::numbers
