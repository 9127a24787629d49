// The literal tests rules run before a costly search may only skip a search that cannot
// match: each case here asks the pattern itself and the test that guards it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "local_qa/literal_prefilter.hpp"
#include "local_qa/punctuation/sentence_endings.hpp"
#include "local_qa/regex.hpp"

namespace sorvantide::local_qa {
namespace {

std::u16string with_units(std::u16string text, std::initializer_list<char16_t> units) {
  for (const char16_t unit : units) text.push_back(unit);
  return text;
}

// Wherever a caseless pattern made of the words matches, CaselessWords finds one of them,
// also through the characters that case-fold onto a word's letters; where no word is
// written it finds none.
TEST(LiteralPrefilterTest, CaselessWordsFindWhatTheCaselessPatternMatches) {
  const CaselessWords words{u"species", u"strain", u"week", u"h\u00e4lf", u"drei\u00df", u"\u83cc"};
  const Regex pattern(u"species|strain|week|h\u00e4lf|drei\u00df|\u83cc", Regex::icase);
  const std::vector<std::u16string> texts = {
      u"",
      u"a new SPECIES of yeast",
      u"Strain B",
      u"every wee kitten",                     // the letters, not the word
      with_units(u"two wee", {0x212A}),        // Kelvin sign for k
      with_units(u"a ", {0x017F}) + u"train",  // long s for s
      u"die H\u00c4LFTE",                      // capital A with diaeresis
      with_units(u"DREI", {0x1E9E}),           // capital sharp s
      u"\u4e73\u9178\u83cc",
      u"spec ies, stra-in, hal f",
  };
  for (const auto& text : texts) {
    if (pattern.search(text)) {
      EXPECT_TRUE(words.found_in(text)) << to_utf8(text);
    }
  }
  EXPECT_TRUE(words.found_in(u"a new SPECIES of yeast"));
  EXPECT_TRUE(words.found_in(u"die H\u00c4LFTE"));
  for (const std::u16string text : {u"", u"every wee kitten", u"spec ies, stra-in, hal f"}) {
    EXPECT_FALSE(words.found_in(text)) << to_utf8(text);
  }
  const CaselessWords periods{u"month", u"day", u"week", u"for"};
  EXPECT_EQ(periods.found(u"For two MONTHS"), 0b1001u);
  EXPECT_EQ(periods.found(u"wee days"), 0b0010u);
  EXPECT_EQ(periods.found(u"none here"), 0u);

  // A first letter is tried only where the next character can continue one of its words:
  // single-letter words, non-ASCII second letters, folded second letters and words at the
  // very end of the text still count.
  const CaselessWords short_words{u"x", u"ok", u"ski", u"h\u00e4lf"};
  const Regex short_pattern(u"x|ok|ski|h\u00e4lf", Regex::icase);
  const std::vector<std::pair<std::u16string, bool>> rows = {
      {u"x", true},
      {u"is it OK", true},
      {u"zero o", false},  // the first letter of "ok" last, nothing after it
      {with_units(u"S", {0x212A}) + u"I", true},  // Kelvin sign for k
      {u"HAELFTE hal", false},
      {u"die H\u00c4LFTE", true},
      {u"sk sk-i s ki", false},
  };
  for (const auto& [text, found] : rows) {
    EXPECT_EQ(short_pattern.search(text).has_value(), found) << to_utf8(text);
    EXPECT_EQ(short_words.found_in(text), found) << to_utf8(text);
    EXPECT_EQ(short_words.found(text) != 0, found) << to_utf8(text);
  }
}

// tag_spans reads mark-up as the pattern </?[A-Za-z][^<>]*> finds it, left to right.
TEST(LiteralPrefilterTest, TagSpansFollowTheTagPattern) {
  const Regex tag(u"</?[A-Za-z][^<>]*>");
  const std::vector<std::u16string> texts = {
      u"plain text",
      u"<g id=\"1\">bold</g> and <x id=\"2\"/>",
      u"a < b > c",               // "<" before a blank is no tag
      u"<1> </2> <//a> </>",      // no letter after "<" or "</"
      u"<a<b>c>",                 // "<" inside: the tag starts again there
      u"<a b=\"x\"",              // never closed
      u"x<y>z<",
      u"<\u00e9t\u00e9>",         // a non-ASCII letter does not start a tag
      u"<b>\n</b>",
  };
  for (const auto& text : texts) {
    std::vector<TextSpan> expected;
    for (const auto& m : tag.find_all(text)) expected.push_back({m.begin, m.end});
    const auto spans = punctuation::tag_spans(text);
    ASSERT_EQ(spans.size(), expected.size()) << to_utf8(text);
    for (std::size_t k = 0; k < spans.size(); ++k) {
      EXPECT_EQ(spans[k].begin, expected[k].begin) << to_utf8(text);
      EXPECT_EQ(spans[k].end, expected[k].end) << to_utf8(text);
    }
  }
}

// The regex wrapper's quick validity test must still send a subject with a lone surrogate
// in any of its positions (short and long subjects) to the tolerant matcher.
TEST(LiteralPrefilterTest, LoneSurrogatesAreSeenAtEveryPosition) {
  const Regex digits(u"\\d+");
  for (const std::size_t length : {std::size_t{5}, std::size_t{300}}) {
    for (std::size_t at = 0; at < length; ++at) {
      std::u16string text(length, u'a');
      text[at] = static_cast<char16_t>(at % 2 == 0 ? 0xD800 : 0xDFFF);
      text += u" 42";
      const auto match = digits.search(text);
      ASSERT_TRUE(match) << "length " << length << " at " << at;
      EXPECT_EQ(match->begin, length + 1);
    }
  }
}

}  // namespace
}  // namespace sorvantide::local_qa
