#pragma once
// The core's road to the AI providers: call_ai (one prompt, the answer text) and the
// forwarding of requests the pages built (review, verifier, model lists). The key is read
// from the credential store for every request and travels only in its headers; it never
// reaches the pages, a log or a message.
#include <chrono>
#include <functional>
#include <memory>

#include "lib/command.hpp"
#include "platform/credential_store.hpp"
#include "util/http_client.hpp"

namespace sorvantide::ai {

struct AiServices {
  std::shared_ptr<platform::CredentialStore> credentials;
  // The client every AI request goes through (shared_ai_client unless a test hands its own).
  std::function<std::shared_ptr<util::HttpClient>()> client;
  // Waits out the back-off between two attempts of call_ai.
  std::function<void(std::chrono::milliseconds)> wait;
};

// The services of the application: the shared AI client and a real wait.
AiServices default_ai_services(std::shared_ptr<platform::CredentialStore> credentials);

// call_ai, forward_ai_request, cancel_ai_request.
void register_gateway_commands(lib::CommandTable& table, AiServices services);

}  // namespace sorvantide::ai
