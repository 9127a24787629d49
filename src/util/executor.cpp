/*
 * Runs queued tasks on fixed sets of threads and passes delayed tasks to the worker pool when they
 * fall due. Pool threads wait on one condition variable for work or shutdown and run tasks with no
 * lock held, so a task may post another. The timer thread starts last and is joined first, because
 * it posts into the worker pool.
 */
#include "util/executor.hpp"

#include <pthread.h>

#include <algorithm>

namespace sorvantide::util {

ThreadPool::ThreadPool(std::size_t threads, const char* name) {
  workers_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    workers_.emplace_back([this] { work(); });
    pthread_setname_np(workers_.back().native_handle(), name);
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Tasks accepted before stopping_ was set still run, so the joins last until the queue is
  // drained.
  for (auto& worker : workers_) worker.join();
}

bool ThreadPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void ThreadPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping and drained
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

static std::size_t default_workers(std::size_t requested) {
  if (requested != 0) return requested;
  // hardware_concurrency() may answer 0 when the count is unknown; the floor of 2 covers that too.
  return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

Executor::Executor(std::size_t workers, std::size_t blocking)
    : tasks_(default_workers(workers), "sv-worker"),
      blocking_(std::max<std::size_t>(1, blocking), "sv-blocking"),
      timer_thread_([this] { timer_loop(); }) {}

Executor::~Executor() {
  {
    std::lock_guard lock(timer_mutex_);
    timer_stopping_ = true;
  }
  timer_wake_.notify_all();
  timer_thread_.join();
}

void Executor::after(std::chrono::milliseconds delay, std::function<void()> task) {
  {
    std::lock_guard lock(timer_mutex_);
    timers_.emplace(std::chrono::steady_clock::now() + delay, std::move(task));
  }
  timer_wake_.notify_all();
}

void Executor::timer_loop() {
  std::unique_lock lock(timer_mutex_);
  while (!timer_stopping_) {
    if (timers_.empty()) {
      timer_wake_.wait(lock);
      continue;
    }
    auto next = timers_.begin();
    // A notify may mean an earlier timer or shutdown, so the loop starts over and picks the first
    // entry anew. An overdue entry times out at once.
    if (timer_wake_.wait_until(lock, next->first) == std::cv_status::timeout) {
      auto due = timers_.begin();
      if (due->first <= std::chrono::steady_clock::now()) {
        auto task = std::move(due->second);
        timers_.erase(due);
        // Released so that after() is not held up while the pool's own mutex is taken.
        lock.unlock();
        tasks_.post(std::move(task));
        lock.lock();
      }
    }
  }
}

}  // namespace sorvantide::util
