/*
 * Builds the glob for one file extension byte by byte, matching ASCII letters in either case.
 */
#include "host/file_filter_pattern.hpp"

namespace sorvantide::host {

std::string extension_glob(std::string_view extension) {
  // Without this early return the loop would give *.[*].
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (const char c : extension) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 'a' && byte <= 'z') {
      pattern += {'[', c, static_cast<char>(byte - 'a' + 'A'), ']'};
    } else if (byte >= 'A' && byte <= 'Z') {
      pattern += {'[', static_cast<char>(byte - 'A' + 'a'), c, ']'};
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      pattern += {'[', c, ']'};
    } else {
      // Digits and non-ASCII bytes stay unchanged: mp3 gives *.[mM][pP]3.
      pattern += c;
    }
  }
  return pattern;
}

}  // namespace sorvantide::host
