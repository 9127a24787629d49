#include "trados/jump_wire.hpp"

#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <charconv>
#include <system_error>
#include <vector>

#include "util/json.hpp"
#include "util/utf8.hpp"

namespace sorvantide::trados {
namespace {

using Clock = std::chrono::steady_clock;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string os_error_text(int error) { return std::system_category().message(error); }

bool set_receive_timeout(int socket, std::chrono::milliseconds timeout) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  return ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) == 0;
}

// One receive of at most kReceiveChunkBytes appended to `buffer`: the byte count, or
// an error text. The per-receive time-out shrinks to what is left of the deadline.
std::variant<std::size_t, std::string> receive_some(int socket, std::string& buffer, Clock::time_point deadline,
                                                   std::chrono::milliseconds receive_timeout) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left <= std::chrono::milliseconds(0)) return os_error_text(ETIMEDOUT);
  const bool cut_by_deadline = left < receive_timeout;
  if (cut_by_deadline && !set_receive_timeout(socket, std::max(left, std::chrono::milliseconds(1)))) {
    return os_error_text(errno);
  }
  const std::size_t old_size = buffer.size();
  buffer.resize(old_size + kReceiveChunkBytes);
  for (;;) {
    const ssize_t got = ::recv(socket, buffer.data() + old_size, kReceiveChunkBytes, 0);
    if (got >= 0) {
      buffer.resize(old_size + static_cast<std::size_t>(got));
      return static_cast<std::size_t>(got);
    }
    if (errno == EINTR) continue;
    const int error = errno;
    buffer.resize(old_size);
    // A receive cut short by the request's deadline reports the deadline.
    if ((error == EAGAIN || error == EWOULDBLOCK) && cut_by_deadline) return os_error_text(ETIMEDOUT);
    return os_error_text(error);
  }
}

std::vector<std::string_view> split_lines(std::string_view head) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = head.find('\n', start);
    std::string_view line = head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

}  // namespace

const std::string_view kPreflightAnswer =
    "HTTP/1.1 204 No Content\r\n"
    "Access-Control-Allow-Origin: *\r\n"
    "Access-Control-Allow-Methods: GET, OPTIONS\r\n"
    "Access-Control-Allow-Headers: *\r\n"
    "Content-Length: 0\r\n"
    "Connection: close\r\n\r\n";

const std::string_view kMissingSegmentIdBody = R"({"ok":false,"error":"Missing segment ID"})";

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  value = trim(value);
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return length;
}

std::variant<JumpRequest, std::string> read_jump_request(int socket, const ReadLimits& limits) {
  if (!set_receive_timeout(socket, limits.receive_timeout)) return os_error_text(errno);
  const auto deadline = Clock::now() + limits.request_deadline;

  std::string buffer;
  std::size_t head_end = std::string::npos;
  for (;;) {
    if (buffer.size() >= 4) {
      const std::size_t found = buffer.find("\r\n\r\n");
      if (found != std::string::npos) {
        if (found > kMaxHeadBytes) return std::string("HTTP headers exceed the limit");
        head_end = found;
        break;
      }
      if (buffer.size() > kMaxHeadBytes) return std::string("HTTP headers exceed the limit");
    }
    auto got = receive_some(socket, buffer, deadline, limits.receive_timeout);
    if (auto* error = std::get_if<std::string>(&got)) return std::move(*error);
    if (std::get<std::size_t>(got) == 0) return std::string("Connection closed before HTTP headers were complete");
  }

  const std::string head = util::replace_invalid_utf8(std::string_view(buffer).substr(0, head_end));
  const auto lines = split_lines(head);
  if (head.empty()) return std::string("Missing request line");

  std::uint64_t length = 0;
  bool chunked = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t colon = lines[i].find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name = ascii_lower(trim(lines[i].substr(0, colon)));
    const std::string_view value = lines[i].substr(colon + 1);
    if (name == "content-length") {
      auto parsed = parse_content_length(value);
      if (!parsed) return std::string("Invalid Content-Length");
      length = *parsed;
    } else if (name == "transfer-encoding") {
      if (ascii_lower(value).find("chunked") != std::string::npos) chunked = true;
    }
  }
  if (chunked || length > kMaxBodyBytes) return std::string("Unsupported or oversized HTTP request body");

  const std::size_t body_start = head_end + 4;
  const std::size_t wanted = body_start + static_cast<std::size_t>(length);
  while (buffer.size() < wanted) {
    auto got = receive_some(socket, buffer, deadline, limits.receive_timeout);
    if (auto* error = std::get_if<std::string>(&got)) return std::move(*error);
    if (std::get<std::size_t>(got) == 0) return std::string("Connection closed before the HTTP body was complete");
  }

  JumpRequest request;
  {
    const std::string_view line = lines[0];
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size() && fields.size() < 2) {
      while (pos < line.size() && is_space(line[pos])) ++pos;
      const std::size_t start = pos;
      while (pos < line.size() && !is_space(line[pos])) ++pos;
      if (pos > start) fields.push_back(line.substr(start, pos - start));
    }
    if (fields.size() < 2) return std::string("Invalid HTTP request line");
    request.method = std::string(fields[0]);
    request.target = std::string(fields[1]);
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t colon = lines[i].find(':');
    if (colon == std::string_view::npos) continue;
    request.headers[ascii_lower(trim(lines[i].substr(0, colon)))] = std::string(trim(lines[i].substr(colon + 1)));
  }
  request.body = buffer.substr(body_start, static_cast<std::size_t>(length));
  return request;
}

std::string decode_query_value(std::string_view value) {
  std::string bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '%' && i + 2 < value.size() && is_hex(value[i + 1]) && is_hex(value[i + 2])) {
      bytes.push_back(static_cast<char>(hex_value(value[i + 1]) * 16 + hex_value(value[i + 2])));
      i += 2;
    } else if (c == '+') {
      bytes.push_back(' ');
    } else {
      bytes.push_back(c);
    }
  }
  return util::replace_invalid_utf8(bytes);
}

std::string_view target_path(std::string_view target) { return target.substr(0, target.find('?')); }

JumpQuery parse_jump_query(std::string_view target) {
  JumpQuery query;
  const std::size_t mark = target.find('?');
  if (mark == std::string_view::npos) return query;
  std::string_view rest = target.substr(mark + 1);
  for (;;) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos) {
      const std::string_view key = pair.substr(0, equals);
      if (key == "id") {
        query.id = decode_query_value(pair.substr(equals + 1));
      } else if (key == "file") {
        std::string file = decode_query_value(pair.substr(equals + 1));
        if (!trim(file).empty()) query.file = std::move(file);
      }
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return query;
}

std::string_view reason_phrase(std::uint16_t status) {
  switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 405: return "Method Not Allowed";
    case 415: return "Unsupported Media Type";
    case 503: return "Service Unavailable";
    default: return "Internal Server Error";
  }
}

std::string format_jump_answer(std::uint16_t status, std::string_view body, bool cross_origin) {
  std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason_phrase(status)) + "\r\n";
  if (cross_origin) answer += "Access-Control-Allow-Origin: *\r\n";
  answer += "Content-Type: application/json; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nConnection: close\r\n\r\n";
  answer += body;
  return answer;
}

}  // namespace sorvantide::trados
