/*
 * Draws sixteen random bytes, overwrites the version and variant bits, and prints them as
 * hexadecimal pairs split by four hyphens.
 */
#include "util/uuid.hpp"

#include <array>
#include <cstdint>
#include <random>

namespace sorvantide::util {

std::string random_uuid_v4() {
  std::random_device device;
  std::array<std::uint8_t, 16> bytes{};
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(device() & 0xFF);
  // Four random bits stay: 0xAB becomes 0x4B, so the third group begins with 4.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace sorvantide::util
