#pragma once
// The package catalog (`index.json` on the package download service): its records, the
// rules a catalog must pass before anything in it is trusted, the fetch, and the
// process-wide cache of the last good catalog (300 seconds).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "languagetool_packages/package_service.hpp"
#include "util/json.hpp"

namespace sorvantide::languagetool_packages {

inline constexpr const char* kRequiredLtVersion = "6.6";
inline constexpr const char* kCatalogPlatform = "windows-x64";
inline constexpr std::uint64_t kMaxPackageBytes = 1'073'741'824;

struct LtPackageComponent {
  std::string id;
  std::string type;
  std::string language_tool_version;
  std::string package_version;
  std::string file_name;
  std::uint64_t size_bytes = 0;
  std::uint64_t uncompressed_size_bytes = 0;
  std::string sha256;
  std::string url;
  std::vector<std::string> languages;
  std::map<std::string, std::string> display_names;
};

struct LtPackageCatalog {
  std::uint32_t schema_version = 0;
  std::string platform;
  std::string language_tool_version;
  std::optional<std::string> generated_at;
  std::vector<LtPackageComponent> components;
};

// Strict decoding (required keys, exact types; unknown keys ignored). Throws
// Json::exception or std::invalid_argument with a description.
void from_json(const Json& json, LtPackageComponent& component);
void from_json(const Json& json, LtPackageCatalog& catalog);
OrderedJson to_json(const LtPackageComponent& component);
OrderedJson to_json(const LtPackageCatalog& catalog);

// Success, or the message of the first rule the catalog breaks.
std::optional<std::string> validate_lt_package_catalog(const LtPackageCatalog& catalog, const std::string& host);

// The first component with exactly this id, or "下载清单中没有组件 {}。".
std::variant<LtPackageComponent, std::string> find_catalog_component(const LtPackageCatalog& catalog,
                                                                     const std::string& id);

// What a fetch sends, for tests that count the requests; the default is the real
// monotonic clock.
struct CatalogClock {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// A validated catalog or a message. Without `force` a catalog stored at most 299 whole
// seconds ago is reused; with it the request carries a fresh `refresh` value.
std::variant<LtPackageCatalog, std::string> fetch_lt_package_catalog(const PackageService& service, bool force,
                                                                     const CatalogClock& clock = {});

// Empties the process cache (tests only: production never empties it).
void forget_cached_catalog_for_tests();

}  // namespace sorvantide::languagetool_packages
