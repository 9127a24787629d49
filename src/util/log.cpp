/*
 * Hands out one shared logger per name. Lookup and creation happen under one lock, because spdlog
 * throws when a name is registered twice.
 */
#include "util/log.hpp"

#include <mutex>

#include <spdlog/sinks/stdout_color_sinks.h>

namespace sorvantide::util {

std::shared_ptr<spdlog::logger> logger(const std::string& target) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (auto existing = spdlog::get(target)) return existing;
  auto created = spdlog::stderr_color_mt(target);
  created->set_level(spdlog::level::info);
  created->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%n] [%l] %v");
  return created;
}

}  // namespace sorvantide::util
