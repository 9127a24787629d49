/*
 * Keeps several keys per provider in numbered slots, each a separate credential entry next to the
 * provider's active key. The active key is a copy: storing with the active flag or activating a
 * slot writes it through store_api_key, and later slot changes do not follow into it by
 * themselves. Deleting a slot moves the higher ones down so that the numbering stays without a
 * gap. The command handlers check slot numbers; the functions below them take the numbers as
 * given.
 */
#include "ai/key_slots.hpp"

#include <optional>

#include "ai/key_commands.hpp"
#include "ai/providers.hpp"

namespace sorvantide::ai {
namespace {

std::unique_ptr<platform::CredentialEntry> slot_entry(platform::CredentialStore& store, const std::string& provider,
                                                      std::uint32_t slot) {
  // The provider becomes part of the account name, so an unknown one is refused before any entry
  // is opened.
  validate_provider(provider);
  auto opened = store.open_entry(kCredentialService, key_slot_account(provider, slot));
  if (auto* error = std::get_if<platform::StoreError>(&opened)) {
    fail("credential_store_error", "Unable to access the system credential store: " + error->text);
  }
  return std::get<std::unique_ptr<platform::CredentialEntry>>(std::move(opened));
}

// The slot's key when it holds one that is not blank. `action` names the step in the
// failure message ("read", "inspect").
std::optional<std::string> read_slot(platform::CredentialStore& store, const std::string& provider,
                                     std::uint32_t slot, const char* action) {
  auto secret = slot_entry(store, provider, slot)->get_secret();
  if (auto* error = std::get_if<platform::StoreError>(&secret)) {
    fail("credential_store_error", std::string("Unable to ") + action + " the API key: " + error->text);
  }
  // A missing entry and a blank one both come back as nullopt, so callers see just one kind of
  // empty slot.
  if (auto* stored = std::get_if<std::string>(&secret); stored != nullptr && !is_blank(*stored)) {
    return std::move(*stored);
  }
  return std::nullopt;
}

void write_slot(platform::CredentialStore& store, const std::string& provider, std::uint32_t slot,
                std::string_view key) {
  if (auto error = slot_entry(store, provider, slot)->set_secret(key)) {
    fail("credential_store_error", "Unable to save the API key: " + error->text);
  }
}

void erase_slot(platform::CredentialStore& store, const std::string& provider, std::uint32_t slot) {
  auto deleted = slot_entry(store, provider, slot)->delete_entry();
  if (auto* error = std::get_if<platform::StoreError>(&deleted)) {
    fail("credential_store_error", "Unable to delete the API key: " + error->text);
  }
}

std::uint32_t slot_arg(const lib::CommandArgs& args, const char* key) {
  const auto slot = args.get<std::uint32_t>(key);
  // Slots count from zero, so the highest one allowed is kMaxKeySlots - 1.
  if (slot >= kMaxKeySlots) args.reject(key, "a provider has at most " + std::to_string(kMaxKeySlots) + " key slots");
  return slot;
}

}  // namespace

std::string key_slot_account(std::string_view provider, std::uint32_t slot) {
  // Slot 2 of gemini gets the account "gemini#2". Changing this form would leave keys already
  // stored out of reach.
  return std::string(provider) + "#" + std::to_string(slot);
}

void store_slot_key(platform::CredentialStore& store, const std::string& provider, std::uint32_t slot,
                    std::string_view api_key, bool active) {
  validate_provider(provider);
  // The key is checked before either write, so a refused key changes neither the slot nor the
  // active key.
  const std::string_view key = checked_api_key(api_key);
  write_slot(store, provider, slot, key);
  // The two writes are not atomic: if this one fails, the slot already holds the new key while the
  // active entry has not taken it over.
  if (active) store_api_key(store, provider, key);
}

bool slot_has_key(platform::CredentialStore& store, const std::string& provider, std::uint32_t slot) {
  return read_slot(store, provider, slot, "inspect").has_value();
}

bool activate_slot(platform::CredentialStore& store, const std::string& provider, std::uint32_t slot) {
  const auto key = read_slot(store, provider, slot, "read");
  if (key) {
    store_api_key(store, provider, *key);
  } else {
    // Activating an empty slot removes the active key; otherwise the provider would go on using
    // the key of the slot chosen before. The false returned tells the caller that the slot was
    // empty.
    delete_api_key(store, provider);
  }
  return key.has_value();
}

// Moves each later key down one slot, then erases the last. With A, B, C, D in slots 0 to 3,
// deleting slot 1 of 4 copies C to 1 and D to 2, then erases 3, leaving A, C, D. The active key is
// not touched, so a caller that deletes the active slot has to activate another one itself. A
// store error midway stops the loop without undoing earlier moves, and a key may then stand in two
// slots.
void delete_slot(platform::CredentialStore& store, const std::string& provider, std::uint32_t slot,
                 std::uint32_t slot_count) {
  validate_provider(provider);
  // Going upwards matters: each slot is read before the next round overwrites it. Writing index +
  // 1 on the left avoids slot_count - 1, which would wrap around at zero.
  for (std::uint32_t index = slot; index + 1 < slot_count; ++index) {
    if (const auto next = read_slot(store, provider, index + 1, "read")) {
      write_slot(store, provider, index, *next);
    } else {
      // An empty slot moves down as well, so the key being replaced must be erased or it would
      // survive the deletion.
      erase_slot(store, provider, index);
    }
  }
  // When slot_count is not above slot, the loop has not run and the named slot itself is erased.
  erase_slot(store, provider, slot_count > slot ? slot_count - 1 : slot);
}

void register_key_slot_commands(lib::CommandTable& table, std::shared_ptr<platform::CredentialStore> store) {
  using lib::CommandArgs, lib::CommandKind, lib::CommandResult;
  table.add({"set_provider_api_key_slot", CommandKind::Sync, {lib::kMainLabel},
             [store](const CommandArgs& args, lib::AppHandle&) -> CommandResult {
               const auto provider = args.get<std::string>("provider");
               const auto slot = slot_arg(args, "slot");
               const auto key = args.get<std::string>("key");
               const auto active = args.get<bool>("active");
               store_slot_key(*store, provider, slot, key, active);
               return OrderedJson(nullptr);
             }});
  table.add({"has_provider_api_key_slot", CommandKind::Sync, {lib::kMainLabel},
             [store](const CommandArgs& args, lib::AppHandle&) -> CommandResult {
               const auto provider = args.get<std::string>("provider");
               const auto slot = slot_arg(args, "slot");
               return OrderedJson(slot_has_key(*store, provider, slot));
             }});
  table.add({"activate_provider_api_key_slot", CommandKind::Sync, {lib::kMainLabel},
             [store](const CommandArgs& args, lib::AppHandle&) -> CommandResult {
               const auto provider = args.get<std::string>("provider");
               const auto slot = slot_arg(args, "slot");
               // Answers whether the provider now has an active key taken from this slot.
               return OrderedJson(activate_slot(*store, provider, slot));
             }});
  table.add({"delete_provider_api_key_slot", CommandKind::Sync, {lib::kMainLabel},
             [store](const CommandArgs& args, lib::AppHandle&) -> CommandResult {
               const auto provider = args.get<std::string>("provider");
               const auto slot = slot_arg(args, "slot");
               const auto slot_count = args.get<std::uint32_t>("slotCount");
               // The count comes from the page and sets how many store operations the shift makes,
               // so it is capped like the slot number.
               if (slot_count > kMaxKeySlots) {
                 args.reject("slotCount", "a provider has at most " + std::to_string(kMaxKeySlots) + " key slots");
               }
               // This also rules out a slotCount of zero, so delete_slot always erases slot_count
               // - 1 when called from here.
               if (slot >= slot_count) args.reject("slot", "the slot is not below slotCount");
               delete_slot(*store, provider, slot, slot_count);
               return OrderedJson(nullptr);
             }});
}

}  // namespace sorvantide::ai
