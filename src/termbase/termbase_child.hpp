#pragma once
// What the import waits for: a reader or the Glossary Converter, as a child process or
// as a reader of our own running on a thread, and the one wait loop over them that
// forwards progress, notices a cancel and ends a child that runs too long.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "termbase/records.hpp"
#include "util/process.hpp"

namespace sorvantide::termbase {

class TermbaseChild {
 public:
  virtual ~TermbaseChild() = default;
  // The exit code once it ended, nullopt while it runs; an error text when it cannot
  // be asked.
  virtual std::variant<std::optional<int>, std::string> poll() = 0;
  // Ends it and waits until it is gone.
  virtual void terminate() = 0;
};

// A child process.
std::unique_ptr<TermbaseChild> child_of(util::ChildProcess process);

// A reader of our own on a thread of its own. `run` returns the exit code and should
// return soon after `stop` is set (terminate sets it and joins the thread).
using ThreadBody = std::function<int(const std::atomic<bool>& stop)>;
std::unique_ptr<TermbaseChild> child_on_thread(ThreadBody run);

using ProgressSink = std::function<void(const ImportProgress&)>;

struct WaitSettings {
  std::chrono::milliseconds time_limit{300'000};
  std::chrono::milliseconds poll_interval{100};
  // The clock the time limit is measured with (tests pass one that runs fast).
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// Polls `progress.json` in `work_folder` and the child until the child ends, and
// returns its exit code. Sends each new completed count to `progress` (a count of 0 is
// never sent). A set `cancel`, the time limit and a failed poll end the child and fail.
int wait_for_termbase_child(TermbaseChild& child, const std::filesystem::path& work_folder,
                            const std::atomic<bool>& cancel, const ProgressSink& progress,
                            const WaitSettings& settings);

}  // namespace sorvantide::termbase
