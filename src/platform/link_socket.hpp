#pragma once
// The Trados add-in's command channel. On Windows it is the named pipe
// \\.\pipe\TerranoLink.v1; here it is a Unix-domain socket of the same name in the
// user's runtime folder, carrying the same one-line JSON request and answer.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace sorvantide::platform {

// <runtime dir>/<pipe name>; empty when the user has no private runtime folder.
std::filesystem::path link_socket_path(std::string_view pipe_name);

// Every instance of the listener is taken (its backlog is full); try again shortly.
struct LinkBusy {};

class LinkConnection {
 public:
  explicit LinkConnection(int socket) : socket_(socket) {}
  ~LinkConnection();
  LinkConnection(LinkConnection&& other) noexcept : socket_(other.socket_) { other.socket_ = -1; }
  LinkConnection(const LinkConnection&) = delete;
  LinkConnection& operator=(const LinkConnection&) = delete;
  LinkConnection& operator=(LinkConnection&&) = delete;

  // Both give an error text on failure or when `deadline` passes.
  std::optional<std::string> write_all(std::string_view bytes, std::chrono::steady_clock::time_point deadline);
  // Up to the first LF (not included) or the end of the stream. A line longer than
  // `max_bytes` is an error, so a peer cannot make us buffer without bound.
  std::variant<std::string, std::string> read_line(std::size_t max_bytes,
                                                   std::chrono::steady_clock::time_point deadline);

 private:
  int socket_;
};

// Connects without blocking: a connection, LinkBusy, or the system's error text.
std::variant<LinkConnection, LinkBusy, std::string> connect_link_socket(const std::filesystem::path& path);

}  // namespace sorvantide::platform
