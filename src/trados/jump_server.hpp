#pragma once
// The loopback jump server on 127.0.0.1:23579. The Trados add-in asks it who is
// listening and posts check requests; the saved HTML report's jump buttons send GET
// requests. One request per connection, one answer, then the connection is closed.
//
// One thread serves every connection from an epoll loop, so a client that sends slowly
// or not at all holds nothing but its socket and its few buffered bytes. The routes that
// may take a while (a check request, a jump) run on a small fixed set of route threads.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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
  // Connections open at once; a connection beyond them is closed as soon as it is
  // accepted, so the ones already open are not slowed down.
  std::size_t max_connections = 2048;
  // Threads that run the check and jump routes.
  std::size_t route_threads = 2;
  // After a refused request the client may still be sending: its bytes are read and
  // dropped for this long at most (and never beyond the request's deadline), so that
  // closing does not reset the connection before the answer has been read.
  std::chrono::milliseconds drain_window{1000};
  std::size_t drain_bytes = 256 * 1024;
  // How long an answer may take to be written.
  std::chrono::milliseconds write_timeout{5000};
};

class JumpServer {
 public:
  // Binds the listener on 127.0.0.1; the error text of the system on failure.
  static std::variant<std::unique_ptr<JumpServer>, std::string> bind(JumpRoutes routes, JumpServerOptions options);
  ~JumpServer();
  JumpServer(const JumpServer&) = delete;
  JumpServer& operator=(const JumpServer&) = delete;

  std::uint16_t port() const;
  // Serves connections until stop().
  void serve();
  // Ends serve(), closes the open connections and waits for the route threads.
  void stop();

  struct Loop;

 private:
  explicit JumpServer(std::unique_ptr<Loop> loop);
  std::unique_ptr<Loop> loop_;
};

// The answer to a request that was read in full: Host check, Origin check of the jump
// route, routing. `route_later` is null when the route runs here; otherwise the slow
// route to run on a route thread, which gives the answer's bytes.
struct RoutedRequest {
  std::string answer;
  std::function<std::string()> route_later;
};
RoutedRequest route_jump_request(JumpRequest request, const JumpRoutes& routes, std::uint16_t port);

// The listener thread's body: binds 127.0.0.1:`port` and serves until the process
// ends. Returns only when binding fails (logged; the application runs on without it).
void run_jump_server(JumpRoutes routes, std::uint16_t port = kJumpServerPort);

}  // namespace sorvantide::trados
