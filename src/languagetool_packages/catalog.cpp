/*
 * Decodes the package catalog from JSON, checks it against fixed rules and keeps the last good one
 * in a process-wide cache. A fetch first looks in the cache unless forced, then requests the
 * address, parses the body through the `from_json` overloads and validates the whole catalog
 * before it is stored or returned. Decoding checks only shape and types, while the rules on
 * versions, sizes, addresses and names come afterwards and stop at the first broken one. The
 * `to_json` overloads write the same keys that `from_json` reads, so a catalog can leave the
 * process and be decoded again.
 */
#include "languagetool_packages/catalog.hpp"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

#include "languagetool_packages/install_layout.hpp"
#include "util/url.hpp"
#include "util/uuid.hpp"

namespace sorvantide::languagetool_packages {
namespace {

constexpr auto kCatalogCacheLifetime = std::chrono::seconds(300);
constexpr std::chrono::seconds kCatalogConnectTimeout{20};
constexpr std::chrono::seconds kCatalogTotalTimeout{60};
// The catalog lists a handful of packages; an answer far beyond that is no catalog and
// is not collected in memory.
constexpr std::size_t kMaxCatalogBytes = 4u << 20;

// The slot is empty until the first successful fetch and then holds one catalog with the time it
// was stored. It is not keyed by service or host, so it serves the whole process. Read and write
// `slot` only while holding `mutex`.
struct CatalogCache {
  std::mutex mutex;
  std::optional<std::pair<LtPackageCatalog, std::chrono::steady_clock::time_point>> slot;
};

CatalogCache& catalog_cache() {
  static CatalogCache cache;
  return cache;
}

std::string text(const Json& json, const char* key) {
  const Json& value = json.at(key);
  if (!value.is_string()) throw std::invalid_argument(std::string("`") + key + "` must be text");
  return value.get<std::string>();
}

// Takes a number in either integer storage of the JSON library, because a non-negative value may
// be held as signed when it was not produced by the parser. Negative numbers and fractions are
// refused, even 5.0. The limit is checked on 64 bits, before a caller narrows the result.
std::uint64_t unsigned_number(const Json& json, const char* key, std::uint64_t max) {
  const Json& value = json.at(key);
  if (!value.is_number_unsigned() && !(value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
    throw std::invalid_argument(std::string("`") + key + "` must be an unsigned integer");
  }
  const auto number = value.get<std::uint64_t>();
  if (number > max) throw std::invalid_argument(std::string("`") + key + "` is out of range");
  return number;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_lower_ascii(char c) { return c >= 'a' && c <= 'z'; }

std::string ascii_lower(std::string_view value) {
  std::string out(value);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Unicode scalar values of valid UTF-8 (the JSON reader only hands over valid text).
std::size_t scalar_count(std::string_view value) {
  // Continuation bytes of UTF-8 have the top bits 10, so counting the other bytes counts
  // characters: "é" is C3 A9 and counts as one.
  return static_cast<std::size_t>(
      std::count_if(value.begin(), value.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Strips only from the front, which is enough because a text made of blanks alone is used up that
// way. An empty text counts as blank. For a space, a no-break space (C2 A0) and "a", two rounds
// remove the blanks, the third matches nothing and the remaining "a" gives false.
bool blank_after_trim(std::string_view value) {
  // Trims the white space JSON names and the Unicode blanks a display name could hold.
  std::string_view rest = value;
  static const char* const kBlanks[] = {" ",        "\t",       "\n",       "\r",       "\f",       "\v",
                                        "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
                                        "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
                                        "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
                                        "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
                                        "\xE2\x81\x9F", "\xE3\x80\x80"};
  bool progressed = true;
  while (!rest.empty() && progressed) {
    progressed = false;
    for (const char* blank : kBlanks) {
      const std::string_view b(blank);
      if (rest.substr(0, b.size()) == b) {
        rest.remove_prefix(b.size());
        progressed = true;
        break;
      }
    }
  }
  return rest.empty();
}

std::string fill_in(std::string pattern, const std::string& a) {
  const auto at = pattern.find("{}");
  if (at != std::string::npos) pattern.replace(at, 2, a);
  return pattern;
}

// The second pass searches from the start again, so `a` must not itself contain "{}" or `b` would
// land inside it. The callers pass the version constant or an id already known to be lower-case
// letters.
std::string fill_in(std::string pattern, const std::string& a, const std::string& b) {
  return fill_in(fill_in(std::move(pattern), a), b);
}

// Relies on the caller having checked the catalog's platform, since that goes into the expected
// path. `language_count` is raised for each component that reaches the language rules with a
// well-formed id, and the caller uses the total to demand at least one language package.
std::optional<std::string> validate_component(const LtPackageComponent& c, const LtPackageCatalog& catalog,
                                               const std::string& host, std::size_t& language_count) {
  const std::string& id = c.id;
  if (c.language_tool_version != kRequiredLtVersion) return fill_in("组件 {} 与清单的 LanguageTool 版本不一致。", id);
  auto size_ok = [](std::uint64_t size) { return size >= 1 && size <= kMaxPackageBytes; };
  if (!size_ok(c.size_bytes) || !size_ok(c.uncompressed_size_bytes)) {
    return fill_in("组件 {} 的文件大小超出允许范围。", id);
  }
  if (c.sha256.size() != 64 || !std::all_of(c.sha256.begin(), c.sha256.end(), is_hex)) {
    return fill_in("组件 {} 的 SHA-256 格式无效。", id);
  }
  auto parsed = util::parse_absolute_url(c.url);
  if (auto* error = std::get_if<util::UrlError>(&parsed)) return error->message;
  const auto& url = std::get<util::ParsedUrl>(parsed);
  // An exact host match with no credentials, port, query or fragment leaves the path as the only
  // free part of the address, and the path is compared in full below.
  if (url.scheme != "https" || url.host != host || !url.username.empty() || !url.password.empty() ||
      !url.port.empty() || url.query || url.fragment) {
    return fill_in("组件 {} 的下载地址不是受信任的 R2 域名。", id);
  }
  // With position 0, `rfind` tests only the start of the text. The trailing dot matters: "6.6.2"
  // passes, while "6.60.1" does not.
  if (c.package_version.rfind(std::string(kRequiredLtVersion) + ".", 0) != 0) {
    return fill_in("组件 {} 的包版本与 LanguageTool 版本不兼容。", id);
  }
  std::string expected_file;
  if (id == "core") {
    if (c.type != "core" || !c.languages.empty()) return std::string("LanguageTool Core 组件元数据无效。");
    expected_file = "core.zip";
  } else {
    // Limiting the id to two or three lower-case letters also keeps separators and dots out of the
    // file name built from it, for example "lang-de.zip" for "de".
    if (id.size() < 2 || id.size() > 3 || !std::all_of(id.begin(), id.end(), is_lower_ascii) || c.type != "language") {
      return fill_in("语言包 ID 或类型无效：{}。", id);
    }
    ++language_count;
    if (c.languages.empty()) return fill_in("语言包 {} 没有声明支持的语种。", id);
    std::unordered_set<std::string> seen;
    for (const auto& tag : c.languages) {
      // Without a hyphen `find` gives npos and the whole tag is the first part. For id "de", the
      // tag "de-AT" has the fitting first part and "fr" does not; a later "DE-at" is a duplicate,
      // because tags are remembered in lower case.
      const std::string first = tag.substr(0, tag.find('-'));
      if (!is_valid_language_tag(tag) || ascii_lower(first) != ascii_lower(id) || !seen.insert(ascii_lower(tag)).second) {
        return fill_in("语言包 {} 的语种代码无效：{}。", id, tag);
      }
    }
    for (const auto& [key, name] : c.display_names) {
      if (blank_after_trim(name) || scalar_count(name) > 80) return fill_in("语言包 {} 的显示名称无效。", id);
    }
    expected_file = "lang-" + id + ".zip";
  }
  if (c.file_name != expected_file) return fill_in("组件 {} 的文件名不符合清单规范。", id);
  std::string path = url.path;
  std::replace(path.begin(), path.end(), '\\', '/');
  // For id "de" the path has to end in 6.6/windows-x64/lang-de.zip, with nothing added or left out
  // before it.
  if (path != std::string("/sorvantide/languagetool/") + kRequiredLtVersion + "/" + catalog.platform + "/" + expected_file) {
    return fill_in("组件 {} 的下载路径不是对应版本的对象路径。", id);
  }
  return std::nullopt;
}

std::string status_text(long status) {
  const auto phrase = util::http_reason_phrase(status);
  return std::to_string(status) + " " + std::string(phrase ? *phrase : "<unknown status code>");
}

}  // namespace

void from_json(const Json& json, LtPackageComponent& c) {
  if (!json.is_object()) throw std::invalid_argument("a component must be an object");
  c.id = text(json, "id");
  c.type = text(json, "type");
  c.language_tool_version = text(json, "languageToolVersion");
  c.package_version = text(json, "packageVersion");
  c.file_name = text(json, "fileName");
  c.size_bytes = unsigned_number(json, "sizeBytes", UINT64_MAX);
  c.uncompressed_size_bytes = unsigned_number(json, "uncompressedSizeBytes", UINT64_MAX);
  c.sha256 = text(json, "sha256");
  c.url = text(json, "url");
  // Both collections are optional, and clearing first keeps a reused target from holding old
  // values. A key that is present with null is not treated as absent: the conversion throws.
  c.languages.clear();
  if (auto found = json.find("languages"); found != json.end()) c.languages = found->get<std::vector<std::string>>();
  c.display_names.clear();
  if (auto found = json.find("displayNames"); found != json.end()) {
    c.display_names = found->get<std::map<std::string, std::string>>();
  }
}

void from_json(const Json& json, LtPackageCatalog& catalog) {
  if (!json.is_object()) throw std::invalid_argument("the catalog must be an object");
  // The limit makes the cast lossless. Without it 4294967297 would wrap to 1 and pass as the
  // supported schema version.
  catalog.schema_version = static_cast<std::uint32_t>(unsigned_number(json, "schemaVersion", UINT32_MAX));
  catalog.platform = text(json, "platform");
  catalog.language_tool_version = text(json, "languageToolVersion");
  catalog.generated_at.reset();
  if (auto found = json.find("generatedAt"); found != json.end() && !found->is_null()) {
    if (!found->is_string()) throw std::invalid_argument("`generatedAt` must be text");
    catalog.generated_at = found->get<std::string>();
  }
  const Json& components = json.at("components");
  if (!components.is_array()) throw std::invalid_argument("`components` must be a list");
  catalog.components.clear();
  for (const auto& item : components) catalog.components.push_back(item.get<LtPackageComponent>());
}

OrderedJson to_json(const LtPackageComponent& c) {
  OrderedJson json;
  json["id"] = c.id;
  json["type"] = c.type;
  json["languageToolVersion"] = c.language_tool_version;
  json["packageVersion"] = c.package_version;
  json["fileName"] = c.file_name;
  json["sizeBytes"] = c.size_bytes;
  json["uncompressedSizeBytes"] = c.uncompressed_size_bytes;
  json["sha256"] = c.sha256;
  json["url"] = c.url;
  json["languages"] = c.languages;
  OrderedJson names = OrderedJson::object();
  for (const auto& [key, value] : c.display_names) names[key] = value;
  json["displayNames"] = std::move(names);
  return json;
}

OrderedJson to_json(const LtPackageCatalog& catalog) {
  OrderedJson json;
  json["schemaVersion"] = catalog.schema_version;
  json["platform"] = catalog.platform;
  json["languageToolVersion"] = catalog.language_tool_version;
  json["generatedAt"] = catalog.generated_at ? OrderedJson(*catalog.generated_at) : OrderedJson(nullptr);
  OrderedJson list = OrderedJson::array();
  for (const auto& c : catalog.components) list.push_back(to_json(c));
  json["components"] = std::move(list);
  return json;
}

std::optional<std::string> validate_lt_package_catalog(const LtPackageCatalog& catalog, const std::string& host) {
  if (catalog.schema_version != 1 || catalog.platform != kCatalogPlatform) {
    return std::string("LanguageTool 下载清单版本或平台不受支持。");
  }
  if (catalog.language_tool_version != kRequiredLtVersion) {
    return fill_in("下载清单 LanguageTool 版本不匹配：需要 {}，实际为 {}。", kRequiredLtVersion,
                catalog.language_tool_version);
  }
  std::unordered_set<std::string> ids;
  std::size_t language_count = 0;
  for (const auto& component : catalog.components) {
    if (auto failure = validate_component(component, catalog, host, language_count)) return failure;
    if (!ids.insert(component.id).second) return fill_in("下载清单重复包含组件：{}。", component.id);
  }
  if (ids.count("core") == 0) return std::string("下载清单缺少 LanguageTool Core。");
  if (language_count == 0) return std::string("下载清单至少需要包含一个语言包。");
  return std::nullopt;
}

std::variant<LtPackageComponent, std::string> find_catalog_component(const LtPackageCatalog& catalog,
                                                                     const std::string& id) {
  for (const auto& component : catalog.components) {
    if (component.id == id) return component;
  }
  return fill_in("下载清单中没有组件 {}。", id);
}

// The lock covers only the cache look-up and the final store, not the request, so callers do not
// wait for each other's network time. Two of them may therefore fetch at once, and the later store
// wins. A failure returns a message and leaves the stored catalog as it was.
std::variant<LtPackageCatalog, std::string> fetch_lt_package_catalog(const PackageService& service, bool force,
                                                                     const CatalogClock& clock) {
  using Result = std::variant<LtPackageCatalog, std::string>;
  auto& cache = catalog_cache();
  if (!force) {
    std::lock_guard lock(cache.mutex);
    if (cache.slot) {
      // Truncation to whole seconds means an age of 299.9 seconds counts as 299 and is still
      // served; 300 is not.
      const auto age = std::chrono::duration_cast<std::chrono::seconds>(clock.now() - cache.slot->second);
      if (age < kCatalogCacheLifetime) return cache.slot->first;
    }
  }
  auto parsed = util::parse_absolute_url(service.catalog_url());
  if (auto* error = std::get_if<util::UrlError>(&parsed)) return Result(std::in_place_index<1>, error->message);
  const auto& address = std::get<util::ParsedUrl>(parsed);
  if (address.scheme != "https" || address.host != service.host) {
    return Result(std::in_place_index<1>, "LanguageTool 下载清单地址配置无效。");
  }
  util::HttpRequest request;
  request.url = address.serialized;
  // A new value on each forced request gives it an address of its own, so a cache in between that
  // is keyed by address has no stored answer for it.
  if (force) request.url += "?refresh=" + util::random_uuid_v4();
  request.headers = {{"Cache-Control", "no-cache"}};
  request.max_body_bytes = kMaxCatalogBytes;

  std::unique_ptr<util::HttpClient> client;
  try {
    client = std::make_unique<util::HttpClient>(service.client_options(kCatalogConnectTimeout, kCatalogTotalTimeout));
  } catch (const std::exception& error) {
    return Result(std::in_place_index<1>, std::string("无法连接 LanguageTool 下载服务器: ") + error.what());
  }
  auto answer = util::send_following_redirects(*client, request, service.redirect_rule());
  if (auto* error = std::get_if<util::HttpError>(&answer)) {
    if (error->after_headers) {
      return Result(std::in_place_index<1>, "LanguageTool 下载清单格式无效: " + error->message);
    }
    return Result(std::in_place_index<1>, "无法连接 LanguageTool 下载服务器: " + error->message);
  }
  const auto& response = std::get<util::HttpResponse>(answer);
  if (response.status >= 400 && response.status <= 599) {
    return Result(std::in_place_index<1>, "LanguageTool 下载清单请求失败: HTTP status " + status_text(response.status));
  }
  LtPackageCatalog catalog;
  try {
    catalog = util::parse_json_without_duplicate_keys(response.body).get<LtPackageCatalog>();
  } catch (const std::exception& error) {
    return Result(std::in_place_index<1>, std::string("LanguageTool 下载清单格式无效: ") + error.what());
  }
  if (auto failure = validate_lt_package_catalog(catalog, service.host)) return Result(std::in_place_index<1>, *failure);
  {
    std::lock_guard lock(cache.mutex);
    // Stored only after validation, so the cache never holds a refused catalog. The age counts
    // from this moment, not from the sending of the request.
    cache.slot.emplace(catalog, clock.now());
  }
  return catalog;
}

void forget_cached_catalog_for_tests() {
  auto& cache = catalog_cache();
  std::lock_guard lock(cache.mutex);
  cache.slot.reset();
}

}  // namespace sorvantide::languagetool_packages
