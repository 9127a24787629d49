#pragma once
// Regular expressions for the rules: PCRE2 on UTF-16 text, so match offsets are UTF-16
// code units. Every match runs under match and depth limits: a pathological pattern (a
// glossary term, say) fails one match instead of hanging the run.
//
// Compiled patterns are cached (bounded), so a rule that builds the same pattern for many
// segments compiles it once.
//
// Patterns use PCRE2 syntax in UTF mode; `\d`, `\w`, `\b` and `\s` are ASCII-only, as in
// the pages' JavaScript expressions. Compile a rule's fixed patterns once (a function-local
// static); a compiled Regex may be used from several threads at once.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sorvantide::local_qa {

struct RegexMatch {
  std::size_t begin = 0;
  std::size_t end = 0;
  // Capture groups 1..n; an unset group is nullopt.
  std::vector<std::optional<std::pair<std::size_t, std::size_t>>> groups;
};

class RegexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Regex {
 public:
  enum Flags : unsigned { none = 0, icase = 1, unicode_classes = 2 };
  // Throws RegexError when the pattern does not compile.
  explicit Regex(std::u16string_view pattern, unsigned flags = none);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  // The first match at or after `start`, or nothing. A match that runs into the limits
  // counts as no match.
  std::optional<RegexMatch> search(std::u16string_view text, std::size_t start = 0) const;
  // search(), telling "no match" apart from a search that ran into the limits (then
  // `match` is empty and `hit_limit` set), for callers that report hostile patterns.
  struct Outcome {
    std::optional<RegexMatch> match;
    bool hit_limit = false;
  };
  Outcome search_bounded(std::u16string_view text, std::size_t start = 0) const;
  // Whether the whole text matches.
  bool full_match(std::u16string_view text) const;
  // Every non-overlapping match, left to right (an empty match advances by one unit).
  std::vector<RegexMatch> find_all(std::u16string_view text) const;

  struct Impl;  // the compiled pattern (regex.cpp)

 private:
  std::shared_ptr<Impl> impl_;  // compiled patterns are shared by equal Regex objects
};

}  // namespace sorvantide::local_qa
