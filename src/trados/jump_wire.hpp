#pragma once
// The jump server's wire format: reading one HTTP/1.1 request from a connection,
// decoding the jump route's query, and writing one answer. Exact bytes matter here:
// the Trados add-in and the saved HTML report are the peers.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "trados/jump_answer.hpp"

namespace sorvantide::trados {

inline constexpr std::size_t kReceiveChunkBytes = 4096;
inline constexpr std::size_t kMaxHeadBytes = 32768;
inline constexpr std::size_t kMaxBodyBytes = 65536;

struct JumpRequest {
  std::string method;  // as sent; routing compares it without regard to case
  std::string target;
  JumpHeaders headers;
  std::string body;
};

struct ReadLimits {
  // The longest silence between two receives.
  std::chrono::milliseconds receive_timeout{5000};
  // The head must be complete this long after the connection was accepted, and the
  // body this long after the head, so a client that trickles one byte every few
  // seconds cannot hold its connection for ever.
  std::chrono::milliseconds head_deadline{10000};
  std::chrono::milliseconds body_deadline{10000};
};

// Reads one request from the bytes of a connection as they arrive. The head is
// searched for its end only over the bytes not searched before, so a client that sends
// one byte at a time costs no more than one that sends the head at once.
class JumpRequestReader {
 public:
  enum class Phase { head, body, done, failed };

  // Takes the next bytes received (at most kReceiveChunkBytes at a time).
  void feed(std::string_view bytes);
  // The peer has finished sending: a request still incomplete fails.
  void peer_closed();

  Phase phase() const { return phase_; }
  // Valid once the phase is `done`.
  JumpRequest& request() { return request_; }
  // The message of the 400 answer, once the phase is `failed`.
  const std::string& error() const { return error_; }

 private:
  void fail(std::string message);
  void read_head();
  void finish();

  Phase phase_ = Phase::head;
  std::string buffer_;
  std::size_t searched_ = 0;  // head bytes already searched for CR LF CR LF
  std::size_t head_end_ = 0;
  std::size_t length_ = 0;
  JumpRequest request_;
  std::string error_;
};

// One or more decimal digits, optionally after a single '+', fitting in 64 bits.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// %XX (either case) becomes the byte, '+' a space, a '%' without two hex digits stays;
// the result is read as UTF-8 with invalid sequences replaced.
std::string decode_query_value(std::string_view value);

struct JumpQuery {
  std::optional<std::string> id;    // the last `id` pair, an empty one included
  std::optional<std::string> file;  // the last `file` pair that is not blank
};
JumpQuery parse_jump_query(std::string_view target);

// The path part of a target (before the first '?').
std::string_view target_path(std::string_view target);

std::string_view reason_phrase(std::uint16_t status);

// The whole answer as written: status line, headers, body.
std::string format_jump_answer(std::uint16_t status, std::string_view body, bool cross_origin);

// The fixed answer to any OPTIONS request.
extern const std::string_view kPreflightAnswer;
// The fixed body of a jump without a segment ID (its own key order).
extern const std::string_view kMissingSegmentIdBody;

}  // namespace sorvantide::trados
