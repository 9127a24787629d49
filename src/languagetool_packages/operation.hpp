#pragma once
// One package operation at a time: the busy flag taken by compare-and-swap, the cancel
// flag the user sets, the install queue's position that every report of a queue run
// carries, and the progress reports themselves (kept as the snapshot the status shows,
// and sent to the pages as `languagetool-package-progress`).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "languagetool_packages/progress.hpp"

namespace sorvantide::languagetool_packages {

inline constexpr const char* kProgressEvent = "languagetool-package-progress";
inline constexpr const char* kBusyMessage = "LanguageTool 包管理操作正在进行中。";
inline constexpr const char* kCancelledMessage = "操作已取消。";

struct QueueProgressContext {
  std::uint64_t completed_bytes = 0;
  std::uint64_t overall_total_bytes = 0;
  std::uint32_t queue_index = 0;
  std::uint32_t queue_length = 0;
};

// Held for the whole operation; its release clears the cancel flag, the snapshot, the
// queue context and the busy flag, in that order.
class PackageOperationGuard {
 public:
  PackageOperationGuard(PackageOperationGuard&& other) noexcept : active_(other.active_) { other.active_ = false; }
  PackageOperationGuard& operator=(PackageOperationGuard&&) = delete;
  PackageOperationGuard(const PackageOperationGuard&) = delete;
  ~PackageOperationGuard();

 private:
  friend std::variant<PackageOperationGuard, std::string> begin_package_operation();
  PackageOperationGuard() = default;
  bool active_ = true;
};

// The guard, or kBusyMessage when another operation runs (nothing is changed then).
std::variant<PackageOperationGuard, std::string> begin_package_operation();
// Sets the cancel flag when an operation runs; true then, false (and nothing set) otherwise.
bool cancel_lt_package_operation();
bool package_cancel_requested();
// kCancelledMessage when the cancel flag is set.
std::optional<std::string> check_package_cancel();

void set_queue_progress_context(const QueueProgressContext& context);

// Where reports go besides the snapshot: the pages' event (a failed send is dropped).
using ProgressSink = std::function<void(const LtPackageProgress&)>;

// Builds the report (adding the queue position while a queue runs), stores it as the
// snapshot and hands it to the sink.
void emit_package_progress(const ProgressSink& sink, const std::string& package_id, const std::string& phase,
                           std::uint64_t downloaded, std::uint64_t total, std::optional<std::string> message = {});

// Thins out the per-chunk reports of a transfer: a report goes out when it moved the
// count by at least 1 % of the total, when 200 ms passed since the last one, or when it
// is the last; the snapshot follows every report that goes out.
class ProgressThrottle {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit ProgressThrottle(Clock clock = [] { return std::chrono::steady_clock::now(); }) : clock_(std::move(clock)) {}
  // Whether a report for `done` of `total` should go out now.
  bool should_send(std::uint64_t done, std::uint64_t total);

 private:
  Clock clock_;
  std::optional<std::uint64_t> last_done_;
  std::chrono::steady_clock::time_point last_time_{};
};

}  // namespace sorvantide::languagetool_packages
