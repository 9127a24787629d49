#pragma once
// A WHATWG-style parser for absolute web addresses, enough to validate and normalise
// the addresses the pages hand to the default browser: scheme first, lower-cased;
// host lower-cased (international names to their ASCII form, every name checked by the
// international-name rules, IPv4 and IPv6 addresses in their shortest form, empty labels
// refused); default ports dropped;
// path segments resolved and percent-encoded; query and fragment percent-encoded.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace sorvantide::util {

struct ParsedUrl {
  std::string scheme;      // lower-case, without ':'
  std::string serialized;  // the normalised form
  // The parts of an http(s) address, normalised as in `serialized` (empty for other
  // schemes). A query or fragment that is present but empty ("https://h/?") is an
  // empty text, not nullopt.
  std::string username;
  std::string password;
  std::string host;
  std::string port;  // empty for the scheme's default port
  std::string path;  // begins with '/'
  std::optional<std::string> query;     // without the '?'
  std::optional<std::string> fragment;  // without the '#'
};

struct UrlError {
  std::string message;
};

std::variant<ParsedUrl, UrlError> parse_absolute_url(std::string_view input);

}  // namespace sorvantide::util
