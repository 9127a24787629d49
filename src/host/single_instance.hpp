#pragma once
// One running Sorvantide per user. The first process holds an exclusive lock on
// `<runtime dir>/<app id>.lock` for its whole life and listens on the Unix socket
// `<runtime dir>/<app id>.sock`; a later launch finds the lock taken, tells the first
// process over the socket, and ends. A crashed process releases its lock with it, so
// a socket file it left behind never blocks the next start.
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace sorvantide::host {

class SingleInstanceServer {
 public:
  SingleInstanceServer(int lock_fd, int listen_fd, std::filesystem::path socket_path);
  ~SingleInstanceServer();
  SingleInstanceServer(SingleInstanceServer&& other) noexcept;
  SingleInstanceServer& operator=(SingleInstanceServer&&) = delete;

  // The listening socket: readable when a later launch connects.
  int listen_fd() const { return listen_fd_; }
  // Accepts one waiting launch and acknowledges it; false when none was waiting.
  bool accept_launch();

 private:
  int lock_fd_;
  int listen_fd_;
  std::filesystem::path socket_path_;
};

struct AlreadyRunning {};

// The first process gets the server; a later one gets AlreadyRunning after the first
// process acknowledged the launch. An error text when neither worked.
std::variant<SingleInstanceServer, AlreadyRunning, std::string> claim_single_instance(
    const std::filesystem::path& runtime_dir, const std::string& app_id);

}  // namespace sorvantide::host
