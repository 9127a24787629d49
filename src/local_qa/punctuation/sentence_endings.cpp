/*
 * Finds how a text ends and locates the punctuation runs, ratio colons and mark-up tags that the
 * spacing rules must recognise. To judge an ending, trailing closing marks and invisible
 * characters are peeled off, the punctuation before them is collected backwards, and ending_key
 * turns it into a form that can be compared across scripts. Views are shortened from the end
 * alone, so offsets stay valid in the text the caller passed. The functions keep no state apart
 * from their compiled patterns.
 */
#include "local_qa/punctuation/sentence_endings.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "local_qa/numbers/text_scan.hpp"
#include "local_qa/regex.hpp"

namespace sorvantide::local_qa::punctuation {
namespace {

using numbers::code_point_at;
using numbers::code_point_before;

// White space plus zero-width characters, direction controls and the byte order mark, which could
// otherwise hide the real last character.
bool is_trailing_invisible(char32_t c) {
  return u_isUWhiteSpace(c) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || c == 0x2060 ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// The opening-looking quotes are listed because some languages close with them, as in „Wort“ or
// »Wort«.
bool is_closing_mark(char32_t c) {
  const auto category = u_charType(c);
  return category == U_END_PUNCTUATION || category == U_FINAL_PUNCTUATION || c == U'"' || c == U'\'' || c == U'“' ||
         c == U'‘' || c == U'«' || c == U'‹';
}

// Punctuation by Unicode category that still ends no sentence: brackets, quotes, connectors and
// signs such as "%" or "/". Dashes are not in the list, so a final dash does count as an ending.
bool never_ending(char32_t c) {
  const auto category = u_charType(c);
  if (category == U_START_PUNCTUATION || category == U_END_PUNCTUATION || category == U_INITIAL_PUNCTUATION ||
      category == U_FINAL_PUNCTUATION || category == U_CONNECTOR_PUNCTUATION) {
    return true;
  }
  return std::u32string_view(U"\"'“‘«‹/\\%‰‱*#†‡※§¶").find(c) != std::u32string_view::npos;
}

bool is_ending_punctuation(char32_t c) { return u_ispunct(c) && !never_ending(c); }

// Number of UTF-16 units in the character before `end`: 2 for a surrogate pair, else 1. The
// callers make sure that there is a character to step over.
std::size_t width_before(std::u16string_view text, std::size_t end) {
  return end >= 2 && text[end - 1] >= 0xDC00 && text[end - 1] <= 0xDFFF && text[end - 2] >= 0xD800 &&
                 text[end - 2] <= 0xDBFF
             ? 2
             : 1;
}

bool is_chinese_blank(char16_t c) { return c == u'\t' || c == u' ' || c == u'\u00A0' || c == u'\u3000'; }
bool is_run_mark(char16_t c) { return std::u16string_view(u"，。；：！？、").find(c) != std::u16string_view::npos; }

}  // namespace

std::u16string_view strip_closing_marks(std::u16string_view text) {
  // Invisible characters and closing marks may alternate, so both are peeled in turn until neither
  // is left: `Done." )` loses ")", the blank and the quote, and "Done." remains.
  for (;;) {
    while (!text.empty() && is_trailing_invisible(code_point_before(text, text.size()))) {
      text.remove_suffix(width_before(text, text.size()));
    }
    if (text.empty() || !is_closing_mark(code_point_before(text, text.size()))) return text;
    text.remove_suffix(width_before(text, text.size()));
  }
}

// The run of ending punctuation at the very end of `text`, blanks inside and after it kept.
std::u16string ending_run(std::u16string_view text) {
  std::size_t start = text.size();
  std::size_t at = text.size();
  while (at > 0) {
    const char32_t c = code_point_before(text, at);
    // Blanks are stepped over without moving `start`, so they are kept just when a mark stands
    // before them: "Fig. " gives ". ", while "word " gives nothing. The U+FFFF bound rejects
    // characters whose cut-down value merely looks like a blank.
    if (is_trim_space(static_cast<char16_t>(c)) && c <= 0xFFFF) {
      --at;
      continue;
    }
    if (!is_ending_punctuation(c)) break;
    at -= width_before(text, at);
    start = at;
  }
  return std::u16string(text.substr(start));
}

std::u16string sentence_ending_punctuation(std::u16string_view text) { return ending_run(strip_closing_marks(text)); }

SentenceEnding sentence_ending(std::u16string_view text) {
  text = strip_closing_marks(text);
  SentenceEnding result;
  result.ending = sentence_ending_punctuation(text);
  // With punctuation at the very end there is no trailing word, and the search below is not
  // needed.
  if (!result.ending.empty()) return result;
  // The number is tried before the word because the word pattern stops at separators: for "3.5" it
  // would return just "5".
  static const Regex number(u"[+\\-]?[0-9]+(?:[.,][0-9]+)*$");
  static const Regex word(u"[\\p{L}\\p{M}\\p{N}]+(?:['’\\-][\\p{L}\\p{M}\\p{N}]+)*$");
  // Only the end of the text can hold the trailing word: searching its last stretch keeps
  // a long segment from being scanned once per start position.
  constexpr std::size_t kTail = 256;
  const std::size_t from = text.size() > kTail ? text.size() - kTail : 0;
  const std::u16string_view tail = text.substr(from);
  auto m = number.search(tail);
  if (!m) m = word.search(tail);
  if (!m) return result;
  // The match counts from the start of the tail, so the offset is moved back to the whole text
  // before it is used.
  m->begin += from;
  result.trailing_word = std::u16string(text.substr(m->begin));
  result.trailing_word_index = m->begin;
  // "Fig. 3": the ending is the "." of "Fig." with the blank after it.
  result.ending = ending_run(text.substr(0, m->begin));
  return result;
}

std::u16string ending_key(std::u16string_view ending) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  icu::UnicodeString normalized;
  // This constructor refers to the caller's characters without copying them; `false` says that
  // they are not null-terminated.
  const icu::UnicodeString input(false, reinterpret_cast<const UChar*>(ending.data()), static_cast<int32_t>(ending.size()));
  // NFKC turns full-width forms into ASCII ("！" to "!") and "…" into three dots. If it fails, the
  // ending is used as it came.
  if (U_SUCCESS(status)) normalized = nfkc->normalize(input, status);
  if (U_FAILURE(status)) normalized = input;
  std::u16string key;
  for (int32_t i = 0; i < normalized.length(); ++i) {
    char16_t c = normalized.charAt(i);
    if (u_isUWhiteSpace(c)) continue;
    if (c == u'。' || c == u'｡') c = u'.';
    else if (c == u'،') c = u',';
    else if (c == u'؛') c = u';';
    else if (c == u'؟') c = u'?';
    key.push_back(c);
  }
  std::u16string out;
  for (std::size_t i = 0; i < key.size();) {
    if (key[i] == u'.') {
      std::size_t j = i;
      while (j < key.size() && key[j] == u'.') ++j;
      // Three or more dots become one "…", so "...", "…" and "。。。" share a key. Blanks are already
      // gone, which makes ". . ." equal as well. One or two dots stay as they are.
      if (j - i >= 3) out.push_back(u'…');
      else out.append(j - i, u'.');
      i = j;
      continue;
    }
    out.push_back(key[i++]);
  }
  return out;
}

std::vector<TextSpan> suspicious_punctuation_runs(std::u16string_view text) {
  std::vector<TextSpan> runs;
  for (std::size_t i = 0; i < text.size();) {
    if (!is_run_mark(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    std::size_t marks = 1;
    std::u16string compact(1, text[i]);
    for (std::size_t j = end; j < text.size(); ++j) {
      if (is_run_mark(text[j])) {
        ++marks;
        compact.push_back(text[j]);
        // `end` moves on a mark and not on a blank, so blanks after the last mark stay outside the
        // run. "，  。 a" gives the span 0 to 4.
        end = j + 1;
      } else if (!is_chinese_blank(text[j])) {
        break;
      }
    }
    // `compact` holds the marks without blanks, so "？ ！" is let through like "？！".
    if (marks >= 2 && compact != u"？！" && compact != u"！？") runs.push_back({i, end});
    i = end;
  }
  return runs;
}

bool is_ratio_colon(std::u16string_view text, std::size_t index) {
  if (index >= text.size()) return false;
  const char16_t colon = text[index];
  if (colon != u':' && colon != u'：' && colon != u'∶') return false;
  // A number, or a range such as "1-2", must reach up to the colon and another number must follow
  // it. In "A4:3" the letter before the 4 rules it out, and in "10:30am" the letters after the 30
  // do.
  static const Regex before(
      u"(?<![A-Za-z0-9_.,])[(（\\[]?[+−\\-]?[0-9]+(?:[.,][0-9]+)?"
      u"(?:\\s*(?:-|−|–|—|~|～|to|bis|至|到)\\s*[+−\\-]?[0-9]+(?:[.,][0-9]+)?)?[)）\\]]?[ \\t\\x{A0}\\x{3000}]*$");
  static const Regex after(u"^[ \\t\\x{A0}\\x{3000}]*[(（\\[]?[+−\\-]?[0-9]+(?:[.,][0-9]+)?(?![A-Za-z0-9_])");
  // Looking back 64 units at most keeps the cost per colon bounded in a long text.
  const std::size_t from = index > 64 ? index - 64 : 0;
  return before.search(text.substr(from, index - from)).has_value() && after.search(text.substr(index + 1)).has_value();
}

// Each "<", "</" followed by an ASCII letter, then up to the next ">" with no "<" on the
// way (the pattern </?[A-Za-z][^<>]*> read left to right, without a regex per tag).
std::vector<TextSpan> tag_spans(std::u16string_view text) {
  std::vector<TextSpan> spans;
  std::size_t at = text.find(u'<');
  while (at != std::u16string_view::npos) {
    std::size_t name = at + 1;
    if (name < text.size() && text[name] == u'/') ++name;
    if (name < text.size() && numbers::is_ascii_letter(text[name])) {
      const std::size_t stop = text.find_first_of(u"<>", name + 1);
      if (stop != std::u16string_view::npos && text[stop] == u'>') {
        // Spans are half-open, in text order and without overlap, which mask_tags needs to copy
        // the text between them.
        spans.push_back({at, stop + 1});
        at = text.find(u'<', stop + 1);
        continue;
      }
    }
    // Not a tag: the search resumes at the next "<", so "<b<i>" still yields "<i>".
    at = text.find(u'<', at + 1);
  }
  return spans;
}

std::u16string mask_tags(std::u16string_view text) {
  const auto spans = tag_spans(text);
  if (spans.empty()) return std::u16string(text);
  std::u16string out;
  std::size_t at = 0;
  for (const auto& span : spans) {
    out.append(text.substr(at, span.begin - at));
    // U+FFFC is not white space, so the blanks on either side of a tag do not join into a double
    // space: "a <b> c" keeps two single ones.
    out.push_back(u'\uFFFC');
    at = span.end;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace sorvantide::local_qa::punctuation
