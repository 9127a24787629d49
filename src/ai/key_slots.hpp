#pragma once
// Key slots: a provider may keep several API keys, one per slot, of which one is active.
// The plain entry under the provider id always holds the active slot's key (every request
// reads that one); each slot's key is an entry of its own under "<provider>#<slot>" in the
// same credential-store service. As with the plain entry, no command ever answers a key.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "lib/command.hpp"
#include "platform/credential_store.hpp"

namespace sorvantide::ai {

// Slots are numbered from 0, as the pages' active-slot index counts them.
inline constexpr std::uint32_t kMaxKeySlots = 256;

std::string key_slot_account(std::string_view provider, std::uint32_t slot);

// Stores the trimmed key in the slot (and as the provider's active key when `active`).
// Fails like set_provider_api_key.
void store_slot_key(platform::CredentialStore& store, const std::string& provider, std::uint32_t slot,
                    std::string_view api_key, bool active);
bool slot_has_key(platform::CredentialStore& store, const std::string& provider, std::uint32_t slot);
// Makes the slot's key the provider's active key, or deletes the active key when the slot
// is empty; answers whether the slot held a key.
bool activate_slot(platform::CredentialStore& store, const std::string& provider, std::uint32_t slot);
// Removes the slot's key and moves the keys of slots slot+1 … slot_count-1 down by one.
void delete_slot(platform::CredentialStore& store, const std::string& provider, std::uint32_t slot,
                 std::uint32_t slot_count);

// set_provider_api_key_slot, has_provider_api_key_slot, activate_provider_api_key_slot,
// delete_provider_api_key_slot.
void register_key_slot_commands(lib::CommandTable& table, std::shared_ptr<platform::CredentialStore> store);

}  // namespace sorvantide::ai
