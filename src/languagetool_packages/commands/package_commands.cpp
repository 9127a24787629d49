/*
 * Binds the package operations to named commands registered for the main label. A handler
 * typically reads its arguments, builds a fresh environment whose progress sink emits events
 * through the application handle, runs one operation and turns the outcome into a result or a
 * `CommandFailure`. Cancelling is the exception: it needs neither arguments nor an environment.
 */
#include "languagetool_packages/commands/package_commands.hpp"

#include "languagetool_packages/catalog.hpp"
#include "languagetool_packages/operations.hpp"

namespace sorvantide::languagetool_packages {
namespace {

using lib::AppHandle;
using lib::CommandArgs;
using lib::CommandFailure;
using lib::CommandKind;
using lib::CommandResult;
using lib::kMainLabel;

// The sink keeps a reference to `app`, so it must not be used after the handle is gone; here it is
// handed to an environment made for one command run.
ProgressSink sink_for(AppHandle& app) {
  return [&app](const LtPackageProgress& progress) { app.emit_event(kProgressEvent, Json(progress.to_json())); };
}

// Operations report failure as a message in an optional, so an empty optional means success and
// becomes JSON null. A message is thrown even if its text is empty, because only its presence is
// tested.
CommandResult null_or_fail(const std::optional<std::string>& failure) {
  if (failure) throw CommandFailure(*failure);
  return CommandResult(OrderedJson(nullptr));
}

}  // namespace

void register_package_commands(lib::CommandTable& table, PackageEnvFactory make_env) {
  table.add({"get_lt_package_catalog", CommandKind::Blocking, {kMainLabel},
             [make_env](const CommandArgs&, AppHandle& app) {
               const PackageEnv env = make_env(sink_for(app));
               // Forcing skips the cached copy but still renews it on success, so a later unforced
               // fetch can reuse this catalog.
               auto catalog = fetch_lt_package_catalog(env.service, true);
               if (auto* failure = std::get_if<std::string>(&catalog)) throw CommandFailure(*failure);
               return CommandResult(to_json(std::get<LtPackageCatalog>(catalog)));
             }});
  table.add({"install_lt_package", CommandKind::Blocking, {kMainLabel}, [make_env](const CommandArgs& args, AppHandle& app) {
               const auto id = args.get<std::string>("componentId");
               return null_or_fail(install_lt_package(make_env(sink_for(app)), id));
             }});
  table.add({"install_lt_package_from_archive", CommandKind::Blocking, {kMainLabel},
             [make_env](const CommandArgs& args, AppHandle& app) {
               const auto id = args.get<std::string>("componentId");
               const auto archive = args.get<std::string>("archivePath");
               // Decoded by `from_json`, which refuses a missing key or a wrong type before the
               // operation starts.
               const auto catalog = args.get<LtPackageCatalog>("catalog");
               return null_or_fail(install_lt_package_from_archive(make_env(sink_for(app)), id, archive, catalog));
             }});
  table.add({"install_lt_package_queue", CommandKind::Blocking, {kMainLabel},
             [make_env](const CommandArgs& args, AppHandle& app) {
               const auto ids = args.get<std::vector<std::string>>("languageIds");
               const auto force = args.get<bool>("force");
               auto result = install_lt_package_queue(make_env(sink_for(app)), ids, force);
               if (auto* failure = std::get_if<std::string>(&result)) throw CommandFailure(*failure);
               return CommandResult(std::get<LtQueueResult>(result).to_json());
             }});
  table.add({"reinstall_lt_service", CommandKind::Blocking, {kMainLabel}, [make_env](const CommandArgs&, AppHandle& app) {
               return null_or_fail(reinstall_lt_service(make_env(sink_for(app))));
             }});
  table.add({"migrate_legacy_lt", CommandKind::Blocking, {kMainLabel}, [make_env](const CommandArgs&, AppHandle& app) {
               return null_or_fail(migrate_legacy_lt(make_env(sink_for(app))));
             }});
  table.add({"remove_lt_language_package", CommandKind::Blocking, {kMainLabel},
             [make_env](const CommandArgs& args, AppHandle& app) {
               const auto language = args.get<std::string>("language");
               return null_or_fail(remove_lt_language_package(make_env(sink_for(app)), language));
             }});
  table.add({"uninstall_lt_service", CommandKind::Blocking, {kMainLabel}, [make_env](const CommandArgs&, AppHandle& app) {
               return null_or_fail(uninstall_lt_service(make_env(sink_for(app))));
             }});
  // Takes no environment, since the call reaches the running operation through shared state and
  // reports no progress of its own.
  table.add({"cancel_lt_package_operation", CommandKind::Sync, {kMainLabel}, [](const CommandArgs&, AppHandle&) {
               return CommandResult(OrderedJson(cancel_lt_package_operation()));
             }});
}

}  // namespace sorvantide::languagetool_packages
