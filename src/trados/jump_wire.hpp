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
  // Each receive may wait this long.
  std::chrono::milliseconds receive_timeout{5000};
  // The whole request must have arrived by then, so a client that trickles one
  // byte every few seconds cannot hold a connection thread for ever.
  std::chrono::milliseconds request_deadline{15000};
};

// Reads one request from a connected socket. A failure gives the message of the 400
// answer.
std::variant<JumpRequest, std::string> read_jump_request(int socket, const ReadLimits& limits);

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
