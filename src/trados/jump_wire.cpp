/*
 * Turns the raw bytes of one connection into a parsed request and builds the bytes of its answer.
 * JumpRequestReader gathers input in one buffer: feed() drives the phases, read_head() parses the
 * head and fixes the body length, and finish() cuts out the body once enough bytes are in. A
 * request that breaks a rule ends in fail(), after which further input is ignored. The query and
 * answer functions keep no state between calls.
 */
#include "trados/jump_wire.hpp"

#include <cerrno>
#include <charconv>
#include <vector>

#include "util/json.hpp"
#include "util/utf8.hpp"

namespace sorvantide::trados {
namespace {

// Compares with fixed characters, so the locale plays no part and bytes above 0x7F need no cast,
// as they would for std::isspace.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Changes A to Z only; the bytes of UTF-8 sequences pass through unchanged.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Splits at LF and drops one CR before it, so a bare LF ends a line too. The views point into
// `head`, which must outlive them. The result has at least one entry, so read_head() may take
// lines[0].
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
// Expects a character that passed is_hex(); the last return takes for granted that it is A to F.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

}  // namespace

// A complete answer, blank line included, to be written as it stands and not passed through
// format_jump_answer().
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
  // Digits alone can still overflow: 18446744073709551616 is one past the 64-bit maximum, so
  // from_chars reports an error and there is no length.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return length;
}

// clear() alone would keep the capacity, so shrink_to_fit() asks for the memory back while the
// connection waits for its answer.
void JumpRequestReader::fail(std::string message) {
  phase_ = Phase::failed;
  error_ = std::move(message);
  buffer_.clear();
  buffer_.shrink_to_fit();
}

// One call can pass through several phases: a chunk with the head and the whole body goes from
// head to done. Without a body length_ is 0, and the four terminator bytes are enough to finish.
void JumpRequestReader::feed(std::string_view bytes) {
  if (phase_ == Phase::done || phase_ == Phase::failed) return;
  buffer_.append(bytes);
  if (phase_ == Phase::head) read_head();
  if (phase_ == Phase::body && buffer_.size() >= head_end_ + 4 + length_) finish();
}

void JumpRequestReader::peer_closed() {
  if (phase_ == Phase::head) fail("Connection closed before HTTP headers were complete");
  if (phase_ == Phase::body) fail("Connection closed before the HTTP body was complete");
}

void JumpRequestReader::read_head() {
  if (buffer_.size() < 4) return;
  // A terminator may straddle the bytes searched before and the new ones.
  const std::size_t from = searched_ >= 3 ? searched_ - 3 : 0;
  // With 10 bytes searched before, the search resumes at 7, the earliest start of a terminator
  // whose last byte is new.
  const std::size_t found = buffer_.find("\r\n\r\n", from);
  if (found == std::string::npos) {
    searched_ = buffer_.size();
    // A head may still end at the limit until the three bytes after it are in: how the
    // bytes were cut on the way must not decide whether a request is read.
    if (buffer_.size() > kMaxHeadBytes + 3) fail("HTTP headers exceed the limit");
    return;
  }
  // Needed besides the check above, since one chunk can bring both the excess bytes and the
  // terminator.
  if (found > kMaxHeadBytes) return fail("HTTP headers exceed the limit");
  head_end_ = found;

  // Replacement can change the length of the text, so head_end_ stays an offset into the raw
  // buffer_ and the body is cut from there. `lines` only views this local copy, which is why
  // request_ stores strings of its own.
  const std::string head = util::replace_invalid_utf8(std::string_view(buffer_).substr(0, head_end_));
  if (head.empty()) return fail("Missing request line");
  const auto lines = split_lines(head);

  std::uint64_t length = 0;
  bool chunked = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t colon = lines[i].find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name = ascii_lower(trim(lines[i].substr(0, colon)));
    const std::string_view value = lines[i].substr(colon + 1);
    if (name == "content-length") {
      auto parsed = parse_content_length(value);
      if (!parsed) return fail("Invalid Content-Length");
      length = *parsed;
    } else if (name == "transfer-encoding") {
      if (ascii_lower(value).find("chunked") != std::string::npos) chunked = true;
    }
  }
  // The comparison is made on the 64-bit value, so the cast below cannot shorten a larger one. A
  // body of exactly kMaxBodyBytes is accepted.
  if (chunked || length > kMaxBodyBytes) return fail("Unsupported or oversized HTTP request body");
  length_ = static_cast<std::size_t>(length);

  const std::string_view line = lines[0];
  // Takes the first two words and ignores what follows: "GET /a HTTP/1.1" gives GET and /a.
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  while (pos < line.size() && fields.size() < 2) {
    while (pos < line.size() && is_space(line[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && !is_space(line[pos])) ++pos;
    if (pos > start) fields.push_back(line.substr(start, pos - start));
  }
  // Checked once the body is in, as a request is read in full before it is judged.
  if (fields.size() >= 2) {
    // With fewer than two words both strings stay empty, which is what finish() tests.
    request_.method = std::string(fields[0]);
    request_.target = std::string(fields[1]);
  }
  // Names are stored in lower case, so lookups must use lower case; a repeated name keeps its last
  // value.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t colon = lines[i].find(':');
    if (colon == std::string_view::npos) continue;
    request_.headers[ascii_lower(trim(lines[i].substr(0, colon)))] = std::string(trim(lines[i].substr(colon + 1)));
  }
  phase_ = Phase::body;
}

void JumpRequestReader::finish() {
  if (request_.target.empty() && request_.method.empty()) return fail("Invalid HTTP request line");
  // Bytes received beyond the announced length are dropped with the buffer.
  request_.body = buffer_.substr(head_end_ + 4, length_);
  phase_ = Phase::done;
  buffer_.clear();
  buffer_.shrink_to_fit();
}

std::string decode_query_value(std::string_view value) {
  std::string bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // Both digits must lie inside the value: "%41" becomes A, while a trailing "%4" stays as it
    // is.
    if (c == '%' && i + 2 < value.size() && is_hex(value[i + 1]) && is_hex(value[i + 2])) {
      bytes.push_back(static_cast<char>(hex_value(value[i + 1]) * 16 + hex_value(value[i + 2])));
      i += 2;
    } else if (c == '+') {
      bytes.push_back(' ');
    } else {
      bytes.push_back(c);
    }
  }
  // Checked only after decoding, so that a character spread over several %XX groups is whole by
  // then.
  return util::replace_invalid_utf8(bytes);
}

std::string_view target_path(std::string_view target) { return target.substr(0, target.find('?')); }

// Pairs are cut at '&' before decoding, so %26 stays part of its value. Keys are compared
// undecoded and in exact case, and a pair without '=' is skipped. "?id=a&id=7&file=%20" gives id 7
// and no file.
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

// A status not listed gets the phrase of 500 while format_jump_answer() still writes its own
// number, so a new status needs a case here.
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

// Content-Length counts bytes, not characters, so `body` must already be in its final encoding.
std::string format_jump_answer(std::uint16_t status, std::string_view body, bool cross_origin) {
  std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason_phrase(status)) + "\r\n";
  if (cross_origin) answer += "Access-Control-Allow-Origin: *\r\n";
  answer += "Content-Type: application/json; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nConnection: close\r\n\r\n";
  answer += body;
  return answer;
}

}  // namespace sorvantide::trados
