/*
 * Compares how a source segment and its target spell upper-case, CamelCase, underscored and
 * letter-digit tokens, and adds the differences to the `SegmentCheck` as issues.
 * `check_token_case` cuts both folded texts into tokens with a lower-case key, picks the source
 * tokens worth comparing, and matches the two sides key by key in `check_key`.
 * `check_uppercase_tokens` and `check_camel_case_tokens` then look for words the target lacks.
 * They read the issues already on the check to skip words named there, so `check_token_case` has
 * to run before them. Positions are UTF-16 offsets into the folded texts.
 */
#include "local_qa/words/token_case.hpp"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "local_qa/chemistry/keyed_matching.hpp"
#include "local_qa/identifiers/indexed_identifiers.hpp"
#include "local_qa/numbers/highlights.hpp"
#include "local_qa/numbers/measurement_tokens.hpp"

namespace sorvantide::local_qa::words {
namespace {

using identifiers::plain_script_character;

bool is_ascii_upper(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool is_ascii_lower(char16_t c) { return c >= u'a' && c <= u'z'; }
bool is_ascii_letter(char16_t c) { return is_ascii_upper(c) || is_ascii_lower(c); }
bool is_ascii_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool is_ascii_word(char16_t c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == u'_'; }

// Latin letters (ASCII and the accented blocks) make tokens; Han and other scripts end them.
bool is_token_letter(char16_t c) {
  if (is_ascii_letter(c)) return true;
  // The multiplication and division signs lie inside this accented range but are operators, so
  // they are not letters here.
  if (c >= 0x00C0 && c <= 0x024F) return c != 0x00D7 && c != 0x00F7;
  // A sub- or superscript character counts by its plain form. One that stands for a digit can
  // continue a token but not start it.
  const auto plain = plain_script_character(c);
  return plain && !is_ascii_digit(*plain);
}
// Wider than `is_token_letter`: digits and "_" may continue a run, while `case_tokens` keeps a run
// only if its first character is a letter.
bool is_token_character(char16_t c) {
  return is_token_letter(c) || is_ascii_digit(c) || c == u'_' || plain_script_character(c).has_value();
}

// Maps unit by unit, so the length stays the same and a position found in the lowered copy is
// valid in the original text. `case_tokens` relies on this for compounds.
std::u16string lower_ascii(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) c = lower_unit(c);
  return out;
}

// The two letters must be adjacent: "iPhone" passes, "Phone" and "PHone" do not. The ICU tests
// make accented letters count too. Values shorter than two units give false.
bool has_lower_before_upper(std::u16string_view value) {
  for (std::size_t i = 1; i < value.size(); ++i) {
    if (u_islower(value[i - 1]) && u_isupper(value[i])) return true;
  }
  return false;
}

// True for an empty text, so callers test the length first.
bool all_in(std::u16string_view text, std::u16string_view alphabet) {
  return std::all_of(text.begin(), text.end(), [&](char16_t c) { return alphabet.find(c) != std::u16string_view::npos; });
}

// Ends of a whole ASCII word at [begin, end) of `text`; with `letters_only` a word ends at
// anything but an ASCII letter (digits and "_" included), as CamelCase tokens are cut.
bool whole_ascii_word(std::u16string_view text, std::size_t begin, std::size_t end, bool letters_only = false) {
  // In "BigQuery2" the part "BigQuery" is a whole word with `letters_only`, but not without it,
  // because the digit then belongs to the word.
  const auto inside = [letters_only](char16_t c) { return letters_only ? is_ascii_letter(c) : is_ascii_word(c); };
  return (begin == 0 || !inside(text[begin - 1])) && (end >= text.size() || !inside(text[end]));
}

// Whether `text` holds `base`, optionally followed by "s", as a whole ASCII word.
bool contains_word(std::u16string_view text, std::u16string_view base, bool ignore_case, bool letters_only = false) {
  // An empty needle would be found at every position.
  if (base.empty()) return false;
  const std::u16string haystack = ignore_case ? lower_ascii(text) : std::u16string(text);
  const std::u16string needle = ignore_case ? lower_ascii(base) : std::u16string(base);
  // A hit inside a longer word is rejected and the search moves on by one unit, so a later
  // whole-word hit is still found.
  for (std::size_t at = haystack.find(needle); at != std::u16string::npos; at = haystack.find(needle, at + 1)) {
    std::size_t end = at + needle.size();
    if (whole_ascii_word(haystack, at, end, letters_only)) return true;
    // With `ignore_case` the haystack is already lowered, so testing for "s" covers both cases;
    // the test for "S" matters only in the exact search.
    if (end < haystack.size() && (haystack[end] == u's' || (!ignore_case && haystack[end] == u'S')) &&
        whole_ascii_word(haystack, at, end + 1, letters_only)) {
      return true;
    }
  }
  return false;
}

// Upper-case words of two or more capitals with an optional plural "s", as whole ASCII words.
struct CapitalWord {
  // Keeps the plural "s", so callers that group by the capitals strip it themselves.
  std::u16string text;
  std::size_t index;
};
std::vector<CapitalWord> capital_words(std::u16string_view text) {
  std::vector<CapitalWord> words;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_ascii_word(text[i]) || (i > 0 && is_ascii_word(text[i - 1]))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_ascii_word(text[end])) ++end;
    const std::u16string_view word = text.substr(i, end - i);
    std::u16string_view base = word;
    if (base.size() > 2 && base.back() == u's') base.remove_suffix(1);
    // The base must be capitals throughout: "PCRs" is kept with its "s", while "AB1" and "AB_C"
    // give nothing, since digits and "_" belong to the word.
    if (base.size() >= 2 && std::all_of(base.begin(), base.end(), is_ascii_upper)) words.push_back({std::u16string(word), i});
    i = end;
  }
  return words;
}

bool is_figure_or_yes(std::u16string_view word) { return word == u"FIG" || word == u"FIGS" || word == u"FIGs" || word == u"YES"; }

// A source token the token case rule compares.
bool qualifies(const CaseToken& token, const QASettings& options, bool heading) {
  const std::u16string_view value = token.value;
  if (value.size() < 2 || value.size() > 24) return false;
  // Long tokens spelled only in the amino acid letters are left out whatever the settings. Shorter
  // ones such as "MAPK" go on to the tests below.
  if (value.size() >= 15 && all_in(value, u"ACDEFGHIKLMNPQRSTVWY")) return false;
  if (value.size() >= 20 && all_in(value, u"ACGUTRYWSKMDVHBN")) return false;
  // `raw` differs from `value` only where a sub- or superscript character was replaced by its
  // plain form, so this also detects such characters.
  const bool marked = value.find(u'_') != std::u16string_view::npos || token.raw != token.value;
  if (is_figure_or_yes(value) && !marked) return false;
  const std::u16string base = plural_base(value);
  const auto capitals = std::count_if(value.begin(), value.end(), is_ascii_upper);
  // Capitals are counted over the token, and two are needed: "AB1" passes, "A1" does not and can
  // qualify only as a mix of letters and digits or as a marked token.
  const bool upper_token = is_ascii_upper(base.front()) &&
                           std::all_of(base.begin(), base.end(), [](char16_t c) { return is_ascii_upper(c) || is_ascii_digit(c) || c == u'_'; }) &&
                           capitals >= 2;
  const bool letters_and_digits = std::any_of(value.begin(), value.end(), is_token_letter) &&
                                  std::any_of(value.begin(), value.end(), is_ascii_digit);
  // A heading switches off only the upper-case branch. CamelCase, letter-digit and marked tokens
  // still qualify in it, each under its own settings.
  return (options.all_upper_case && upper_token && !heading) || (options.camel_case && has_lower_before_upper(value)) ||
         (options.alpha_numeric && letters_and_digits) ||
         (marked && (options.all_upper_case || options.alpha_numeric || options.accuracy));
}

// Whether some token of `text` (a run of token characters that starts with a letter) could
// qualify: one with an underscore or a sub- or superscript character (marked), a digit,
// two capitals or a lower-case letter before a capital. Most sources have none, and their
// tokens need not be built.
bool may_hold_qualifying_token(std::u16string_view text) {
  // This must stay at least as wide as `qualifies`: `check_token_case` returns early on false, so
  // a new way to qualify that is not covered here would never be reached. It ignores the settings
  // and length limits, so true promises nothing.
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_token_character(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    if (!is_token_letter(text[i])) {  // a run that starts with a digit makes no token
      while (end < text.size() && is_token_character(text[end])) ++end;
      i = end;
      continue;
    }
    int capitals = 0;
    for (; end < text.size() && is_token_character(text[end]); ++end) {
      const char16_t c = text[end];
      // The test for 0x80 spares plain ASCII the script lookup.
      if (c == u'_' || is_ascii_digit(c) || (c >= 0x80 && plain_script_character(c).has_value())) return true;
      if (is_ascii_upper(c) && ++capitals >= 2) return true;
    }
    if (has_lower_before_upper(text.substr(i, end - i))) return true;
    i = end;
  }
  return false;
}

// `raw` and `index` serve the message and highlights; only the key decides what matches.
chemistry::KeyedItem keyed(const CaseToken& token, std::u16string key) { return {token.raw, token.index, std::move(key)}; }

// Takes the first `count` items, or fewer if the list is shorter.
std::vector<HighlightSpan> spans_of(const std::vector<chemistry::KeyedItem>& items, std::size_t count) {
  std::vector<HighlightSpan> spans;
  for (std::size_t i = 0; i < count && i < items.size(); ++i) spans.push_back(numbers::span_of(items[i].raw, items[i].index));
  return spans;
}

// The token case findings of one key (steps 3 to 6 of the rule).
void check_key(SegmentCheck& check, const std::u16string& key, const std::vector<CaseToken>& source_tokens,
               const std::vector<const CaseToken*>& qualifying, const std::vector<CaseToken>& target_tokens, bool heading) {
  // These items are keyed by `plural_base` with the case kept, unlike the lower-case `key` that
  // selects them. So "DNAs" agrees with "DNA", while "Dna" is left over on its side.
  std::vector<chemistry::KeyedItem> source, target, non_qualifying;
  bool camel_source = false;
  for (const auto* token : qualifying) {
    if (token->key != key) continue;
    source.push_back(keyed(*token, plural_base(token->value)));
    // One plain CamelCase token is enough to report the whole key as a CamelCase mismatch. Tokens
    // with "_" or script characters do not count for this.
    if (has_lower_before_upper(token->value) && token->value.find(u'_') == std::u16string::npos && token->raw == token->value) {
      camel_source = true;
    }
  }
  for (const auto& token : source_tokens) {
    // Tokens are told apart by address, because equal spellings can occur at several places.
    // `qualifying` must therefore point into this same `source_tokens` vector, not into a copy.
    if (token.key == key && std::none_of(qualifying.begin(), qualifying.end(), [&](const CaseToken* q) { return q == &token; })) {
      non_qualifying.push_back(keyed(token, plural_base(token.value)));
    }
  }
  std::vector<const CaseToken*> target_of_key;
  for (const auto& token : target_tokens) {
    if (token.key == key) {
      target.push_back(keyed(token, plural_base(token.value)));
      target_of_key.push_back(&token);
    }
  }
  // A token that is wholly absent from the target is no case difference, so nothing is reported
  // here.
  if (target.empty()) return;

  const chemistry::KeyedMatch match = chemistry::match_by_key(source, target);
  // Each source token without an exact match is paired with a leftover target token in list order.
  // With two missing and one remaining there is one pair, and the other missing token goes to the
  // count below.
  const std::size_t pairs = std::min(match.missing.size(), match.remaining.size());

  // Leftover target tokens beyond the pairs: those that a non-qualifying source token of
  // the key explains are set aside; of the rest, those that qualify or repeat a paired
  // target token count.
  std::vector<chemistry::KeyedItem> leftovers(match.remaining.begin() + static_cast<std::ptrdiff_t>(pairs), match.remaining.end());
  const chemistry::KeyedMatch explained = chemistry::match_by_key(non_qualifying, leftovers);
  std::vector<chemistry::KeyedItem> counted;
  for (const auto& item : explained.remaining) {
    // The item no longer carries the token's plain value, which `qualifies` needs, so the token is
    // found again by its position, which is unique within one text.
    const auto token = std::find_if(target_of_key.begin(), target_of_key.end(), [&](const CaseToken* t) { return t->index == item.index; });
    const bool qualifies_itself = token != target_of_key.end() && qualifies(**token, check.run.options, heading);
    // Source "DNA" against target "Dna" twice: the first "Dna" forms the pair, and the second does
    // not qualify by itself but still counts because it repeats the paired spelling.
    const bool repeats_pair = std::any_of(match.remaining.begin(), match.remaining.begin() + static_cast<std::ptrdiff_t>(pairs),
                                          [&](const chemistry::KeyedItem& paired) { return paired.raw == item.raw; });
    if (qualifies_itself || repeats_pair) counted.push_back(item);
  }

  // One issue covers the key: the message names the first pair, and the highlight lists are
  // assigned afterwards so that they span every pair.
  if (pairs > 0) {
    const RuleKey rule = camel_source ? RuleKey::camelcase_mismatch : RuleKey::case_mismatch;
    std::string message = to_utf8(match.missing.front().raw) + " → " + to_utf8(match.remaining.front().raw) + ".";
    QAIssue& issue = check.add(rule, Severity::major, std::move(message));
    numbers::highlight_source(issue, match.missing.front().raw, match.missing.front().index);
    numbers::highlight_target(issue, match.remaining.front().raw, match.remaining.front().index);
    issue.source_highlights = spans_of(match.missing, pairs);
    issue.target_highlights = spans_of(match.remaining, pairs);
  }
  // With `alpha_numeric` on, a key holding a digit gets the case issue above but no count issue
  // from here.
  const bool identifier_rule_reports = check.run.options.alpha_numeric &&
                                       std::any_of(key.begin(), key.end(), is_ascii_digit);
  if (identifier_rule_reports) return;
  chemistry::KeyedMatch rest;
  // The paired tokens were already reported as case differences, so only the missing tokens beyond
  // them enter the count. Source "DNA" twice and target "DNA" once gives no pair and one missing.
  rest.missing.assign(match.missing.begin() + static_cast<std::ptrdiff_t>(pairs), match.missing.end());
  rest.remaining = counted;
  // The target side of the count: the tokens matched exactly, the paired ones and the counted leftovers.
  std::vector<chemistry::KeyedItem> counted_target;
  for (const auto& item : target) {
    const bool leftover = std::any_of(leftovers.begin(), leftovers.end(), [&](const auto& l) { return l.index == item.index; });
    const bool kept = std::any_of(counted.begin(), counted.end(), [&](const auto& c) { return c.index == item.index; });
    // A leftover that was set aside is dropped from the total as well, so that the total agrees
    // with `rest.remaining`.
    if (!leftover || kept) counted_target.push_back(item);
  }
  std::vector<chemistry::KeyedItem> all_source = source;
  all_source.insert(all_source.end(), non_qualifying.begin(), non_qualifying.end());
  // The two lists were joined end to end, so sorting puts the tokens back in text order.
  std::sort(all_source.begin(), all_source.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
  // Counts compare tokens of one key: the key in lower case.
  for (auto* list : {&all_source, &counted_target, &rest.missing, &rest.remaining}) {
    for (auto& item : *list) item.key = key;
  }
  chemistry::add_count_mismatch_issue(check, RuleKey::case_count, all_source, counted_target, rest);
}

// Source words that a token case issue already names (tags removed, case ignored).
std::set<std::u16string> token_case_sources(const SegmentCheck& check) {
  // Reflects only the issues added so far. The entries are lower case, so callers must lower a
  // word before looking it up.
  std::set<std::u16string> listed;
  for (const auto& issue : check.issues) {
    if (issue.rule != RuleKey::case_mismatch && issue.rule != RuleKey::camelcase_mismatch) continue;
    if (issue.source_highlight) listed.insert(lower_ascii(to_utf16(*issue.source_highlight)));
    if (issue.source_highlights) {
      for (const auto& span : *issue.source_highlights) listed.insert(lower_ascii(to_utf16(span.text)));
    }
  }
  return listed;
}

}  // namespace

// Strips the "s" only after a capital: "PCRs" gives "PCR", while "cells" stays whole. A lone "s"
// is kept, so a token that is not empty never becomes empty.
std::u16string plural_base(std::u16string_view token) {
  if (token.size() >= 2 && token.back() == u's' && is_ascii_upper(token[token.size() - 2])) {
    return std::u16string(token.substr(0, token.size() - 1));
  }
  return std::u16string(token);
}

// Works in a fixed order: plain runs first, then compounds that displace them, then removal of
// what overlaps a measurement, then sorting. A null `only_keys` keeps every key; otherwise other
// tokens are skipped before any string is built for them.
std::vector<CaseToken> case_tokens(std::u16string_view text, const std::vector<TextSpan>& measurements,
                                   const std::vector<std::u16string>& extra_compounds,
                                   const std::vector<std::u16string>* only_keys) {
  // Whether the token of text[begin, end) has one of `only_keys` as its key, read in place.
  const auto wanted = [&](std::size_t begin, std::size_t end) {
    if (only_keys == nullptr) return true;
    const auto value_at = [&](std::size_t k) { return plain_script_character(text[k]).value_or(text[k]); };
    std::size_t length = end - begin;
    // Must follow the same plural rule as `make`, or tokens would be dropped although their key is
    // asked for. "PCRs" is compared by its first three characters with the key "pcr".
    if (length >= 2 && value_at(end - 1) == u's' && is_ascii_upper(value_at(end - 2))) --length;
    return std::any_of(only_keys->begin(), only_keys->end(), [&](const std::u16string& key) {
      if (key.size() != length) return false;
      for (std::size_t k = 0; k < length; ++k) {
        if (lower_unit(value_at(begin + k)) != key[k]) return false;
      }
      return true;
    });
  };
  const auto make = [&](std::size_t begin, std::size_t end) {
    CaseToken token;
    token.raw.assign(text.substr(begin, end - begin));
    token.index = begin;
    token.value = token.raw;
    for (char16_t& c : token.value) c = plain_script_character(c).value_or(c);
    // The key: plural_base of the value in lower case, made in one copy.
    const std::u16string_view value = token.value;
    const bool plural = value.size() >= 2 && value.back() == u's' && is_ascii_upper(value[value.size() - 2]);
    token.key.assign(value.substr(0, plural ? value.size() - 1 : value.size()));
    for (char16_t& c : token.key) c = lower_unit(c);
    return token;
  };
  std::vector<CaseToken> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_token_character(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_token_character(text[end])) ++end;
    // A run that starts with a digit is skipped as a whole, so "5Fu" does not yield "Fu".
    if (is_token_letter(text[i]) && wanted(i, end)) tokens.push_back(make(i, end));
    i = end;
  }
  // Compounds (case-insensitive, with an optional "s") replace the plain tokens they cover.
  const std::u16string lowered = extra_compounds.empty() ? std::u16string() : lower_ascii(text);
  for (const auto& compound : extra_compounds) {
    const std::u16string needle = lower_ascii(plural_base(compound));
    if (needle.empty()) continue;
    // Stepping by the needle's length keeps hits of one compound from overlapping.
    for (std::size_t at = lowered.find(needle); at != std::u16string::npos; at = lowered.find(needle, at + needle.size())) {
      std::size_t end = at + needle.size();
      if (end < lowered.size() && lowered[end] == u's') ++end;
      // Removes tokens that overlap the compound even partly, and does so before the key test, so
      // the pieces go even if the compound itself is not wanted.
      std::erase_if(tokens, [&](const CaseToken& t) { return t.index < end && t.index + t.raw.size() > at; });
      if (wanted(at, end)) tokens.push_back(make(at, end));
    }
  }
  // Comes after the compounds so that it removes those too. Both ranges are half-open, so a token
  // that merely touches a measurement stays.
  std::erase_if(tokens, [&](const CaseToken& t) {
    return std::any_of(measurements.begin(), measurements.end(),
                       [&](const TextSpan& m) { return t.index < m.end && t.index + t.raw.size() > m.begin; });
  });
  // Compounds were appended behind the plain tokens. Pairing and the "first" token in messages
  // depend on text order.
  std::sort(tokens.begin(), tokens.end(), [](const CaseToken& a, const CaseToken& b) { return a.index < b.index; });
  return tokens;
}

// A heading is a text whose letters are all Latin, that is not a mere list of abbreviations, and
// that has more than three words, over 60% of them in capitals. Case carries little meaning there,
// so the upper-case comparisons are skipped.
bool is_all_caps_heading(std::u16string_view source) {
  // A heading has words of two or more capitals; a text without two capitals in a row has none.
  bool capitals_in_a_row = false;
  for (std::size_t i = 1; i < source.size() && !capitals_in_a_row; ++i) {
    capitals_in_a_row = is_ascii_upper(source[i]) && is_ascii_upper(source[i - 1]);
  }
  if (!capitals_in_a_row) return false;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char16_t c = source[i];
    if (c < 0x80) continue;  // an ASCII letter is Latin
    if (!u_isalpha(c)) continue;
    UErrorCode status = U_ZERO_ERROR;
    // A single letter of another script, such as one Han character, rules out a heading. Signs and
    // punctuation outside ASCII do not.
    if (uscript_getScript(c, &status) != USCRIPT_LATIN) return false;
  }
  std::u16string_view text = trim(source);
  // Without this, the last entry of "ABS, ESP, TCS." would fail the abbreviation test.
  if (!text.empty() && (text.back() == u'.' || text.back() == u'。')) text.remove_suffix(1);
  // A list of abbreviations ("ABS, ESP / TCS") is not a heading.
  std::vector<std::u16string_view> parts;
  std::size_t start = 0;
  // Runs one step past the end so that the last part is stored too.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || std::u16string_view(u",，、;；/|\n\r").find(text[i]) != std::u16string_view::npos) {
      parts.push_back(trim(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  const auto abbreviation = [](std::u16string_view part) {
    if (part.size() >= 2 && (part.front() == u'(' || part.front() == u'（') && (part.back() == u')' || part.back() == u'）')) {
      part = part.substr(1, part.size() - 2);
    }
    std::u16string_view base = part;
    if (base.size() > 2 && base.back() == u's') base.remove_suffix(1);
    return base.size() >= 2 && is_ascii_upper(base.front()) &&
           std::all_of(base.begin(), base.end(), [](char16_t c) { return is_ascii_upper(c) || is_ascii_digit(c); });
  };
  // A text without separators is one part and goes on to the word count. So does a list with an
  // empty part, for example after a trailing comma, because an empty part is no abbreviation.
  if (parts.size() > 1 && std::all_of(parts.begin(), parts.end(), abbreviation)) return false;
  std::size_t words = 0, capitals = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (!is_ascii_letter(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_ascii_letter(text[end])) ++end;
    std::u16string_view word = text.substr(i, end - i);
    ++words;
    if (word.size() > 2 && word.back() == u's') word.remove_suffix(1);
    if (word.size() >= 2 && std::all_of(word.begin(), word.end(), is_ascii_upper)) ++capitals;
    i = end;
  }
  // Whole-number form of "more than 60%": with five words, three capitalised ones give 30 > 30 and
  // fail, while four give 40 > 30 and pass.
  return words > 3 && capitals * 10 > words * 6;
}

// Joins neighbouring hyphen parts that are CamelCase or capitals and keeps the run if it holds a
// lower-case letter directly before a capital. "GraphQL-API-based" gives "GraphQL-API", as "based"
// cannot join.
std::vector<CamelToken> camel_case_tokens(std::u16string_view text) {
  std::vector<CamelToken> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_ascii_letter(text[i])) {
      ++i;
      continue;
    }
    // One word with its "-" parts.
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    std::size_t at = i;
    for (;;) {
      std::size_t end = at;
      while (end < text.size() && is_ascii_letter(text[end])) ++end;
      parts.emplace_back(at, end);
      // A hyphen continues the word only if a letter follows, so a trailing or double hyphen ends
      // it.
      if (end + 1 < text.size() && text[end] == u'-' && is_ascii_letter(text[end + 1])) {
        at = end + 1;
        continue;
      }
      i = end;
      break;
    }
    const auto joinable = [&](const std::pair<std::size_t, std::size_t>& part) {
      std::u16string_view value = text.substr(part.first, part.second - part.first);
      if (has_lower_before_upper(value)) return true;
      // Allows a plural such as "APIs". The length test keeps a part that is only "s" from
      // becoming empty.
      if (value.size() > 1 && value.back() == u's') value.remove_suffix(1);
      return !value.empty() && std::all_of(value.begin(), value.end(), is_ascii_upper);
    };
    for (std::size_t k = 0; k < parts.size();) {
      if (!joinable(parts[k])) {
        ++k;
        continue;
      }
      std::size_t last = k;
      while (last + 1 < parts.size() && joinable(parts[last + 1])) ++last;
      const std::u16string_view run = text.substr(parts[k].first, parts[last].second - parts[k].first);
      // Runs of capitals alone, such as "DNA-RNA", are joined but dropped here.
      if (has_lower_before_upper(run)) tokens.push_back({std::u16string(run), parts[k].first});
      k = last + 1;
    }
  }
  return tokens;
}

void check_token_case(SegmentCheck& check) {
  const QASettings& options = check.run.options;
  const std::u16string& source = check.view.source.folded;
  const std::u16string& target = check.view.target.folded;
  std::vector<std::u16string> compounds;
  if (options.camel_case) {
    for (const auto& token : camel_case_tokens(source)) {
      // Only hyphenated tokens are passed on, since `case_tokens` would otherwise split them at
      // the hyphen; single words it finds by itself.
      if (token.value.find(u'-') != std::u16string::npos) compounds.push_back(token.value);
    }
  }
  // Leaves before the measurement spans and tokens of either text are built.
  if (compounds.empty() && !may_hold_qualifying_token(source)) return;
  const auto source_tokens = case_tokens(source, numbers::measurement_spans(source, target), compounds);
  const bool heading = is_all_caps_heading(source);
  std::vector<const CaseToken*> qualifying;
  std::vector<std::u16string> keys;
  for (const auto& token : source_tokens) {
    if (!qualifies(token, options, heading)) continue;
    // These pointers refer into `source_tokens`, which must not change until the last `check_key`
    // call.
    qualifying.push_back(&token);
    // Keeps the keys distinct and in order of first appearance, so issues follow the source text.
    if (std::find(keys.begin(), keys.end(), token.key) == keys.end()) keys.push_back(token.key);
  }
  if (qualifying.empty()) return;
  // Only target tokens of the source's keys are compared.
  const auto target_tokens = case_tokens(target, numbers::measurement_spans(target, source), compounds, &keys);
  for (const auto& key : keys) check_key(check, key, source_tokens, qualifying, target_tokens, heading);
}

void check_uppercase_tokens(SegmentCheck& check) {
  const std::u16string& source = check.view.source.folded;
  const std::u16string& target = check.view.target.folded;
  if (is_all_caps_heading(source)) return;
  const Texts& texts = check.texts();

  // The plural-s note: the same capitals with and without "s".
  const auto grouped = [](std::u16string_view text) {
    std::map<std::u16string, std::vector<chemistry::KeyedItem>> by_base;
    for (const auto& word : capital_words(text)) {
      if (is_figure_or_yes(word.text)) continue;
      std::u16string base = word.text.back() == u's' ? word.text.substr(0, word.text.size() - 1) : word.text;
      // The full word serves as the match key within its group, which makes "PCR" and "PCRs" count
      // as different.
      by_base[base].push_back({word.text, word.index, word.text});
    }
    return by_base;
  };
  const auto source_groups = grouped(source);
  const auto target_groups = grouped(target);
  for (const auto& [base, items] : source_groups) {
    const auto in_target = target_groups.find(base);
    if (in_target == target_groups.end()) continue;
    const auto match = chemistry::match_by_key(items, in_target->second);
    // Needs a leftover on both sides: source "PCRs" against target "PCR" is noted, but "PCR" twice
    // against "PCR" once is only a difference in number.
    if (match.missing.empty() || match.remaining.empty()) continue;
    std::string message = to_utf8(match.missing.front().raw) + " → " + to_utf8(match.remaining.front().raw) + ": " +
                          std::string(texts.text(TextKey::pluralSText));
    QAIssue& issue = check.add(RuleKey::plural_s, Severity::info, std::move(message));
    const std::size_t pairs = std::min(match.missing.size(), match.remaining.size());
    numbers::highlight_source(issue, match.missing.front().raw, match.missing.front().index);
    numbers::highlight_target(issue, match.remaining.front().raw, match.remaining.front().index);
    issue.source_highlights = spans_of(match.missing, pairs);
    issue.target_highlights = spans_of(match.remaining, pairs);
  }

  // Upper-case words of the source that the target does not carry.
  const auto listed = token_case_sources(check);
  std::set<std::u16string> seen;
  for (const auto& word : capital_words(source)) {
    if (word.text == u"FIG" || word.text == u"FIGS" || word.text == u"YES") continue;
    const std::u16string base = word.text.back() == u's' ? word.text.substr(0, word.text.size() - 1) : word.text;
    // The base is recorded before the lookup in `listed`, so once a word is skipped as already
    // named, its later singular or plural forms are skipped too.
    if (!seen.insert(base).second || listed.contains(lower_ascii(word.text))) continue;
    // Case is ignored because this looks only for absence: "Api" in the target is enough for
    // source "API".
    if (contains_word(target, base, true)) continue;
    QAIssue& issue = check.add(RuleKey::uppercase_missing, Severity::info,
                               texts.format(TextKey::missingToken, {std::string(texts.text(TextKey::uppercase)), to_utf8(word.text)}));
    numbers::highlight_source(issue, word.text, word.index);
    // AI and KI (German) name the same thing: point at the other spelling in the target.
    if (base == u"AI" || base == u"KI") {
      const std::u16string other = base == u"AI" ? u"KI" : u"AI";
      std::vector<HighlightSpan> spans;
      for (const auto& candidate : capital_words(target)) {
        const std::u16string candidate_base = candidate.text.back() == u's' ? candidate.text.substr(0, candidate.text.size() - 1) : candidate.text;
        if (candidate_base == other) spans.push_back(numbers::span_of(candidate.text, candidate.index));
      }
      // Without the other spelling in the target, the issue keeps its source highlight only. The
      // first span is read before the list is moved away.
      if (!spans.empty()) {
        issue.target_highlight = spans.front().text;
        issue.target_highlight_index = spans.front().index;
        issue.target_highlights = std::move(spans);
      }
    }
  }
}

void check_camel_case_tokens(SegmentCheck& check) {
  const std::u16string& source = check.view.source.folded;
  const std::u16string& target = check.view.target.folded;
  const Texts& texts = check.texts();
  const auto listed = token_case_sources(check);
  std::set<std::u16string> seen;
  for (const auto& token : camel_case_tokens(source)) {
    // Repeats are recognised by exact spelling, while words already named by a token case issue
    // are recognised regardless of case.
    if (!seen.insert(token.value).second || listed.contains(lower_ascii(token.value))) continue;
    // Tokens are cut at digits and "_": the target's copy is looked for by the same borders.
    if (contains_word(target, plural_base(token.value), false, true)) continue;
    QAIssue& issue = check.add(RuleKey::camelcase_missing, Severity::info,
                               texts.format(TextKey::missingToken, {std::string(texts.text(TextKey::camelCase)), to_utf8(token.value)}));
    numbers::highlight_source(issue, token.value, token.index);
  }
}

}  // namespace sorvantide::local_qa::words
