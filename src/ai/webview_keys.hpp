#pragma once
// The one-time take-over of the keys the predecessor VantaProof kept in its web view's
// local storage. That storage is a LevelDB folder whose write-ahead log holds the AI
// settings record (under the key "vantaproof_ai_config") as JSON text in the clear. The
// newest record found there gives, per provider, the active key of a key list longer
// than the predecessor's settings file knows; such a key goes to the credential store
// unless the store already holds one. Nothing is written to the predecessor's files.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "lib/command.hpp"
#include "platform/credential_store.hpp"
#include "util/json.hpp"

namespace sorvantide::ai {

struct WebviewKeyMigration {
  bool migrated = false;
  std::uint64_t gemini_key_count = 0;
};

// <local data>/com.vantaproof.app/EBWebView/Default/Local Storage/leveldb/000003.log;
// fails with `config_path_error` when there is no local data folder.
std::filesystem::path vantaproof_webview_log_path();

// The newest settings record in the log's text: the last occurrence of the storage key
// that is followed by a JSON object with a member "providerApiKeyLists" (the first such
// object after it). Each occurrence is tried from the last one back, and each "{" is
// tried once, so a log with many occurrences costs time in proportion to its length.
std::optional<Json> newest_settings_record(std::string_view text);

// The take-over; fails with the CommandErrors of the settings file and the key commands.
WebviewKeyMigration migrate_webview_keys(platform::CredentialStore& store, const std::filesystem::path& log_path,
                                         const std::filesystem::path& settings_path);

// migrate_vantaproof_webview_keys.
void register_webview_key_commands(lib::CommandTable& table, std::shared_ptr<platform::CredentialStore> store);

}  // namespace sorvantide::ai
