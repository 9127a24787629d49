/*
 * Parses version texts into three numbers and two identifier lists, and orders the results.
 * Parsing cuts the text from the right: the build part comes off first, then the pre-release part,
 * and what remains must be exactly three numeric parts. The first bad piece ends parsing with
 * nullopt, so the comparison works on values that are already parsed and has no failure case of
 * its own.
 */
#include "update/semver.hpp"

#include <algorithm>
#include <charconv>

namespace sorvantide::update {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_digit); }

// A numeric part: digits only, no leading zero unless it is "0", within 64 bits.
std::optional<std::uint64_t> numeric_part(std::string_view text) {
  if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  // from_chars reports a value past 64 bits as an error: 18446744073709551615 passes,
  // 18446744073709551616 gives nullopt.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The parts are views into `text`, so they last only as long as its characters do. Empty pieces
// are kept: "1..2" yields three parts and an empty text yields one empty part. The callers rely on
// this to reject such input.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// Pre-release identifiers: numeric ones without leading zeros; build identifiers may
// have them.
std::optional<std::vector<std::string>> identifiers(std::string_view text, bool pre_release) {
  std::vector<std::string> out;
  for (const auto part : split_dots(text)) {
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) return std::nullopt;
    if (pre_release && all_digits(part) && part.size() > 1 && part[0] == '0') return std::nullopt;
    out.emplace_back(part);
  }
  return out;
}

int compare_numbers(std::uint64_t a, std::uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Numeric identifiers compare as numbers and below alphanumeric ones, which compare in
// ASCII order; a shorter list that is a prefix of the other is lower.
int compare_identifier_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    const bool a_numeric = all_digits(a[i]);
    const bool b_numeric = all_digits(b[i]);
    int order = 0;
    if (a_numeric && b_numeric) {
      // Without leading zeros a longer number is larger; equal lengths compare as text.
      order = a[i].size() != b[i].size() ? compare_numbers(a[i].size(), b[i].size()) : a[i].compare(b[i]);
    } else if (a_numeric != b_numeric) {
      order = a_numeric ? -1 : 1;
    } else {
      order = a[i].compare(b[i]);
    }
    if (order != 0) return order < 0 ? -1 : 1;
  }
  // Reached when all shared positions are equal: "alpha" against "alpha.1" compares the sizes 1
  // and 2 and gives -1.
  return compare_numbers(a.size(), b.size());
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  std::string_view core = text;
  // The plus sign is looked for before any dash because build identifiers may contain dashes: in
  // "1.2.3+a-b" the dash belongs to the build part and starts no pre-release.
  const auto plus = text.find('+');
  if (plus != std::string_view::npos) {
    auto build = identifiers(text.substr(plus + 1), false);
    if (!build) return std::nullopt;
    version.build = std::move(*build);
    core = text.substr(0, plus);
  }
  // Only the first dash separates; "1.0.0-x-y" has the single pre-release identifier "x-y".
  const auto dash = core.find('-');
  if (dash != std::string_view::npos) {
    auto pre = identifiers(core.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    version.pre_release = std::move(*pre);
    core = core.substr(0, dash);
  }
  const auto parts = split_dots(core);
  if (parts.size() != 3) return std::nullopt;
  const auto major = numeric_part(parts[0]);
  const auto minor = numeric_part(parts[1]);
  const auto patch = numeric_part(parts[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

bool is_semantic_version(std::string_view text) { return parse_semantic_version(text).has_value(); }

int compare_semantic_versions(const SemanticVersion& left, const SemanticVersion& right) {
  if (int order = compare_numbers(left.major, right.major)) return order;
  if (int order = compare_numbers(left.minor, right.minor)) return order;
  if (int order = compare_numbers(left.patch, right.patch)) return order;
  // A release ranks above any of its pre-releases.
  if (left.pre_release.empty() != right.pre_release.empty()) return left.pre_release.empty() ? 1 : -1;
  // For two releases both lists are empty and compare as equal, which leaves the decision to the
  // build metadata.
  if (int order = compare_identifier_lists(left.pre_release, right.pre_release)) return order;
  return compare_identifier_lists(left.build, right.build);
}

}  // namespace sorvantide::update
