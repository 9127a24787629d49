/*
 * Lets one process at a time hold an application's lock and tells that process about later
 * launches. The process that gets the lock listens on a Unix socket; one that finds it taken sends
 * a launch line there and waits for the acknowledgement. Once started, the server runs a single
 * poll loop on its own thread, which accepts clients, reads their lines and drops those past their
 * deadline. The launch callback runs on that thread too, and is not repeated until the launch is
 * reported as handled. Only that thread touches the client list until stopping has joined it.
 */
#include "host/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "util/log.hpp"

namespace sorvantide::host {
namespace {

auto log() { return util::logger("sorvantide_host"); }

constexpr std::string_view kLaunchMessage = "activate\n";
constexpr char kAcknowledge = 'k';

using Clock = std::chrono::steady_clock;

// Reads errno, so it must run before any cleanup call that could change it.
std::string system_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool fill_address(const std::filesystem::path& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // The path needs room for its terminating zero: with the 108 bytes Linux gives sun_path, 107
  // characters fit and 108 are refused.
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

// Waits up to `timeout` for `fd` to become readable.
bool wait_readable(int fd, std::chrono::milliseconds timeout) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, static_cast<int>(timeout.count())) == 1;
}

// Connects to the first process and waits for its acknowledgement. The first process
// may still be between taking its lock and listening, so refused connections are retried
// for a few seconds.
std::optional<std::string> notify_first_process(const std::filesystem::path& socket_path) {
  // Returns nothing on success and an error text otherwise. Only a failed connect is retried; once
  // connected, a missing acknowledgement ends the attempt.
  sockaddr_un address{};
  if (!fill_address(socket_path, address)) return "socket path too long: " + socket_path.string();
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  std::string last_error;
  while (Clock::now() < deadline) {
    // Each try gets a new socket, because the state of one whose connect failed is not specified.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return system_error("socket");
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      const bool sent = ::send(fd, kLaunchMessage.data(), kLaunchMessage.size(), MSG_NOSIGNAL) > 0;
      char reply = 0;
      const bool acknowledged =
          sent && wait_readable(fd, std::chrono::seconds(10)) && ::recv(fd, &reply, 1, 0) == 1 && reply == kAcknowledge;
      ::close(fd);
      if (acknowledged) return std::nullopt;
      return std::string("the running instance did not acknowledge the launch");
    }
    // Taken before the close, which may overwrite errno.
    last_error = system_error("connect");
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "could not reach the running instance: " + last_error;
}

struct Client {
  int fd;
  Clock::time_point deadline;
  std::string received;
};

}  // namespace

std::optional<uid_t> peer_user_from_credentials(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  // On Linux these are the credentials the peer had when it connected, supplied by the kernel and
  // not by the message.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) {
    return std::nullopt;
  }
  return credentials.uid;
}

struct SingleInstanceServer::State {
  int lock_fd = -1;
  int listen_fd = -1;
  int wake_fd = -1;  // written to stop the thread
  std::filesystem::path socket_path;
  std::function<void()> on_launch;
  PeerUserSource peer_user;
  std::atomic<bool> launch_pending{false};
  std::vector<Client> clients;
  std::thread thread;

  // The order matters: the thread ends before its descriptors close, and the socket file goes
  // while the lock is still held. Released earlier, the lock could pass to a new process whose
  // fresh socket file would then be deleted here.
  ~State() {
    stop();
    if (wake_fd >= 0) ::close(wake_fd);
    if (listen_fd >= 0) {
      ::close(listen_fd);
      ::unlink(socket_path.c_str());
    }
    if (lock_fd >= 0) ::close(lock_fd);  // releases the lock
  }

  // Can be called again, as a joined thread is no longer joinable. It must not be called from
  // on_launch, which runs on the thread being joined.
  void stop() {
    if (thread.joinable()) {
      const std::uint64_t one = 1;
      (void)!::write(wake_fd, &one, sizeof one);
      thread.join();
    }
    for (const Client& client : clients) ::close(client.fd);
    clients.clear();
  }

  void serve() {
    std::vector<pollfd> polled;
    for (;;) {
      polled.clear();
      polled.push_back({wake_fd, POLLIN, 0});
      // With the client list full, the listening socket is not watched for input; otherwise
      // waiting connections would wake poll again and again without being accepted. They stay in
      // the backlog until a place is free.
      polled.push_back({listen_fd, static_cast<short>(clients.size() < kMaxClients ? POLLIN : 0), 0});
      for (const Client& client : clients) polled.push_back({client.fd, POLLIN, 0});
      // An interrupted poll falls through: the entries were just built with revents 0, so only the
      // deadlines are checked.
      if (::poll(polled.data(), polled.size(), wait_ms()) < 0 && errno != EINTR) {
        log()->error("The single-instance socket stopped: {}", std::strerror(errno));
        return;
      }
      if (polled[0].revents != 0) return;
      // Clients first: the list grows below.
      for (std::size_t i = 0; i < clients.size();) {
        // Client i sits at entry i + 2, after the wake and listen entries. Dropping client 0 of
        // two therefore erases entry 2 as well, which moves the next client's entry into its
        // place.
        const short events = polled[i + 2].revents;
        if (events != 0 && read_from(clients[i])) {
          drop(i);
          polled.erase(polled.begin() + static_cast<std::ptrdiff_t>(i) + 2);
          continue;
        }
        ++i;
      }
      // Runs after the reads, so a client whose line has already arrived is answered even if its
      // deadline has just passed.
      drop_late_clients();
      if (polled[1].revents & POLLIN) accept_clients();
    }
  }

  int wait_ms() const {
    // With no client there is no deadline, and -1 lets poll wait without limit.
    if (clients.empty()) return -1;
    auto first = std::min_element(clients.begin(), clients.end(),
                                  [](const Client& a, const Client& b) { return a.deadline < b.deadline; });
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(first->deadline - Clock::now());
    // The cast cuts off fractions, so 1 ms is added to avoid waking just before the deadline: 2.4
    // ms left becomes 2, then 3. A deadline 5 ms past gives -4, clamped to 0, so poll returns at
    // once.
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count() + 1, 0, INT32_MAX));
  }

  void accept_clients() {
    while (clients.size() < kMaxClients) {
      // The listening socket is non-blocking, so this fails once no connection is waiting and ends
      // the loop. Accepted sockets are non-blocking as well, so one client cannot hold up the
      // thread.
      const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) return;
      const std::optional<uid_t> user = peer_user(fd);
      // A peer whose user cannot be determined is turned away like one of another user.
      if (!user || *user != ::geteuid()) {
        log()->warn("Ignored a launch message from another user's process");
        ::close(fd);
        continue;
      }
      clients.push_back({fd, Clock::now() + kClientDeadline, {}});
    }
  }

  // Reads what arrived; true when the client is done with (answered, or refused).
  bool read_from(Client& client) {
    char buffer[kMaxMessageBytes];
    const ssize_t got = ::recv(client.fd, buffer, sizeof buffer, 0);
    // Nothing to read yet, or an interrupted call, keeps the client; other errors end it.
    if (got < 0) return errno != EAGAIN && errno != EINTR;
    if (got == 0) return true;
    client.received.append(buffer, static_cast<std::size_t>(got));
    const std::size_t line_end = client.received.find('\n');
    // The line may come in pieces, which gather in `received` until a newline arrives or the size
    // limit is reached.
    if (line_end == std::string::npos) {
      if (client.received.size() < kMaxMessageBytes) return false;
      log()->warn("Ignored an overlong launch message");
      return true;
    }
    // Compares the line with its newline: "activate" ends at index 8, so 9 characters must match.
    // Bytes after the newline are ignored.
    if (client.received.compare(0, line_end + 1, kLaunchMessage) != 0) {
      log()->warn("Ignored an unknown launch message");
      return true;
    }
    (void)::send(client.fd, &kAcknowledge, 1, MSG_NOSIGNAL);
    // The acknowledgement has already gone out, so a slow callback does not keep the launching
    // process waiting. Launches that come before launch_handled() are acknowledged but do not call
    // on_launch again.
    if (!launch_pending.exchange(true)) on_launch();
    return true;
  }

  void drop(std::size_t i) {
    ::close(clients[i].fd);
    clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
  }

  void drop_late_clients() {
    const auto now = Clock::now();
    for (std::size_t i = 0; i < clients.size();) {
      if (clients[i].deadline <= now) {
        drop(i);
      } else {
        ++i;
      }
    }
  }
};

SingleInstanceServer::SingleInstanceServer(int lock_fd, int listen_fd, std::filesystem::path socket_path)
    : state_(std::make_unique<State>()) {
  state_->lock_fd = lock_fd;
  state_->listen_fd = listen_fd;
  state_->socket_path = std::move(socket_path);
}

// Defaulted here, where State is complete, as deleting it through the unique_ptr requires.
SingleInstanceServer::SingleInstanceServer(SingleInstanceServer&& other) noexcept = default;
SingleInstanceServer::~SingleInstanceServer() = default;

void SingleInstanceServer::start(std::function<void()> on_launch, PeerUserSource peer_user) {
  State& state = *state_;
  if (state.thread.joinable()) return;
  state.on_launch = std::move(on_launch);
  state.peer_user = std::move(peer_user);
  state.wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state.wake_fd < 0) {
    log()->error("Could not serve later launches: {}", std::strerror(errno));
    return;
  }
  // Captures the State on the heap and not the server object, so the server can be moved while the
  // thread runs.
  state.thread = std::thread([&state] { state.serve(); });
}

void SingleInstanceServer::launch_handled() { state_->launch_pending.store(false); }

void SingleInstanceServer::stop() { state_->stop(); }

std::variant<SingleInstanceServer, AlreadyRunning, std::string> claim_single_instance(
    const std::filesystem::path& runtime_dir, const std::string& app_id) {
  std::error_code ec;
  std::filesystem::create_directories(runtime_dir, ec);
  const auto lock_path = runtime_dir / (app_id + ".lock");
  const auto socket_path = runtime_dir / (app_id + ".sock");

  // The lock file is left in place at exit; what counts is the lock, which goes when the
  // descriptor closes. O_CLOEXEC keeps programs started from here from inheriting it and holding
  // the lock on.
  const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return system_error(("open " + lock_path.string()).c_str());
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    const int lock_errno = errno;
    ::close(lock_fd);
    // EWOULDBLOCK means that the lock is held elsewhere; any other error is a real failure,
    // reported with the errno saved before the close.
    if (lock_errno != EWOULDBLOCK) {
      errno = lock_errno;
      return system_error("flock");
    }
    if (auto error = notify_first_process(socket_path)) return *error;
    return AlreadyRunning{};
  }

  // We hold the lock: any socket file is left over from a process that has ended.
  ::unlink(socket_path.c_str());
  sockaddr_un address{};
  if (!fill_address(socket_path, address)) {
    ::close(lock_fd);
    return "socket path too long: " + socket_path.string();
  }
  const int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd < 0 || ::bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd, 8) != 0) {
    std::string error = system_error(("listen on " + socket_path.string()).c_str());
    if (listen_fd >= 0) ::close(listen_fd);
    ::close(lock_fd);
    return error;
  }
  // Both descriptors now belong to the server. Launches that connect before start() wait in the
  // listen backlog.
  return SingleInstanceServer(lock_fd, listen_fd, socket_path);
}

}  // namespace sorvantide::host
