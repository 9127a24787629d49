/*
 * Prepares big blocks of memory before they are filled, through madvise on the whole pages inside
 * them. Block starts are rounded up and ends down, so memory next to a block is not affected. The
 * results of madvise are ignored, because the block is usable either way.
 */
#include "util/large_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "util/threads.hpp"

namespace sorvantide::util {

void reserve_large(std::string& buffer, std::size_t bytes) {
  buffer.reserve(bytes);
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  // From 4 MiB up, at least one whole 2 MiB page lies inside wherever the buffer starts.
  if (buffer.capacity() < 2 * kHugePage) return;
  // Only the whole huge pages inside the buffer; the ends stay as they are.
  const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + buffer.capacity()) & ~(kHugePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void prefault_large(std::string& buffer, std::size_t threads) { prefault(buffer.data(), buffer.capacity(), threads); }

void prefault(void* data, std::size_t bytes, std::size_t threads) {
  static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t last = (begin + bytes) & ~(page - 1);
  if (last <= first) return;
  const std::uintptr_t pages = (last - first) / page;
  // Zero threads become one, and a count above the number of pages is cut so that no share is
  // empty.
  threads = std::clamp<std::size_t>(threads, 1, pages);
  const auto populate = [&](std::size_t k) {
    // Multiplying before dividing spreads the remainder: 10 pages over 4 threads split at 0, 2, 5,
    // 7 and 10, without gaps or overlap.
    const std::uintptr_t from = first + pages * k / threads * page;
    const std::uintptr_t to = first + pages * (k + 1) / threads * page;
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  };
  on_threads(threads, populate);
}

}  // namespace sorvantide::util
