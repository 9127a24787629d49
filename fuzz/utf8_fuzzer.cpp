// The intake's UTF-8 check against the table of well-formed byte sequences, one code
// point at a time (the check itself skips ASCII eight bytes at a time).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "document_commands/file_intake.hpp"

namespace {

// Well-formed UTF-8 byte sequences: the lead byte's range decides the range of the
// second byte; any further bytes are 80..BF.
struct Row {
  std::uint8_t lead_min, lead_max, second_min, second_max;
  int length;
};
constexpr Row kRows[] = {
    {0x00, 0x7F, 0, 0, 1},       {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3},
    {0xE1, 0xEC, 0x80, 0xBF, 3}, {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3},
    {0xF0, 0xF0, 0x90, 0xBF, 4}, {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
};

bool well_formed(const std::uint8_t* p, std::size_t size) {
  std::size_t i = 0;
  while (i < size) {
    const Row* row = nullptr;
    for (const Row& r : kRows) {
      if (p[i] >= r.lead_min && p[i] <= r.lead_max) row = &r;
    }
    if (!row) return false;
    if (size - i < static_cast<std::size_t>(row->length)) return false;
    if (row->length > 1 && (p[i + 1] < row->second_min || p[i + 1] > row->second_max)) return false;
    for (int k = 2; k < row->length; ++k) {
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
    }
    i += static_cast<std::size_t>(row->length);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (sorvantide::document_commands::is_valid_utf8(bytes) != well_formed(data, size)) std::abort();
  return 0;
}
