/*
 * Turns a provider id, a model name and an optional base address into checked request URLs, and
 * finds the key to send with them. Ids are checked against one constant table, which also names
 * each provider's environment variable. User-entered addresses go through one parser, are tested
 * part by part and are mostly rebuilt from the accepted parts instead of being passed on as typed.
 * The white-space and UTF-8 helpers share one decoder, and a failed check throws through fail().
 * There is no mutable state here, so the functions can be called in any order.
 */
#include "ai/providers.hpp"

#include "util/http_client.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "util/url.hpp"

namespace sorvantide::ai {
namespace {

// env_var is a C string because std::getenv needs a terminated name, which a string_view does not
// promise.
struct ProviderInfo {
  std::string_view id;
  const char* env_var;
};
// The ids accepted by validate_provider and the variables read by api_key_env_var both come from
// this table. The array size is explicit, so a new row needs the 6 raised too.
constexpr std::array<ProviderInfo, 6> kProviders = {{
    {"azure", "AZURE_OPENAI_API_KEY"},
    {"gemini", "GEMINI_API_KEY"},
    {"openai", "OPENAI_API_KEY"},
    {"custom", "CUSTOM_API_KEY"},
    {"deepseek", "DEEPSEEK_API_KEY"},
    {"openrouter", "OPENROUTER_API_KEY"},
}};

// The providers' published API addresses.
constexpr std::string_view kOpenAiOrigin = "https://api.openai.com";
constexpr std::string_view kOpenAiHost = "api.openai.com";
constexpr std::string_view kOpenAiDefault = "https://api.openai.com/v1";
constexpr std::string_view kOpenRouterHost = "openrouter.ai";
constexpr std::string_view kOpenRouterDefault = "https://openrouter.ai/api/v1";
constexpr std::string_view kDeepSeekOrigin = "https://api.deepseek.com";
constexpr std::string_view kDeepSeekHost = "api.deepseek.com";
constexpr std::string_view kGeminiModels = "https://generativelanguage.googleapis.com/v1beta/models";
// The leading dot makes the suffix match whole labels only: "myopenai.azure.com" does not end with
// it, "my.openai.azure.com" does.
constexpr std::string_view kAzureSuffix = ".openai.azure.com";

// The pointer leads into the constant table, so it stays valid for the whole run; null means an
// unknown id. Ids are case-sensitive.
const ProviderInfo* find_provider(std::string_view id) {
  for (const auto& info : kProviders) {
    if (info.id == id) return &info;
  }
  return nullptr;
}

// Decodes one UTF-8 sequence at `pos`; returns its length, 0 when invalid.
std::size_t utf8_sequence(std::string_view text, std::size_t pos, char32_t& out) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Requires pos < text.size(); the callers' loops ensure it.
  const unsigned char lead = byte(pos);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    out = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid; checking here keeps the loop below from
  // reading past the view.
  if (pos + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: for C2 A0, the lead leaves 2, and (2 << 6) | 0x20
    // gives 0xA0, the no-break space.
    value = (value << 6) | (byte(pos + i) & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below the two-byte minimum 0x80), values past the
  // end of Unicode, and surrogates, which UTF-8 may not carry.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  out = value;
  return length;
}

// Unicode White_Space.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// ASCII only. '/' and ':' are allowed, so names shaped like "vendor/model:tag" pass, while spaces,
// '%', '?' and '#' do not.
bool is_model_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("+-./:@_~").find(c) != std::string_view::npos;
}

util::ParsedUrl parse_or_fail(std::string_view text, const char* message) {
  auto parsed = util::parse_absolute_url(text);
  if (std::holds_alternative<util::UrlError>(parsed)) fail("invalid_base_url", message);
  return std::get<util::ParsedUrl>(std::move(parsed));
}

bool has_credentials_query_or_fragment(const util::ParsedUrl& url) {
  return !url.username.empty() || !url.password.empty() || url.query || url.fragment;
}

// Builds only from scheme, host, port and the given path, so user name, password, query and
// fragment can't carry over.
std::string origin_and_path(const util::ParsedUrl& url, std::string_view path) {
  return url.scheme + "://" + url.host + (url.port.empty() ? "" : ":" + url.port) + std::string(path);
}

// One path segment, percent-encoded so that '/' and every other delimiter stay inside it.
std::string encode_path_segment(std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: bytes from 0x80 up would be negative as a signed char, which
  // std::isalnum does not accept and which would index kHex out of range. Example: '/' is 0x2F and
  // becomes "%2F".
  for (unsigned char c : segment) {
    const bool keep = std::isalnum(c) || std::string_view("-._~!$&'()*+,;=:@").find(static_cast<char>(c)) !=
                                             std::string_view::npos;
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace

void fail(std::string code, std::string message) {
  throw lib::CommandFailure(lib::CommandError{std::move(code), std::move(message), std::nullopt, false});
}

// The result is a view into the caller's text and lives no longer than it.
std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t c = 0;
    const std::size_t length = utf8_sequence(text, begin, c);
    // An invalid byte ends the trimming and stays in the result; the zero length would also keep
    // begin from moving.
    if (length == 0 || !is_white_space(c)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Steps back over continuation bytes to the start of the last character. For a text ending in
    // E3 80 80 (U+3000), lead moves back two bytes to E3 and all three are removed together.
    std::size_t lead = end - 1;
    while (lead > begin && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    char32_t c = 0;
    const std::size_t length = utf8_sequence(text, lead, c);
    // The sequence must reach exactly to end. In "a" followed by a stray 80, lead lands on 'a',
    // whose length 1 is not 2, so trimming stops.
    if (length != end - lead || !is_white_space(c)) break;
    end = lead;
  }
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

bool is_valid_utf8(std::string_view text) {
  // Advances by whole sequences; a valid one is at least one byte long, so the loop ends. Empty
  // text counts as valid.
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = 0;
    const std::size_t length = utf8_sequence(text, pos, c);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

const std::string& validate_provider(const std::string& provider) {
  if (find_provider(provider) == nullptr) fail("unsupported_provider", "Unsupported AI provider: " + provider);
  return provider;
}

void validate_model(std::string_view provider, std::string_view model) {
  const std::string_view name = trim(model);
  // The limit counts bytes and is inclusive: 128 pass, 129 fail. Since the ends are trimmed first,
  // white space is refused only inside the name.
  if (name.empty() || name.size() > kMaxModelNameBytes || !std::all_of(name.begin(), name.end(), is_model_character)) {
    fail("invalid_model", "Model name contains unsupported characters.");
  }
  if (provider == "gemini" && !name.starts_with("gemini-")) {
    fail("invalid_model", "Gemini model names must start with 'gemini-'.");
  }
}

std::unique_ptr<platform::CredentialEntry> credential_entry(platform::CredentialStore& store,
                                                            const std::string& provider) {
  // Checked before the store is touched, so an unknown id fails without opening an entry.
  validate_provider(provider);
  auto opened = store.open_entry(kCredentialService, provider);
  if (auto* error = std::get_if<platform::StoreError>(&opened)) {
    fail("credential_store_error", "Unable to access the system credential store: " + error->text);
  }
  return std::get<std::unique_ptr<platform::CredentialEntry>>(std::move(opened));
}

std::optional<std::string> api_key_env_var(std::string_view provider) {
  const ProviderInfo* info = find_provider(provider);
  if (info == nullptr) return std::nullopt;
  const char* value = std::getenv(info->env_var);
  if (value == nullptr) return std::nullopt;
  const std::string_view text(value);
  if (!is_valid_utf8(text) || is_blank(text)) return std::nullopt;
  // Copied because the buffer behind std::getenv belongs to the environment and may change later.
  return std::string(text);
}

std::string resolve_api_key(platform::CredentialStore& store, const std::string& provider) {
  auto entry = credential_entry(store, provider);
  auto secret = entry->get_secret();
  // A store error ends the lookup here; the environment variable stands in only for a missing or
  // blank entry, never for a store that failed.
  if (auto* error = std::get_if<platform::StoreError>(&secret)) {
    fail("credential_store_error", "Unable to read the API key: " + error->text);
  }
  if (auto* stored = std::get_if<std::string>(&secret); stored != nullptr && !is_blank(*stored)) {
    return std::move(*stored);
  }
  if (auto from_env = api_key_env_var(provider)) return std::move(*from_env);
  fail("missing_api_key", "API key for " + provider + " is not configured.");
}

std::string compatible_chat_url(std::string_view provider, const std::optional<std::string>& base_url) {
  const bool given = base_url && !is_blank(*base_url);
  std::string_view text;
  if (given) {
    text = *base_url;
  } else if (provider == "openai") {
    text = kOpenAiDefault;
  } else if (provider == "openrouter") {
    text = kOpenRouterDefault;
  } else {
    fail("invalid_base_url", "Base URL is required.");
  }
  const util::ParsedUrl url = parse_or_fail(text, "Base URL is not a valid URL.");

  // Common rules for all three branches. The two fixed providers add an exact host and no explicit
  // port; other providers may use any host and port.
  bool accepted = url.scheme == "https" && !url.host.empty() && !has_credentials_query_or_fragment(url);
  if (provider == "openai") {
    if (!accepted || url.host != kOpenAiHost || !url.port.empty()) {
      fail("invalid_base_url", "OpenAI must use the official " + std::string(kOpenAiOrigin) + " endpoint.");
    }
  } else if (provider == "openrouter") {
    if (!accepted || url.host != kOpenRouterHost || !url.port.empty()) {
      fail("invalid_base_url", "OpenRouter must use the official " + std::string(kOpenRouterDefault) + " endpoint.");
    }
  } else if (!accepted) {
    fail("invalid_base_url", "Custom providers require an HTTPS Base URL without credentials or query parameters.");
  }

  // Trailing slashes go first, so "/v1/" becomes "/v1/chat/completions" and a bare "/" becomes
  // "/chat/completions" without a doubled slash.
  std::string_view path = url.path;
  while (path.ends_with('/')) path.remove_suffix(1);
  // The user may enter the full chat address instead of its base; it is then kept whole, so the
  // suffix is not added twice.
  if (path.ends_with("/chat/completions")) return url.serialized;
  return origin_and_path(url, std::string(path) + "/chat/completions");
}

std::string deepseek_chat_url(const std::optional<std::string>& base_url) {
  const std::string_view text = base_url && !is_blank(*base_url) ? std::string_view(*base_url) : kDeepSeekOrigin;
  const util::ParsedUrl url = parse_or_fail(text, "DeepSeek Base URL is not a valid URL.");
  // The accepted path is only checked, not used: with or without "/v1", the result is the origin
  // plus "/chat/completions".
  const bool path_ok = url.path == "/" || url.path == "/v1" || url.path == "/v1/";
  if (url.scheme != "https" || url.host != kDeepSeekHost || !url.port.empty() ||
      has_credentials_query_or_fragment(url) || !path_ok) {
    fail("invalid_base_url", "Only the official " + std::string(kDeepSeekOrigin) + " endpoint is allowed.");
  }
  return origin_and_path(url, "/chat/completions");
}

std::string azure_chat_url(const std::optional<std::string>& endpoint, std::string_view model,
                           const std::optional<std::string>& api_version) {
  const std::string_view text = endpoint ? trim(*endpoint) : std::string_view();
  if (text.empty()) fail("invalid_base_url", "Azure endpoint URL is required.");
  // The parser lower-cases the host already; a query, a fragment and a path are dropped below.
  const util::ParsedUrl url = parse_or_fail(text, "Azure endpoint is not a valid URL.");
  // The size test demands something before the suffix, so the bare suffix is no host.
  const bool host_ok = url.host.size() > kAzureSuffix.size() && url.host.ends_with(kAzureSuffix);
  if (url.scheme != "https" || !host_ok || !url.port.empty() || !url.username.empty() || !url.password.empty()) {
    fail("invalid_base_url", "Azure endpoint must be an https://<resource>" + std::string(kAzureSuffix) + " URL.");
  }
  const std::string version =
      api_version && !is_blank(*api_version) ? std::string(trim(*api_version)) : std::string(kDefaultAzureApiVersion);
  // Only the host is taken from the endpoint. The model is the deployment name and must stay a
  // single segment: "a/b" becomes "a%2Fb".
  return "https://" + url.host + "/openai/deployments/" + encode_path_segment(trim(model)) +
         "/chat/completions?api-version=" + util::form_urlencode_value(version);
}

// The model goes in as given, neither trimmed nor encoded, so surrounding white space has to be
// removed beforehand.
std::string gemini_generate_url(std::string_view model) {
  return std::string(kGeminiModels) + "/" + std::string(model) + ":generateContent";
}

std::string gemini_models_url() { return std::string(kGeminiModels) + "?pageSize=1000"; }

std::string openrouter_models_url() { return std::string(kOpenRouterDefault) + "/models"; }

std::string models_url_beside(std::string_view chat_url) {
  while (chat_url.ends_with('/')) chat_url.remove_suffix(1);
  constexpr std::string_view kChat = "/chat/completions";
  if (chat_url.ends_with(kChat)) chat_url.remove_suffix(kChat.size());
  while (chat_url.ends_with('/')) chat_url.remove_suffix(1);
  return std::string(chat_url) + "/models";
}

}  // namespace sorvantide::ai
