/*
 * Keeps one process-wide version string behind a mutex. Readers get a copy made under the lock, so
 * a later store or clear cannot change a value already handed out.
 */
#include "update/current_version.hpp"

#include <mutex>

namespace sorvantide::update {
namespace {

struct Slot {
  std::mutex lock;
  std::optional<std::string> version;
};

Slot& slot() {
  static Slot instance;
  return instance;
}

}  // namespace

std::optional<std::string> current_app_version() {
  std::lock_guard guard(slot().lock);
  return slot().version;
}

void store_current_app_version(std::string version) {
  std::lock_guard guard(slot().lock);
  slot().version = std::move(version);
}

void clear_current_app_version() {
  std::lock_guard guard(slot().lock);
  slot().version.reset();
}

}  // namespace sorvantide::update
