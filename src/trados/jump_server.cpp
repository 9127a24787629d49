#include "trados/jump_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "util/json.hpp"
#include "util/log.hpp"

namespace sorvantide::trados {
namespace {

using Clock = std::chrono::steady_clock;

auto log() { return util::logger("sorvantide_lib::trados"); }

std::string os_error_text(int error) { return std::system_category().message(error); }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string answer_bytes(const JumpAnswer& answer, bool cross_origin) {
  return format_jump_answer(answer.status, answer.body, cross_origin);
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

// The jump's two callers send no Origin (the add-in) or "null" (the saved report,
// opened from a file). A page of any site sends its own origin: it is refused with an
// answer that is the same whatever runs on this machine and that its page cannot read.
bool jump_origin_allowed(const JumpHeaders& headers) {
  const auto origin = headers.find("origin");
  return origin == headers.end() || origin->second == "null";
}

std::string jump_route(const JumpRoutes& routes, const std::string& target) {
  const JumpQuery query = parse_jump_query(target);
  const GotoOutcome outcome = routes.jump(*query.id, query.file);
  if (const auto* result = std::get_if<GotoSegmentResult>(&outcome)) {
    return answer_bytes({200, Json{{"activated", result->activated},
                                   {"filterCleared", result->filter_cleared},
                                   {"ok", true},
                                   {"segmentId", *query.id}}
                                  .dump()},
                        true);
  }
  return answer_bytes(
      {200, Json{{"error", std::get<std::string>(outcome)}, {"ok", false}, {"segmentId", *query.id}}.dump()}, true);
}

// Closes a descriptor on scope exit.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int value = -1) : fd(value) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

}  // namespace

RoutedRequest route_jump_request(JumpRequest request, const JumpRoutes& routes, std::uint16_t port) {
  if (!is_loopback_host(request.headers, port)) return {answer_bytes(error_answer(403, "Host not allowed"), false), {}};
  const std::string method = ascii_lower(request.method);
  const std::string_view path = target_path(request.target);
  if (method == "options") return {std::string(kPreflightAnswer), {}};
  if (method == "get" && path == "/sorvantide-qa/info") return {answer_bytes(routes.identity(request.headers), false), {}};
  if (method == "post" && path == "/open-check") {
    return {{}, [&routes, headers = std::move(request.headers), body = std::move(request.body)] {
              return answer_bytes(routes.check(headers, body), false);
            }};
  }
  if (method != "get") return {answer_bytes(error_answer(405, "Method not allowed"), false), {}};
  if (!jump_origin_allowed(request.headers)) {
    return {answer_bytes(error_answer(403, "Cross-origin requests are not accepted"), false), {}};
  }
  const JumpQuery query = parse_jump_query(request.target);
  if (!query.id || query.id->empty()) return {answer_bytes({400, std::string(kMissingSegmentIdBody)}, true), {}};
  return {{}, [&routes, target = std::move(request.target)] { return jump_route(routes, target); }};
}

// The event loop and everything it owns. Connections are touched only by the loop's
// thread; the route threads see a route's work and hand back its answer's bytes.
struct JumpServer::Loop {
  enum class State { reading, routing, writing, draining };

  struct Connection {
    Descriptor socket;
    std::uint64_t id = 0;
    State state = State::reading;
    JumpRequestReader reader;
    Clock::time_point phase_deadline;  // head, then body
    Clock::time_point wake;            // the one timer of this connection
    bool timer_set = false;
    bool request_read = false;  // read in full: nothing more is owed after the answer
    std::string out;
    std::size_t written = 0;
    std::size_t drained = 0;
    std::uint32_t watched = 0;  // the epoll events asked for; 0 when not registered
  };

  JumpRoutes routes;
  JumpServerOptions options;
  Descriptor listener;
  Descriptor epoll;
  Descriptor wakeup;  // eventfd: route answers and stop()
  Descriptor spare;   // given up for a moment when the process is out of descriptors
  std::uint16_t port = 0;

  std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections;
  std::set<std::pair<Clock::time_point, std::uint64_t>> timers;
  std::uint64_t next_id = 1;

  // Shared with the route threads.
  std::mutex lock;
  std::condition_variable work_ready;
  std::condition_variable stopped;
  std::deque<std::pair<std::uint64_t, std::function<std::string()>>> work;
  std::vector<std::pair<std::uint64_t, std::string>> answers;
  bool stopping = false;
  bool serving = false;
  std::vector<std::thread> route_threads;

  static constexpr std::uint64_t kListenerKey = 0;
  static constexpr std::uint64_t kWakeupKey = ~std::uint64_t{0};

  void poke() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeup.fd, &one, sizeof one);
  }

  void watch(Connection& connection, std::uint32_t events) {
    if (connection.watched == events) return;
    epoll_event entry{};
    entry.events = events;
    entry.data.u64 = connection.id;
    if (events == 0) {
      ::epoll_ctl(epoll.fd, EPOLL_CTL_DEL, connection.socket.fd, nullptr);
    } else {
      ::epoll_ctl(epoll.fd, connection.watched == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, connection.socket.fd, &entry);
    }
    connection.watched = events;
  }

  void set_timer(Connection& connection, std::optional<Clock::time_point> when) {
    if (connection.timer_set) timers.erase({connection.wake, connection.id});
    connection.timer_set = when.has_value();
    if (when) {
      connection.wake = *when;
      timers.insert({*when, connection.id});
    }
  }

  void close_connection(Connection& connection) {
    set_timer(connection, std::nullopt);
    watch(connection, 0);
    connections.erase(connection.id);  // closes the socket
  }

  void accept_all() {
    for (;;) {
      const int fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if ((errno == EMFILE || errno == ENFILE) && spare.fd >= 0) {
          // Out of descriptors: take the waiting connection with the spare one and close
          // it, rather than leave the listener readable and spin.
          ::close(spare.fd);
          spare.fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
          if (spare.fd >= 0) ::close(spare.fd);
          spare.fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
          continue;
        }
        return;  // EAGAIN, or a failure that does not end the server
      }
      if (connections.size() >= options.max_connections) {
        ::close(fd);  // the newest is refused; those already open go on
        continue;
      }
      auto connection = std::make_unique<Connection>();
      connection->socket.fd = fd;
      connection->id = next_id++;
      const auto now = Clock::now();
      connection->phase_deadline = now + options.limits.head_deadline;
      Connection& added = *connection;
      connections.emplace(added.id, std::move(connection));
      watch(added, EPOLLIN | EPOLLRDHUP);
      set_timer(added, std::min(added.phase_deadline, now + options.limits.receive_timeout));
    }
  }

  // Starts writing `bytes`; `request_read` tells whether the client has sent all it meant to.
  void answer(Connection& connection, std::string bytes, bool request_read) {
    connection.state = State::writing;
    connection.request_read = request_read;
    connection.out = std::move(bytes);
    connection.written = 0;
    set_timer(connection, Clock::now() + options.write_timeout);
    write_some(connection);
  }

  void write_some(Connection& connection) {
    while (connection.written < connection.out.size()) {
      const ssize_t sent = ::send(connection.socket.fd, connection.out.data() + connection.written,
                                  connection.out.size() - connection.written, MSG_NOSIGNAL);
      if (sent > 0) {
        connection.written += static_cast<std::size_t>(sent);
        continue;
      }
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        watch(connection, EPOLLOUT);
        return;
      }
      return close_connection(connection);  // write errors end the connection
    }
    finish(connection);
  }

  // The answer is out. Lets the peer read it before the socket goes: closing with
  // unread request bytes would reset the connection and could discard the answer on the
  // way. A request read in full leaves only what has already arrived to discard; a
  // refused one may still be arriving and is drained for a bounded time.
  void finish(Connection& connection) {
    ::shutdown(connection.socket.fd, SHUT_WR);
    char sink[kReceiveChunkBytes];
    if (connection.request_read) {
      while (::recv(connection.socket.fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
      }
      return close_connection(connection);
    }
    const auto now = Clock::now();
    const auto until = std::min(now + options.drain_window, connection.phase_deadline);
    if (until <= now) return close_connection(connection);
    connection.state = State::draining;
    connection.drained = 0;
    set_timer(connection, until);
    watch(connection, EPOLLIN | EPOLLRDHUP);
    drain(connection);
  }

  void drain(Connection& connection) {
    char sink[kReceiveChunkBytes];
    for (;;) {
      const ssize_t got = ::recv(connection.socket.fd, sink, sizeof sink, MSG_DONTWAIT);
      if (got > 0) {
        connection.drained += static_cast<std::size_t>(got);
        if (connection.drained >= options.drain_bytes) return close_connection(connection);
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      return close_connection(connection);  // the peer is done, or gone
    }
  }

  void fail_read(Connection& connection, const std::string& message) {
    answer(connection, answer_bytes(error_answer(400, message), false), false);
  }

  void read_some(Connection& connection) {
    char chunk[kReceiveChunkBytes];
    for (;;) {
      const ssize_t got = ::recv(connection.socket.fd, chunk, sizeof chunk, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (got < 0) return fail_read(connection, os_error_text(errno));
      if (got == 0) {
        connection.reader.peer_closed();
        break;
      }
      const auto before = connection.reader.phase();
      connection.reader.feed(std::string_view(chunk, static_cast<std::size_t>(got)));
      const auto now = Clock::now();
      if (before == JumpRequestReader::Phase::head && connection.reader.phase() == JumpRequestReader::Phase::body) {
        connection.phase_deadline = now + options.limits.body_deadline;
      }
      if (connection.reader.phase() != JumpRequestReader::Phase::head &&
          connection.reader.phase() != JumpRequestReader::Phase::body) {
        break;
      }
      set_timer(connection, std::min(connection.phase_deadline, now + options.limits.receive_timeout));
    }
    if (connection.reader.phase() == JumpRequestReader::Phase::failed) {
      return fail_read(connection, connection.reader.error());
    }
    if (connection.reader.phase() == JumpRequestReader::Phase::done) route(connection);
  }

  void route(Connection& connection) {
    RoutedRequest routed = route_jump_request(std::move(connection.reader.request()), routes, port);
    if (!routed.route_later) return answer(connection, std::move(routed.answer), true);
    // The route runs elsewhere; the connection waits without a deadline, as its client does.
    connection.state = State::routing;
    set_timer(connection, std::nullopt);
    watch(connection, 0);
    {
      std::lock_guard guard(lock);
      work.emplace_back(connection.id, std::move(routed.route_later));
    }
    work_ready.notify_one();
  }

  void on_event(std::uint64_t key, std::uint32_t events) {
    const auto found = connections.find(key);
    if (found == connections.end()) return;
    Connection& connection = *found->second;
    switch (connection.state) {
      case State::reading:
        return read_some(connection);
      case State::writing:
        if (events & (EPOLLERR | EPOLLHUP)) return close_connection(connection);
        return write_some(connection);
      case State::draining:
        return drain(connection);
      case State::routing:
        return;
    }
  }

  void on_timer(Connection& connection, Clock::time_point now) {
    switch (connection.state) {
      case State::reading:
        // The whole head or body is late, or the client has been silent too long.
        return fail_read(connection, os_error_text(now >= connection.phase_deadline ? ETIMEDOUT : EAGAIN));
      case State::writing:
      case State::draining:
      case State::routing:
        return close_connection(connection);
    }
  }

  void take_answers() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t ignored = ::read(wakeup.fd, &count, sizeof count);
    std::vector<std::pair<std::uint64_t, std::string>> ready;
    {
      std::lock_guard guard(lock);
      ready.swap(answers);
    }
    for (auto& [id, bytes] : ready) {
      const auto found = connections.find(id);
      if (found != connections.end()) answer(*found->second, std::move(bytes), true);
    }
  }

  void route_thread() {
    for (;;) {
      std::pair<std::uint64_t, std::function<std::string()>> next;
      {
        std::unique_lock guard(lock);
        work_ready.wait(guard, [&] { return stopping || !work.empty(); });
        if (stopping) return;
        next = std::move(work.front());
        work.pop_front();
      }
      std::string bytes;
      try {
        bytes = next.second();
      } catch (const std::exception& error) {
        bytes = answer_bytes(error_answer(500, error.what()), false);
      }
      {
        std::lock_guard guard(lock);
        answers.emplace_back(next.first, std::move(bytes));
      }
      poke();
    }
  }

  int wait_ms() const {
    if (timers.empty()) return -1;
    const auto left = timers.begin()->first - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    // Rounded up, so the loop does not wake just before the deadline and spin.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
  }

  void run() {
    for (std::size_t i = 0; i < std::max<std::size_t>(options.route_threads, 1); ++i) {
      try {
        route_threads.emplace_back([this] { route_thread(); });
      } catch (const std::system_error&) {
        if (route_threads.empty()) throw;  // at least one is needed
        break;
      }
    }
    epoll_event events[64];
    for (;;) {
      const int count = ::epoll_wait(epoll.fd, events, 64, wait_ms());
      if (count < 0 && errno != EINTR) break;
      for (int i = 0; i < count; ++i) {
        const std::uint64_t key = events[i].data.u64;
        if (key == kListenerKey) {
          accept_all();
        } else if (key == kWakeupKey) {
          {
            std::lock_guard guard(lock);
            if (stopping) return;
          }
          take_answers();
        } else {
          on_event(key, events[i].events);
        }
      }
      const auto now = Clock::now();
      while (!timers.empty() && timers.begin()->first <= now) {
        const auto found = connections.find(timers.begin()->second);
        if (found == connections.end()) {
          timers.erase(timers.begin());
          continue;
        }
        Connection& connection = *found->second;
        set_timer(connection, std::nullopt);
        on_timer(connection, now);
      }
    }
  }
};

JumpServer::JumpServer(std::unique_ptr<Loop> loop) : loop_(std::move(loop)) {}

JumpServer::~JumpServer() { stop(); }

std::uint16_t JumpServer::port() const { return loop_->port; }

std::variant<std::unique_ptr<JumpServer>, std::string> JumpServer::bind(JumpRoutes routes, JumpServerOptions options) {
  auto loop = std::make_unique<Loop>();
  loop->routes = std::move(routes);
  loop->options = options;
  loop->listener.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (loop->listener.fd < 0) return os_error_text(errno);
  const int on = 1;
  ::setsockopt(loop->listener.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options.port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(loop->listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(loop->listener.fd, SOMAXCONN) != 0) {
    return os_error_text(errno);
  }
  socklen_t length = sizeof address;
  ::getsockname(loop->listener.fd, reinterpret_cast<sockaddr*>(&address), &length);
  loop->port = ntohs(address.sin_port);

  loop->epoll.fd = ::epoll_create1(EPOLL_CLOEXEC);
  loop->wakeup.fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  loop->spare.fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (loop->epoll.fd < 0 || loop->wakeup.fd < 0) return os_error_text(errno);
  epoll_event entry{};
  entry.events = EPOLLIN;
  entry.data.u64 = Loop::kListenerKey;
  ::epoll_ctl(loop->epoll.fd, EPOLL_CTL_ADD, loop->listener.fd, &entry);
  entry.data.u64 = Loop::kWakeupKey;
  ::epoll_ctl(loop->epoll.fd, EPOLL_CTL_ADD, loop->wakeup.fd, &entry);
  return std::unique_ptr<JumpServer>(new JumpServer(std::move(loop)));
}

void JumpServer::serve() {
  {
    std::lock_guard guard(loop_->lock);
    if (loop_->stopping) return;
    loop_->serving = true;
  }
  try {
    loop_->run();
  } catch (const std::system_error& error) {
    log()->warn("Local Trados jump server stopped: {}", error.what());
  }
  {
    std::lock_guard guard(loop_->lock);
    loop_->stopping = true;
  }
  loop_->work_ready.notify_all();
  for (auto& thread : loop_->route_threads) thread.join();
  loop_->route_threads.clear();
  loop_->connections.clear();
  loop_->timers.clear();
  std::lock_guard guard(loop_->lock);
  loop_->serving = false;
  loop_->stopped.notify_all();
}

void JumpServer::stop() {
  std::unique_lock guard(loop_->lock);
  loop_->stopping = true;
  loop_->work_ready.notify_all();
  loop_->poke();
  loop_->stopped.wait(guard, [&] { return !loop_->serving; });
}

void run_jump_server(JumpRoutes routes, std::uint16_t port) {
  JumpServerOptions options;
  options.port = port;
  // A desktop session often starts processes with a soft limit of 1,024 descriptors;
  // the connection limit needs more, which the hard limit nearly always allows.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    const rlim_t wanted = static_cast<rlim_t>(options.max_connections) + 1024;
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < wanted) {
      files.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, files.rlim_max);
      ::setrlimit(RLIMIT_NOFILE, &files);
    }
    // Otherwise the limit shrinks to what the process can hold beside its other files.
    ::getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < wanted) {
      const auto limit = static_cast<std::size_t>(files.rlim_cur);
      options.max_connections = limit > 1024 ? limit - 512 : limit / 2;
    }
  }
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
