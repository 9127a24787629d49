#pragma once
// The queue through which any thread hands work to the GTK main thread. Once the
// event loop has ended the queue is closed: posting fails with an error and work
// still queued is dropped (its captures are destroyed, so a waiting task learns
// that its reply will never come).
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "lib/app.hpp"

namespace sorvantide::host {

class MainThreadQueue {
 public:
  MainThreadQueue();
  lib::MaybeError post(std::function<void()> task);
  void close();
  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

 private:
  static int drain(void* self);
  std::thread::id main_thread_;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool closed_ = false;
  bool scheduled_ = false;
};

}  // namespace sorvantide::host
