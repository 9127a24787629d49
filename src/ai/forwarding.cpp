/*
 * Builds the HTTP request for a chat or a model list, sends it and hands back the provider's
 * status and body. build_forward_request checks the provider first, then takes the models path or
 * the chat path; both choose an address by provider and put the key from the store into the
 * headers. forward_request adds the cancel flag and the answer limit, sends, and turns a transport
 * failure into a CommandFailure. Nothing is kept between calls.
 */
#include "ai/forwarding.hpp"

#include "ai/ai_client.hpp"
#include "ai/providers.hpp"
#include "util/utf8.hpp"

namespace sorvantide::ai {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The key headers of a provider, as every request of that provider carries them.
Headers key_headers(std::string_view provider, const std::string& key) {
  if (provider == "gemini") return {{"x-goog-api-key", key}};
  if (provider == "azure") return {{"api-key", key}, {"Ocp-Apim-Subscription-Key", key}};
  // Every provider other than gemini and azure ends here, so a new provider gets a bearer token
  // unless it has its own line above.
  return {{"Authorization", "Bearer " + key}};
}

std::string chat_url(const ForwardRequest& request) {
  const std::string& provider = request.provider;
  if (provider == "gemini") return gemini_generate_url(request.model);
  if (provider == "azure") return azure_chat_url(request.base_url, request.model, request.api_version);
  if (provider == "deepseek") return deepseek_chat_url(request.base_url);
  return compatible_chat_url(provider, request.base_url);
}

util::HttpRequest chat_request(platform::CredentialStore& store, const ForwardRequest& request) {
  // Model, body, size and address are all checked before the key is read, so a malformed request
  // fails without opening the credential store.
  validate_model(request.provider, request.model);
  if (!request.body) fail("invalid_request", "A review request needs a body.");
  // The limit itself still passes: 10485760 bytes are sent, 10485761 are refused.
  if (request.body->size() > kMaxForwardBodyBytes) {
    fail("request_too_large", "Request is larger than the 10 MB desktop safety limit.");
  }
  util::HttpRequest http{.method = "POST", .url = chat_url(request)};
  http.headers = key_headers(request.provider, resolve_api_key(store, request.provider));
  http.headers.emplace_back("Content-Type", "application/json");
  http.body = *request.body;
  return http;
}

util::HttpRequest models_request(platform::CredentialStore& store, const ForwardRequest& request) {
  if (!request.models_source) fail("invalid_request", "A model-list request needs its source.");
  const std::string& provider = request.provider;
  util::HttpRequest http{.method = "GET"};
  switch (*request.models_source) {
    case ModelsSource::Custom:
      // Only the chat-completions services have a model list beside their chat address.
      if (provider == "gemini" || provider == "azure") {
        fail("invalid_request", "The " + provider + " provider has no model list at its base URL.");
      }
      // The list address is derived from the chat address, so a custom base URL goes through the
      // same rules for both.
      http.url = models_url_beside(provider == "deepseek" ? deepseek_chat_url(request.base_url)
                                                          : compatible_chat_url(provider, request.base_url));
      // "custom" selects the bearer header, the form all providers left at this point use; the key
      // is still looked up under the real provider.
      http.headers = key_headers("custom", resolve_api_key(store, provider));
      break;
    case ModelsSource::Gemini:
      if (provider != "gemini") fail("invalid_request", "Gemini's model list is asked for the gemini provider only.");
      http.url = gemini_models_url();
      http.headers = key_headers(provider, resolve_api_key(store, provider));
      break;
    case ModelsSource::OpenRouter:
      // The directory is public: the OpenRouter key goes along only when there is one.
      http.url = openrouter_models_url();
      // Another provider's key is never sent to the directory, whatever provider the request
      // names.
      if (provider == "openrouter") {
        try {
          http.headers = key_headers(provider, resolve_api_key(store, provider));
        } catch (const lib::CommandFailure& failure) {
          const auto& reply = failure.reply();
          // Only a missing key is tolerated, leaving the headers empty; a store error, for one, is
          // thrown on.
          if (!reply.is_object() || reply.value("code", "") != "missing_api_key") throw;
        }
      }
      break;
  }
  return http;
}

lib::CommandError transport_failure(const util::HttpError& error, const std::string& url) {
  // The general mapping supplies the message; the switch then sets the code, and replaces the text
  // only for a cancelled or oversized answer.
  lib::CommandError failure = from_transport_failure(error, url);
  switch (error.kind) {
    case util::HttpErrorKind::Timeout:
      failure.code = lib::error_code::kTimeout;
      break;
    case util::HttpErrorKind::Cancelled:
      failure.code = lib::error_code::kCancelled;
      failure.message = "The AI request was cancelled.";
      break;
    case util::HttpErrorKind::TooLarge:
      failure.code = lib::error_code::kResponseTooLarge;
      // Shifting back by 20 bits turns 16777216 bytes into the 16 shown in the message.
      failure.message = "The provider's answer is larger than the " + std::to_string(kMaxAnswerBytes >> 20) +
                        " MB limit.";
      break;
    default:
      failure.code = lib::error_code::kNetwork;
      break;
  }
  return failure;
}

}  // namespace

util::HttpRequest build_forward_request(platform::CredentialStore& store, const ForwardRequest& request) {
  validate_provider(request.provider);
  // Review and Verifier requests are built alike; only Models needs a source instead of a body.
  return request.kind == ForwardKind::Models ? models_request(store, request) : chat_request(store, request);
}

OrderedJson forward_request(const AiServices& services, const ForwardRequest& request,
                            const std::atomic<bool>* cancel) {
  util::HttpRequest http = build_forward_request(*services.credentials, request);
  // The flag is a borrowed pointer, so its owner has to keep it alive until send returns.
  http.cancel = cancel;
  http.max_body_bytes = kMaxAnswerBytes;
  const auto client = services.client();
  auto result = client->send(http);
  // Only a request without a usable response lands here; a 404, say, goes on below and is answered
  // as status 404 with its body.
  if (auto* error = std::get_if<util::HttpError>(&result)) {
    throw lib::CommandFailure(transport_failure(*error, http.url));
  }
  auto& response = std::get<util::HttpResponse>(result);
  OrderedJson answer;
  answer["status"] = response.status;
  // The body reaches the pages as JSON text: bytes that are not UTF-8 become U+FFFD.
  answer["body"] = util::replace_invalid_utf8(response.body);
  return answer;
}

}  // namespace sorvantide::ai
