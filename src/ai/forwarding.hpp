#pragma once
// Provider requests built by the pages (the review run, its verifier, the model lists),
// sent by the core: the address comes from the provider's own rules, the key from the
// credential store into the headers; the answer's status and body go back as they are.
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>

#include "ai/gateway.hpp"
#include "util/http_client.hpp"
#include "util/json.hpp"

namespace sorvantide::ai {

// A request body over this fails with `request_too_large`; an answer over the answer
// limit with `response_too_large`.
inline constexpr std::size_t kMaxForwardBodyBytes = 10'485'760;
inline constexpr std::size_t kMaxAnswerBytes = 16u << 20;

enum class ForwardKind { Review, Verifier, Models };
// Where a model list comes from: the provider's own endpoint beside its chat address,
// Gemini's model list, OpenRouter's public directory.
enum class ModelsSource { Custom, Gemini, OpenRouter };

struct ForwardRequest {
  std::string provider;
  std::string model;
  std::optional<std::string> base_url;
  std::optional<std::string> api_version;
  ForwardKind kind = ForwardKind::Review;
  std::optional<ModelsSource> models_source;  // required for Models
  std::optional<std::string> body;            // required for Review and Verifier
};

// The HTTP request for `request`: checks, address and key headers. Fails with a
// CommandError (unsupported_provider, invalid_model, invalid_base_url, missing_api_key,
// credential_store_error, request_too_large, invalid_request).
util::HttpRequest build_forward_request(platform::CredentialStore& store, const ForwardRequest& request);

// Sends it and answers {status, body}; a status outside 2xx is an answer, not a failure.
// Transport failures are CommandErrors with the codes "network", "timeout", "cancelled"
// and "response_too_large".
OrderedJson forward_request(const AiServices& services, const ForwardRequest& request,
                            const std::atomic<bool>* cancel);

}  // namespace sorvantide::ai
