#pragma once
// Where glossary terms occur in a text (`findTermOccurrences`) and what a target term
// written as a regular expression stands for (`describeTargetTermPattern`).
//
// A term is compiled once per run into a TermMatcher. Regular-expression terms are PCRE2
// patterns run under the engine's match limits; they read as the pages' JavaScript
// expressions would, with these known differences: "$" also matches before a final line
// break, and PCRE2-only syntax (possessive quantifiers, atomic groups, inline options) is
// accepted. A term that does not compile is matched as a literal phrase.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "local_qa/regex.hpp"

namespace sorvantide::local_qa::glossary {

struct TermOccurrence {
  std::u16string text;
  std::size_t index = 0;
  std::size_t end = 0;
};

// One term text, compiled.
class TermMatcher {
 public:
  // `regex_mode`: the term is a regular expression (a literal phrase when it does not
  // compile). Throws nothing; an empty term matches nothing.
  static TermMatcher compile(std::u16string_view term, bool regex_mode, bool case_sensitive);
  // An extra pattern (a German pattern of a term): always a regular expression; nothing
  // when it does not compile.
  static std::optional<TermMatcher> compile_pattern(std::u16string_view pattern, bool case_sensitive);

  // Appends every non-empty match in `text`. Returns false when a search ran into the
  // match limits: the term then counts as not found in this text.
  bool find(std::u16string_view text, std::vector<TermOccurrence>& out) const;

  const std::u16string& term() const { return term_; }
  // Texts of which every match contains at least one, case-folded (fold_for_prefilter);
  // empty when the pattern has no such text and must be tried on every text.
  const std::vector<std::u16string>& required_literals() const { return literals_; }
  bool empty() const { return !pattern_; }

 private:
  std::u16string term_;
  std::optional<Regex> pattern_;
  std::vector<std::u16string> literals_;
};

// The occurrences of all matchers, sorted by position (longer first at one position),
// overlaps dropped. `hit_limit` (when given) is set when some matcher ran into the limits.
std::vector<TermOccurrence> find_term_occurrences(std::u16string_view text,
                                                  std::span<const TermMatcher* const> matchers,
                                                  std::vector<const TermMatcher*>* hit_limit = nullptr);
// The same with matchers compiled on the spot (tests, one-off uses).
std::vector<TermOccurrence> find_term_occurrences(std::u16string_view text,
                                                  const std::vector<std::u16string>& terms, bool regex_mode,
                                                  bool case_sensitive,
                                                  const std::vector<std::u16string>& extra_patterns = {});
// Sorts by position (longer first) and keeps each occurrence that starts at or after the
// end of the last one kept.
void keep_non_overlapping(std::vector<TermOccurrence>& occurrences);

// `TermPatternInfo`.
struct TermPatternInfo {
  bool is_pattern = false;
  bool is_structural = false;
  std::vector<std::u16string> candidates;
};
TermPatternInfo describe_target_term_pattern(std::u16string_view term);

// Simple case folding of each BMP unit (surrogates stay), the fold both sides of the
// term prefilter use; same length as the input.
std::u16string fold_for_prefilter(std::u16string_view text);

}  // namespace sorvantide::local_qa::glossary
