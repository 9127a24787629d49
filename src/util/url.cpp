/*
 * Parses an absolute URL into normalised parts and a serialised form, much as browsers do.
 * parse_absolute_url cleans the text, reads the scheme and, for http and https, cuts out user
 * info, port, host, path, query and fragment. parse_host sends a bracketed host to parse_ipv6 and
 * any other through percent-decoding and the international-name rules, then to parse_ipv4 if it
 * ends in a number. The other components are percent-encoded, each with its own set of kept
 * characters. The first UrlError ends the parse and is returned.
 */
#include "util/url.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <cctype>
#include <vector>

namespace sorvantide::util {
namespace {

// The parameter is unsigned so that bytes from 0x80 up, parts of UTF-8 characters, do not turn
// negative and count as controls.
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
  // '%' is kept, so an escape already present, such as "%20", is not encoded a second time.
  return c > 0x20 && c < 0x7F && c != '"' && c != '#' && c != '<' && c != '>' && c != '?' &&
         c != '`' && c != '{' && c != '}';
}
bool keep_in_query(unsigned char c) {
  return c > 0x20 && c < 0x7F && c != '"' && c != '#' && c != '<' && c != '>' && c != '\'';
}
bool keep_in_fragment(unsigned char c) {
  return c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>' && c != '`';
}
bool keep_in_userinfo(unsigned char c) {
  // On top of the path set this escapes the delimiters of the authority, so an '@' inside a
  // password becomes "%40" and cannot be taken for the end of the user info.
  return keep_in_path(c) && c != '/' && c != ':' && c != ';' && c != '=' && c != '@' &&
         c != '[' && c != '\\' && c != ']' && c != '^' && c != '|';
}

template <class Keep>
std::string percent_encode(std::string_view s, Keep keep) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned bytes keep the shift below from going negative. The two UTF-8 bytes of "é", C3 and
  // A9, become "%C3%A9".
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

// Returns -1 for anything but a hex digit. ipv4_number uses it for decimal and octal digits too
// and compares the result with its radix.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A '%' without two hex digits after it stays as it is. The text is decoded once only: "%2541"
    // becomes "%41", not "A".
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

// Every host name goes through the international-name rules, ASCII ones too: an
// "xn--" label must decode to a valid international label.
std::variant<std::string, UrlError> domain_to_ascii(const std::string& domain) {
  UErrorCode status = U_ZERO_ERROR;
  // The non-transitional option keeps characters such as "ß" as themselves in the encoded name
  // instead of mapping them to "ss".
  UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
  if (U_FAILURE(status)) return UrlError{"international domain name support is unavailable"};
  std::vector<char> out(domain.size() * 4 + 64);
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  // Trouble is reported in two places: status tells whether the call worked, info.errors what is
  // wrong with the name.
  const int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                                out.data(), static_cast<int32_t>(out.size()), &info, &status);
  uidna_close(idna);
  // Hyphen placement and length rules are not enforced by browsers; other IDNA errors
  // are. An empty label ("a..b") is refused too: no browser reaches such a host.
  const uint32_t ignored = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
                           UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
  if (status == U_BUFFER_OVERFLOW_ERROR || U_FAILURE(status) || (info.errors & ~ignored) != 0) {
    return UrlError{(info.errors & UIDNA_ERROR_EMPTY_LABEL) ? "empty label in host" : "invalid international domain name"};
  }
  return std::string(out.data(), static_cast<std::size_t>(length));
}

// An IPv6 address as browsers read it: eight groups of up to four hex digits, one "::"
// for a run of zero groups, the last two groups optionally as a dotted IPv4 address.
// Written back in the shortest form (lower-case, the longest run of zeros as "::").
std::variant<std::string, UrlError> parse_ipv6(std::string_view input) {
  const UrlError invalid{"invalid IPv6 address"};
  std::uint16_t pieces[8] = {};
  int piece = 0;
  // The index in pieces where the groups after "::" begin, or -1 while none has been seen. piece
  // is the slot to be filled next.
  int compress = -1;
  std::size_t p = 0;
  // Gives -1 past the end, so the look-ahead below needs no bounds checks.
  auto at = [&](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : -1; };
  // A colon at the start is valid only as part of "::".
  if (at(p) == ':') {
    if (at(p + 1) != ':') return invalid;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return invalid;
    // The colon after a group was already consumed, so another one here completes a "::". A second
    // "::" is refused because the split of zeros would be ambiguous.
    if (at(p) == ':') {
      if (compress != -1) return invalid;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // Stops after four digits; a fifth one is neither ':' nor the end and is refused below.
    while (length < 4 && at(p) != -1 && std::isxdigit(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // The dotted part fills two groups, so it can start at slot 6 at the latest.
      if (length == 0 || piece > 6) return invalid;
      // The digits were read as hex but belong to the first decimal number, so go back and read
      // them again.
      p -= static_cast<std::size_t>(length);
      int numbers_seen = 0;
      while (at(p) != -1) {
        int number = -1;
        if (numbers_seen > 0) {
          // Each number after the first needs a dot before it, and a fifth is refused.
          if (at(p) != '.' || numbers_seen >= 4) return invalid;
          ++p;
        }
        if (at(p) == -1 || !std::isdigit(at(p))) return invalid;
        while (at(p) != -1 && std::isdigit(at(p))) {
          const int digit = at(p) - '0';
          if (number == 0) return invalid;  // no leading zeros
          number = number == -1 ? digit : number * 10 + digit;
          if (number > 255) return invalid;
          ++p;
        }
        pieces[piece] = static_cast<std::uint16_t>(pieces[piece] * 0x100 + number);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return invalid;
      // The inner loop ran to the end of the input, so a dotted part can only come last.
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon at the end is refused: "1:" fails, while "1::" still has its second colon
      // here.
      if (at(p) == -1) return invalid;
    } else if (at(p) != -1) {
      return invalid;
    }
    pieces[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress != -1) {
    // Moves the groups after "::" to the end, last one first. "1::2:3" is stored as 1,0,2,3 with
    // compress 2 and piece 4, so two swaps put 3 in slot 7 and 2 in slot 6, leaving zeros between.
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(pieces[piece], pieces[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return invalid;
  }
  // The first longest run of two or more zero groups is written as "::".
  int run_start = -1, run_length = 0;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    // The strict comparison keeps the earlier of two equal runs.
    if (j - i > run_length && j - i >= 2) {
      run_start = i;
      run_length = j - i;
    }
    // Jumps past a run of zeros, or by one when this group is not zero.
    i = j == i ? i + 1 : j;
  }
  static const char* hex = "0123456789abcdef";
  std::string out = "[";
  for (int i = 0; i < 8; ++i) {
    if (i == run_start) {
      // The group before has already written its own ':', so one more makes "::"; at the start
      // both are needed. 1:0:0:2:0:0:0:3 comes out as "[1:0:0:2::3]".
      out += i == 0 ? "::" : ":";
      i += run_length - 1;
      continue;
    }
    std::string group;
    // Adds hex digits from the lowest up, which drops leading zeros: 0x00A0 gives "a0". The empty
    // test makes a zero group print as "0".
    for (unsigned v = pieces[i]; v != 0 || group.empty(); v >>= 4) group.insert(group.begin(), hex[v & 15]);
    out += group;
    if (i != 7) out += ':';
  }
  return out + "]";
}

// Whether the host's last label is a number, which makes the whole host an IPv4
// address for browsers (and an invalid host when it is not one).
bool ends_in_number(std::string_view host) {
  // One final dot does not count as a label, so "1.2.3.4." also ends in a number.
  if (host.ends_with('.')) host.remove_suffix(1);
  const std::size_t dot = host.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (last.empty()) return false;
  // Digits alone are enough, even if the number is malformed: "a.09" goes to the IPv4 parser and
  // fails there instead of passing as a name.
  if (std::all_of(last.begin(), last.end(), [](unsigned char c) { return std::isdigit(c); })) return true;
  return (last.starts_with("0x") || last.starts_with("0X")) &&
         std::all_of(last.begin() + 2, last.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// One part of an IPv4 address: decimal, octal with a leading 0, or hex with 0x.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  // A bare "0x" has no digits left after the prefix and counts as 0.
  if (part.size() >= 2 && (part.starts_with("0x") || part.starts_with("0X"))) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part.front() == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (const char c : part) {
    const int digit = hex_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // Stopping at 32 bits also keeps the multiplication above from overflowing 64 bits.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return value;
}

// The dotted form of a host that ends in a number, as browsers read it ("0x7f.1" is
// 127.0.0.1); an error when it is not a valid IPv4 address.
std::variant<std::string, UrlError> parse_ipv4(std::string_view host) {
  const UrlError invalid{"invalid IPv4 address"};
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dot = host.find('.', start);
    parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Only one trailing dot is forgiven; any other empty part fails in ipv4_number.
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  if (parts.size() > 4) return invalid;
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    auto number = ipv4_number(part);
    if (!number) return invalid;
    numbers.push_back(*number);
  }
  // Every part but the last stands for exactly one byte.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return invalid;
  }
  const std::size_t n = numbers.size();
  // The last part fills all the bytes that remain. In "10.1.258" it has two, so it must be below
  // 65536; 258 is 1 * 256 + 2, and the address is 10.1.1.2.
  if (numbers.back() >= (1ull << (8 * (5 - n)))) return invalid;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < n; ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out += '.';
  }
  return out;
}

std::variant<std::string, UrlError> parse_host(std::string_view raw) {
  if (raw.empty()) return UrlError{"empty host"};
  if (raw.front() == '[') {
    // This also refuses a lone "[", so the substr below always has two brackets to remove.
    if (raw.back() != ']') return UrlError{"invalid IPv6 address"};
    return parse_ipv6(raw.substr(1, raw.size() - 2));
  }
  // Decoded first, so "ex%61mple" and "example" give the same host.
  const std::string decoded = percent_decode(raw);
  // Characters no host may hold are refused before the name rules, which would map
  // some of them away.
  static const std::string forbidden = std::string("\0\t\n\r #/:<>?@[\\]^|%", 19);
  auto has_forbidden = [](const std::string& host) {
    return std::any_of(host.begin(), host.end(), [](unsigned char c) {
      return c < 0x20 || c == 0x7F || forbidden.find(static_cast<char>(c)) != std::string::npos;
    });
  };
  if (has_forbidden(decoded)) return UrlError{"invalid domain character"};
  auto converted = domain_to_ascii(decoded);
  if (auto* error = std::get_if<UrlError>(&converted)) return *error;
  std::string host = to_lower(std::get<std::string>(converted));
  if (host.empty()) return UrlError{"empty host"};
  // Checked again because the name rules can produce such characters: a full-width slash, for
  // example, maps to '/'.
  if (has_forbidden(host)) return UrlError{"invalid domain character"};
  // Done after the mapping, so that full-width digits are recognised as numbers too.
  if (ends_in_number(host)) return parse_ipv4(host);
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
      // A final "." or ".." leaves an empty segment, which keeps the closing slash: "/a/." becomes
      // "/a/".
      if (last) segments.emplace_back();
    } else if (lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e") {
      // At the root there is nothing to remove, so "/../a" becomes "/a".
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else {
      // Empty segments are stored too, so "/a//b" keeps its double slash.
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
  if (colon >= text.size() || text[colon] != ':') return UrlError{"relative URL without a base"};
  ParsedUrl url;
  // Lower-cased before the comparisons below, so "HTTP:" is treated as http.
  url.scheme = to_lower(std::string_view(text).substr(0, colon));
  std::string rest = text.substr(colon + 1);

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
  std::string_view authority = std::string_view(rest).substr(
      pos, authority_end == std::string::npos ? std::string::npos : authority_end - pos);
  const std::string tail = authority_end == std::string::npos ? "" : rest.substr(authority_end);

  std::string userinfo;
  // The last '@' separates the user info, so in "u:a@b@host" the host is "host" and the password
  // "a%40b".
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    const auto info = authority.substr(0, at);
    // The first colon ends the user name; later ones belong to the password and are escaped.
    const auto split = info.find(':');
    userinfo = percent_encode(info.substr(0, split), keep_in_userinfo);
    url.username = userinfo;
    // An empty password is dropped with its colon: "user:@host" is written back as "user@host".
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
  // A ']' after the colon means that the colon lies inside an IPv6 address: "[::1]" has no port,
  // "[::1]:8080" has one.
  if (port_colon != std::string_view::npos && authority.find(']', port_colon) == std::string_view::npos) {
    host_part = authority.substr(0, port_colon);
    const auto digits = authority.substr(port_colon + 1);
    if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })) {
      return UrlError{"invalid port number"};
    }
    // A colon with nothing after it is accepted and means no port.
    if (!digits.empty()) {
      const auto first = digits.find_first_not_of('0');
      // Leading zeros go before the comparison with the default port, so "0080" counts as 80; a
      // port of only zeros becomes "0".
      const std::string value = first == std::string_view::npos ? "0" : std::string(digits.substr(first));
      // The length is tested first, so std::stoul never sees a number too large for it.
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
  // fragment: "/p#a?b" has no query.
  if (const auto hash = path.find('#'); hash != std::string::npos) {
    url.fragment = percent_encode(std::string_view(path).substr(hash + 1), keep_in_fragment);
    fragment = "#" + *url.fragment;
    path.resize(hash);
  }
  if (const auto question = path.find('?'); question != std::string::npos) {
    // A bare "?" sets an empty query, which differs from none: the '?' stays in the serialised
    // form.
    url.query = percent_encode(std::string_view(path).substr(question + 1), keep_in_query);
    query = "?" + *url.query;
    path.resize(question);
  }
  // normalise_path skips the first character as a slash, so it must never get an empty path.
  if (path.empty()) path = "/";

  url.host = std::get<std::string>(host);
  url.port = port;
  url.path = normalise_path(path);
  url.serialized = url.scheme + "://" + (userinfo.empty() ? "" : userinfo + "@") + url.host +
                   (port.empty() ? "" : ":" + port) + url.path + query + fragment;
  return url;
}

}  // namespace sorvantide::util
