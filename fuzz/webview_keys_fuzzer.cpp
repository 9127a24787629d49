// The take-over of the predecessor's web-storage keys on any log text: the newest
// settings record it finds is an object with a "providerApiKeyLists" member, and on
// short texts it is the one a plain reading finds: from the last occurrence of the
// storage key back, the first "{" after it whose balanced stretch parses as such an
// object.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/webview_keys.hpp"
#include "util/utf8.hpp"

namespace {

using sorvantide::Json;

constexpr std::string_view kStorageKey = "vantaproof_ai_config";
// The plain reading tries every "{" again for every occurrence: kept to short texts.
constexpr std::size_t kPlainReadingLimit = 4096;

std::size_t plain_closing(std::string_view text, std::size_t open) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = open; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}' && --depth == 0) {
      return i;
    }
  }
  return std::string_view::npos;
}

std::optional<Json> plain_reading(std::string_view text) {
  std::vector<std::size_t> occurrences;
  for (auto at = text.find(kStorageKey); at != std::string_view::npos; at = text.find(kStorageKey, at + kStorageKey.size())) {
    occurrences.push_back(at);
  }
  for (auto occurrence = occurrences.rbegin(); occurrence != occurrences.rend(); ++occurrence) {
    for (auto open = text.find('{', *occurrence + kStorageKey.size()); open != std::string_view::npos;
         open = text.find('{', open + 1)) {
      const std::size_t close = plain_closing(text, open);
      if (close == std::string_view::npos) continue;
      try {
        Json record = Json::parse(text.substr(open, close - open + 1));
        if (record.is_object() && record.contains("providerApiKeyLists")) return record;
      } catch (const Json::exception&) {
      }
    }
  }
  return std::nullopt;
}

[[noreturn]] void fault(const char* what, const std::optional<Json>& found, const std::optional<Json>& expected) {
  std::fprintf(stderr, "%s\n  found: %s\n  plain reading: %s\n", what, found ? found->dump().c_str() : "none",
               expected ? expected->dump().c_str() : "none");
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The take-over reads the log with invalid UTF-8 replaced.
  const std::string text = sorvantide::util::replace_invalid_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto found = sorvantide::ai::newest_settings_record(text);
  if (found && (!found->is_object() || !found->contains("providerApiKeyLists"))) {
    fault("the record found is not a settings record", found, std::nullopt);
  }
  if (text.size() <= kPlainReadingLimit) {
    const auto expected = plain_reading(text);
    if (found != expected) fault("the record found is not the newest one", found, expected);
  }
  return 0;
}
