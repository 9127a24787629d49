#include <thread>

#include <gtest/gtest.h>

#include "local_qa/regex.hpp"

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

TEST(RegexTest, ManyGroupsAndRunawayPatterns) {
  std::u16string many;
  for (int i = 0; i < 80; ++i) many += u"(a)";
  const auto match = Regex(many).search(std::u16string(80, u'a'));
  ASSERT_TRUE(match);
  EXPECT_EQ(match->groups.size(), 80u);
  EXPECT_EQ(match->groups[79], (std::pair<std::size_t, std::size_t>{79, 80}));
  // Catastrophic backtracking hits the match limit and counts as no match.
  const Regex runaway(u"^(a+)+$");
  EXPECT_FALSE(runaway.search(std::u16string(40, u'a') + u"b"));
}

}  // namespace
}  // namespace sorvantide::local_qa
