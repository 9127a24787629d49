#include "local_qa/numbers/alphanumeric_tokens.hpp"

#include "local_qa/numbers/recent_answers.hpp"
#include "local_qa/numbers/text_scan.hpp"

namespace sorvantide::local_qa::numbers {
namespace {

// Whether a quotation that `closing` would close is open before `at`: the nearest quote
// mark of its kind before the token is the opening one.
bool closes_open_quotation(std::u16string_view text, std::size_t at, char16_t closing) {
  const char16_t opening = closing == u'’' ? u'‘' : closing;
  for (std::size_t i = at; i-- > 0;) {
    const char16_t c = text[i];
    if (c == opening && (opening != u'\'' || i == 0 || !is_ascii_alnum(text[i - 1]))) return true;
    if (c == closing || c == u'\n') return false;
  }
  return false;
}

// Whether a backtick opens the run of non-blank text that the token at `at` ends:
// "`%.250s'" quotes the identifier, and its final apostrophe closes that quote.
bool backtick_opens_run(std::u16string_view text, std::size_t at) {
  for (std::size_t i = at; i-- > 0;) {
    const char16_t c = text[i];
    if (c == u'`') return true;
    if (is_white_space(c)) return false;
  }
  return false;
}

}  // namespace

bool is_apostrophe(char16_t c) {
  return c == u'\'' || c == u'’' || c == u'‘' || c == u'′' || c == u'ʼ' || c == u'＇';
}

namespace {

std::vector<AlphanumericToken> find_alphanumeric_tokens(std::u16string_view text) {
  std::vector<AlphanumericToken> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_ascii_alnum(text[i]) || (i > 0 && is_ascii_alnum(text[i - 1]))) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    bool letter = false;
    bool digit = false;
    const auto take_run = [&] {
      while (i < text.size() && is_ascii_alnum(text[i])) {
        letter = letter || is_ascii_letter(text[i]);
        digit = digit || is_ascii_digit(text[i]);
        ++i;
      }
    };
    take_run();
    while (i + 1 < text.size() && is_apostrophe(text[i]) && is_ascii_alnum(text[i + 1])) {
      ++i;
      take_run();
    }
    std::size_t end = i;
    if (end < text.size() && is_apostrophe(text[end])) {
      const char16_t last = text[end];
      if (last == u'′' || !(closes_open_quotation(text, begin, last) || backtick_opens_run(text, begin))) ++end;
    }
    i = end > i ? end : i;
    if (!letter || !digit) continue;
    AlphanumericToken token;
    token.raw = std::u16string(text.substr(begin, end - begin));
    token.index = begin;
    for (const char16_t c : token.raw) {
      if (c == u'.' || c == u',' || is_white_space(c)) continue;
      if (is_apostrophe(c)) token.normalized.push_back(u'\'');
      else token.normalized.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c);
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

}  // namespace

// The number and identifier rules of one segment ask for the tokens of the same texts
// several times; each thread keeps the last few answers.
std::vector<AlphanumericToken> alphanumeric_tokens(std::u16string_view text) {
  thread_local RecentAnswers<std::vector<AlphanumericToken>> recent;
  return recent.get(text, [&] { return find_alphanumeric_tokens(text); });
}

}  // namespace sorvantide::local_qa::numbers
