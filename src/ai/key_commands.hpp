#pragma once
// The provider-key commands: the only way a key enters or leaves the credential store.
// No command ever answers a key; has_provider_api_key answers whether there is one.
#include <memory>
#include <string>
#include <string_view>

#include "lib/command.hpp"
#include "platform/credential_store.hpp"

namespace sorvantide::ai {

inline constexpr std::size_t kMaxApiKeyBytes = 8192;

// Whether `checked_api_key` would take the key.
bool is_storable_api_key(std::string_view api_key);
// The key trimmed; fails with `invalid_api_key` when that is empty, longer than the limit,
// or holds a line break or a NUL.
std::string_view checked_api_key(std::string_view api_key);
// Whether the store holds a non-blank key of its own for `provider` (the environment is
// not consulted). Fails with `credential_store_error`.
bool store_holds_key(platform::CredentialStore& store, const std::string& provider);

// Stores the trimmed `api_key` as the provider's active key (set_provider_api_key's
// operation, also used when keys are taken over from the predecessor's settings).
// Throws lib::CommandFailure with `unsupported_provider`, `invalid_api_key` or
// `credential_store_error`.
void store_api_key(platform::CredentialStore& store, const std::string& provider, std::string_view api_key);
bool has_api_key(platform::CredentialStore& store, const std::string& provider);
void delete_api_key(platform::CredentialStore& store, const std::string& provider);

// set_provider_api_key, has_provider_api_key, delete_provider_api_key.
void register_key_commands(lib::CommandTable& table, std::shared_ptr<platform::CredentialStore> store);

}  // namespace sorvantide::ai
