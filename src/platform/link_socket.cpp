/*
 * Connects to a listener on a Unix-domain socket, then sends bytes and reads back one line.
 * connect_link_socket() makes a non-blocking socket, checks the peer's user and hands the
 * descriptor to a LinkConnection, which closes it. Transfers try the system call first and wait in
 * wait_ready() only when it would block. Deadlines are absolute, so all the waits of one transfer
 * share the same limit.
 */
#include "platform/link_socket.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "util/paths.hpp"

namespace sorvantide::platform {
namespace {

using Clock = std::chrono::steady_clock;

std::string os_error_text(int error) { return std::system_category().message(error); }

// Waits until the socket is ready for `events`; an error text on time-out.
std::optional<std::string> wait_ready(int socket, short events, Clock::time_point deadline) {
  for (;;) {
    // Recomputed each round, so interruptions do not extend the wait. Less than a millisecond
    // rounds down to 0 and counts as expired, which also keeps a negative value, meaning no limit,
    // away from poll().
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return os_error_text(ETIMEDOUT);
    pollfd entry{socket, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    // An error or hang-up also makes poll() return a positive count; the caller's next send or
    // recv then reports it.
    if (ready > 0) return std::nullopt;
    if (ready < 0 && errno != EINTR) return os_error_text(errno);
  }
}

}  // namespace

std::filesystem::path link_socket_path(std::string_view pipe_name) {
  auto folder = util::runtime_dir();
  if (auto* path = std::get_if<std::filesystem::path>(&folder)) return *path / std::string(pipe_name);
  return {};  // no private runtime folder: there is no socket to reach, and jumps fall back to keystrokes
}

LinkConnection::~LinkConnection() {
  // A moved-from connection holds -1 and closes nothing.
  if (socket_ >= 0) ::close(socket_);
}

std::optional<std::string> LinkConnection::write_all(std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE, which ends the process
    // by default.
    const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      // A stream socket may take only part of the data; the loop sends the rest.
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (auto error = wait_ready(socket_, POLLOUT, deadline)) return error;
      continue;
    }
    return os_error_text(sent < 0 ? errno : EPIPE);
  }
  return std::nullopt;
}

// Both alternatives are strings, so the index tells them apart: 0 is the line, 1 an error text.
// Values must therefore be built with in_place_index.
std::variant<std::string, std::string> LinkConnection::read_line(std::size_t max_bytes, Clock::time_point deadline) {
  std::string line;
  char chunk[8192];
  for (;;) {
    const ssize_t got = ::recv(socket_, chunk, sizeof chunk, 0);
    // The peer closed the stream: what has arrived so far is returned as the line, even if it is
    // empty.
    if (got == 0) return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(line));
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (auto error = wait_ready(socket_, POLLIN, deadline)) {
          return std::variant<std::string, std::string>(std::in_place_index<1>, *error);
        }
        continue;
      }
      return std::variant<std::string, std::string>(std::in_place_index<1>, os_error_text(errno));
    }
    const std::string_view part(chunk, static_cast<std::size_t>(got));
    const std::size_t feed = part.find('\n');
    // Without an LF, `feed` is npos and the whole chunk is added. Bytes after an LF are dropped:
    // "ok\nab" adds "ok", and a later call will not see "ab".
    line.append(part.substr(0, feed));
    // Tested before the LF, so an overlong line fails even when complete. The buffer exceeds the
    // limit by at most one chunk.
    if (line.size() > max_bytes) {
      return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                    "the answer line exceeds " + std::to_string(max_bytes) + " bytes");
    }
    if (feed != std::string_view::npos) {
      return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(line));
    }
  }
}

std::variant<LinkConnection, LinkBusy, std::string> connect_link_socket(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // An empty path would name the abstract socket namespace, not a file.
  if (text.empty()) return os_error_text(ENOENT);
  // ">=" leaves room for the terminating zero that the copy below includes.
  if (text.size() >= sizeof address.sun_path) return os_error_text(ENAMETOOLONG);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (socket < 0) return os_error_text(errno);
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    // Only a listener of our own user may receive the jump requests (the runtime
    // folder may be the shared temporary folder).
    ucred peer{};
    socklen_t length = sizeof peer;
    // The kernel supplies the peer's user id, so the other side cannot simply claim one.
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
      ::close(socket);
      return std::string("the link socket belongs to another user");
    }
    // From here the LinkConnection owns the descriptor; the failure paths have to close it
    // themselves.
    return LinkConnection(socket);
  }
  // Saved first, because close() may overwrite errno.
  const int error = errno;
  ::close(socket);
  // A full backlog is the socket's counterpart of "all pipe instances are busy".
  if (error == EAGAIN) return LinkBusy{};
  return os_error_text(error);
}

}  // namespace sorvantide::platform
