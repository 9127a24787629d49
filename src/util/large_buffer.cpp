#include "util/large_buffer.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace sorvantide::util {

void reserve_large(std::string& buffer, std::size_t bytes) {
  buffer.reserve(bytes);
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  if (buffer.capacity() < 2 * kHugePage) return;
  // Only the whole huge pages inside the buffer; the ends stay as they are.
  const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + buffer.capacity()) & ~(kHugePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace sorvantide::util
