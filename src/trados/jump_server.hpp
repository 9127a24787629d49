#pragma once
// The loopback jump server on 127.0.0.1:23579. The Trados add-in asks it who is
// listening and posts check requests; the saved HTML report's jump buttons send GET
// requests. One request per connection, one answer, then the connection is closed.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "trados/goto_result.hpp"
#include "trados/jump_wire.hpp"

namespace sorvantide::trados {

inline constexpr std::uint16_t kJumpServerPort = 23579;

// What the routes do; the application wires the check-request intake and the jump
// to a segment in here.
struct JumpRoutes {
  std::function<JumpAnswer(const JumpHeaders& headers)> identity;
  std::function<JumpAnswer(const JumpHeaders& headers, const std::string& body)> check;
  std::function<GotoOutcome(const std::string& segment_id, const std::optional<std::string>& file_name)> jump;
};

struct JumpServerOptions {
  std::uint16_t port = kJumpServerPort;  // 0 picks a free port (tests)
  ReadLimits limits;
  // Connection threads alive at once; further connections wait in the listen backlog.
  std::size_t max_connections = 64;
};

class JumpServer {
 public:
  // Binds the listener on 127.0.0.1; the error text of the system on failure.
  static std::variant<std::unique_ptr<JumpServer>, std::string> bind(JumpRoutes routes, JumpServerOptions options);
  ~JumpServer();
  JumpServer(const JumpServer&) = delete;
  JumpServer& operator=(const JumpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // Accepts connections until stop(); each runs on a thread of its own.
  void serve();
  // Ends serve() and waits for the connection threads that are still running.
  void stop();

 private:
  struct Shared;
  JumpServer(int listener, std::uint16_t port, std::shared_ptr<Shared> shared);

  int listener_;
  std::uint16_t port_;
  std::shared_ptr<Shared> shared_;
};

// Reads one request from `socket`, routes it and writes the answer. Does not close it.
void handle_jump_connection(int socket, const JumpRoutes& routes, const ReadLimits& limits, std::uint16_t port);

// The listener thread's body: binds 127.0.0.1:`port` and serves until the process
// ends. Returns only when binding fails (logged; the application runs on without it).
void run_jump_server(JumpRoutes routes, std::uint16_t port = kJumpServerPort);

}  // namespace sorvantide::trados
