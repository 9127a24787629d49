#pragma once
// A raw TCP client on loopback for servers whose exact bytes matter: it sends what
// the test wrote, byte for byte, and reads the whole answer until the server closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorvantide::testing {

class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port) {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(socket_);
      socket_ = -1;
    }
  }
  ~RawConnection() { close(); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return socket_ >= 0; }

  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
  }
  void close_sending() { ::shutdown(socket_, SHUT_WR); }

  // Everything the server writes until it closes, or nullopt when nothing ends the
  // answer within `patience` (the server is still holding the connection).
  std::optional<std::string> read_until_closed(std::chrono::milliseconds patience = std::chrono::seconds(20)) {
    std::string answer;
    char chunk[4096];
    for (;;) {
      pollfd entry{socket_, POLLIN, 0};
      if (::poll(&entry, 1, static_cast<int>(patience.count())) <= 0) return std::nullopt;
      const ssize_t got = ::recv(socket_, chunk, sizeof chunk, 0);
      if (got <= 0) return answer;
      answer.append(chunk, static_cast<std::size_t>(got));
    }
  }

  void close() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
  }

 private:
  int socket_ = -1;
};

// Sends `request` and returns the whole answer.
inline std::string raw_exchange(std::uint16_t port, std::string_view request) {
  RawConnection connection(port);
  if (!connection.connected()) return "<connection refused>";
  connection.send(request);
  return connection.read_until_closed().value_or("<no answer>");
}

// The body of an HTTP answer (after the blank line).
inline std::string answer_body(const std::string& answer) {
  const std::size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

inline std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

}  // namespace sorvantide::testing
