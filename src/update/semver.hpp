#pragma once
// Semantic versions in the strict form of Semantic Versioning 2.0.0, ordered by the
// standard's precedence with the build metadata as a last tie-break.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvantide::update {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty: a release
  std::vector<std::string> build;        // dot-separated identifiers
};

// nullopt when `text` is not a valid version (leading zeros, empty identifiers, other
// characters, anything before or after).
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);
bool is_semantic_version(std::string_view text);

// <0, 0 or >0.
int compare_semantic_versions(const SemanticVersion& left, const SemanticVersion& right);

}  // namespace sorvantide::update
