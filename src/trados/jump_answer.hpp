#pragma once
// What a jump-server route hands back, and the request headers it sees. Header-only:
// the check-request intake builds its answers with it without linking the server.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "util/json.hpp"

namespace sorvantide::trados {

// Header names trimmed and lower-cased, values trimmed; a later line replaces an
// earlier one with the same name.
using JumpHeaders = std::map<std::string, std::string>;

struct JumpAnswer {
  std::uint16_t status = 200;
  std::string body;  // compact JSON, keys in alphabetical order
};

// {"error":message,"ok":false}
inline JumpAnswer error_answer(std::uint16_t status, std::string_view message) {
  return {status, Json{{"error", std::string(message)}, {"ok", false}}.dump()};
}

}  // namespace sorvantide::trados
