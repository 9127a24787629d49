#pragma once
// What an installed grammar engine looks like on disk, read side: the install state of
// the managed layout, the package version files, and the manifest of an older
// single-folder installation. Reading never fails: missing or damaged files count as
// absent.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvantide::languagetool_packages {

struct LtInstallState {
  std::uint32_t schema_version = 1;
  std::optional<std::string> core_version;
  std::map<std::string, std::string> languages;                   // code -> engine version
  std::map<std::string, std::vector<std::string>> language_codes;  // code -> tags it serves
};

// `root/install-state.json`, or nullopt when missing, unreadable or not a state.
std::optional<LtInstallState> read_install_state(const std::filesystem::path& root);
// The trimmed text of `dir/package-version.txt`; nullopt when missing or empty.
std::optional<std::string> read_package_version(const std::filesystem::path& dir);
std::optional<std::string> read_core_package_version(const std::filesystem::path& root);
// Single folder: `version` of manifest.json cut at its first "-"; managed: the state's core version.
std::optional<std::string> read_manifest_version(const std::filesystem::path& root, bool single_folder);
// The installed language pack codes ("de", "en").
std::vector<std::string> installed_language_packages(const std::filesystem::path& root, bool single_folder);
// The language tags the installed `codes` serve, without case-insensitive repeats.
std::vector<std::string> resolve_supported_languages(const std::filesystem::path& root,
                                                     const std::vector<std::string>& codes, bool single_folder);
// Both `dir/jre/bin/java` and `dir/server/languagetool-server.jar` exist.
bool has_core_files(const std::filesystem::path& dir);

// A language tag as packages may list it: two or three letters, then "-" parts of one to
// eight letters or digits.
bool is_valid_language_tag(std::string_view text);

}  // namespace sorvantide::languagetool_packages
