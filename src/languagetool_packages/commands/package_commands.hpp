#pragma once
// The grammar-engine package commands of the pages:
//   get_lt_package_catalog (async) -> LtPackageCatalog, always fetched anew
//   install_lt_package (async) {componentId} -> null
//   install_lt_package_from_archive (async) {componentId, archivePath, catalog} -> null
//   install_lt_package_queue (async) {languageIds, force} -> LtQueueResult
//   reinstall_lt_service (async) -> null
//   migrate_legacy_lt (async) -> null
//   remove_lt_language_package (async) {language} -> null
//   uninstall_lt_service (async) -> null
//   cancel_lt_package_operation (sync) -> whether an operation was running
// Failures are the operations' message texts; progress goes out as the event
// "languagetool-package-progress".
#include <functional>

#include "languagetool_packages/package_env.hpp"
#include "lib/command.hpp"

namespace sorvantide::languagetool_packages {

// Builds the operations' surroundings for one command run; `sink` already sends to the
// pages through the application handle.
using PackageEnvFactory = std::function<PackageEnv(ProgressSink sink)>;

void register_package_commands(lib::CommandTable& table, PackageEnvFactory make_env);

}  // namespace sorvantide::languagetool_packages
