#pragma once
// Splitting one piece of work over a few short-lived threads.
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace sorvantide::util {

// Calls `work(k)` for k in [0, count), each on a thread of its own (the first on the
// caller's), and returns when all have finished.
inline void on_threads(std::size_t count, const std::function<void(std::size_t)>& work) {
  if (count == 0) return;
  std::vector<std::thread> helpers;
  helpers.reserve(count - 1);
  for (std::size_t k = 1; k < count; ++k) helpers.emplace_back(work, k);
  work(0);
  for (auto& helper : helpers) helper.join();
}

}  // namespace sorvantide::util
