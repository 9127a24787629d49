#include "ai/webview_keys.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "ai/key_commands.hpp"
#include "ai/providers.hpp"
#include "ai/vantaproof_config.hpp"
#include "util/paths.hpp"
#include "util/stored_file.hpp"
#include "util/utf8.hpp"

namespace sorvantide::ai {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStorageKey = "vantaproof_ai_config";

// What is known of the stretch that starts at one "{": whether it parses as JSON, and if
// so how deep it nests, whether it has a member "providerApiKeyLists" and where it ends.
struct Stretch {
  enum class State : std::uint8_t { unknown, invalid, valid };
  State state = State::unknown;
  bool has_member = false;
  std::uint32_t depth = 0;
  std::size_t close = 0;

  bool is_record() const { return state == State::valid && has_member && depth <= util::kMaxJsonDepth; }
};

// Decides every "{" of the text at or after `from` in one forward pass. A stretch is
// parsed once from its "{" (the parser stops where the object ends or fails); that same
// parse also decides every object nested in it, as the object's own stretch would parse
// exactly as it does inside (same characters, same string boundaries), and an object still
// open when the parse fails fails on its own too. A "{" left undecided lies inside a
// string of every parse that passed it, and its parse runs the strings of those as
// structure and their structure as strings: two such parses cannot both pass a third
// "{" undecided, so each byte is parsed at most twice.
class StretchTable {
 public:
  StretchTable(std::string_view text, std::size_t from) : text_(text) {
    for (auto at = text.find('{', from); at != std::string_view::npos; at = text.find('{', at + 1)) {
      opens_.push_back(at);
    }
    stretches_.resize(opens_.size());
    for (std::size_t i = 0; i < opens_.size(); ++i) {
      if (stretches_[i].state == Stretch::State::unknown) decide(i);
    }
  }

  // The first "{" at or after `from` and before `until` whose stretch is a settings
  // record: its position and the stretch's end.
  std::optional<std::pair<std::size_t, std::size_t>> first_record(std::size_t from, std::size_t until) const {
    for (auto i = static_cast<std::size_t>(std::lower_bound(opens_.begin(), opens_.end(), from) - opens_.begin());
         i < opens_.size() && opens_[i] < until; ++i) {
      if (stretches_[i].is_record()) return std::pair{opens_[i], stretches_[i].close};
    }
    return std::nullopt;
  }

 private:
  // The parser's events, with the braces found by a scan that follows the same string
  // boundaries: the n-th object opened or closed is the n-th brace outside strings.
  class Events {
   public:
    Events(StretchTable& table, std::size_t start) : table_(table), scan_(start) {}

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
    bool string(Json::string_t&) { return true; }
    bool binary(Json::binary_t&) { return true; }
    bool start_object(std::size_t) { return open(next_brace()); }
    bool start_array(std::size_t) { return open(std::string_view::npos); }
    bool key(Json::string_t& name) {
      if (name == "providerApiKeyLists") open_.back().has_member = true;
      return true;
    }
    bool end_object() { return close(next_brace()); }
    bool end_array() { return close(std::string_view::npos); }
    bool parse_error(std::size_t, const std::string&, const Json::exception&) {
      for (const auto& frame : open_) {
        if (frame.at != std::string_view::npos) table_.at(frame.at).state = Stretch::State::invalid;
      }
      open_.clear();
      return false;
    }

   private:
    struct Frame {
      std::size_t at;  // npos for an array
      std::uint32_t child_depth = 0;
      bool has_member = false;
    };

    std::size_t next_brace() {
      const std::string_view text = table_.text_;
      for (; scan_ < text.size(); ++scan_) {
        const char c = text[scan_];
        if (in_string_) {
          if (c == '\\') {
            ++scan_;
          } else if (c == '"') {
            in_string_ = false;
          }
        } else if (c == '"') {
          in_string_ = true;
        } else if (c == '{' || c == '}') {
          return scan_++;
        }
      }
      return std::string_view::npos;  // not reached while the parse is still good
    }

    bool open(std::size_t at) {
      open_.push_back(Frame{at});
      return true;
    }

    bool close(std::size_t brace) {
      const Frame frame = open_.back();
      open_.pop_back();
      const std::uint32_t depth = frame.child_depth + 1;
      if (!open_.empty()) open_.back().child_depth = std::max(open_.back().child_depth, depth);
      if (frame.at != std::string_view::npos) {
        Stretch& stretch = table_.at(frame.at);
        stretch.state = Stretch::State::valid;
        stretch.has_member = frame.has_member;
        stretch.depth = depth;
        stretch.close = brace;
      }
      return true;
    }

    StretchTable& table_;
    std::size_t scan_;
    bool in_string_ = false;
    std::vector<Frame> open_;
  };

  Stretch& at(std::size_t position) {
    const auto found = std::lower_bound(opens_.begin(), opens_.end(), position);
    return stretches_[static_cast<std::size_t>(found - opens_.begin())];
  }

  void decide(std::size_t index) {
    Events events(*this, opens_[index]);
    // Not strict: the parse ends with the object that starts the stretch.
    Json::sax_parse(text_.begin() + static_cast<std::ptrdiff_t>(opens_[index]), text_.end(), &events,
                    nlohmann::detail::input_format_t::json, false);
    // A stretch that never closes ends the parse at the end of the text, as a failure.
    if (stretches_[index].state == Stretch::State::unknown) stretches_[index].state = Stretch::State::invalid;
  }

  std::string_view text_;
  std::vector<std::size_t> opens_;
  std::vector<Stretch> stretches_;
};

// The predecessor's log holds a few records; a file far past this is no log of its.
constexpr std::uint64_t kMaxLogBytes = 64 * 1024 * 1024;

bool file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::status(path, ec)) && !ec;
}

std::string read_log(const fs::path& path) {
  auto read = util::read_stored_file(path, kMaxLogBytes);
  if (auto* error = std::get_if<util::StoredFileError>(&read)) {
    fail("vantaproof_config_error", "Unable to read VantaProof local storage: " + error->reason);
  }
  return std::move(std::get<std::string>(read));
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
  if (occurrences.empty()) return std::nullopt;
  const StretchTable stretches(text, occurrences.front() + kStorageKey.size());
  // The record of an occurrence is the first good stretch after it. Going from the last
  // occurrence back, the stretches after a later occurrence have all been tried already
  // (none was good), so each occurrence tries only those up to where the later one began.
  std::size_t tried_from = text.size();
  for (auto occurrence = occurrences.rbegin(); occurrence != occurrences.rend(); ++occurrence) {
    const std::size_t from = *occurrence + kStorageKey.size();
    if (const auto found = stretches.first_record(from, tried_from)) {
      return util::parse_json_or_nothing(text.substr(found->first, found->second - found->first + 1));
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
    // A provider this application does not know, or a key the store refuses (blank, too
    // long, a line break), could only fail the whole take-over; they are passed over so
    // the other providers' keys still arrive.
    const auto& key = list[index].get_ref<const std::string&>();
    if (!is_provider_id(provider) || !is_storable_api_key(key)) continue;
    if (store_holds_key(store, provider)) continue;
    store_api_key(store, provider, key);
    result.migrated = true;
  }
  result.gemini_key_count = gemini_found.value_or(list_length(file_lists, "gemini"));
  return result;
}

void register_webview_key_commands(lib::CommandTable& table, std::shared_ptr<platform::CredentialStore> store) {
  // The log may be large: read and scanned off the main thread.
  table.add({"migrate_vantaproof_webview_keys", lib::CommandKind::Blocking, {lib::kMainLabel},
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
