/*
 * Runs a reader as a process or a thread behind one interface and waits for it. The wait loop
 * looks at cancel, time limit, progress file and child in that order, then sleeps. Both kinds of
 * child end what they started in their destructor, so leaving by an exception does not leave one
 * running.
 */
#include "termbase/termbase_child.hpp"

#include <fstream>
#include <iterator>

#include "util/stored_file.hpp"

namespace sorvantide::termbase {
namespace {

// progress.json is a few dozen bytes; a reader gone wrong cannot make each poll read more.
constexpr std::streamsize kMaxProgressBytes = 64 * 1024;

class ProcessChild : public TermbaseChild {
 public:
  explicit ProcessChild(util::ChildProcess process) : process_(std::move(process)) {}
  ~ProcessChild() override { terminate(); }

  std::variant<std::optional<int>, std::string> poll() override {
    // A known exit code is kept and returned again, so the process is not asked after it has
    // ended.
    if (exit_code_) return exit_code_;
    exit_code_ = process_.try_wait();
    return exit_code_;
  }
  void terminate() override {
    // Nothing is left to kill once the exit code is known or an earlier terminate ran, as when the
    // destructor follows an explicit call.
    if (exit_code_ || done_) return;
    done_ = true;
    process_.kill();
    process_.wait();
  }

 private:
  util::ChildProcess process_;
  std::optional<int> exit_code_;
  bool done_ = false;
};

class ThreadChild : public TermbaseChild {
 public:
  explicit ThreadChild(ThreadBody run) {
    // Started in the constructor's body, when the flags it uses through `this` are already
    // initialised.
    thread_ = std::thread([this, run = std::move(run)] {
      int code = 1;
      try {
        code = run(stop_);
      } catch (...) {
        // A reader reports its own failures in error.txt; anything escaping it is a
        // failed run all the same.
      }
      // The code is stored before the ended flag, so a poll that sees the flag also sees the right
      // code.
      exit_code_.store(code);
      ended_.store(true);
    });
  }
  ~ThreadChild() override { terminate(); }

  std::variant<std::optional<int>, std::string> poll() override {
    if (!ended_.load()) return std::optional<int>();
    if (thread_.joinable()) thread_.join();
    return std::optional<int>(exit_code_.load());
  }
  void terminate() override {
    stop_.store(true);
    // The join lasts until `run` returns. It is also needed before destruction, since destroying a
    // joinable thread ends the program.
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::atomic<int> exit_code_{0};
  std::thread thread_;
};

bool read_progress(const std::filesystem::path& file, ImportProgress& progress) {
  const auto text = util::read_stored_file(file, kMaxProgressBytes);
  return std::holds_alternative<std::string>(text) && parse_import_progress(std::get<std::string>(text), progress);
}

}  // namespace

std::unique_ptr<TermbaseChild> child_of(util::ChildProcess process) {
  return std::make_unique<ProcessChild>(std::move(process));
}

std::unique_ptr<TermbaseChild> child_on_thread(ThreadBody run) { return std::make_unique<ThreadChild>(std::move(run)); }

int wait_for_termbase_child(TermbaseChild& child, const std::filesystem::path& work_folder,
                            const std::atomic<bool>& cancel, const ProgressSink& progress,
                            const WaitSettings& settings) {
  const auto started = settings.now();
  std::uint64_t last_sent = 0;
  const auto progress_file = work_folder / "progress.json";
  while (!cancel.load()) {
    if (settings.now() - started > settings.time_limit) break;
    ImportProgress read;
    // Counts 10, 10, 25 on successive polls send 10 and 25. The count is remembered even if the
    // sink throws, so it is not retried.
    if (read_progress(progress_file, read) && read.completed != last_sent) {
      try {
        progress(read);
      } catch (...) {
        // A page that went away cannot take progress; the import goes on.
      }
      last_sent = read.completed;
    }
    auto state = child.poll();
    if (auto* error = std::get_if<std::string>(&state)) {
      child.terminate();
      fail(*error);
    }
    // This tests whether a code is present, not its value, so exit code 0 ends the wait too.
    if (const auto& exit_code = std::get<std::optional<int>>(state)) return *exit_code;
    std::this_thread::sleep_for(settings.poll_interval);
  }
  // The child is gone before the failure is thrown, so it no longer uses the work folder. A cancel
  // that arrives during a timeout's terminate is reported as a cancel.
  child.terminate();
  if (cancel.load()) fail_cancelled();
  fail("Termbase import timed out. Complete any Glossary Converter dialog and retry.");
}

}  // namespace sorvantide::termbase
