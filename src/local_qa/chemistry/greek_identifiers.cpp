/*
 * Reports standalone Greek letters that differ between the source and target of a segment. Tags
 * are blanked, the letters of both sides are collected outside measurements, and they are grouped
 * into families by their lower-case form. Within a family equal letters are paired first, then
 * letters spelled out by name on the other side are cancelled, and the remainder becomes a
 * changed-letter finding, a count finding or both. That order matters, because a name may only
 * account for a letter that found no equal partner.
 */
#include "local_qa/chemistry/greek_identifiers.hpp"

#include <algorithm>
#include <map>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include "local_qa/numbers/highlights.hpp"
#include "local_qa/numbers/measurement_tokens.hpp"
#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/regex.hpp"

namespace sorvantide::local_qa::chemistry {
namespace {

struct GreekLetter {
  char32_t letter;  // variant folded
  std::u16string raw;
  std::size_t index;
};

// Written names of the lower-case letters.
const std::map<char32_t, std::u16string>& name_patterns() {
  static const std::map<char32_t, std::u16string> names = {
      {U'α', u"alpha|alfa"}, {U'β', u"beta"},  {U'γ', u"gamma"},   {U'δ', u"delta"},  {U'ε', u"epsilon"},
      {U'ζ', u"zeta"},       {U'η', u"eta"},   {U'θ', u"theta"},   {U'ι', u"iota"},   {U'κ', u"kappa"},
      {U'λ', u"lambda"},     {U'μ', u"mu|my"}, {U'ν', u"nu|ny"},   {U'ξ', u"xi"},     {U'ο', u"omicron|omikron"},
      {U'π', u"pi"},         {U'ρ', u"rho"},   {U'σ', u"sigma"},   {U'τ', u"tau"},    {U'υ', u"upsilon|ypsilon"},
      {U'φ', u"phi"},        {U'χ', u"chi"},   {U'ψ', u"psi"},     {U'ω', u"omega"},
  };
  return names;
}

// Makes symbol forms equal to the ordinary letter, so a micro sign matches a mu and a final sigma
// matches σ. Messages still show the letter as written, from GreekLetter::raw.
char32_t fold_variant(char32_t c) {
  switch (c) {
    case U'ϑ': return U'θ';
    case U'ϕ': return U'φ';
    case U'ϖ': return U'π';
    case U'ϱ': return U'ρ';
    case U'ϵ': return U'ε';
    case U'ϰ': return U'κ';
    case U'ς': return U'σ';
    case U'µ': return U'μ';
    case U'Ω': return U'Ω';
    default: return c;
  }
}

bool is_greek(char32_t c) {
  if (c < 0x80) return false;
  // The micro sign needs its own test because Unicode assigns it to the Common script, not to
  // Greek.
  if (c == U'µ' || c == U'Ω') return true;
  UErrorCode status = U_ZERO_ERROR;
  return u_isalpha(static_cast<UChar32>(c)) && uscript_getScript(static_cast<UChar32>(c), &status) == USCRIPT_GREEK;
}

bool is_latin_or_greek_letter(char32_t c) {
  if (c < 0x80) return numbers::is_ascii_letter(c);
  if (is_greek(c)) return true;
  UErrorCode status = U_ZERO_ERROR;
  return u_isalpha(static_cast<UChar32>(c)) && uscript_getScript(static_cast<UChar32>(c), &status) == USCRIPT_LATIN;
}

// `end` must be greater than 0, since the unit before it is read; greek_letters tests i > 0 first.
char32_t code_point_ending_at(std::u16string_view text, std::size_t end) {
  if (end >= 2 && U16_IS_TRAIL(text[end - 1]) && U16_IS_LEAD(text[end - 2])) {
    return U16_GET_SUPPLEMENTARY(text[end - 2], text[end - 1]);
  }
  return text[end - 1];
}

std::u16string blank_tags(std::u16string text) {
  static const Regex tag(u"<[^<>]*>");
  // Blanking keeps the length, so letter offsets found in the result also hold in the tagged text.
  for (const auto& m : tag.find_all(text)) std::fill(text.begin() + m.begin, text.begin() + m.end, u' ');
  return text;
}

// The standalone Greek letters of one side, outside its measurement tokens.
std::vector<GreekLetter> greek_letters(std::u16string_view text, std::u16string_view other) {
  std::vector<TextSpan> measurements;
  for (const auto& token : numbers::measurement_tokens(text, other)) measurements.push_back({token.index, token.end()});
  std::vector<GreekLetter> letters;
  // This index only moves forward along with i, which relies on the measurement tokens being in
  // ascending order.
  std::size_t next_measurement = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = numbers::code_point_at(text, i);
    const std::size_t width = numbers::code_point_width(text, i);
    const std::size_t end = i + width;
    if (is_greek(c)) {
      // Only Latin and Greek neighbours count as glue. The letter in "α-helix" or "α1" is
      // standalone, while those in "αβ" are not.
      const bool glued_left = i > 0 && is_latin_or_greek_letter(code_point_ending_at(text, i));
      const bool glued_right = end < text.size() && is_latin_or_greek_letter(numbers::code_point_at(text, end));
      // Directly after a digit, as in "5Ω", the sign is not taken as an identifier.
      const bool ohm_after_digit = (c == U'Ω' || c == U'Ω') && i > 0 && text[i - 1] >= u'0' && text[i - 1] <= u'9';
      while (next_measurement < measurements.size() && measurements[next_measurement].end <= i) ++next_measurement;
      const bool in_measurement =
          next_measurement < measurements.size() && measurements[next_measurement].begin <= i;
      if (!glued_left && !glued_right && !ohm_after_digit && !in_measurement) {
        letters.push_back({fold_variant(c), std::u16string(text.substr(i, width)), i});
      }
    }
    i = end;
  }
  return letters;
}

std::vector<HighlightSpan> name_spans(std::u16string_view text, char32_t lower) {
  const auto found = name_patterns().find(lower);
  if (found == name_patterns().end()) return {};
  // A name must not touch other Latin letters, so "pi" is not found in "pipe", but "beta2" matches
  // because a digit may follow. Case is ignored.
  const Regex name(u"(?<![A-Za-z])(?:" + found->second + u")(?:oxy[A-Za-z]*)?(?![A-Za-z])", Regex::icase);
  std::vector<HighlightSpan> spans;
  LimitBudget budget;
  for (const auto& m : name.find_all(text, &budget)) {
    spans.push_back(numbers::span_of(text.substr(m.begin, m.end - m.begin), m.begin));
  }
  return spans;
}

std::string utf8_of(char32_t c) {
  std::u16string text;
  if (c > 0xFFFF) {
    text += static_cast<char16_t>(U16_LEAD(c));
    text += static_cast<char16_t>(U16_TRAIL(c));
  } else {
    text += static_cast<char16_t>(c);
  }
  return to_utf8(text);
}

bool is_lower(char32_t c) { return u_islower(static_cast<UChar32>(c)); }

// Removes, from the last, up to `names` lower-case letters of `left`.
void cancel_by_names(std::vector<GreekLetter>& left, std::size_t names) {
  std::vector<bool> cancelled(left.size(), false);
  for (std::size_t k = left.size(); k-- > 0 && names > 0;) {
    if (!is_lower(left[k].letter)) continue;
    cancelled[k] = true;
    --names;
  }
  std::vector<GreekLetter> kept;
  for (std::size_t k = 0; k < left.size(); ++k) {
    if (!cancelled[k]) kept.push_back(std::move(left[k]));
  }
  left = std::move(kept);
}

}  // namespace

void check_greek_identifiers(SegmentCheck& check) {
  // Greek letters are the micro sign and characters from U+0370 up (surrogates included):
  // a segment with neither has no letter to compare.
  const auto may_hold_greek = [](std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x0370 || c == u'µ'; });
  };
  if (!may_hold_greek(check.view.source.folded) && !may_hold_greek(check.view.target.folded)) return;
  const std::u16string source_text = blank_tags(check.view.source.folded);
  const std::u16string target_text = blank_tags(check.view.target.folded);
  const auto source = greek_letters(source_text, target_text);
  const auto target = greek_letters(target_text, source_text);
  if (source.empty() && target.empty()) return;
  // Families (lower case) in order of first appearance, source first.
  std::vector<char32_t> families;
  for (const auto* side : {&source, &target}) {
    for (const auto& letter : *side) {
      // Upper and lower case share a family, so that Δ against δ can be reported as one change.
      const char32_t family = static_cast<char32_t>(u_tolower(static_cast<UChar32>(letter.letter)));
      if (std::find(families.begin(), families.end(), family) == families.end()) families.push_back(family);
    }
  }
  const Texts& texts = check.texts();
  // Group both sides' letters by family in one pass.
  std::map<char32_t, std::pair<std::vector<GreekLetter>, std::vector<GreekLetter>>> by_family;
  for (const auto& l : source) by_family[static_cast<char32_t>(u_tolower(static_cast<UChar32>(l.letter)))].first.push_back(l);
  for (const auto& l : target) by_family[static_cast<char32_t>(u_tolower(static_cast<UChar32>(l.letter)))].second.push_back(l);
  for (const char32_t family : families) {
    // Plain references, not a structured binding: lambdas below capture them.
    const auto& sides = by_family[family];
    const auto& source_letters = sides.first;
    const auto& target_letters = sides.second;
    // Pair equal letters: each source letter takes the first unused target letter equal to it.
    std::map<char32_t, std::vector<std::size_t>> unused;  // target positions, last first
    for (std::size_t k = target_letters.size(); k-- > 0;) unused[target_letters[k].letter].push_back(k);
    std::vector<bool> used(target_letters.size(), false);
    std::vector<GreekLetter> source_left;
    for (const auto& l : source_letters) {
      auto& positions = unused[l.letter];
      if (positions.empty()) {
        source_left.push_back(l);
        continue;
      }
      // The lists were filled from the last position to the first, so back() is the earliest
      // unused target letter.
      used[positions.back()] = true;
      positions.pop_back();
    }
    std::vector<GreekLetter> target_left;
    for (std::size_t k = 0; k < target_letters.size(); ++k) {
      if (!used[k]) target_left.push_back(target_letters[k]);
    }
    // A family whose letters all paired ends here, before the regex searches for its names.
    if (source_left.empty() && target_left.empty()) continue;
    // Letters written out by name on the other side are no mismatch.
    const auto source_names = name_spans(source_text, family);
    const auto target_names = name_spans(target_text, family);
    // The names are applied crosswise: an α in the source is settled by an "alpha" in the target,
    // and the other way round.
    cancel_by_names(source_left, target_names.size());
    cancel_by_names(target_left, source_names.size());

    const std::size_t pairs = std::min(source_left.size(), target_left.size());
    // Leftovers on both sides belong to one family yet are not equal, as with Δ → δ. A β replaced
    // by γ falls into two families and gives two count findings instead.
    if (pairs > 0) {
      std::string message = to_utf8(source_left.front().raw) + " → " + to_utf8(target_left.front().raw) + ".";
      QAIssue& issue = check.add(RuleKey::greek_identifier, Severity::major, std::move(message));
      issue.suggestion = std::string(texts.text(TextKey::greekIdentifierTexts_suggestion));
    }
    const auto count_issue = [&](const GreekLetter& letter) {
      // The counts cover the whole family, paired letters and names included: two α against one α
      // is reported as 2 and 1, not as one leftover.
      const std::string message = texts.format(
          TextKey::alphaNumericCountMessage,
          {to_utf8(letter.raw), std::to_string(source_letters.size() + source_names.size()),
           std::to_string(target_letters.size() + target_names.size())});
      QAIssue& issue = check.add(RuleKey::greek_count, Severity::major, message);
      issue.frequency_highlight_key = "greek:" + utf8_of(family);
      const auto spans = [](const std::vector<GreekLetter>& letters, const std::vector<HighlightSpan>& names) {
        std::vector<HighlightSpan> out;
        for (const auto& l : letters) out.push_back(numbers::span_of(l.raw, l.index));
        out.insert(out.end(), names.begin(), names.end());
        return out;
      };
      if (auto list = spans(source_letters, source_names); !list.empty()) issue.source_highlights = std::move(list);
      if (auto list = spans(target_letters, target_names); !list.empty()) issue.target_highlights = std::move(list);
    };
    // As `pairs` is the smaller of the two sizes, at most one of these conditions holds. The
    // letter passed on is the first one beyond the pairs.
    if (source_left.size() > pairs) count_issue(source_left[pairs]);
    if (target_left.size() > pairs) count_issue(target_left[pairs]);
  }
}

}  // namespace sorvantide::local_qa::chemistry
