#pragma once
// Runs the whole engine over one segment and keeps the issues of the rules under test.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <unordered_set>
#include <vector>

#include "local_qa/engine.hpp"

namespace sorvantide::local_qa::numbers::testing {

inline std::vector<QAIssue> keep_rules(std::vector<QAIssue> issues, std::initializer_list<RuleKey> rules) {
  std::vector<RuleKey> wanted(rules);
  issues.erase(std::remove_if(issues.begin(), issues.end(),
                              [&](const QAIssue& i) {
                                return !i.rule || std::find(wanted.begin(), wanted.end(), *i.rule) == wanted.end();
                              }),
               issues.end());
  return issues;
}

struct SegmentCase {
  std::string source;
  std::string target;
  std::string source_lang = "en-US";
  std::string target_lang = "de-DE";
  UiLanguage ui = UiLanguage::en;
  std::string domain;  // "domain_patent" switches on the patent rules
};

inline std::vector<QAIssue> run_rules(const SegmentCase& c, std::initializer_list<RuleKey> rules,
                                      QASettings options = {}) {
  document::Segment segment;
  segment.id = "s1";
  segment.display_id = "1";
  segment.source = c.source;
  segment.target = c.target;
  RunInput input;
  input.segments.push_back(&segment);
  input.options = options;
  input.ui_language = c.ui;
  input.target_lang = c.target_lang;
  input.context.source_lang = c.source_lang;
  input.context.translation_domain = c.domain;
  auto issues = run_local_rules(input);
  return keep_rules(std::move(issues), rules);
}

// Several segments of one file, checked together; keeps the issues of the given rules.
// With `report_only`, a partial run: only those segments are checked and reported, the
// others serve as context.
inline std::vector<QAIssue> run_segments(const std::vector<std::pair<std::string, std::string>>& pairs,
                                         std::initializer_list<RuleKey> rules,
                                         const std::unordered_set<std::string>* report_only = nullptr) {
  std::vector<document::Segment> segments(pairs.size());
  RunInput input;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    segments[i].id = "s" + std::to_string(i + 1);
    segments[i].display_id = std::to_string(i + 1);
    segments[i].source = pairs[i].first;
    segments[i].target = pairs[i].second;
    segments[i].file_name = "a.sdlxliff";
    input.segments.push_back(&segments[i]);
  }
  input.target_lang = "de-DE";
  input.context.source_lang = "en-US";
  input.report_only = report_only;
  auto issues = run_local_rules(input);
  return keep_rules(std::move(issues), rules);
}

}  // namespace sorvantide::local_qa::numbers::testing
