#include <gtest/gtest.h>

#include "local_qa/engine.hpp"
#include "util/executor.hpp"

namespace sorvantide::local_qa {
namespace {

document::Segment segment(std::string id, std::string source, std::string target) {
  document::Segment s;
  s.id = std::move(id);
  s.display_id = s.id;
  s.source = std::move(source);
  s.target = std::move(target);
  return s;
}

RunInput input_for(const std::vector<document::Segment>& segments) {
  RunInput input;
  for (const auto& s : segments) input.segments.push_back(&s);
  return input;
}

TEST(EngineTest, EmptySegmentListGivesNoIssues) {
  EXPECT_TRUE(run_local_rules(RunInput{}).empty());
}

TEST(EngineTest, WhitespaceTargetIsEmptyTranslationOnlyWithOmissions) {
  const std::vector<document::Segment> segments = {segment("1", "Hello", " \u3000 ")};
  RunInput input = input_for(segments);
  const auto issues = run_local_rules(input);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].to_json().dump(),
            R"({"segmentId":"1","origin":"local","severity":"critical","category":"Empty Translation",)"
            R"("message":"Source has content, but the target translation is empty.","ruleKey":"empty_translation"})");

  input.options.omissions = false;
  EXPECT_TRUE(run_local_rules(input).empty());
}

TEST(EngineTest, ParallelRunKeepsDocumentOrder) {
  std::vector<document::Segment> segments;
  for (int i = 0; i < 1000; ++i) segments.push_back(segment(std::to_string(i), "Text", i % 3 ? "Text" : ""));
  util::Executor executor(4, 1);
  const auto serial = run_local_rules(input_for(segments));
  const auto parallel = run_local_rules(input_for(segments), RunControl{&executor, nullptr});
  ASSERT_EQ(serial.size(), 334u);
  ASSERT_EQ(parallel.size(), serial.size());
  for (std::size_t i = 0; i < serial.size(); ++i) EXPECT_EQ(parallel[i].segment_id, serial[i].segment_id);
}

}  // namespace
}  // namespace sorvantide::local_qa
