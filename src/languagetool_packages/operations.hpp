#pragma once
// The package operations behind the page commands, each one whole package operation
// (the guard taken first, released on every path): install one package, reinstall the
// Core, install from a local archive, the install queue, migrate an older
// installation, remove a language package, uninstall everything.
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "languagetool_packages/catalog.hpp"
#include "languagetool_packages/package_env.hpp"

namespace sorvantide::languagetool_packages {

struct LtQueueResult {
  std::vector<std::string> installed;
  std::vector<std::string> skipped;
  bool core_updated = false;

  OrderedJson to_json() const;
};

// Without guard or framing reports: the catalog (cached), the component, its install.
std::optional<std::string> run_lt_package_install(const PackageEnv& env, const std::string& component_id);

std::optional<std::string> install_lt_package(const PackageEnv& env, const std::string& component_id);
std::optional<std::string> reinstall_lt_service(const PackageEnv& env);
std::optional<std::string> install_lt_package_from_archive(const PackageEnv& env, const std::string& component_id,
                                                           const std::filesystem::path& archive,
                                                           const LtPackageCatalog& catalog);
std::variant<LtQueueResult, std::string> install_lt_package_queue(const PackageEnv& env,
                                                                  const std::vector<std::string>& language_ids,
                                                                  bool force);
std::optional<std::string> migrate_legacy_lt(const PackageEnv& env);
std::optional<std::string> remove_lt_language_package(const PackageEnv& env, const std::string& language);
std::optional<std::string> uninstall_lt_service(const PackageEnv& env);

}  // namespace sorvantide::languagetool_packages
