#pragma once
// The AI providers the core talks to: their ids, the check of model names, where a
// provider's API key comes from and the addresses its requests go to. Every operation
// fails by throwing lib::CommandFailure with a CommandError record, so command bodies
// pass the failure to the pages as it is.
#include <optional>
#include <string>
#include <string_view>

#include "lib/command.hpp"
#include "platform/credential_store.hpp"

namespace sorvantide::ai {

// The credential-store service under which every provider key is kept; the account is
// the provider id.
inline constexpr std::string_view kCredentialService = "com.sorvantide.translator";
inline constexpr std::string_view kDefaultAzureApiVersion = "2024-02-15-preview";
inline constexpr std::size_t kMaxModelNameBytes = 128;

// A CommandFailure carrying a CommandError with `code` and `message`, no status, not retryable.
[[noreturn]] void fail(std::string code, std::string message);

// Returns `provider` when it is one of the six ids (compared byte for byte);
// otherwise fails with `unsupported_provider`.
const std::string& validate_provider(const std::string& provider);
// Checks the trimmed model name; fails with `invalid_model`. `provider` must be valid.
void validate_model(std::string_view provider, std::string_view model);

// Validates the provider and opens its entry in the store; fails with
// `unsupported_provider` or `credential_store_error`.
std::unique_ptr<platform::CredentialEntry> credential_entry(platform::CredentialStore& store,
                                                            const std::string& provider);
// The provider's environment variable when it is set, valid UTF-8 and not blank;
// returned as set, untrimmed.
std::optional<std::string> api_key_env_var(std::string_view provider);
// The key requests of `provider` carry: the store's entry when it is not blank, else the
// environment variable. Read anew at every call; nothing is cached.
std::string resolve_api_key(platform::CredentialStore& store, const std::string& provider);

// The absolute addresses requests are posted to; fail with `invalid_base_url`.
std::string compatible_chat_url(std::string_view provider, const std::optional<std::string>& base_url);
std::string deepseek_chat_url(const std::optional<std::string>& base_url);
std::string azure_chat_url(const std::optional<std::string>& endpoint, std::string_view model,
                           const std::optional<std::string>& api_version);
std::string gemini_generate_url(std::string_view model);
// The model lists: Gemini's own (the key's models) and OpenRouter's public directory.
std::string gemini_models_url();
std::string openrouter_models_url();
// The model list of a chat-completions service: the chat address without its final
// "/chat/completions" (and trailing "/"), then "/models".
std::string models_url_beside(std::string_view chat_url);

// Text helpers shared by the AI module: white space as the providers' own tools trim it
// (ASCII and Unicode white space at both ends), and a UTF-8 check.
std::string_view trim(std::string_view text);
bool is_blank(std::string_view text);
bool is_valid_utf8(std::string_view text);

}  // namespace sorvantide::ai
