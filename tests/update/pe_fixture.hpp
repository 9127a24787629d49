#pragma once
// Small executable headers for the machine checks: a Windows executable with the given
// machine field, optionally with its header offset or signature broken.
#include <cstdint>
#include <string>

namespace sorvantide::testing {

inline std::string pe_fixture(std::uint16_t machine, std::uint32_t header_offset = 128, bool good_signature = true,
                              std::size_t total_size = 1024) {
  std::string bytes(total_size, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  for (int i = 0; i < 4; ++i) bytes[60 + i] = static_cast<char>((header_offset >> (8 * i)) & 0xFF);
  if (header_offset + 6 <= total_size) {
    bytes[header_offset] = good_signature ? 'P' : 'N';
    bytes[header_offset + 1] = 'E';
    bytes[header_offset + 4] = static_cast<char>(machine & 0xFF);
    bytes[header_offset + 5] = static_cast<char>(machine >> 8);
  }
  return bytes;
}

// The first bytes of an ELF file with `machine` in e_machine.
inline std::string elf_fixture(std::uint16_t machine, bool little_endian = true, std::size_t total_size = 1024) {
  std::string bytes(total_size, '\0');
  bytes[0] = 0x7F;
  bytes[1] = 'E';
  bytes[2] = 'L';
  bytes[3] = 'F';
  bytes[4] = 2;  // 64-bit
  bytes[5] = little_endian ? 1 : 2;
  bytes[16] = 2;  // ET_EXEC
  bytes[little_endian ? 18 : 19] = static_cast<char>(machine & 0xFF);
  bytes[little_endian ? 19 : 18] = static_cast<char>(machine >> 8);
  return bytes;
}

}  // namespace sorvantide::testing
