#pragma once
// Large text buffers (document replies of tens of megabytes). Filling fresh memory costs
// a page fault per 4 KiB page, which on a loaded or virtual machine takes longer than
// writing the bytes; backing the buffer with huge pages makes that a few hundred faults.
#include <cstddef>
#include <string>

namespace sorvantide::util {

// Reserves room for `bytes` in `buffer` and, for a buffer of several MiB, asks the
// system to back it with huge pages. Only a hint: nothing changes when it is refused.
void reserve_large(std::string& buffer, std::size_t bytes);

// Has the system back the whole of `buffer`'s reserved room with memory now, split over
// `threads` threads, for a buffer that is about to be filled whole: on a virtual
// machine the first touch of fresh memory is costly, and one thread filling a few
// hundred megabytes waits most of a second for it. Only a hint, like reserve_large.
void prefault_large(std::string& buffer, std::size_t threads);

// The same for any fresh block about to be filled whole: the pages inside
// [data, data + bytes), split over `threads` threads.
void prefault(void* data, std::size_t bytes, std::size_t threads);

}  // namespace sorvantide::util
