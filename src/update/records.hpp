#pragma once
// The update records: what the update service announces (`Release`, `Resolved`), the
// version cache file (`VersionCache`) and the check's answer to the pages
// (`UpdateStatus`). Unlike the program's other records their keys are snake_case.
// Readers check the form only; the update check judges the content.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace sorvantide::update {

struct Release {
  std::string version;
  std::string url;
  std::string file_name;
  std::uint64_t size = 0;
  std::string sha256;
  std::string notes;  // empty when absent
  bool mandatory = false;
};

struct Resolved {
  bool recognized = false;
  std::optional<std::string> version;
  std::optional<std::string> sha256;
};

struct VersionCache {
  std::string sha256;
  std::string version;
};

struct UpdateStatus {
  bool development = false;
  std::optional<std::string> current_version;
  bool recognized = false;
  std::optional<Release> latest;
  bool update_available = false;
  std::optional<std::string> warning;  // the key is left out when absent
};

// A record, or the reason it was rejected (a syntax error, a repeated or missing key,
// a value of the wrong type).
template <typename T>
using ReadResult = std::variant<T, std::string>;

ReadResult<Release> read_release(std::string_view text);
ReadResult<Resolved> read_resolved(std::string_view text);
ReadResult<VersionCache> read_version_cache(std::string_view text);

// Compact JSON, keys in declaration order.
std::string write_release(const Release& release);
std::string write_update_status(const UpdateStatus& status);
std::string write_version_cache(const VersionCache& cache);

}  // namespace sorvantide::update
