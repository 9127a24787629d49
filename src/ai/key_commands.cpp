/*
 * Checks provider keys and saves, looks up and deletes the active key of each provider in the
 * credential store. A key is trimmed and checked before the store is opened, so a refused key
 * leaves the stored one as it was. Store errors become CommandFailures, while a missing or blank
 * entry simply counts as no key. The commands at the end are thin wrappers that answer null or a
 * boolean.
 */
#include "ai/key_commands.hpp"

#include "ai/providers.hpp"

namespace sorvantide::ai {

namespace {

// The key goes into a request header and into the credential store as a C string: a
// line break would break every request, a NUL would cut the key short.
bool has_header_breaking_byte(std::string_view key) {
  // The explicit length 3 is needed: without it the view would end at the leading NUL, be empty,
  // and match nothing.
  return key.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos;
}

// Counts bytes, and expects the key to be trimmed already: 8192 bytes fit, 8193 do not, and a key
// of spaces alone has become empty.
bool fits_limits(std::string_view key) { return !key.empty() && key.size() <= kMaxApiKeyBytes; }

}  // namespace

// Applies the same tests as checked_api_key but answers false where that one fails; a new rule has
// to go into both.
bool is_storable_api_key(std::string_view api_key) {
  const std::string_view key = trim(api_key);
  return fits_limits(key) && !has_header_breaking_byte(key);
}

// The result is a view that owns no bytes, so the caller's string has to outlive it.
std::string_view checked_api_key(std::string_view api_key) {
  const std::string_view key = trim(api_key);
  if (!fits_limits(key)) {
    fail("invalid_api_key", "API key must not be empty or longer than 8192 characters.");
  }
  if (has_header_breaking_byte(key)) {
    fail("invalid_api_key", "API key must not contain line breaks or NUL characters.");
  }
  return key;
}

bool store_holds_key(platform::CredentialStore& store, const std::string& provider) {
  auto entry = credential_entry(store, provider);
  auto secret = entry->get_secret();
  if (auto* error = std::get_if<platform::StoreError>(&secret)) {
    fail("credential_store_error", "Unable to inspect the API key: " + error->text);
  }
  const auto* stored = std::get_if<std::string>(&secret);
  // A null pointer here means the store has no entry, which is an ordinary "no" and not a failure.
  return stored != nullptr && !is_blank(*stored);
}

void store_api_key(platform::CredentialStore& store, const std::string& provider, std::string_view api_key) {
  validate_provider(provider);
  const std::string_view key = checked_api_key(api_key);
  auto entry = credential_entry(store, provider);
  if (auto error = entry->set_secret(key)) fail("credential_store_error", "Unable to save the API key: " + error->text);
}

bool has_api_key(platform::CredentialStore& store, const std::string& provider) {
  auto entry = credential_entry(store, provider);
  auto secret = entry->get_secret();
  // A stored entry settles the answer, even when it is blank; the environment variable counts only
  // when the store has no entry at all.
  if (auto* stored = std::get_if<std::string>(&secret)) return !is_blank(*stored);
  if (auto* error = std::get_if<platform::StoreError>(&secret)) {
    fail("credential_store_error", "Unable to inspect the API key: " + error->text);
  }
  return api_key_env_var(provider).has_value();
}

void delete_api_key(platform::CredentialStore& store, const std::string& provider) {
  auto entry = credential_entry(store, provider);
  auto deleted = entry->delete_entry();
  // Only a store error fails. The environment is left alone, so has_api_key can still answer true
  // after a deletion.
  if (auto* error = std::get_if<platform::StoreError>(&deleted)) {
    fail("credential_store_error", "Unable to delete the API key: " + error->text);
  }
}

// Every handler keeps its own shared pointer to the store, which therefore lives as long as the
// commands.
void register_key_commands(lib::CommandTable& table, std::shared_ptr<platform::CredentialStore> store) {
  using lib::CommandArgs, lib::CommandKind, lib::CommandResult;
  table.add({"set_provider_api_key", CommandKind::Sync, {lib::kMainLabel},
             [store](const CommandArgs& args, lib::AppHandle&) -> CommandResult {
               const auto provider = args.get<std::string>("provider");
               const auto api_key = args.get<std::string>("apiKey");
               store_api_key(*store, provider, api_key);
               return OrderedJson(nullptr);
             }});
  table.add({"has_provider_api_key", CommandKind::Sync, {lib::kMainLabel},
             [store](const CommandArgs& args, lib::AppHandle&) -> CommandResult {
               const auto provider = args.get<std::string>("provider");
               return OrderedJson(has_api_key(*store, provider));
             }});
  table.add({"delete_provider_api_key", CommandKind::Sync, {lib::kMainLabel},
             [store](const CommandArgs& args, lib::AppHandle&) -> CommandResult {
               const auto provider = args.get<std::string>("provider");
               delete_api_key(*store, provider);
               return OrderedJson(nullptr);
             }});
}

}  // namespace sorvantide::ai
