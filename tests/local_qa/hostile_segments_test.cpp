// Hostile segments, generated: long digit runs, ranges, hyphen runs, thousands of tags or
// measurements. Every family must check them in time near-linear in the segment's length,
// without losing the genuine findings that follow the hostile part. The bound on the
// whole set is generous (each segment checks in well under a second); it is there to
// catch the quadratic and cubic scans that took tens of seconds per segment.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "local_qa/engine.hpp"
#include "local_qa/regex.hpp"
#include "local_qa/tags/inline_tags.hpp"

namespace sorvantide::local_qa {
namespace {

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

struct HostileCase {
  std::string name;
  std::string source;
  std::string target;
  // A rule that must still report on the genuine difference after the hostile part.
  std::optional<RuleKey> still_found;
};

std::vector<QAIssue> run_one(const HostileCase& c) {
  document::Segment segment;
  segment.id = "s1";
  segment.display_id = "1";
  segment.source = c.source;
  segment.target = c.target;
  RunInput input;
  input.segments.push_back(&segment);
  input.target_lang = "de-DE";
  input.context.source_lang = "en-US";
  return run_local_rules(input);
}

TEST(HostileSegments, EveryFamilyChecksLongSegmentsInNearLinearTime) {
  constexpr std::size_t kLength = 100'000;
  const std::vector<HostileCase> cases = {
      {"digit run", repeat("1", kLength), repeat("1", kLength), std::nullopt},
      {"dotted digits before a percent change", repeat("1.", kLength / 2) + " 5 %",
       repeat("1.", kLength / 2) + " 6 %", RuleKey::number_missing},
      {"dotted digits before a percent change (sign rule)", repeat("1.", kLength / 2) + " 5 %",
       repeat("1.", kLength / 2) + " 6 %", RuleKey::numeric_symbol_missing},
      {"comma digits", repeat("1,", kLength / 2) + " 5", repeat("1,", kLength / 2) + " 6", RuleKey::number_missing},
      {"thousands groups", "1" + repeat(",000", kLength / 4), "1" + repeat(",000", kLength / 4), std::nullopt},
      {"hyphen run", repeat("-", kLength) + " 5", repeat("-", kLength) + " 6", RuleKey::number_missing},
      {"range run", repeat("1-", kLength / 2) + "1", repeat("1-", kLength / 2) + "1", std::nullopt},
      {"tilde run", repeat("1~", kLength / 2) + "1", repeat("1~", kLength / 2) + "1", std::nullopt},
      {"signed numbers", repeat("-5 ", kLength / 3), repeat("5 ", kLength / 2), RuleKey::numeric_sign},
      {"measurements", repeat("5 mm ", kLength / 5), repeat("5 cm ", kLength / 5), RuleKey::measurement_missing},
      {"degrees", repeat("°", kLength) + "C 5", repeat("°", kLength) + "C 5", std::nullopt},
      {"month words", repeat("Mar 3 ", kLength / 6), repeat("Mar 4 ", kLength / 6), std::nullopt},
  };
  const auto started = std::chrono::steady_clock::now();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QAIssue> issues;
    ASSERT_NO_THROW(issues = run_one(c));
    if (c.still_found) {
      EXPECT_TRUE(std::any_of(issues.begin(), issues.end(), [&](const QAIssue& i) { return i.rule == c.still_found; }))
          << "the finding after the hostile part was lost";
    }
  }
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
  EXPECT_LT(seconds, 120) << "hostile segments took " << seconds << " s";
}

// Thousands of one tag missing from the target are one finding, built once: the family
// does not make an issue per occurrence that each hold every occurrence's highlight.
TEST(HostileSegments, ManyMissingTagsMakeOneIssue) {
  const std::u16string source = u"Text " + [] {
    std::u16string tags;
    for (int i = 0; i < 8192; ++i) tags += u"<x id=\"1\"/>";
    return tags;
  }();
  const auto issues = check_inline_tags("s1", source, u"Text", texts(UiLanguage::en), {});
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].rule, RuleKey::tag_missing);
  ASSERT_TRUE(issues[0].source_highlights.has_value());
  EXPECT_EQ(issues[0].source_highlights->size(), 8192u);
}

// A search notices a cancelled run at once, so a long segment stops in its first search.
TEST(HostileSegments, CancelIsHonouredInsideASegment) {
  std::atomic<bool> cancelled{true};
  const CancelScope scope(&cancelled);
  EXPECT_THROW(Regex(u"\\d+").search(u"12"), ScanCancelled);
  cancelled = false;
  EXPECT_TRUE(Regex(u"\\d+").search(u"12").has_value());
}

}  // namespace
}  // namespace sorvantide::local_qa
