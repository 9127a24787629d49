// Hostile segments, generated: long digit runs, ranges, hyphen runs, thousands of tags or
// measurements. Every family must check them in time near-linear in the segment's length,
// without losing the genuine findings that follow the hostile part. The bound on the
// whole set is generous (each segment checks in well under a second); it is there to
// catch the quadratic and cubic scans that took tens of seconds per segment.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "local_qa/engine.hpp"
#include "local_qa/regex.hpp"
#include "local_qa/tags/inline_tags.hpp"
#include "local_qa/tools/hostile_segments.hpp"

namespace sorvantide::local_qa {
namespace {

std::vector<QAIssue> run_one(const hostile::HostileSegment& c) {
  document::Segment segment;
  segment.id = "s1";
  segment.display_id = "1";
  segment.source = c.source;
  segment.target = c.target;
  if (!c.raw_source.empty()) segment.raw_source = c.raw_source;
  RunInput input;
  input.segments.push_back(&segment);
  input.target_lang = c.target_lang;
  input.context.source_lang = "en-US";
  input.context.translation_domain = "domain_patent";
  return run_local_rules(input);
}

TEST(HostileSegments, EveryFamilyChecksLongSegmentsInNearLinearTime) {
  const auto started = std::chrono::steady_clock::now();
  for (const auto& c : hostile::hostile_segments(100'000)) {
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
  EXPECT_LT(seconds, 60) << "hostile segments took " << seconds << " s";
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
