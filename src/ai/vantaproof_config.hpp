#pragma once
// The predecessor product VantaProof keeps its AI settings in ~/.vantaproof/config.json.
// Both products share the provider through that file: this application reads the
// predecessor's provider, model, base URL and key from it and writes its own provider
// settings into it. The file belongs to the predecessor: its key members (`apiKey`,
// `providerApiKeys`, `providerApiKeyLists`) are read here but never written; every write
// keeps them exactly as the file held them, and a file that cannot be read or parsed is
// never written over (the writing commands fail with its read error). Keys read from it
// go to the credential store.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "lib/command.hpp"
#include "platform/credential_store.hpp"
#include "util/json.hpp"

namespace sorvantide::ai {

// ~/.vantaproof/config.json; fails with `config_path_error` when there is no home folder.
std::filesystem::path vantaproof_config_path();

// The file's JSON value; fails with `vantaproof_config_error` when it cannot be read or parsed.
Json read_vantaproof_config(const std::filesystem::path& path);

// The active key of `provider` in a settings object: the active entry of its key list,
// else its single key, else the top-level key; trimmed; nullopt when empty.
std::optional<std::string> active_provider_key(const Json& settings, const std::string& provider);

// The object member under `key`, replaced by an empty object when missing or not an object.
Json& ensure_object_member(Json& object, const std::string& key);

// load_vantaproof_ai_config, save_vantaproof_ai_config, import_vantaproof_config,
// sync_vantaproof_config.
void register_vantaproof_commands(lib::CommandTable& table, std::shared_ptr<platform::CredentialStore> store);

}  // namespace sorvantide::ai
