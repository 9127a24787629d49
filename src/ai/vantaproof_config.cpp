#include "ai/vantaproof_config.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "ai/key_commands.hpp"
#include "ai/key_slots.hpp"
#include "ai/providers.hpp"
#include "util/atomic_file.hpp"
#include "util/json.hpp"
#include "util/paths.hpp"
#include "util/stored_file.hpp"

namespace sorvantide::ai {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKeyMembers[] = {"apiKey", "providerApiKeys", "providerApiKeyLists"};

[[noreturn]] void config_error(std::string message) { fail("vantaproof_config_error", std::move(message)); }

// The predecessor's settings are a few kilobytes; anything past this is not its file.
constexpr std::uint64_t kMaxConfigBytes = 4 * 1024 * 1024;
constexpr std::chrono::minutes kLeftoverAge{1};

std::string read_text(const fs::path& path) {
  auto read = util::read_stored_file(path, kMaxConfigBytes);
  if (auto* error = std::get_if<util::StoredFileError>(&read)) {
    config_error("Unable to read " + path.string() + ": " + error->reason);
  }
  return std::move(std::get<std::string>(read));
}

bool file_exists(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  return !ec && fs::exists(status);
}

std::optional<std::string> text_member(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// The key slot the pages give a provider's active key when they take the file's key lists
// as their slots: its index in the list, or 0 when the provider has no list (a single key
// is a list of one). nullopt when there is a list but the key came from elsewhere.
std::optional<std::uint32_t> active_key_slot(const Json& settings, const std::string& provider) {
  const auto lists = settings.find("providerApiKeyLists");
  if (lists == settings.end() || !lists->is_object() || !lists->contains(provider) || !(*lists)[provider].is_array()) {
    return 0;
  }
  const Json& list = (*lists)[provider];
  std::size_t index = 0;
  if (const auto indexes = settings.find("activeProviderApiKeyIndexes");
      indexes != settings.end() && indexes->is_object()) {
    if (const auto found = indexes->find(provider);
        found != indexes->end() && found->is_number_integer() && found->get<std::int64_t>() >= 0) {
      index = found->get<std::size_t>();
    }
  }
  if (index < list.size() && list[index].is_string() && index < kMaxKeySlots) return static_cast<std::uint32_t>(index);
  return std::nullopt;
}

// The file's content, or nothing when there is no file. A file that is there but cannot
// be read or parsed fails with that error: writing over it would lose the keys it holds.
std::optional<Json> current_config(const fs::path& path) {
  if (!file_exists(path)) return std::nullopt;
  return read_vantaproof_config(path);
}

// Writes `config` with the key members of `current` (the file as it was read) in place of
// its own.
void write_config(const fs::path& path, Json config, const std::optional<Json>& current) {
  if (config.is_object()) {
    for (const char* key : kKeyMembers) {
      config.erase(key);
      if (current && current->is_object() && current->contains(key)) config[key] = (*current)[key];
    }
  }

  const fs::path folder = path.parent_path();
  std::error_code ec;
  if (!fs::exists(folder, ec)) {
    fs::create_directories(folder, ec);
    // The folder holds the predecessor's keys: private when this application creates it.
    if (!ec) fs::permissions(folder, fs::perms::owner_all, ec);
    if (ec) config_error("Unable to create config folder: " + ec.message());
  }

  std::string text;
  try {
    text = config.dump(2);
  } catch (const Json::exception& error) {
    config_error("Unable to serialize config: " + lib::detail::describe_json_error(error));
  }
  // The temporaries of earlier writes that never finished (the process was killed, the
  // disk was full). Writes run one at a time on the main thread and take milliseconds,
  // so one a minute old is no live write's.
  util::remove_leftovers(folder, util::default_temp_prefix(path), "", kLeftoverAge);
  if (auto error = util::write_file_atomically(path, text, fs::perms::owner_read | fs::perms::owner_write)) {
    config_error("Unable to write " + path.string() + ": " + *error);
  }
}

Json load_for_caller(const fs::path& path) {
  if (!file_exists(path)) return Json::object();
  Json config = read_vantaproof_config(path);
  if (config.is_object()) {
    for (const char* key : kKeyMembers) config.erase(key);
  }
  return config;
}

std::string save(platform::CredentialStore& store, const fs::path& path, const Json& config) {
  const auto provider = text_member(config, "provider");
  if (!provider) config_error("Provider is required.");
  validate_provider(*provider);
  if (const auto model = text_member(config, "model"); model && !model->empty()) validate_model(*provider, *model);
  // Read before the key is stored, so that a file that cannot be read fails the command
  // before anything changes.
  const auto current = current_config(path);
  if (const auto key = active_provider_key(config, *provider)) store_api_key(store, *provider, *key);
  write_config(path, config, current);
  return path.string();
}

OrderedJson import(platform::CredentialStore& store, const fs::path& path) {
  const Json config = read_vantaproof_config(path);
  const std::string provider = text_member(config, "provider").value_or("gemini");
  validate_provider(provider);
  const auto model = text_member(config, "model");
  if (!model || is_blank(*model)) config_error("VantaProof model is empty.");
  validate_model(provider, *model);
  const auto base_url = text_member(config, "baseUrl");

  // The file's active key becomes the provider's key, also over one already stored.
  bool imported = false;
  if (const auto key = active_provider_key(config, provider)) {
    // Also into its key slot, so that choosing another slot and coming back keeps it.
    if (const auto slot = active_key_slot(config, provider)) {
      store_slot_key(store, provider, *slot, *key, true);
    } else {
      store_api_key(store, provider, *key);
    }
    imported = true;
  }
  OrderedJson result;
  result["provider"] = provider;
  result["model"] = *model;
  result["baseUrl"] = base_url && !is_blank(*base_url) ? OrderedJson(*base_url) : OrderedJson(nullptr);
  result["importedApiKey"] = imported;
  result["configPath"] = path.string();
  return result;
}

std::string sync(platform::CredentialStore& store, const fs::path& path, const std::string& provider,
                 const std::string& model, const std::optional<std::string>& base_url) {
  validate_provider(provider);
  validate_model(provider, model);
  resolve_api_key(store, provider);  // only proves there is a key; it is not written here
  const auto current = current_config(path);
  Json config = current.value_or(Json::object());
  // Setting members on another JSON value would throw it away; the file is left alone.
  if (!config.is_object()) config_error("Invalid VantaProof configuration: the file does not hold a JSON object");
  config["provider"] = provider;
  config["model"] = model;
  config["baseUrl"] = base_url.value_or("");
  if (!config.contains("azureConfig")) config["azureConfig"] = Json{{"batchSize", 3}};
  write_config(path, std::move(config), current);
  return path.string();
}

}  // namespace

fs::path vantaproof_config_path() {
  const auto home = util::home_dir();
  if (!home) fail("config_path_error", "Unable to resolve the home folder: HOME is not set.");
  return *home / ".vantaproof" / "config.json";
}

Json read_vantaproof_config(const fs::path& path) {
  const std::string text = read_text(path);
  try {
    return util::parse_json(text);
  } catch (const Json::exception& error) {
    config_error("Invalid VantaProof configuration: " + lib::detail::describe_json_error(error));
  }
}

std::optional<std::string> active_provider_key(const Json& settings, const std::string& provider) {
  if (!settings.is_object()) return std::nullopt;
  std::size_t index = 0;
  if (const auto indexes = settings.find("activeProviderApiKeyIndexes");
      indexes != settings.end() && indexes->is_object()) {
    if (const auto found = indexes->find(provider); found != indexes->end() && found->is_number_unsigned()) {
      index = found->get<std::size_t>();
    } else if (found != indexes->end() && found->is_number_integer() && found->get<std::int64_t>() >= 0) {
      index = static_cast<std::size_t>(found->get<std::int64_t>());
    }
  }
  std::optional<std::string> key;
  if (const auto lists = settings.find("providerApiKeyLists"); lists != settings.end() && lists->is_object()) {
    if (const auto list = lists->find(provider);
        list != lists->end() && list->is_array() && index < list->size() && (*list)[index].is_string()) {
      key = (*list)[index].get<std::string>();
    }
  }
  if (!key) {
    if (const auto keys = settings.find("providerApiKeys"); keys != settings.end()) key = text_member(*keys, provider.c_str());
  }
  if (!key) key = text_member(settings, "apiKey");
  if (!key) return std::nullopt;
  const std::string_view trimmed = trim(*key);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

Json& ensure_object_member(Json& object, const std::string& key) {
  Json& member = object[key];
  if (!member.is_object()) member = Json::object();
  return member;
}

void register_vantaproof_commands(lib::CommandTable& table, std::shared_ptr<platform::CredentialStore> store) {
  using lib::CommandArgs, lib::CommandKind, lib::CommandResult;
  table.add({"load_vantaproof_ai_config", CommandKind::Sync, {lib::kMainLabel},
             [](const CommandArgs&, lib::AppHandle&) -> CommandResult {
               return OrderedJson(load_for_caller(vantaproof_config_path()));
             }});
  table.add({"save_vantaproof_ai_config", CommandKind::Sync, {lib::kMainLabel},
             [store](const CommandArgs& args, lib::AppHandle&) -> CommandResult {
               const Json& config = args.value("config");
               return OrderedJson(save(*store, vantaproof_config_path(), config));
             }});
  table.add({"import_vantaproof_config", CommandKind::Sync, {lib::kMainLabel},
             [store](const CommandArgs&, lib::AppHandle&) -> CommandResult {
               return import(*store, vantaproof_config_path());
             }});
  table.add({"sync_vantaproof_config", CommandKind::Sync, {lib::kMainLabel},
             [store](const CommandArgs& args, lib::AppHandle&) -> CommandResult {
               const auto provider = args.get<std::string>("provider");
               const auto model = args.get<std::string>("model");
               const auto base_url = args.optional<std::string>("baseUrl");
               return OrderedJson(sync(*store, vantaproof_config_path(), provider, model, base_url));
             }});
}

}  // namespace sorvantide::ai
