/*
 * Reports the Chinese words a target adds when its whole source is a short identifier. The source
 * is blanked of tags and judged first; then the folded target must hold that identifier exactly
 * once, with nothing beside it but Han, punctuation and white space. Failing a condition ends the
 * check without an issue. The Han runs found on the way are kept as offsets into the folded
 * target, and both message and highlights are cut from them.
 */
#include "local_qa/words/added_text.hpp"

#include <algorithm>
#include <array>
#include <string>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "local_qa/numbers/highlights.hpp"
#include "local_qa/punctuation/sentence_endings.hpp"
#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/regex.hpp"

namespace sorvantide::local_qa::words {
namespace {

// Short English words are prose, never an identifier standing alone.
bool is_short_english_word(std::u16string_view text) {
  static constexpr std::array<std::u16string_view, 28> words = {
      u"A",  u"I",  u"AM", u"AN", u"AS", u"AT", u"BE", u"BY", u"DO", u"GO", u"HE", u"IF", u"IN", u"IS",
      u"IT", u"ME", u"MY", u"NO", u"OF", u"OH", u"OK", u"ON", u"OR", u"SO", u"TO", u"UP", u"US", u"WE"};
  return std::find(words.begin(), words.end(), text) != words.end();
}

// One or two capitals, a capital and a digit, a digit and a capital, one or two Greek letters.
bool is_short_identifier(std::u16string_view text) {
  static const Regex pattern(u"[A-Z]{1,2}|[A-Z][0-9]|[0-9][A-Z]|[\\x{0391}-\\x{03A9}\\x{03B1}-\\x{03C9}]{1,2}");
  // Every alternative of the pattern lies in the basic plane, so two code units are enough, and
  // the size test spares longer sources the regex.
  return text.size() <= 2 && !is_short_english_word(text) && pattern.full_match(text);
}

// The source with its mark-up tags blanked, trimmed.
std::u16string bare_source(std::u16string_view source) {
  std::u16string text(source);
  // Tags turn into blanks of equal length, so the later spans still fit and the text around a tag
  // does not join: "B<b>2</b>" is no "B2".
  for (const auto& tag : punctuation::tag_spans(text)) std::fill(text.begin() + tag.begin, text.begin() + tag.end, u' ');
  return std::u16string(trim(text));
}

}  // namespace

void check_added_text(SegmentCheck& check) {
  const std::u16string identifier = bare_source(check.view.source.folded);
  if (identifier.empty() || !is_short_identifier(identifier)) return;
  const std::u16string& target = check.view.target.folded;
  const std::size_t at = target.find(identifier);
  // Searching again from `at + 1` also catches an overlapping repeat, such as "AA" in "AAA".
  if (at == std::u16string::npos || target.find(identifier, at + 1) != std::u16string::npos) return;
  // Apart from the identifier, only Han, punctuation and white space, and some Han.
  std::vector<TextSpan> runs;
  for (std::size_t i = 0; i < target.size();) {
    if (i == at) {
      i += identifier.size();
      continue;
    }
    const std::size_t begin = i;
    char32_t c = target[i++];
    if (U16_IS_LEAD(c) && i < target.size() && U16_IS_TRAIL(target[i])) c = U16_GET_SUPPLEMENTARY(c, target[i++]);
    if (numbers::is_han(c)) {
      // Only directly adjacent Han extend a run: "型B2号" gives two runs, "B2型号" the single run 2 to
      // 4.
      if (!runs.empty() && runs.back().end == begin) {
        runs.back().end = i;
      } else {
        runs.push_back({begin, i});
      }
    } else if (!u_ispunct(static_cast<UChar32>(c)) && !(c <= 0xFFFF && is_trim_space(static_cast<char16_t>(c)))) {
      return;
    }
  }
  if (runs.empty()) return;
  std::string joined;
  for (const auto& run : runs) {
    if (!joined.empty()) joined += ' ';
    joined += to_utf8(std::u16string_view(target).substr(run.begin, run.end - run.begin));
  }
  QAIssue& issue = check.add(RuleKey::added_text, Severity::minor,
                             check.texts().format(TextKey::addedTextTexts_message, {joined}));
  issue.target_highlights.emplace();
  for (const auto& run : runs) {
    issue.target_highlights->push_back(
        numbers::span_of(std::u16string_view(target).substr(run.begin, run.end - run.begin), run.begin));
  }
  numbers::highlight_target(issue, std::u16string_view(target).substr(runs[0].begin, runs[0].end - runs[0].begin),
                            runs[0].begin);
}

}  // namespace sorvantide::local_qa::words
