#pragma once
// Regular expressions for the rules: PCRE2 on UTF-16 text, so match offsets are UTF-16
// code units. Every match runs under match and depth limits: a pathological pattern (a
// glossary term, say) fails one match instead of hanging the run.
//
// Compiled patterns are cached (bounded), so a rule that builds the same pattern for many
// segments compiles it once.
//
// Patterns use PCRE2 syntax in UTF mode and read text as the pages' JavaScript expressions
// do: `\d`, `\w` and `\b` are ASCII-only, while `\s` is every Unicode white space (U+00A0,
// U+202F, U+3000, U+FEFF, ...); the one difference left is that `\S` inside a character
// class still counts U+FEFF as non-space. Compile a rule's fixed patterns once (a function-local
// static); a compiled Regex may be used from several threads at once.
#include <atomic>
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

// Thrown by a search on a thread whose CancelScope flag is set: a long segment stops
// within one search of the run being cancelled.
class ScanCancelled : public std::runtime_error {
 public:
  ScanCancelled() : std::runtime_error("scan cancelled") {}
};

// While alive, every search on this thread first checks `flag` (null: never cancelled).
class CancelScope {
 public:
  explicit CancelScope(const std::atomic<bool>* flag);
  ~CancelScope();
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

// How a scan fared against the match limits. A start position whose own attempt runs out
// of steps is skipped and the scan goes on after it; after kMaxSkippedStarts such
// positions the pattern is taken as hostile and the scan ends (`exhausted`).
struct LimitBudget {
  static constexpr std::size_t kMaxSkippedStarts = 16;
  std::size_t skipped_starts = 0;
  bool exhausted = false;
};

class Regex {
 public:
  // `javascript_escapes`: `\xhh`, `\uhhhh` and `\u{h...}` stand for characters as in the
  // pages' Unicode-aware expressions (for the user's own patterns); `\x{h...}` then does not.
  enum Flags : unsigned { none = 0, icase = 1, unicode_classes = 2, javascript_escapes = 4 };
  // Throws RegexError when the pattern does not compile.
  explicit Regex(std::u16string_view pattern, unsigned flags = none);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  // The first match at or after `start`, or nothing. A start position whose attempt runs
  // into the limits is skipped (counted in `budget` when given); later positions are
  // still tried. Throws ScanCancelled (see CancelScope).
  std::optional<RegexMatch> search(std::u16string_view text, std::size_t start = 0,
                                   LimitBudget* budget = nullptr) const;
  // The match that starts exactly at `at`, or nothing; the text before `at` is still seen
  // by lookbehind. One attempt: it never scans on through the rest of the text.
  std::optional<RegexMatch> match_at(std::u16string_view text, std::size_t at) const;
  // Whether the whole text matches (a run into the limits counts as no match).
  bool full_match(std::u16string_view text) const;
  // Every non-overlapping match, left to right (an empty match advances by one unit),
  // sharing one LimitBudget over the scan.
  std::vector<RegexMatch> find_all(std::u16string_view text, LimitBudget* budget = nullptr) const;

  struct Impl;  // the compiled pattern (regex.cpp)

 private:
  std::shared_ptr<Impl> impl_;  // compiled patterns are shared by equal Regex objects
};

// Whether `text` is well-formed UTF-16 (no lone surrogate). Every search asks before it
// lets PCRE2 skip its own check. A subject is read in full each time unless it lies inside
// a text a WellFormedText names on this thread; then only its two ends are looked at.
bool valid_utf16(std::u16string_view text);

// While alive, names `text` to the searches on this thread: it is checked once here, and a
// search over it or over any slice of it then only looks at the slice's ends (a slice of a
// well-formed text can be ill-formed only where it cuts a surrogate pair). The caller keeps
// the text alive and unchanged for the whole life of this object; scopes end in the
// reverse order of their making (locals do).
class WellFormedText {
 public:
  explicit WellFormedText(std::u16string_view text);
  ~WellFormedText();
  WellFormedText(const WellFormedText&) = delete;
  WellFormedText& operator=(const WellFormedText&) = delete;

 private:
  bool named_ = false;
};

}  // namespace sorvantide::local_qa
