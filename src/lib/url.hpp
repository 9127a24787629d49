#pragma once
// A WHATWG-style parser for absolute web addresses, enough to validate and normalise
// the addresses the pages hand to the default browser: scheme first, lower-cased;
// host lower-cased (international names to their ASCII form, every name checked by the
// international-name rules, IPv4 and IPv6 addresses in their shortest form, empty labels
// refused); default ports dropped;
// path segments resolved and percent-encoded; query and fragment percent-encoded.
#include <string>
#include <string_view>
#include <variant>

namespace sorvantide::lib {

struct ParsedUrl {
  std::string scheme;      // lower-case, without ':'
  std::string serialized;  // the normalised form
  bool has_credentials = false;  // a user name or password before the host
};

struct UrlError {
  std::string message;
};

std::variant<ParsedUrl, UrlError> parse_absolute_url(std::string_view input);

}  // namespace sorvantide::lib
