#pragma once
// The run's glossary: `TermEntry` records merged into term groups (one per distinct source
// term), every term compiled once, and an index of the terms' required texts so that a
// segment only tries the groups whose text it contains.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "local_qa/context.hpp"
#include "local_qa/glossary/literal_index.hpp"
#include "local_qa/glossary/term_occurrences.hpp"

namespace sorvantide::local_qa::glossary {

// `TermGroup`, compiled.
struct TermGroup {
  std::u16string term_src;                  // the first entry's trimmed source
  std::vector<std::string> terminology_ids;
  std::vector<std::u16string> source_terms;
  std::vector<std::u16string> targets;
  std::vector<std::u16string> forbidden_targets;
  bool case_sensitive = false;
  bool check_target_without_source = false;

  std::vector<TermMatcher> source_matchers;     // source terms, then German source patterns
  std::vector<TermMatcher> target_matchers;     // targets, then German target patterns
  std::vector<TermMatcher> forbidden_matchers;
  TermPatternInfo first_target_pattern;         // of targets[0] (regular-expression mode)
  // Entries of the group with a source and a target, each with its own source matchers and
  // case sensitivity (the percent-basis rule asks whether one of them covers a place).
  std::vector<std::vector<TermMatcher>> covering_entries;
};

// True for a language code "de", "de-…" (any case).
bool is_german_code(std::string_view code);

class CompiledGlossary {
 public:
  CompiledGlossary(const std::vector<TermEntry>& terms, bool regex_mode, std::string_view source_lang,
                   std::string_view target_lang);

  const std::vector<TermGroup>& groups() const { return groups_; }
  bool regex_mode() const { return regex_mode_; }

  // Indices of the groups whose source terms may occur in `text` (a folded source), and
  // of the groups with `checkTargetWithoutSource` whose targets may occur in `text` (a
  // folded target); ascending, so in glossary order.
  std::vector<std::uint32_t> source_candidates(std::u16string_view text) const;
  std::vector<std::uint32_t> target_only_candidates(std::u16string_view text) const;
  // Indices of every group whose targets may occur in `text` (a folded target).
  std::vector<std::uint32_t> target_candidates(std::u16string_view text) const;

  // Occurrences in `text` of `matchers`; a matcher that runs into the match limits counts
  // as not found and is reported (once per run, naming the term).
  // `folded` is fold_for_prefilter(text), made once per text by the caller.
  std::vector<TermOccurrence> occurrences(std::u16string_view text, std::u16string_view folded,
                                          const std::vector<TermMatcher>& matchers) const;
  // The terms that ran into the match limits in this run, in the order first seen.
  std::vector<std::u16string> terms_over_limit() const;

 private:
  void report_limit(const TermMatcher& matcher) const;

  bool regex_mode_;
  std::vector<TermGroup> groups_;
  LiteralIndex source_index_, target_index_, all_target_index_;
  // Groups the indexes cannot rule out.
  std::vector<std::uint32_t> source_always_, target_always_, all_target_always_;
  mutable std::mutex limit_mutex_;
  mutable std::vector<std::u16string> over_limit_;
};

}  // namespace sorvantide::local_qa::glossary
