/*
 * Runs a function on the executor's pool while the caller waits, and turns a refusal or an
 * exception into a Failure.
 */
#pragma once
// Template part of update_service.hpp.
#include <future>
#include <stdexcept>

namespace sorvantide::update {

template <typename T>
Outcome<T> run_blocking(util::Executor& executor, std::function<T()> work) {
  auto promise = std::make_shared<std::promise<T>>();
  auto result = promise->get_future();
  const bool queued = executor.spawn_blocking([promise, work = std::move(work)] {
    try {
      promise->set_value(work());
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  // Must come before get(): no task will fulfil the promise, which is still held here, so the wait
  // would never end.
  if (!queued) return Failure{"task was cancelled: the executor is shutting down"};
  try {
    return result.get();
  } catch (const std::exception& error) {
    return Failure{std::string("task failed: ") + error.what()};
  }
}

}  // namespace sorvantide::update
