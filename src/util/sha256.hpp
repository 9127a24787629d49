#pragma once
// SHA-256 digests (OpenSSL), as lower-case hexadecimal text.
#include <string>
#include <string_view>

namespace sorvantide::util {

std::string sha256_hex(std::string_view data);

}  // namespace sorvantide::util
