/*
 * Takes an absolute address apart and puts it together again in one normalised spelling. Only http
 * and https addresses go through the full path: the authority is split into credentials, host and
 * port, the host is decoded and checked, and the remaining text is divided into path, query and
 * fragment, each encoded by its own character rule. Other schemes return early with their text
 * nearly as given. The first failing part ends the parse with a UrlError, and nothing is looked up
 * on a network.
 */
#include "lib/url.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace sorvantide::lib {
namespace {

bool is_c0_or_space(unsigned char c) { return c <= 0x20; }

std::string to_lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Characters that stay as they are in each component; everything else (and every
// byte of a non-ASCII character) is percent-encoded.
bool keep_in_path(unsigned char c) {
  // '%' is kept, so text that is already escaped is not escaped twice: "%20" stays "%20".
  return c > 0x20 && c < 0x7F && c != '"' && c != '#' && c != '<' && c != '>' && c != '?' &&
         c != '`' && c != '{' && c != '}';
}
bool keep_in_query(unsigned char c) {
  return c > 0x20 && c < 0x7F && c != '"' && c != '#' && c != '<' && c != '>' && c != '\'';
}
bool keep_in_fragment(unsigned char c) {
  return c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>' && c != '`';
}
// Stricter than the path rule, so that the separators of the authority cannot appear raw inside a
// name or password: '@' becomes "%40" and ':' becomes "%3A".
bool keep_in_userinfo(unsigned char c) {
  return keep_in_path(c) && c != '/' && c != ':' && c != ';' && c != '=' && c != '@' &&
         c != '[' && c != '\\' && c != ']' && c != '^' && c != '|';
}

// Works byte by byte, so a two-byte character gives two escapes: "é" (C3 A9) becomes "%C3%A9".
// Reading the bytes as unsigned keeps `c >> 4` within the hex table.
template <class Keep>
std::string percent_encode(std::string_view s, Keep keep) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (keep(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Returns -1 for a character that is not a hex digit; percent_decode relies on that to recognise
// broken escapes.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes once and leaves broken escapes as they are: "%41" gives 4 * 16 + 1 = 65, which is 'A',
// while "%4" and "%zz" stay unchanged.
std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() &&
        hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::variant<std::string, UrlError> domain_to_ascii(const std::string& domain) {
  UErrorCode status = U_ZERO_ERROR;
  // Nontransitional processing keeps letters such as "ß" as themselves in the encoded name instead
  // of turning them into "ss".
  UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
  if (U_FAILURE(status)) return UrlError{"international domain name support is unavailable"};
  // A result too long for this buffer makes ICU set a failure status, so the name is refused and
  // not cut short.
  std::vector<char> out(domain.size() * 4 + 64);
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  const int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                                out.data(), static_cast<int32_t>(out.size()), &info, &status);
  // The result is already in `out`, so closing here covers both the error return and the normal
  // one.
  uidna_close(idna);
  // Hyphen placement rules are not enforced by browsers; other IDNA errors are.
  const uint32_t ignored = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                           UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                           UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
  if (U_FAILURE(status) || (info.errors & ~ignored) != 0) return UrlError{"invalid international domain name"};
  return std::string(out.data(), static_cast<std::size_t>(length));
}

std::variant<std::string, UrlError> parse_host(std::string_view raw) {
  if (raw.empty()) return UrlError{"empty host"};
  // A bracketed address skips percent-decoding and the name rules below, and keeps its brackets in
  // the result.
  if (raw.front() == '[') {
    if (raw.back() != ']') return UrlError{"invalid IPv6 address"};
    const auto inner = raw.substr(1, raw.size() - 2);
    if (inner.empty() || !std::all_of(inner.begin(), inner.end(), [](unsigned char c) {
          return std::isxdigit(c) || c == ':' || c == '.';
        })) {
      return UrlError{"invalid IPv6 address"};
    }
    return to_lower(raw);
  }
  // Decoding comes before the character check so that an escaped separator is caught as well:
  // "a%2Fb" becomes "a/b" and is refused for its '/'.
  const std::string decoded = percent_decode(raw);
  const bool ascii = std::all_of(decoded.begin(), decoded.end(), [](unsigned char c) { return c < 0x80; });
  std::string host;
  if (ascii) {
    host = to_lower(decoded);
  } else {
    auto converted = domain_to_ascii(decoded);
    if (auto* error = std::get_if<UrlError>(&converted)) return *error;
    host = to_lower(std::get<std::string>(converted));
  }
  // The explicit length is needed because the text starts with a NUL, which would otherwise end
  // the string at once.
  static const std::string forbidden = std::string("\0\t\n\r #/:<>?@[\\]^|%", 19);
  for (unsigned char c : host) {
    if (c < 0x20 || c == 0x7F || forbidden.find(static_cast<char>(c)) != std::string::npos) {
      return UrlError{"invalid domain character"};
    }
  }
  // The input was not empty, but the international-name mapping can remove characters, such as a
  // lone soft hyphen.
  if (host.empty()) return UrlError{"empty host"};
  return host;
}

// Resolves "." and ".." segments (also their %2e spellings) the way browsers do.
std::string normalise_path(std::string_view raw) {
  std::vector<std::string> segments;
  std::size_t start = 1;  // raw begins with '/'
  for (;;) {
    const std::size_t end = raw.find('/', start);
    const std::string segment(raw.substr(start, end == std::string_view::npos ? raw.npos : end - start));
    const std::string lower = to_lower(segment);
    const bool last = end == std::string_view::npos;
    if (lower == "." || lower == "%2e") {
      // A dot segment at the end leaves an empty segment, which keeps the closing slash: "/a/b/.."
      // drops "b" and gives "/a/".
      if (last) segments.emplace_back();
    } else if (lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e") {
      // Going up from the root is ignored, so "/../a" gives "/a".
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else {
      segments.push_back(percent_encode(segment, keep_in_path));
    }
    if (last) break;
    start = end + 1;
  }
  std::string out;
  for (const auto& segment : segments) out += "/" + segment;
  return out.empty() ? "/" : out;
}

}  // namespace

std::variant<ParsedUrl, UrlError> parse_absolute_url(std::string_view input) {
  // Trim leading and trailing C0 controls and spaces; drop tabs and newlines anywhere.
  while (!input.empty() && is_c0_or_space(static_cast<unsigned char>(input.front()))) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(static_cast<unsigned char>(input.back()))) input.remove_suffix(1);
  std::string text;
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') text += c;
  }

  // Scheme: an ASCII letter followed by letters, digits, '+', '-' or '.', then ':'.
  std::size_t colon = 0;
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) {
    return UrlError{"relative URL without a base"};
  }
  while (colon < text.size() && (std::isalnum(static_cast<unsigned char>(text[colon])) ||
                                 text[colon] == '+' || text[colon] == '-' || text[colon] == '.')) {
    ++colon;
  }
  // "example.com/a" stops at the '/' and is refused here, since no base address exists to resolve
  // it against.
  if (colon >= text.size() || text[colon] != ':') return UrlError{"relative URL without a base"};
  ParsedUrl url;
  url.scheme = to_lower(std::string_view(text).substr(0, colon));
  std::string rest = text.substr(colon + 1);

  // "localhost:8080" also ends here, because the text before its colon reads as a scheme.
  if (url.scheme != "http" && url.scheme != "https") {
    // Only the scheme matters to callers of other schemes: they are refused as such.
    url.serialized = url.scheme + ":" + rest;
    return url;
  }

  // Special schemes read '\' as '/' and skip any number of slashes before the authority.
  std::replace(rest.begin(), rest.end(), '\\', '/');
  std::size_t pos = 0;
  while (pos < rest.size() && rest[pos] == '/') ++pos;
  const std::size_t authority_end = rest.find_first_of("/?#", pos);
  // This is a view into `rest`, as are the pieces cut from it below, so `rest` must stay unchanged
  // until the host is parsed.
  std::string_view authority = std::string_view(rest).substr(
      pos, authority_end == std::string::npos ? std::string::npos : authority_end - pos);
  const std::string tail = authority_end == std::string::npos ? "" : rest.substr(authority_end);

  std::string userinfo;
  // The last '@' ends the credentials, and the first ':' inside them ends the user name. "a@b:c@h"
  // gives user "a%40b", password "c" and host "h".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const auto info = authority.substr(0, at);
    const auto split = info.find(':');
    userinfo = percent_encode(info.substr(0, split), keep_in_userinfo);
    url.username = userinfo;
    if (split != std::string_view::npos && split + 1 < info.size()) {
      url.password = percent_encode(info.substr(split + 1), keep_in_userinfo);
      userinfo += ":" + url.password;
    }
    authority.remove_prefix(at + 1);
    if (authority.empty()) return UrlError{"empty host"};
  }

  std::string_view host_part = authority;
  std::string port;
  const auto port_colon = authority.rfind(':');
  // A colon followed by a ']' belongs to an IPv6 address. "[::1]" therefore has no port, while
  // "[::1]:8080" has port 8080.
  if (port_colon != std::string_view::npos && authority.find(']', port_colon) == std::string_view::npos) {
    host_part = authority.substr(0, port_colon);
    const auto digits = authority.substr(port_colon + 1);
    if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })) {
      return UrlError{"invalid port number"};
    }
    if (!digits.empty()) {
      const auto first = digits.find_first_not_of('0');
      // Leading zeros go first, so "0080" compares equal to "80" and is dropped for http. The
      // length test then runs before std::stoul, which would throw on a very long number. A colon
      // with no digits after it means no port.
      const std::string value = first == std::string_view::npos ? "0" : std::string(digits.substr(first));
      if (value.size() > 5 || std::stoul(value) > 65535) return UrlError{"invalid port number"};
      const bool default_port = (url.scheme == "http" && value == "80") || (url.scheme == "https" && value == "443");
      if (!default_port) port = value;
    }
  }
  auto host = parse_host(host_part);
  if (auto* error = std::get_if<UrlError>(&host)) return *error;

  std::string path = tail;
  std::string query;
  std::string fragment;
  // The fragment is cut off before the query is looked for, because a '?' after '#' belongs to the
  // fragment. An empty fragment or query still keeps its '#' or '?'.
  if (const auto hash = path.find('#'); hash != std::string::npos) {
    url.fragment = percent_encode(std::string_view(path).substr(hash + 1), keep_in_fragment);
    fragment = "#" + *url.fragment;
    path.resize(hash);
  }
  if (const auto question = path.find('?'); question != std::string::npos) {
    url.query = percent_encode(std::string_view(path).substr(question + 1), keep_in_query);
    query = "?" + *url.query;
    path.resize(question);
  }
  if (path.empty()) path = "/";

  url.host = std::get<std::string>(host);
  url.port = port;
  url.path = normalise_path(path);
  url.serialized = url.scheme + "://" + (userinfo.empty() ? "" : userinfo + "@") + url.host +
                   (port.empty() ? "" : ":" + port) + url.path + query + fragment;
  return url;
}

}  // namespace sorvantide::lib
