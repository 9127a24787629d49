/*
 * Connects the update service to the commands the main page calls. Each handler runs the service,
 * turns a failure into a CommandFailure and otherwise returns JSON; the installer reports progress
 * and asks for the exit through hooks.
 */
#include "update/commands.hpp"

#include <cstdlib>

#include "update/install.hpp"
#include "util/log.hpp"

namespace sorvantide::update {
namespace {

auto log() { return util::logger("sorvantide_lib::update"); }

// Goes through the text of write_update_status(), so the page gets the fields as that writer lays
// them out, in the same order.
OrderedJson status_json(const UpdateStatus& status) { return OrderedJson::parse(write_update_status(status)); }

}  // namespace

// std::_Exit ends the process at once, without static destructors or atexit handlers, so it is
// used only when the event loop refuses the request.
void exit_application(lib::AppHandle& app, int code) {
  if (auto error = app.request_exit(code)) {
    log()->error("Could not ask the event loop to exit ({}); ending the process", *error);
    std::_Exit(code);
  }
}

// The handlers keep `service` by reference, so it must outlive the table.
void register_update_commands(lib::CommandTable& table, UpdateService& service) {
  table.add({"check_app_update", lib::CommandKind::Blocking, {lib::kMainLabel},
             [&service](const lib::CommandArgs&, lib::AppHandle& app) -> lib::CommandResult {
               auto status = service.check_for_update(app.executor());
               if (auto* failure = failure_of(status)) throw lib::CommandFailure(failure->text);
               return status_json(std::get<UpdateStatus>(status));
             }});
  table.add({"install_app_update", lib::CommandKind::Blocking, {lib::kMainLabel},
             [&service](const lib::CommandArgs& args, lib::AppHandle& app) -> lib::CommandResult {
               const auto expected = args.get<std::string>("expectedSha256");
               InstallHooks hooks;
               // Progress reaches the page as events while the command is still running; its own
               // result comes only at the end.
               hooks.progress = [&app](const UpdateProgress& progress) {
                 app.emit_event(kUpdateProgressEvent, Json::parse(update_progress_json(progress).dump()));
               };
               hooks.exit = [&app] { exit_application(app, 0); };
               if (auto message = install_app_update(service, app.executor(), expected, hooks)) {
                 throw lib::CommandFailure(*message);
               }
               return OrderedJson(nullptr);
             }});
}

}  // namespace sorvantide::update
