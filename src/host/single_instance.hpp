#pragma once
// One running Sorvantide per user. The first process holds an exclusive lock on
// `<runtime dir>/<app id>.lock` for its whole life and listens on the Unix socket
// `<runtime dir>/<app id>.sock`; a later launch finds the lock taken, tells the first
// process over the socket, and ends. A crashed process releases its lock with it, so
// a socket file it left behind never blocks the next start.
//
// The first process serves launches on a thread of its own: a client that connects and
// says nothing costs the windows nothing, and is dropped at its deadline. Only clients
// of the same user are heard, and only one short line is read from each.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

namespace sorvantide::host {

// The user on the other end of a connected Unix socket; nullopt when it cannot be told.
using PeerUserSource = std::function<std::optional<uid_t>(int fd)>;

// The peer's credentials as the kernel recorded them when it connected.
std::optional<uid_t> peer_user_from_credentials(int fd);

class SingleInstanceServer {
 public:
  SingleInstanceServer(int lock_fd, int listen_fd, std::filesystem::path socket_path);
  ~SingleInstanceServer();
  SingleInstanceServer(SingleInstanceServer&& other) noexcept;
  SingleInstanceServer& operator=(SingleInstanceServer&&) = delete;

  // Starts answering launches. `on_launch` runs on the server's thread when a launch was
  // acknowledged and no earlier one is still waiting to be handled: launches that
  // arrive meanwhile are folded into it. `peer_user` tells who connected.
  void start(std::function<void()> on_launch, PeerUserSource peer_user = peer_user_from_credentials);

  // The launch passed to `on_launch` has been carried out; the next one asks again.
  void launch_handled();

  // Stops answering: clients still connected are dropped, `on_launch` is not called
  // again. The lock and the socket stay until the server is destroyed.
  void stop();

  // How long a connected client may take to send its line.
  static constexpr std::chrono::milliseconds kClientDeadline{2000};
  // The longest line a client may send.
  static constexpr std::size_t kMaxMessageBytes = 64;
  // Clients served at once; more are turned away until one finishes.
  static constexpr std::size_t kMaxClients = 16;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

struct AlreadyRunning {};

// The first process gets the server; a later one gets AlreadyRunning after the first
// process acknowledged the launch. An error text when neither worked.
std::variant<SingleInstanceServer, AlreadyRunning, std::string> claim_single_instance(
    const std::filesystem::path& runtime_dir, const std::string& app_id);

}  // namespace sorvantide::host
