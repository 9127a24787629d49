#include "ai/webview_keys.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "ai/key_commands.hpp"
#include "ai/providers.hpp"
#include "ai/vantaproof_config.hpp"
#include "util/paths.hpp"
#include "util/utf8.hpp"

namespace sorvantide::ai {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStorageKey = "vantaproof_ai_config";

// Finds the "}" that closes a "{": depth counted outside strings, a backslash inside a
// string escaping the next character. Every "{" met outside strings on a walk is closed
// (or found unclosed) by the same walk, so its answer is kept: trying that "{" later, or
// meeting it again inside another stretch, costs nothing more.
class BraceMatcher {
 public:
  static constexpr std::size_t kNone = std::string_view::npos;

  explicit BraceMatcher(std::string_view text) : text_(text) {}

  std::size_t closing(std::size_t open) {
    if (const auto known = closings_.find(open); known != closings_.end()) return known->second;
    std::vector<std::size_t> pending{open};
    bool in_string = false;
    for (std::size_t i = open + 1; i < text_.size(); ++i) {
      const char c = text_[i];
      if (in_string) {
        if (c == '\\') {
          ++i;
        } else if (c == '"') {
          in_string = false;
        }
      } else if (c == '"') {
        in_string = true;
      } else if (c == '{') {
        const auto known = closings_.find(i);
        if (known == closings_.end()) {
          pending.push_back(i);
        } else if (known->second == kNone) {
          break;  // an unclosed stretch inside leaves every enclosing one unclosed
        } else {
          i = known->second;
        }
      } else if (c == '}') {
        closings_[pending.back()] = i;
        pending.pop_back();
        if (pending.empty()) return i;
      }
    }
    for (const std::size_t unclosed : pending) closings_[unclosed] = kNone;
    return kNone;
  }

 private:
  std::string_view text_;
  std::unordered_map<std::size_t, std::size_t> closings_;
};

bool file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::status(path, ec)) && !ec;
}

std::string read_log(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  if (!in || in.bad()) {
    fail("vantaproof_config_error", std::string("Unable to read VantaProof local storage: ") + std::strerror(errno));
  }
  return std::move(bytes).str();
}

std::size_t list_length(const Json& object, const std::string& key) {
  if (!object.is_object()) return 0;
  const auto found = object.find(key);
  return found != object.end() && found->is_array() ? found->size() : 0;
}

// The record's active index of `provider`: a non-negative integer, else 0.
std::size_t active_index(const Json& record, const std::string& provider) {
  const auto indexes = record.find("activeProviderApiKeyIndexes");
  if (indexes == record.end() || !indexes->is_object()) return 0;
  const auto found = indexes->find(provider);
  if (found == indexes->end()) return 0;
  if (found->is_number_unsigned()) return found->get<std::size_t>();
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0) return found->get<std::size_t>();
  return 0;
}

bool is_provider_id(const std::string& provider) {
  try {
    validate_provider(provider);
    return true;
  } catch (const lib::CommandFailure&) {
    return false;
  }
}

}  // namespace

fs::path vantaproof_webview_log_path() {
  const auto local = util::local_app_data_dir();
  if (!local) fail("config_path_error", "Local data folder is unavailable: neither XDG_DATA_HOME nor HOME is set");
  return *local / "com.vantaproof.app" / "EBWebView" / "Default" / "Local Storage" / "leveldb" / "000003.log";
}

std::optional<Json> newest_settings_record(std::string_view text) {
  std::vector<std::size_t> occurrences;
  for (auto at = text.find(kStorageKey); at != std::string_view::npos;
       at = text.find(kStorageKey, at + kStorageKey.size())) {
    occurrences.push_back(at);
  }
  BraceMatcher matcher(text);
  // The record of an occurrence is the first good stretch after it. Going from the last
  // occurrence back, the stretches after a later occurrence have all been tried already
  // (none was good), so each occurrence tries only those up to where the later one began.
  std::size_t tried_from = text.size();
  for (auto occurrence = occurrences.rbegin(); occurrence != occurrences.rend(); ++occurrence) {
    const std::size_t from = *occurrence + kStorageKey.size();
    for (auto open = text.find('{', from); open != std::string_view::npos && open < tried_from;
         open = text.find('{', open + 1)) {
      const std::size_t close = matcher.closing(open);
      if (close == BraceMatcher::kNone) continue;
      try {
        Json record = Json::parse(text.substr(open, close - open + 1));
        if (record.is_object() && record.contains("providerApiKeyLists")) return record;
      } catch (const Json::exception&) {
      }
    }
    tried_from = std::min(tried_from, from);
  }
  return std::nullopt;
}

WebviewKeyMigration migrate_webview_keys(platform::CredentialStore& store, const fs::path& log_path,
                                         const fs::path& settings_path) {
  if (!file_exists(log_path) || !file_exists(settings_path)) return {};
  const std::string text = util::replace_invalid_utf8(read_log(log_path));
  const auto record = newest_settings_record(text);
  if (!record) return {};
  const Json settings = read_vantaproof_config(settings_path);
  const Json& lists = (*record)["providerApiKeyLists"];
  if (!lists.is_object()) return {};
  const Json empty = Json::object();
  const Json& file_lists =
      settings.is_object() && settings.contains("providerApiKeyLists") ? settings["providerApiKeyLists"] : empty;

  WebviewKeyMigration result;
  std::optional<std::size_t> gemini_found;
  for (const auto& [provider, list] : lists.items()) {  // alphabetical: Json keeps its members sorted
    if (!list.is_array() || list.size() <= list_length(file_lists, provider)) continue;
    if (provider == "gemini") gemini_found = list.size();
    const std::size_t index = active_index(*record, provider);
    if (index >= list.size() || !list[index].is_string()) continue;
    // A provider this application does not know, or a blank key, could only fail the
    // whole take-over; they are passed over so the other providers' keys still arrive.
    const auto& key = list[index].get_ref<const std::string&>();
    if (!is_provider_id(provider) || is_blank(key)) continue;
    if (store_holds_key(store, provider)) continue;
    store_api_key(store, provider, key);
    result.migrated = true;
  }
  result.gemini_key_count = gemini_found.value_or(list_length(file_lists, "gemini"));
  return result;
}

void register_webview_key_commands(lib::CommandTable& table, std::shared_ptr<platform::CredentialStore> store) {
  table.add({"migrate_vantaproof_webview_keys", lib::CommandKind::Sync, {lib::kMainLabel},
             [store](const lib::CommandArgs&, lib::AppHandle&) -> lib::CommandResult {
               const fs::path log_path = vantaproof_webview_log_path();
               const fs::path settings_path = vantaproof_config_path();
               const WebviewKeyMigration result = migrate_webview_keys(*store, log_path, settings_path);
               OrderedJson reply;
               reply["migrated"] = result.migrated;
               reply["geminiKeyCount"] = result.gemini_key_count;
               return reply;
             }});
}

}  // namespace sorvantide::ai
