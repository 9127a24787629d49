#pragma once
// runLocalRules: the local rule engine over one document.
#include <atomic>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "document/segment.hpp"
#include "local_qa/context.hpp"
#include "local_qa/issue.hpp"
#include "local_qa/settings.hpp"
#include "local_qa/texts.hpp"

namespace sorvantide::util {
class Executor;
}

namespace sorvantide::local_qa {

struct RunInput {
  // The checked list in document order.
  std::vector<const document::Segment*> segments;
  std::vector<TermEntry> terminology;
  QASettings options;
  UiLanguage ui_language = UiLanguage::en;
  std::string target_lang;
  LocalQAContext context;
  // The document's tag definitions (by tag id); empty when none.
  const std::map<std::string, document::TagDefinition>* tag_defs = nullptr;
  // When set, only these segments are checked and reported; the other segments of
  // `segments` still serve as context for the cross-segment rules.
  const std::unordered_set<std::string>* report_only = nullptr;
};

struct RunControl {
  util::Executor* executor = nullptr;              // null: one thread
  // Checked between segments and by every search inside a segment's steps.
  const std::atomic<bool>* cancelled = nullptr;
};

class RunCancelled : public std::runtime_error {
 public:
  RunCancelled() : std::runtime_error("Local QA cancelled") {}
};

// Returns the issues with `origin` "local", duplicates removed, in pass order; the same
// input always gives the same list. Throws RunCancelled, or std::runtime_error naming the
// failing step and segment.
std::vector<QAIssue> run_local_rules(const RunInput& input, const RunControl& control = {});

}  // namespace sorvantide::local_qa
