#pragma once
// call_ai: one prompt to one provider and model, the answer text back. The input is
// checked before any network access; failures that may pass are tried again, up to four
// attempts with waits of 1.5 s, 3 s and 6 s between them.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "ai/gateway.hpp"
#include "util/json.hpp"

namespace sorvantide::ai {

inline constexpr std::size_t kMaxPromptBytes = 10'485'760;
inline constexpr int kCallAttempts = 4;
inline constexpr std::chrono::milliseconds kFirstRetryWait{1500};
inline constexpr int kMaxOutputTokens = 4096;

struct AiRequest {
  std::string provider;
  std::string model;
  std::string prompt;
  std::optional<std::string> base_url;
  bool json_mode = false;
  std::optional<std::string> api_version;
};

// An object with the keys provider, model, prompt, baseUrl?, jsonMode, apiVersion? (others
// ignored), or an array of the six values in that order. Throws std::invalid_argument
// naming "struct AiRequest".
void from_json(const Json& json, AiRequest& request);

// The answer text exactly as the provider sent it; throws lib::CommandFailure with a
// CommandError.
std::string call_ai(const AiServices& services, const AiRequest& request);

}  // namespace sorvantide::ai
