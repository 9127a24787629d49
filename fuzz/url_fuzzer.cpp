// The web address parser on any text: a web address it accepts is written back in a
// form that is plain printable ASCII, names its scheme, and reads back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "util/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using sorvantide::util::parse_absolute_url;
  using sorvantide::util::ParsedUrl;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto parsed = parse_absolute_url(input);
  const auto* url = std::get_if<ParsedUrl>(&parsed);
  if (!url || (url->scheme != "http" && url->scheme != "https")) return 0;
  auto fail = [&](const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, url->serialized.c_str());
    std::abort();
  };
  if (url->serialized.rfind(url->scheme + "://", 0) != 0) fail("does not begin with its scheme");
  for (const unsigned char c : url->serialized) {
    if (c <= 0x20 || c >= 0x7F) fail("holds a character outside printable ASCII");
  }
  const auto again = parse_absolute_url(url->serialized);
  const auto* reparsed = std::get_if<ParsedUrl>(&again);
  if (!reparsed) fail("its written form is refused");
  if (reparsed->serialized != url->serialized) fail("its written form reads as another address");
  if (reparsed->username != url->username || reparsed->password != url->password) {
    fail("its written form changes the credentials");
  }
  return 0;
}
