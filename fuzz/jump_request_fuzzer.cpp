// The jump server's request reader on any bytes a client could send before closing its
// side: it reads one request or refuses it with the message of a 400 answer, never waits
// for bytes that cannot come, and a request it reads keeps the limits: the head within
// its cap, the body exactly as long as Content-Length said and within its cap, a method
// and a target without white space, header names in lower case.
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "trados/jump_wire.hpp"

namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

bool has_space(std::string_view text) {
  for (const unsigned char c : text) {
    if (c == ' ' || c == '\t') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorvantide::trados;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) fault("socketpair failed");
  // The client's whole sending, then its side closed: the reader sees the end of the stream.
  const int room = 1 << 22;
  ::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  for (std::size_t sent = 0; sent < size;) {
    const ssize_t n = ::send(ends[1], data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) break;  // more than the socket holds: the reader sees what fitted
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(ends[1], SHUT_WR);

  const ReadLimits limits{std::chrono::milliseconds(2000), std::chrono::milliseconds(4000)};
  auto read = read_jump_request(ends[0], limits);
  ::close(ends[0]);
  ::close(ends[1]);

  const auto* request = std::get_if<JumpRequest>(&read);
  if (request == nullptr) {
    if (std::get<std::string>(read).empty()) fault("a refusal without a message");
    return 0;
  }
  if (request->method.empty() || request->target.empty()) fault("a request without a method or a target");
  if (has_space(request->method) || has_space(request->target)) fault("a method or target holds white space");
  if (request->body.size() > kMaxBodyBytes) fault("the body passes its cap");
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t head_end = input.find("\r\n\r\n");
  if (head_end == std::string_view::npos || head_end > kMaxHeadBytes) fault("a request read without a complete head");
  if (input.substr(head_end + 4, request->body.size()) != request->body) fault("the body is not the bytes after the head");
  for (const auto& [name, value] : request->headers) {
    for (const unsigned char c : name) {
      if (std::isupper(c)) fault("a header name is not in lower case");
    }
  }
  // A plain decimal Content-Length (the value the request kept) is the body's length.
  if (const auto length = request->headers.find("content-length"); length != request->headers.end()) {
    const std::string& value = length->second;
    if (!value.empty() && value.size() <= 18 && value.find_first_not_of("0123456789") == std::string::npos &&
        std::stoull(value) != request->body.size()) {
      fault("the body is not as long as Content-Length says");
    }
  }
  return 0;
}
