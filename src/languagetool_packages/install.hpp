#pragma once
// The install pipeline of the managed grammar-engine folder: where it lives and where
// older installations are looked for, the state and version files, swapping a prepared
// folder into place with a backup, the check that no grammar server holds the files,
// and the Core and language-package installs built from those steps.
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "languagetool_packages/catalog.hpp"
#include "languagetool_packages/install_layout.hpp"
#include "languagetool_packages/package_env.hpp"

namespace sorvantide::languagetool_packages {

// `<app data>/extensions/languagetool`, or "无法获取 Sorvantide 数据目录: {}".
std::variant<std::filesystem::path, std::string> managed_lt_root(const PackageFolders& folders);
// The folders an older installation may sit in, duplicates dropped; none is checked.
std::vector<std::filesystem::path> legacy_lt_roots(const PackageFolders& folders);
// Both `jre/bin/java` and `server/languagetool-server.jar` exist in the folder.
bool is_legacy_lt_install(const std::filesystem::path& folder);

// `install-state.json` as the installs write it (two-space indentation, maps sorted).
std::string install_state_json(const LtInstallState& state);
// Replaces `root/install-state.json` (creating root); nullopt or the message.
std::optional<std::string> write_install_state(const PackageEnv& env, const std::filesystem::path& root,
                                               const LtInstallState& state);
std::optional<std::string> write_package_version(const std::filesystem::path& dir, const LtPackageComponent& component);

// Puts `source` in the place of `destination`, keeping an old destination at `backup`.
std::optional<std::string> swap_lt_folders(const PackageEnv& env, const std::filesystem::path& source,
                                           const std::filesystem::path& destination,
                                           const std::filesystem::path& backup);
// Stops our server, then puts `backup` (when given and present) back in place of `root`.
std::optional<std::string> restore_lt_backup(const PackageEnv& env, const std::filesystem::path& root,
                                             const std::optional<std::filesystem::path>& backup);
// Stops our server, settles 250 ms, and refuses when anything still answers on the port.
std::optional<std::string> stop_lt_server_before_swap(const PackageEnv& env);

// "extract" report, extraction, content check, cancel check, package-version.txt.
std::optional<std::string> unpack_lt_package(const PackageEnv& env, const LtPackageComponent& component,
                                             const std::filesystem::path& archive,
                                             const std::filesystem::path& destination);
std::optional<std::string> fetch_and_unpack_lt_package(const PackageEnv& env, const LtPackageComponent& component,
                                                       const std::filesystem::path& archive,
                                                       const std::filesystem::path& destination);

// The Core, built as a whole new managed root and swapped in. With `keep_backup` the
// previous root stays in its backup folder, whose path is returned.
using CoreInstallResult = std::variant<std::optional<std::filesystem::path>, std::string>;
CoreInstallResult install_core_package(const PackageEnv& env, const LtPackageComponent& component,
                                       const std::optional<std::filesystem::path>& local_archive, bool keep_backup);
// One language package into `languages/<id>`, recorded in the install state.
std::optional<std::string> install_language_package(const PackageEnv& env, const LtPackageCatalog& catalog,
                                                     const LtPackageComponent& component,
                                                     const std::optional<std::filesystem::path>& local_archive);

}  // namespace sorvantide::languagetool_packages
