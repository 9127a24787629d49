#pragma once
// Runs the whole local rule engine over a few segments and keeps the issues of the rules
// under test. One harness for every family's tables: `RunSpec` describes a run (segments,
// languages, options, glossary), `run_rules` / `run_segments` are short forms of it for one
// segment and for several segments of one file.
#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "local_qa/engine.hpp"

namespace sorvantide::local_qa::testing {

struct Pair {
  std::string source;
  std::string target;
  std::optional<std::string> paragraph_id = std::nullopt;  // segments of one paragraph share one
  std::optional<std::string> raw_source = std::nullopt;  // inline mark-up, when the case needs it
  std::optional<std::string> raw_target = std::nullopt;
  std::optional<std::string> file_name = std::nullopt;  // "a.sdlxliff" when absent
};

// Keeps the issues of `rules` (all of them when `rules` is empty), in order.
inline std::vector<QAIssue> keep_rules(std::vector<QAIssue> issues, const std::vector<RuleKey>& rules) {
  if (rules.empty()) return issues;
  std::erase_if(issues, [&](const QAIssue& issue) {
    return !issue.rule || std::find(rules.begin(), rules.end(), *issue.rule) == rules.end();
  });
  return issues;
}

struct RunSpec {
  std::vector<Pair> segments;
  std::vector<TermEntry> glossary;
  bool regex_terminology = false;
  std::string source_lang = "en-US";
  std::string target_lang = "zh-CN";
  UiLanguage ui = UiLanguage::en;
  QASettings options;
  std::vector<RuleKey> rules;  // keep these; empty keeps everything
  std::string domain;          // "domain_patent" switches on the patent rules
  // A partial run: only these segment ids are checked and reported (null: all).
  const std::unordered_set<std::string>* report_only = nullptr;
  // The run's source context (the application lists every segment of the document there,
  // ids "s1", "s2", ... here); empty by default.
  std::vector<SourceContextEntry> source_context;

  std::vector<QAIssue> issues() const {
    std::vector<document::Segment> stored(segments.size());
    RunInput input;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      stored[i].id = "s" + std::to_string(i + 1);
      stored[i].display_id = std::to_string(i + 1);
      stored[i].source = segments[i].source;
      stored[i].target = segments[i].target;
      stored[i].file_name = segments[i].file_name.value_or("a.sdlxliff");
      if (segments[i].paragraph_id) stored[i].paragraph_id = *segments[i].paragraph_id;
      if (segments[i].raw_source) stored[i].raw_source = *segments[i].raw_source;
      if (segments[i].raw_target) stored[i].raw_target = *segments[i].raw_target;
      input.segments.push_back(&stored[i]);
    }
    input.terminology = glossary;
    input.options = options;
    input.ui_language = ui;
    input.target_lang = target_lang;
    input.context.source_lang = source_lang;
    input.context.regex_terminology = regex_terminology;
    input.context.translation_domain = domain;
    input.context.source_context = source_context;
    input.report_only = report_only;
    return keep_rules(run_local_rules(input), rules);
  }
};

inline TermEntry term(std::string source, std::string target, std::vector<std::string> target_variants = {}) {
  TermEntry entry;
  entry.source = std::move(source);
  entry.target = std::move(target);
  entry.target_variants = std::move(target_variants);
  return entry;
}

// "rule severity category | message" of each issue, for readable table failures.
inline std::vector<std::string> summary(const std::vector<QAIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& issue : issues) {
    out.push_back(std::string(rule_name(*issue.rule)) + " " + std::string(severity_name(issue.severity)) + " " +
                  issue.category + " | " + issue.message);
  }
  return out;
}

// One segment, English to German unless the case says otherwise.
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
  RunSpec spec;
  spec.segments = {{c.source, c.target}};
  spec.source_lang = c.source_lang;
  spec.target_lang = c.target_lang;
  spec.ui = c.ui;
  spec.domain = c.domain;
  spec.options = options;
  spec.rules = rules;
  return spec.issues();
}

// Several segments of one file (English to German), checked together; keeps the issues of
// the given rules. With `report_only`, a partial run: only those segments are checked and
// reported, the others serve as context.
inline std::vector<QAIssue> run_segments(const std::vector<std::pair<std::string, std::string>>& pairs,
                                         std::initializer_list<RuleKey> rules,
                                         const std::unordered_set<std::string>* report_only = nullptr) {
  RunSpec spec;
  for (const auto& [source, target] : pairs) spec.segments.push_back({source, target});
  spec.source_lang = "en-US";
  spec.target_lang = "de-DE";
  spec.rules = rules;
  spec.report_only = report_only;
  return spec.issues();
}

}  // namespace sorvantide::local_qa::testing
