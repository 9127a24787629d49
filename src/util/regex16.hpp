#pragma once
// Bounded regular expressions over UTF-16 text (PCRE2, 16-bit library). Offsets are
// UTF-16 code units, the unit every finding reports. Every match runs under a match
// and depth limit, so a hostile or unlucky pattern ends with "no match" instead of
// hanging a run. A compiled Regex16 is immutable and safe to share between threads.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sorvantide::util {

class RegexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RegexMatch {
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // groups[0] is the whole match; an unset group has begin == npos.
  std::vector<std::pair<std::size_t, std::size_t>> groups;

  std::size_t begin() const { return groups[0].first; }
  std::size_t end() const { return groups[0].second; }
  bool has(std::size_t group) const { return group < groups.size() && groups[group].first != npos; }
  std::u16string_view view(std::u16string_view text, std::size_t group = 0) const {
    if (!has(group)) return {};
    return text.substr(groups[group].first, groups[group].second - groups[group].first);
  }
};

class Regex16 {
 public:
  enum Flags : std::uint32_t { kNone = 0, kCaseless = 1 };

  // Throws RegexError naming the offset when the pattern does not compile.
  explicit Regex16(std::u16string_view pattern, std::uint32_t flags = kNone);
  ~Regex16();
  Regex16(Regex16&&) noexcept;
  Regex16& operator=(Regex16&&) noexcept;
  Regex16(const Regex16&) = delete;
  Regex16& operator=(const Regex16&) = delete;

  // First match starting at or after `from`; lookbehind still sees the text before it.
  std::optional<RegexMatch> search(std::u16string_view text, std::size_t from = 0) const;
  // Match anchored exactly at `at`.
  std::optional<RegexMatch> match_at(std::u16string_view text, std::size_t at) const;
  // Every non-overlapping match, left to right (an empty match advances by one unit).
  std::vector<RegexMatch> find_all(std::u16string_view text) const;
  bool contains(std::u16string_view text) const { return search(text).has_value(); }

 private:
  std::optional<RegexMatch> run(std::u16string_view text, std::size_t from, bool anchored) const;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sorvantide::util
