#include "host/main_thread.hpp"

#include <glib.h>

namespace sorvantide::host {

MainThreadQueue::MainThreadQueue() : main_thread_(std::this_thread::get_id()) {}

lib::MaybeError MainThreadQueue::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (closed_) return std::string("the event loop has ended");
  tasks_.push_back(std::move(task));
  if (!scheduled_) {
    scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, &MainThreadQueue::drain, this, nullptr);
  }
  return std::nullopt;
}

int MainThreadQueue::drain(void* self_pointer) {
  auto* self = static_cast<MainThreadQueue*>(self_pointer);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(self->mutex_);
    batch.swap(self->tasks_);
    self->scheduled_ = false;
  }
  // Tasks run in the order they were posted; one posted meanwhile waits for the next round.
  for (auto& task : batch) task();
  return G_SOURCE_REMOVE;
}

void MainThreadQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
  }
  // Destroyed outside the lock: a capture's destructor may try to post again.
}

}  // namespace sorvantide::host
