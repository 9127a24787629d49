#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "local_qa/regex.hpp"
#include "local_qa/utf16.hpp"

namespace sorvantide::local_qa {
namespace {

TEST(RegexTest, MatchesCountUtf16UnitsAndGroups) {
  const Regex pattern(u"(\\d+)\\s*(mm|cm)?");
  const auto match = pattern.search(u"𝐀 12 mm", 0);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->begin, 3u);  // the mathematical A is two UTF-16 units
  EXPECT_EQ(match->end, 8u);
  ASSERT_EQ(match->groups.size(), 2u);
  EXPECT_EQ(match->groups[1], (std::pair<std::size_t, std::size_t>{6, 8}));
  const auto no_unit = pattern.search(u"7", 0);
  ASSERT_TRUE(no_unit);
  EXPECT_EQ(no_unit->groups[1], std::nullopt);
  EXPECT_TRUE(Regex(u"a|ab").full_match(u"ab"));
  EXPECT_FALSE(Regex(u"a").full_match(u"ab"));
  EXPECT_THROW(Regex(u"(unclosed"), RegexError);
}

TEST(RegexTest, ResultsStayTheSameOnceCompiledToMachineCodeAndAcrossThreads) {
  const Regex pattern(u"\\b[A-Z]{2,}\\d*\\b", Regex::icase);
  const std::u16string text = u"see ABC12 and xyz, then Q";
  const auto expected = pattern.find_all(text);
  ASSERT_EQ(expected.size(), 5u);  // see, ABC12, and, xyz, then
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        const auto found = pattern.find_all(text);
        if (found.size() != expected.size() || found[0].begin != expected[0].begin) ++mismatches;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(RegexTest, ManyGroupsLoneSurrogatesAndRunawayPatterns) {
  std::u16string many;
  for (int i = 0; i < 80; ++i) many += u"(a)";
  const auto match = Regex(many).search(std::u16string(80, u'a'));
  ASSERT_TRUE(match);
  EXPECT_EQ(match->groups.size(), 80u);
  EXPECT_EQ(match->groups[79], (std::pair<std::size_t, std::size_t>{79, 80}));
  // A subject with a lone surrogate is still searched, as written.
  std::u16string broken = u"a";
  broken.push_back(static_cast<char16_t>(0xD800));
  broken += u"b 12";
  const auto after_lone_surrogate = Regex(u"\\d+").search(broken);
  ASSERT_TRUE(after_lone_surrogate);
  EXPECT_EQ(after_lone_surrogate->begin, 4u);
  EXPECT_TRUE(Regex(u"b").match_at(broken, 2).has_value());
  // Catastrophic backtracking hits the match limit and counts as no match.
  const Regex runaway(u"^(a+)+$");
  EXPECT_FALSE(runaway.search(std::u16string(40, u'a') + u"b"));
  // A start position that runs out of steps is skipped; a match after it is still found.
  LimitBudget budget;
  const auto later = Regex(u"(a+)+$|b").search(std::u16string(25, u'a') + u"c b", 0, &budget);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->begin, 27u);
  EXPECT_GT(budget.skipped_starts, 0u);
  EXPECT_FALSE(budget.exhausted);
}

TEST(RegexTest, SurrogatesAnywhereInSubjectsOfEveryLength) {
  // Lengths around each stride of the surrogate scan and the long-subject threshold; a
  // surrogate first, inside or last. Every subject is kept alive while it is asked about.
  struct Subject {
    std::u16string text;
    bool valid;
    std::string name;
  };
  std::vector<Subject> subjects;
  for (const std::size_t length : {2, 3, 4, 7, 15, 16, 17, 31, 32, 33, 47, 255, 256, 257, 300}) {
    for (const std::size_t at : {std::size_t{0}, std::min(length / 2, length - 2), length - 2}) {
      const std::string where = std::to_string(length) + "@" + std::to_string(at);
      std::u16string text(length, u'a');
      text[at] = 0xD83D;  // a pair
      text[at + 1] = 0xDE00;
      subjects.push_back({text, true, "pair " + where});
      text[at + 1] = u'b';  // a lone high surrogate
      subjects.push_back({text, false, "lone high " + where});
      text[at] = u'b';
      text[at + 1] = 0xDC00;  // a lone low surrogate
      subjects.push_back({text, false, "lone low " + where});
    }
    subjects.push_back({std::u16string(length, u'\uD7FF'), true, "just below the surrogates " + std::to_string(length)});
    subjects.push_back({std::u16string(length, u'\uE000'), true, "just above the surrogates " + std::to_string(length)});
  }
  for (int round = 0; round < 2; ++round) {  // the second round asks again about the same buffers
    for (const auto& subject : subjects) {
      SCOPED_TRACE(subject.name);
      EXPECT_EQ(valid_utf16(subject.text), subject.valid);
    }
  }
}

// A long buffer that was well-formed when first searched and then holds a lone surrogate at
// the same address and length (as a freed text and a new one can) is read afresh: searches
// over it take the tolerant path instead of trusting an earlier answer.
TEST(RegexTest, ChangedLongSubjectAtTheSameAddressIsCheckedAgain) {
  std::u16string text(300, u'a');
  text[200] = u'b';
  const Regex b(u"b");
  ASSERT_TRUE(valid_utf16(text));
  ASSERT_EQ(b.find_all(text).size(), 1u);
  const char16_t* address = text.data();
  text[100] = 0xD800;  // a lone high surrogate before the b
  ASSERT_EQ(text.data(), address);
  EXPECT_FALSE(valid_utf16(text));
  const auto after = b.search(text, 0);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->begin, 200u);
  EXPECT_TRUE(Regex(u"^a+$").full_match(std::u16string_view(text).substr(0, 100)));
  EXPECT_FALSE(Regex(u"^a+b").match_at(text, 0));  // the lone unit is no character

  // A text named while it was well-formed is forgotten when its scope ends.
  text[100] = u'a';
  {
    const WellFormedText named(text);
    EXPECT_TRUE(valid_utf16(text));
  }
  text[100] = 0xDC00;  // a lone low surrogate
  EXPECT_FALSE(valid_utf16(text));
}

// Inside a named text a slice is judged by its ends: ill-formed only where it cuts a pair.
TEST(RegexTest, SlicesOfANamedTextAreJudgedByTheirEnds) {
  std::u16string text(600, u'a');
  text[300] = 0xD83D;  // a pair at 300..301
  text[301] = 0xDE00;
  const std::u16string_view all(text);
  struct Row {
    std::size_t begin, end;
    bool valid;
  };
  const Row rows[] = {
      {0, 600, true},   // the whole text
      {0, 302, true},   // ends after the pair
      {0, 301, false},  // ends between its halves
      {301, 600, false},  // starts between them
      {300, 600, true},
      {10, 290, true},  // away from the pair
      // Short slices are judged the same way, down to a single unit.
      {299, 302, true},
      {299, 301, false},  // ends between the halves
      {301, 310, false},  // starts between them
      {300, 301, false},  // the high half alone
      {301, 302, false},  // the low half alone
      {302, 303, true},
      {300, 300, true},   // empty
  };
  const auto judge_all = [&] {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::to_string(row.begin) + ".." + std::to_string(row.end));
      EXPECT_EQ(valid_utf16(all.substr(row.begin, row.end - row.begin)), row.valid);
    }
  };
  judge_all();  // unnamed: every slice read in full
  {
    const WellFormedText named(text);
    judge_all();
    // A copy elsewhere is not inside the named text and is read in full.
    std::u16string copy = text.substr(0, 301);
    EXPECT_FALSE(valid_utf16(copy));
  }
  // A text with a lone surrogate is never named: its slices are still read in full.
  text[301] = u'a';
  const WellFormedText not_named(text);
  EXPECT_FALSE(valid_utf16(all.substr(0, 600)));
  EXPECT_TRUE(valid_utf16(all.substr(301, 299)));
  EXPECT_FALSE(valid_utf16(all.substr(250, 60)));
}

// `\s` reads white space as the pages' JavaScript does, wherever the escape stands; escaped
// backslashes, quoted text and the other ASCII classes keep their meaning.
TEST(RegexTest, WhiteSpaceEscapesReadUnicodeSpaceLikeJavaScript) {
  struct Row {
    std::u16string_view pattern;
    std::u16string_view text;
    bool matches;
  };
  const Row rows[] = {
      {u"^\\s$", u"\u00A0", true},           // no-break space
      {u"^\\s$", u"\u202F", true},           // narrow no-break space
      {u"^\\s$", u"\u3000", true},           // ideographic space
      {u"^\\s$", u"\uFEFF", true},           // byte-order mark
      {u"^\\s$", u"\u2009", true},           // thin space
      {u"^\\s$", u"\u0085", false},          // next line is no JavaScript white space
      {u"^\\s$", u"\u200B", false},          // zero-width space neither
      {u"^50\\s?%$", u"50\u202F%", true},
      {u"^1\\.\\s+Open$", u"1.\u00A0Open", true},
      {u"^\\S+$", u"a\u00A0b", false},
      {u"^\\S+$", u"ab", true},
      {u"^[\\s,]+$", u", \u3000", true},       // inside a class
      {u"^[^\\s]+$", u"a\u202Fb", false},      // negated class
      {u"^[\\S]+$", u"a\u00A0b", false},       // \S inside a class
      {u"^\\\\s$", u"\\s", true},             // an escaped backslash and a letter s
      {u"^\\Q\\s\\E$", u"\\s", true},           // quoted text stays literal
      {u"^[]\\s]+$", u"]\u00A0", true},        // a literal ] first in a class
      {u"^[[:alpha:]\\s]+$", u"ab\u00A0c", true},
      {u"^\\d$", u"\uFF15", false},           // digits stay ASCII
      {u"^\\w$", u"\u00E9", false},           // word characters stay ASCII
      {u"caf\\bé", u"café", true},            // so do word boundaries
  };
  for (const unsigned flags : {unsigned{Regex::none}, unsigned{Regex::javascript_escapes}}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(to_utf8(row.pattern) + " on " + to_utf8(row.text) + " flags " + std::to_string(flags));
      EXPECT_EQ(Regex(row.pattern, flags).search(row.text).has_value(), row.matches);
    }
  }
}

TEST(RegexTest, CharactersWrittenByTheirCodeAsInThePagesExpressions) {
  struct Row {
    std::u16string_view pattern;
    std::u16string_view text;
    bool matches;
  };
  const Row rows[] = {
      {u"^\\x41$", u"A", true},
      {u"^caf\\u00e9$", u"café", true},
      {u"^caf\\u{E9}$", u"café", true},
      {u"^\\u{1F600}$", u"\U0001F600", true},
      {u"^\\x4$", u"x4", true},  // not two hexadecimal digits: a plain x
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(to_utf8(row.pattern) + " on " + to_utf8(row.text));
    EXPECT_EQ(Regex(row.pattern, Regex::javascript_escapes).search(row.text).has_value(), row.matches);
  }
  // PCRE2's own syntax, for the rules' patterns, has no \u.
  EXPECT_THROW(Regex(u"caf\\u00e9"), RegexError);
  EXPECT_TRUE(Regex(u"^\\x{E9}$").search(u"é").has_value());
}

// Matches tied to a position run on anchored forms of the pattern: they still see the text
// before the position, never scan on past it, and a whole-text match holds at both ends.
TEST(RegexTest, AnchoredMatchesSeeTheTextBeforeAndStayAtTheirPosition) {
  struct Row {
    std::u16string_view pattern;
    std::u16string_view text;
    std::size_t at;
    std::optional<std::size_t> end;  // of the match at `at`
  };
  const Row rows[] = {
      {u"(?<![A-Za-z])\\d+", u"ab12 34", 2, std::nullopt},  // glued to a letter before `at`
      {u"(?<![A-Za-z])\\d+", u"ab12 34", 5, 7},
      {u"\\d+", u"ab12 34", 0, std::nullopt},  // no scan on to the digits
      {u"\\bmm", u"5mm mm", 1, std::nullopt},
      {u"\\bmm", u"5mm mm", 4, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(to_utf8(row.pattern) + " on " + to_utf8(row.text) + " at " + std::to_string(row.at));
    const Regex pattern(row.pattern);
    // Many times over, and on several threads: the anchored forms are made once and shared.
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < 100; ++i) {
          const auto m = pattern.match_at(row.text, row.at);
          if (m.has_value() != row.end.has_value() || (m && (m->begin != row.at || m->end != *row.end))) ++mismatches;
        }
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
  }
  EXPECT_TRUE(Regex(u"a+b").full_match(u"aaab"));
  EXPECT_FALSE(Regex(u"a+b").full_match(u"aaabc"));
  EXPECT_FALSE(Regex(u"a+b").full_match(u"xaaab"));
  EXPECT_TRUE(Regex(u"a|ab").full_match(u"ab")) << "a whole-text match tries the other alternatives";
}

}  // namespace
}  // namespace sorvantide::local_qa
