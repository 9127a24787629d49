// Added text next to a short identifier: a source that is only "B2" or "α" and a Chinese
// target that adds words around it.
#include <gtest/gtest.h>

#include "support/local_qa_harness.hpp"

namespace sorvantide::local_qa::words {
namespace {

using testing::RunSpec;

std::string describe(const QAIssue& issue) {
  std::string line = std::string(severity_name(issue.severity)) + " " + issue.category + " | " + issue.message;
  if (issue.target_highlight) {
    line += " [" + *issue.target_highlight + "@" +
            (issue.target_highlight_index ? std::to_string(*issue.target_highlight_index) : "-") + "]";
  }
  for (const auto& span : issue.target_highlights.value_or(std::vector<HighlightSpan>{})) {
    line += " {" + span.text + "@" + std::to_string(span.index) + "}";
  }
  return line;
}

TEST(AddedText, ShortIdentifierWithAddedChinese) {
  struct Row {
    std::string source;
    std::string target;
    std::vector<std::string> expected;
  };
  const std::string kFound = "minor Possible added translation | The source contains only a short identifier. Check the "
                             "possibly added text ";
  const std::vector<Row> rows = {
      {"B2", "B2型号", {kFound + "“型号” in context. [型号@2] {型号@2}"}},
      {"A", "A型", {}},  // a short English word
      {"AB", "型号AB，类", {kFound + "“型号 类” in context. [型号@0] {型号@0} {类@5}"}},
      {"2B", "2B号", {kFound + "“号” in context. [号@2] {号@2}"}},
      {"α", "α螺旋", {kFound + "“螺旋” in context. [螺旋@1] {螺旋@1}"}},
      {"αβ", "αβ链。", {kFound + "“链” in context. [链@2] {链@2}"}},
      {" B2 ", "B2 型号", {kFound + "“型号” in context. [型号@3] {型号@3}"}},
      {"B2", "B2型号B2", {}},    // the identifier twice
      {"B2", "型号", {}},        // the identifier missing
      {"B2", "B2 model", {}},    // Latin words added
      {"B2", "B2。", {}},        // no Han
      {"B2", "B2型号2", {}},     // a digit besides Han
      {"ABC", "ABC型号", {}},    // three characters
      {"b2", "b2型号", {}},      // lower case is no identifier
      {"IS", "IS型", {}},        // a short English word
      {"B2", "B2", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.source + " → " + row.target);
    RunSpec run{{{row.source, row.target}}};
    run.rules = {RuleKey::added_text};
    std::vector<std::string> found;
    for (const auto& issue : run.issues()) found.push_back(describe(issue));
    EXPECT_EQ(found, row.expected);
  }
}

TEST(AddedText, NeedsAccuracyOrOmissions) {
  RunSpec run{{{"B2", "B2型号"}}};
  run.rules = {RuleKey::added_text};
  run.options.accuracy = run.options.omissions = false;
  EXPECT_TRUE(run.issues().empty());
  run.options.omissions = true;
  EXPECT_EQ(run.issues().size(), 1u);
}

TEST(AddedText, TextsFollowTheInterfaceLanguage) {
  RunSpec run{{{"B2", "B2型号"}}};
  run.rules = {RuleKey::added_text};
  run.ui = UiLanguage::zh;
  const auto issues = run.issues();
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].category, "疑似添加译文");
  EXPECT_EQ(issues[0].message, "原文仅包含一个简短标识符。请结合上下文检查可能添加的文字“型号”。");
}

}  // namespace
}  // namespace sorvantide::local_qa::words
