// Highlight colour groups of a segment's count findings.
#include <gtest/gtest.h>

#include "local_qa/post_pass.hpp"

namespace sorvantide::local_qa {
namespace {

QAIssue counted(std::string segment, std::string key, std::vector<HighlightSpan> source,
                std::vector<HighlightSpan> target) {
  QAIssue issue;
  issue.segment_id = std::move(segment);
  issue.frequency_highlight_key = std::move(key);
  issue.source_highlights = std::move(source);
  issue.target_highlights = std::move(target);
  return issue;
}

TEST(HighlightColors, GroupsPerSegment) {
  std::vector<QAIssue> issues = {
      counted("s1", "number:5", {{"5", 0}, {"5", 9}}, {{"5", 0}}),                 // group 0
      counted("s1", "measurement:5 mm", {{"5 mm", 9}}, {{"5 mm", 2}, {"5 mm", 8}}),  // overlaps the first: 0
      counted("s1", "symbol:%", {{"%", 20}, {"%", 30}}, {{"%", 14}}),              // its own: 1
      counted("s1", "number:5", {{"5", 40}}, {{"5", 40}, {"5", 50}}),              // same key as the first: 0
      counted("s1", "number:7", {{"7", 60}}, {{"7", 60}}),                         // equal counts: no group
      counted("s2", "number:9", {{"9", 0}, {"9", 4}}, {{"9", 0}}),                 // another segment starts at 0
  };
  QAIssue no_key;
  no_key.segment_id = "s1";
  issues.push_back(no_key);
  QAIssue terms = counted("s2", "term:pump", {{"pump", 10}}, {});
  terms.term_comparison = TermComparison{"pump", 1, 0};
  issues.push_back(terms);  // counts from the comparison; its own group in s2: 1

  assign_highlight_colors(issues);
  const std::vector<std::int64_t> expected = {0, 0, 1, 0, 0, 0, 0, 1};
  ASSERT_EQ(issues.size(), expected.size());
  for (std::size_t i = 0; i < issues.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(issues[i].highlight_color_index);
    EXPECT_EQ(*issues[i].highlight_color_index, expected[i]);
  }
}

TEST(HighlightColors, ChainsOfOverlapsJoinOneGroup) {
  // a overlaps b, b overlaps c, a and c do not touch: one group; d stands apart.
  std::vector<QAIssue> issues = {
      counted("s1", "k:d", {{"x", 50}, {"x", 60}}, {{"x", 50}}),
      counted("s1", "k:a", {{"abcd", 0}, {"z", 90}}, {{"a", 0}}),
      counted("s1", "k:b", {{"defg", 3}, {"z", 91}}, {{"b", 0}}),
      counted("s1", "k:c", {{"ghij", 6}, {"z", 92}}, {{"c", 0}}),
  };
  assign_highlight_colors(issues);
  EXPECT_EQ(issues[0].highlight_color_index, 0);
  EXPECT_EQ(issues[1].highlight_color_index, 1);
  EXPECT_EQ(issues[2].highlight_color_index, 1);
  EXPECT_EQ(issues[3].highlight_color_index, 1);
}

}  // namespace
}  // namespace sorvantide::local_qa
