/*
 * Feeds sample texts to Utf8Stream in pieces of every size and checks the verdict that finish
 * gives. utf16_length judges the same text whole and must agree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/utf8.hpp"

namespace sorvantide::util {
namespace {

// Text checked piece by piece is accepted or refused as the whole text would be, wherever
// the pieces are cut, even inside a character.
TEST(Utf8StreamTest, PiecesAreCheckedAsTheWholeText) {
  struct Case {
    const char* label;
    std::string text;
    bool well_formed;
  };
  // Some literals are split because a hex escape takes every hex digit after it: "\x9f" followed
  // directly by "e" would be read as one escape.
  const std::vector<Case> cases{
      {"empty", "", true},
      {"ASCII", "<html>a & b</html>", true},
      {"two, three and four bytes", "Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x98\x80.", true},
      {"a character cut off at the end", "ab\xe2\x82", false},
      {"a lone continuation byte", "a\x80" "b", false},
      {"an overlong form", "\xc0\xaf", false},
      {"a surrogate written as UTF-8", "\xed\xa0\x80", false},
      {"past U+10FFFF", "\xf4\x90\x80\x80", false},
      {"a byte that never begins a character", "a\xff" "b", false},
      {"a character broken by ASCII", "\xe2\x82" "x", false},
  };
  for (const auto& c : cases) {
    // Going one past the size lets the empty text run once too, with finish called and nothing
    // fed.
    for (std::size_t piece = 1; piece <= c.text.size() + 1; ++piece) {
      SCOPED_TRACE(std::string(c.label) + ", pieces of " + std::to_string(piece));
      Utf8Stream stream;
      for (std::size_t at = 0; at < c.text.size(); at += piece) stream.feed(std::string_view(c.text).substr(at, piece));
      EXPECT_EQ(stream.finish(), c.well_formed);
      EXPECT_EQ(utf16_length(c.text).has_value(), c.well_formed) << "the whole text disagrees";
    }
  }
}

}  // namespace
}  // namespace sorvantide::util
