#pragma once
// The core's task executor: a pool of worker threads for short tasks, a separate
// pool for blocking work (file and process I/O), and one timer thread. Work that
// touches windows is never run here; it is posted to the main thread by the host.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace sorvantide::util {

class ThreadPool {
 public:
  ThreadPool(std::size_t threads, const char* name);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Returns false once the pool is shutting down; the task is then dropped.
  bool post(std::function<void()> task);
  std::size_t size() const { return workers_.size(); }

 private:
  void work();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

class Executor {
 public:
  // `workers` 0 means one per hardware thread (at least 2). Each waiting command holds a
  // blocking thread while it waits, and an AI review keeps up to ten requests in flight,
  // so the blocking pool is sized for waits, not for cores.
  explicit Executor(std::size_t workers = 0, std::size_t blocking = 32);
  ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  bool spawn(std::function<void()> task) { return tasks_.post(std::move(task)); }
  bool spawn_blocking(std::function<void()> task) { return blocking_.post(std::move(task)); }
  // Runs `task` on the worker pool after `delay`. Pending timers are dropped at shutdown.
  void after(std::chrono::milliseconds delay, std::function<void()> task);
  std::size_t worker_count() const { return tasks_.size(); }

 private:
  void timer_loop();
  ThreadPool tasks_;
  ThreadPool blocking_;
  std::mutex timer_mutex_;
  std::condition_variable timer_wake_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> timers_;
  bool timer_stopping_ = false;
  std::thread timer_thread_;
};

}  // namespace sorvantide::util
