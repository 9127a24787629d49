#include "trados/jump_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "util/json.hpp"
#include "util/log.hpp"

namespace sorvantide::trados {
namespace {

auto log() { return util::logger("sorvantide_lib::trados"); }

std::string os_error_text(int error) { return std::system_category().message(error); }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

void write_all(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;  // write errors are ignored: the connection is closed next
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

void write_jump_answer(int socket, const JumpAnswer& answer, bool cross_origin) {
  write_all(socket, format_jump_answer(answer.status, answer.body, cross_origin));
}

// A page on another site can resolve its own host name to 127.0.0.1 and then talk to
// the server as if it were same-origin; only the loopback names are accepted.
bool is_loopback_host(const JumpHeaders& headers, std::uint16_t port) {
  const auto host = headers.find("host");
  if (host == headers.end()) return false;
  const std::string value = ascii_lower(host->second);
  const std::string suffix = ":" + std::to_string(port);
  return value == "127.0.0.1" + suffix || value == "localhost" + suffix;
}

JumpAnswer jump_route(const JumpRoutes& routes, const std::string& target) {
  const JumpQuery query = parse_jump_query(target);
  if (!query.id || query.id->empty()) return {400, std::string(kMissingSegmentIdBody)};
  const GotoOutcome outcome = routes.jump(*query.id, query.file);
  if (const auto* result = std::get_if<GotoSegmentResult>(&outcome)) {
    return {200, Json{{"activated", result->activated},
                      {"filterCleared", result->filter_cleared},
                      {"ok", true},
                      {"segmentId", *query.id}}
                     .dump()};
  }
  return {200, Json{{"error", std::get<std::string>(outcome)}, {"ok", false}, {"segmentId", *query.id}}.dump()};
}

// Lets the peer read the answer before the socket goes: closing with unread request
// bytes would reset the connection and could discard the answer on the way. When the
// request was read in full only what has already arrived is discarded; when it was
// refused part-way the client may still be sending, and gets a brief moment to finish.
void finish_connection(int socket, bool request_read) {
  ::shutdown(socket, SHUT_WR);
  char sink[4096];
  if (request_read) {
    while (::recv(socket, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    return;
  }
  timeval brief{0, 200 * 1000};
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &brief, sizeof brief);
  std::size_t drained = 0;
  while (drained < 256 * 1024) {
    const ssize_t got = ::recv(socket, sink, sizeof sink, 0);
    if (got <= 0) break;
    drained += static_cast<std::size_t>(got);
  }
}

}  // namespace

void handle_jump_connection(int socket, const JumpRoutes& routes, const ReadLimits& limits, std::uint16_t port) {
  timeval send_timeout{5, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);

  auto read = read_jump_request(socket, limits);
  if (auto* error = std::get_if<std::string>(&read)) {
    write_jump_answer(socket, error_answer(400, *error), false);
    finish_connection(socket, false);
    return;
  }
  const JumpRequest& request = std::get<JumpRequest>(read);
  if (!is_loopback_host(request.headers, port)) {
    write_jump_answer(socket, error_answer(403, "Host not allowed"), false);
    finish_connection(socket, true);
    return;
  }

  const std::string method = ascii_lower(request.method);
  const std::string_view path = target_path(request.target);
  if (method == "options") {
    write_all(socket, kPreflightAnswer);
  } else if (method == "get" && path == "/sorvantide-qa/info") {
    write_jump_answer(socket, routes.identity(request.headers), false);
  } else if (method == "post" && path == "/open-check") {
    write_jump_answer(socket, routes.check(request.headers, request.body), false);
  } else if (method == "get") {
    write_jump_answer(socket, jump_route(routes, request.target), true);
  } else {
    write_jump_answer(socket, error_answer(405, "Method not allowed"), false);
  }
  finish_connection(socket, true);
}

struct JumpServer::Shared {
  JumpRoutes routes;
  JumpServerOptions options;
  std::mutex lock;
  std::condition_variable changed;
  std::size_t active = 0;
  bool stopping = false;
};

JumpServer::JumpServer(int listener, std::uint16_t port, std::shared_ptr<Shared> shared)
    : listener_(listener), port_(port), shared_(std::move(shared)) {}

JumpServer::~JumpServer() {
  stop();
  ::close(listener_);
}

std::variant<std::unique_ptr<JumpServer>, std::string> JumpServer::bind(JumpRoutes routes, JumpServerOptions options) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return os_error_text(errno);
  const int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options.port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, SOMAXCONN) != 0) {
    const int error = errno;
    ::close(listener);
    return os_error_text(error);
  }
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  auto shared = std::make_shared<Shared>();
  shared->routes = std::move(routes);
  shared->options = options;
  return std::unique_ptr<JumpServer>(new JumpServer(listener, ntohs(address.sin_port), std::move(shared)));
}

void JumpServer::serve() {
  const std::uint16_t port = port_;
  for (;;) {
    {
      // Bounded threads: at the cap, new connections wait in the kernel's backlog.
      std::unique_lock guard(shared_->lock);
      shared_->changed.wait(guard, [&] { return shared_->stopping || shared_->active < shared_->options.max_connections; });
      if (shared_->stopping) return;
    }
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      std::lock_guard guard(shared_->lock);
      if (shared_->stopping) return;
      continue;  // a failed accept does not end the server
    }
    {
      std::lock_guard guard(shared_->lock);
      ++shared_->active;
    }
    try {
      std::thread([shared = shared_, connection, port] {
        handle_jump_connection(connection, shared->routes, shared->options.limits, port);
        ::close(connection);
        std::lock_guard guard(shared->lock);
        --shared->active;
        shared->changed.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      // No thread for this one: drop it and keep serving the others.
      ::close(connection);
      std::lock_guard guard(shared_->lock);
      --shared_->active;
    }
  }
}

void JumpServer::stop() {
  std::unique_lock guard(shared_->lock);
  if (!shared_->stopping) {
    shared_->stopping = true;
    ::shutdown(listener_, SHUT_RDWR);
  }
  shared_->changed.notify_all();
  shared_->changed.wait(guard, [&] { return shared_->active == 0; });
}

void run_jump_server(JumpRoutes routes, std::uint16_t port) {
  JumpServerOptions options;
  options.port = port;
  auto bound = JumpServer::bind(std::move(routes), options);
  if (auto* error = std::get_if<std::string>(&bound)) {
    log()->warn("Could not bind local jump server on 127.0.0.1:{}: {}", port, *error);
    return;
  }
  auto& server = std::get<std::unique_ptr<JumpServer>>(bound);
  log()->info("Local Trados jump server listening on http://127.0.0.1:{}", server->port());
  server->serve();
}

}  // namespace sorvantide::trados
