#include "host/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace sorvantide::host {
namespace {

constexpr char kLaunchMessage[] = "activate\n";
constexpr char kAcknowledge = 'k';

std::string system_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool fill_address(const std::filesystem::path& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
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
  sockaddr_un address{};
  if (!fill_address(socket_path, address)) return "socket path too long: " + socket_path.string();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string last_error;
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return system_error("socket");
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      const bool sent = ::send(fd, kLaunchMessage, sizeof kLaunchMessage - 1, MSG_NOSIGNAL) > 0;
      char reply = 0;
      const bool acknowledged =
          sent && wait_readable(fd, std::chrono::seconds(10)) && ::recv(fd, &reply, 1, 0) == 1 && reply == kAcknowledge;
      ::close(fd);
      if (acknowledged) return std::nullopt;
      return std::string("the running instance did not acknowledge the launch");
    }
    last_error = system_error("connect");
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "could not reach the running instance: " + last_error;
}

}  // namespace

SingleInstanceServer::SingleInstanceServer(int lock_fd, int listen_fd, std::filesystem::path socket_path)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}

SingleInstanceServer::SingleInstanceServer(SingleInstanceServer&& other) noexcept
    : lock_fd_(other.lock_fd_), listen_fd_(other.listen_fd_), socket_path_(std::move(other.socket_path_)) {
  other.lock_fd_ = -1;
  other.listen_fd_ = -1;
}

SingleInstanceServer::~SingleInstanceServer() {
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);  // releases the lock
}

bool SingleInstanceServer::accept_launch() {
  const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return false;
  // The launch's message carries nothing we use; read what arrived so the peer's
  // send never blocks, then acknowledge.
  char buffer[256];
  if (wait_readable(fd, std::chrono::milliseconds(500))) (void)::recv(fd, buffer, sizeof buffer, 0);
  (void)::send(fd, &kAcknowledge, 1, MSG_NOSIGNAL);
  ::close(fd);
  return true;
}

std::variant<SingleInstanceServer, AlreadyRunning, std::string> claim_single_instance(
    const std::filesystem::path& runtime_dir, const std::string& app_id) {
  std::error_code ec;
  std::filesystem::create_directories(runtime_dir, ec);
  const auto lock_path = runtime_dir / (app_id + ".lock");
  const auto socket_path = runtime_dir / (app_id + ".sock");

  const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) return system_error(("open " + lock_path.string()).c_str());
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    const int lock_errno = errno;
    ::close(lock_fd);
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
  return SingleInstanceServer(lock_fd, listen_fd, socket_path);
}

}  // namespace sorvantide::host
