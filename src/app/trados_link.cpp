/*
 * Connects the Trados functions to the application through one long-lived link object, which holds
 * the check-request queue, the jump environment and the port. Requests come in two ways: over the
 * jump server, which runs the link's routes on its own thread, and through commands from the main
 * window. Both ways share the same queue and jump environment, so the X11 desktop is opened at
 * most once for both. The link and the AppHandle are captured by reference and must outlive the
 * server thread and the table.
 */
#include "app/trados_link.hpp"

#include <thread>

#include "platform/desktop_open.hpp"
#include "lib/startup.hpp"
#include "platform/link_socket.hpp"
#include "util/log.hpp"

namespace sorvantide::app {

using namespace sorvantide::lib;
namespace {

auto log() { return util::logger("sorvantide_lib::trados"); }

// Gives the templated standard function one fixed signature, so that it can be assigned to the
// environment's sleep callback.
void sleep_for(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace

TradosLink::TradosLink() {
  environment_.link_socket = platform::link_socket_path(trados::kLinkPipeName);
  environment_.sleep = sleep_for;
  // The callback captures this, so the link must stay at its address; its once_flag member already
  // rules out copying and moving.
  environment_.windows = [this]() -> platform::DesktopWindows* {
    // A jump from the server thread and one from a command may arrive together: one opens the
    // desktop while the other waits. A reported failure counts as done too, so it is logged once
    // and later calls get null without a new attempt.
    std::call_once(desktop_opened_, [this] {
      auto opened = platform::open_x11_desktop_windows();
      if (auto* error = std::get_if<std::string>(&opened)) {
        log()->warn("Window search for Trados Studio is unavailable: {}", *error);
      } else {
        desktop_ = std::move(std::get<std::unique_ptr<platform::DesktopWindows>>(opened));
      }
    });
    return desktop_.get();
  };
}

// The environment is used as given: desktop_ stays empty, and window lookup is whatever the caller
// supplied.
TradosLink::TradosLink(trados::JumpEnvironment environment) : environment_(std::move(environment)) {}

trados::JumpRoutes TradosLink::routes(AppHandle& app) {
  trados::JumpRoutes routes;
  routes.identity = [](const trados::JumpHeaders& headers) { return document_commands::handle_identity_request(headers); };
  routes.check = [this, &app](const trados::JumpHeaders& headers, const std::string& body) {
    const document_commands::CheckIntake intake{
        check_requests_,
        [&app](const document_commands::PendingCheckRequest& request) {
          app.emit_event(document_commands::kCheckRequestEvent, Json(request.to_json()));
        },
        [&app] { document_commands::bring_main_forward_after_handoff(app); },
    };
    return document_commands::handle_check_request(intake, headers, body);
  };
  // The saved report does not know whether the document is open: any Trados Studio
  // window will do.
  routes.jump = [this](const std::string& segment_id, const std::optional<std::string>& file_name) {
    return trados::goto_trados_segment(environment_, {segment_id, file_name, false});
  };
  return routes;
}

TradosLink& trados_link() {
  // Built on the first call, and the language guarantees a single construction even if threads
  // race to it.
  static TradosLink instance;
  return instance;
}

void register_trados_link_commands(CommandTable& table, TradosLink& link) {
  document_commands::register_check_request_commands(table, link.check_requests());
  table.add({"goto_trados_segment", CommandKind::Sync, {kMainLabel}, [&link](const CommandArgs& args, AppHandle&) {
               trados::GotoRequest request;
               request.segment_id = args.get<std::string>("segmentId");
               request.file_name = args.optional<std::string>("fileName");
               // Strict unless the caller says otherwise: leaving out requireMatchingDoc gives
               // true, whereas the jump route passes false.
               request.require_matching_doc = args.optional<bool>("requireMatchingDoc").value_or(true);
               auto outcome = trados::goto_trados_segment(link.jump_environment(), request);
               // A string outcome is the failure text; throwing it rejects the command with that
               // text.
               if (auto* error = std::get_if<std::string>(&outcome)) throw CommandFailure(*error);
               const auto& result = std::get<trados::GotoSegmentResult>(outcome);
               return CommandResult(OrderedJson{{"activated", result.activated}, {"filterCleared", result.filter_cleared}});
             }});
  table.add({"open_doc_in_trados", CommandKind::Sync, {kMainLabel}, [](const CommandArgs& args, AppHandle&) {
               const auto file_path = args.get<std::string>("filePath");
               if (auto error = trados::open_doc_in_trados(file_path, platform::open_file_with_default_handler)) {
                 throw CommandFailure(*error);
               }
               return CommandResult(OrderedJson(nullptr));
             }});
}

void start_jump_server(AppHandle& app, TradosLink& link) {
  try {
    // Routes and port are evaluated here on the calling thread, so a port set later does not reach
    // the running server. The lambda is mutable so that the routes can be moved out of it, and the
    // detached thread is never joined.
    std::thread([routes = link.routes(app), port = link.jump_port()]() mutable {
      trados::run_jump_server(std::move(routes), port);
    }).detach();
  } catch (const std::system_error& error) {
    log()->warn("Could not bind local jump server on 127.0.0.1:{}: {}", link.jump_port(), error.what());
  }
}

}  // namespace sorvantide::app
