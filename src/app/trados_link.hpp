#pragma once
// The Trados link wired into the application: the check-request queue (managed state
// for the whole process), the jump server started by the setup step, and the
// commands goto_trados_segment, open_doc_in_trados and take_pending_check_requests.
#include <memory>
#include <mutex>

#include "lib/app.hpp"
#include "lib/command.hpp"
#include "platform/desktop_windows.hpp"
#include "document_commands/check_requests.hpp"
#include "trados/goto_segment.hpp"
#include "trados/jump_server.hpp"

namespace sorvantide::app {

class TradosLink {
 public:
  // The desktop is opened on the first jump (no display: no Trados Studio window).
  TradosLink();
  explicit TradosLink(trados::JumpEnvironment environment);

  document_commands::SorvantideQaState& check_requests() { return check_requests_; }
  // 23579, the address the add-in and the saved reports use. Only the end-to-end
  // harness moves it, so parallel test runs on one machine do not meet.
  std::uint16_t jump_port() const { return jump_port_; }
  void set_jump_port(std::uint16_t port) { jump_port_ = port; }
  const trados::JumpEnvironment& jump_environment() const { return environment_; }

  // The jump server's routes, reaching the application through `app`.
  trados::JumpRoutes routes(lib::AppHandle& app);

 private:
  document_commands::SorvantideQaState check_requests_;
  std::once_flag desktop_opened_;
  std::unique_ptr<platform::DesktopWindows> desktop_;
  trados::JumpEnvironment environment_;
  std::uint16_t jump_port_ = trados::kJumpServerPort;
};

// The one instance of the process, made before the command table.
TradosLink& trados_link();

void register_trados_link_commands(lib::CommandTable& table, TradosLink& link);

// Starts the jump server on a thread of its own and returns at once. A failed bind
// is logged by the server; the application runs on without it.
void start_jump_server(lib::AppHandle& app, TradosLink& link);

}  // namespace sorvantide::app
