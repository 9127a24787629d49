/*
 * Admits one package operation at a time in this process and holds the state it shares: busy flag,
 * cancel flag and queue position. begin_package_operation claims the busy flag, the returned guard
 * releases it, and running steps poll the cancel flag. Progress reports pick up the queue
 * position, are stored as a snapshot and then go to the sink.
 */
#include "languagetool_packages/operation.hpp"

#include <atomic>
#include <limits>
#include <mutex>

namespace sorvantide::languagetool_packages {
namespace {

std::atomic<bool> busy_flag{false};
std::atomic<bool> cancel_flag{false};
std::mutex queue_mutex;
std::optional<QueueProgressContext> queue_context;

void clear_queue_context() {
  std::lock_guard lock(queue_mutex);
  queue_context.reset();
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  // Compares before adding, since the unsigned sum would wrap.
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}  // namespace

PackageOperationGuard::~PackageOperationGuard() {
  if (!active_) return;
  cancel_flag.store(false);
  clear_progress_snapshot();
  clear_queue_context();
  // Released last: once this is false another operation may begin, and the resets above would wipe
  // its state.
  busy_flag.store(false);
}

std::variant<PackageOperationGuard, std::string> begin_package_operation() {
  bool expected = false;
  if (!busy_flag.compare_exchange_strong(expected, true)) return std::string(kBusyMessage);
  cancel_flag.store(false);
  clear_progress_snapshot();
  clear_queue_context();
  return PackageOperationGuard();
}

bool cancel_lt_package_operation() {
  // Refused while idle, so the caller learns that there was nothing to cancel.
  if (!busy_flag.load()) return false;
  cancel_flag.store(true);
  return true;
}

bool package_cancel_requested() { return cancel_flag.load(); }

std::optional<std::string> check_package_cancel() {
  if (cancel_flag.load()) return std::string(kCancelledMessage);
  return std::nullopt;
}

void set_queue_progress_context(const QueueProgressContext& context) {
  std::lock_guard lock(queue_mutex);
  queue_context = context;
}

void emit_package_progress(const ProgressSink& sink, const std::string& package_id, const std::string& phase,
                           std::uint64_t downloaded, std::uint64_t total, std::optional<std::string> message) {
  // Copied out so that the lock is not held while the sink runs.
  std::optional<QueueProgressContext> context;
  {
    std::lock_guard lock(queue_mutex);
    context = queue_context;
  }
  LtPackageProgress progress{package_id, phase, downloaded, total, std::move(message), std::nullopt};
  if (context) {
    // With 300 bytes completed and 120 reported of a 100-byte package, 100 count and the overall
    // figure is 400, capped at the queue's total.
    const std::uint64_t overall =
        std::min(saturating_add(context->completed_bytes, std::min(downloaded, total)), context->overall_total_bytes);
    progress.queue = LtQueuePosition{context->queue_index, context->queue_length, overall, context->overall_total_bytes};
  }
  store_progress_snapshot(progress);
  if (!sink) return;
  try {
    sink(progress);
  } catch (const std::exception&) {
    // A report that cannot be sent is dropped; the snapshot still holds it.
  }
}

// With a total of 1000 the step is 10: after a report at 500, 509 waits for the 200 ms to pass,
// while 510 goes out at once. A `done` below the last one is not taken as movement, which also
// keeps the unsigned subtraction from wrapping.
bool ProgressThrottle::should_send(std::uint64_t done, std::uint64_t total) {
  const auto now = clock_();
  const bool first = !last_done_.has_value();
  const bool last = done >= total;
  const std::uint64_t step = std::max<std::uint64_t>(total / 100, 1);
  const bool moved = !first && done >= *last_done_ && done - *last_done_ >= step;
  const bool waited = !first && now - last_time_ >= std::chrono::milliseconds(200);
  if (!(first || last || moved || waited)) return false;
  last_done_ = done;
  last_time_ = now;
  return true;
}

}  // namespace sorvantide::languagetool_packages
