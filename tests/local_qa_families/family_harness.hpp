/*
 * Turns a few source and target strings into one complete engine run and returns the issues found,
 * reduced to the chosen rules. A RunSpec holds the texts, languages, glossary and options; its
 * issues() method copies them into the engine's input and starts a new run on each call, so a
 * caller can change a field and run again. term() builds glossary entries for such a run, and
 * summary() turns the resulting issues into lines that can be compared.
 */
#pragma once
// Runs the whole engine over a few segments and keeps the issues of the rules under test.
#include <algorithm>
#include <string>
#include <vector>

#include "local_qa/engine.hpp"

namespace sorvantide::local_qa::families::testing {

struct Pair {
  std::string source;
  std::string target;
};

// Has no constructor, so braces fill the fields in the order declared here. Inserting or moving a
// field changes the meaning of such lists.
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

  std::vector<QAIssue> issues() const {
    // Sized once before the loop because the input keeps pointers to the elements. It must also
    // stay alive until the engine has returned.
    std::vector<document::Segment> stored(segments.size());
    RunInput input;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      // Ids count from 1: the first segment is s1.
      stored[i].id = "s" + std::to_string(i + 1);
      stored[i].display_id = std::to_string(i + 1);
      stored[i].source = segments[i].source;
      stored[i].target = segments[i].target;
      stored[i].file_name = "a.sdlxliff";
      input.segments.push_back(&stored[i]);
    }
    input.terminology = glossary;
    input.options = options;
    input.ui_language = ui;
    input.target_lang = target_lang;
    input.context.source_lang = source_lang;
    input.context.regex_terminology = regex_terminology;
    input.context.translation_domain = domain;
    auto found = run_local_rules(input);
    if (rules.empty()) return found;
    // With a filter set, an issue that carries no rule is dropped too. Without a filter such
    // issues are returned.
    std::erase_if(found, [&](const QAIssue& issue) {
      return !issue.rule || std::find(rules.begin(), rules.end(), *issue.rule) == rules.end();
    });
    return found;
  }
};

// Fields not named here keep their defaults, and a caller can change them on the returned entry.
inline TermEntry term(std::string source, std::string target, std::vector<std::string> target_variants = {}) {
  TermEntry entry;
  entry.source = std::move(source);
  entry.target = std::move(target);
  entry.target_variants = std::move(target_variants);
  return entry;
}

// "rule severity category | message" of each issue, for readable table failures.
inline std::vector<std::string> summary(const std::vector<QAIssue>& issues) {
  // The rule of each issue is read without a check, so each issue passed in must have one. A run
  // with a rule filter guarantees that.
  std::vector<std::string> out;
  for (const auto& issue : issues) {
    out.push_back(std::string(rule_name(*issue.rule)) + " " + std::string(severity_name(issue.severity)) + " " +
                  issue.category + " | " + issue.message);
  }
  return out;
}

}  // namespace sorvantide::local_qa::families::testing
