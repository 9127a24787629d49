/*
 * Keeps one shared flag per request id under a single mutex, next to a set of the ids now running;
 * a flag whose id is not in that set is a remembered cancel. Callers poll the returned flag
 * without taking the mutex, and their shared pointer keeps it alive after end() has erased the
 * entry.
 */
#include "util/cancel_registry.hpp"

namespace sorvantide::util {

std::shared_ptr<std::atomic<bool>> CancelRegistry::begin(const std::string& request_id) {
  std::lock_guard lock(mutex_);
  auto& flag = flags_[request_id];
  if (!flag) flag = std::make_shared<std::atomic<bool>>(false);
  running_.insert(request_id);
  return flag;
}

void CancelRegistry::end(const std::string& request_id) {
  std::lock_guard lock(mutex_);
  flags_.erase(request_id);
  running_.erase(request_id);
}

bool CancelRegistry::cancel(const std::string& request_id) {
  std::lock_guard lock(mutex_);
  const bool running = running_.contains(request_id);
  auto& flag = flags_[request_id];
  if (!flag) {
    // The cancel overtook its request: remember it, dropping another remembered one
    // (never a running request) when too many pile up.
    if (flags_.size() > max_remembered_) {
      // The lookup above has already added this id, so with a bound of 256 the dropping starts at
      // entry 257. The victim is the first in id order, not the oldest.
      for (auto it = flags_.begin(); it != flags_.end(); ++it) {
        if (it->first != request_id && !running_.contains(it->first)) {
          flags_.erase(it);
          break;
        }
      }
    }
    flag = std::make_shared<std::atomic<bool>>(true);
  }
  flag->store(true);
  return running;
}

std::shared_ptr<std::atomic<bool>> CancelRegistry::begin_if_idle(const std::string& request_id) {
  std::lock_guard lock(mutex_);
  if (!running_.empty()) return nullptr;
  // A fresh flag replaces any left under this id, so unlike in begin() an earlier cancel does not
  // carry over.
  auto flag = std::make_shared<std::atomic<bool>>(false);
  flags_[request_id] = flag;
  running_.insert(request_id);
  return flag;
}

bool CancelRegistry::cancel_running(const std::string& request_id) {
  std::lock_guard lock(mutex_);
  if (!running_.contains(request_id)) return false;
  flags_[request_id]->store(true);
  return true;
}

std::size_t CancelRegistry::size() const {
  std::lock_guard lock(mutex_);
  return flags_.size();
}

}  // namespace sorvantide::util
