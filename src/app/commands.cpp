/*
 * Gathers the commands of the separate modules into one table and brings up what runs beside them.
 * The table passes through one register function after another, and the callbacks and shared
 * objects those commands need are handed in along the way: the desktop services, one credential
 * store and the process-wide Trados link, which the jump server started during set-up uses too.
 * Set-up works on an AppHandle and stops at the first step that reports an error. A local helper
 * adapts the grammar server's functions to the callbacks the package operations expect.
 */
#include "app/commands.hpp"

#include <atomic>
#include <memory>

#include "ai/gateway.hpp"
#include "ai/key_commands.hpp"
#include "ai/key_slots.hpp"
#include "ai/vantaproof_config.hpp"
#include "ai/webview_keys.hpp"
#include "file_export/export_commands.hpp"
#include "glossary/commands/glossary_commands.hpp"
#include "languagetool/commands/languagetool_commands.hpp"
#include "languagetool/server.hpp"
#include "languagetool_packages/commands/package_commands.hpp"
#include "lib/startup.hpp"
#include "app/trados_link.hpp"
#include "local_qa/commands/local_qa_commands.hpp"
#include "platform/secret_service_store.hpp"
#include "qa_whitelist/commands.hpp"
#include "document_commands/document_commands.hpp"
#include "termbase/commands.hpp"
#include "update/commands.hpp"
#include "update/ready_marker.hpp"
#include "tray_menu/tray_menu.hpp"
#include "platform/desktop_open.hpp"

namespace sorvantide::app {

using namespace sorvantide::lib;
namespace {

// The package operations reach the grammar server through the grammar-check service.
languagetool_packages::PackageEnv package_env(languagetool_packages::ProgressSink sink) {
  languagetool_packages::PackageEnv env;
  env.service = languagetool_packages::PackageService::from_settings();
  env.folders = languagetool_packages::PackageFolders::from_environment();
  env.server.stop_managed = &languagetool::stop_managed_lt_server;
  // The port is looked up on each call, not stored when the environment is built.
  env.server.answers = [] { return languagetool::is_lt_server_ready(languagetool::grammar_port()); };
  env.server.ensure_running = [] {
    auto started = languagetool::ensure_lt_server(languagetool::LtSearchBases::from_environment());
    // A string result is a failure and becomes alternative 1. Otherwise alternative 0 carries the
    // running flag, so a start without an error can still report false.
    if (auto* failure = std::get_if<std::string>(&started)) {
      return std::variant<bool, std::string>(std::in_place_index<1>, *failure);
    }
    return std::variant<bool, std::string>(std::in_place_index<0>, std::get<languagetool::LtStatus>(started).running);
  };
  env.sink = std::move(sink);
  return env;
}

}  // namespace

CommandTable build_command_table(DesktopServices desktop) {
  CommandTable table;
  // The new build of an update reports itself ready the first time main is shown; later
  // reveals of the same process write nothing.
  register_window_commands(table, [marked = std::make_shared<std::atomic<bool>>(false)] {
    // The exchange returns the old value, so only the first call sees false and writes the marker.
    // The flag sits behind a shared_ptr so that copies of this callback share it, and because an
    // atomic cannot be copied itself.
    if (!marked->exchange(true)) update::mark_update_ready(update::application_update_service());
  });
  // This and the next registration copy show_in_folder, so both must stay ahead of the utility
  // commands, which take the whole desktop object by move.
  file_export::register_export_commands(table, desktop.show_in_folder);
  languagetool::register_languagetool_commands(table, {.show_in_folder = desktop.show_in_folder});
  // The function itself is passed, not its result, so settings and folders are read when the
  // package module calls it.
  languagetool_packages::register_package_commands(table, &package_env);
  register_utility_commands(table, std::move(desktop));
  document_commands::register_document_commands(table);
  local_qa::register_local_qa_commands(table);
  qa_whitelist::register_whitelist_commands(table);
  glossary::register_glossary_commands(table);
  const auto credentials = platform::secret_service_store();
  ai::register_key_commands(table, credentials);
  ai::register_key_slot_commands(table, credentials);
  ai::register_gateway_commands(table, ai::default_ai_services(credentials));
  ai::register_vantaproof_commands(table, credentials);
  ai::register_webview_key_commands(table, credentials);
  register_trados_link_commands(table, trados_link());
  termbase::register_termbase_commands(table);
  update::register_update_commands(table, update::application_update_service());
  tray_menu::register_tray_commands(table);
  return table;
}

MaybeError setup_application(AppHandle& app) {
  // The tray comes first: once main is closed it is the only way back to the window.
  if (auto error = tray_menu::setup_update_tray(
          app, [](const std::string& url) { return platform::open_uri_with_default_handler(url); })) {
    return "Could not build the tray: " + *error;
  }
  if (auto error = setup(app)) return error;
  start_jump_server(app, trados_link());
  termbase::recover_converter_settings_at_start(app);
  return std::nullopt;
}

}  // namespace sorvantide::app
