#pragma once
// The one way the core starts other programs: an argument vector handed to the program
// directly (never through a shell), no descriptor of ours leaking into the child, and
// every child reaped, whether its owner waits for it or lets it go.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sorvantide::util {

enum class ChildStream { Inherit, Discard };

struct SpawnOptions {
  ChildStream stdin_mode = ChildStream::Inherit;
  ChildStream stdout_mode = ChildStream::Discard;
  ChildStream stderr_mode = ChildStream::Discard;
  // The child is killed when the thread that started it ends (with the process, or on
  // its own): for servers that must not outlive the application, even a killed one.
  bool end_with_parent = false;
  // The child's working folder; empty keeps ours. A folder that cannot be entered fails
  // the start with the system's description.
  std::filesystem::path working_directory;
  // The child starts a session of its own (no controlling terminal, not in our process
  // group), so it outlives this process and a signal to our group or terminal does not
  // reach it: for helpers that must finish their work after the application has ended.
  bool detached = false;
};

// A running child. Dropping it without wait() hands the pid to a background reaper, so a
// child that ends later never lingers as a zombie.
class ChildProcess {
 public:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // Sends SIGKILL; an error text when the signal could not be delivered.
  std::optional<std::string> kill();
  // Blocks until the child ended. The exit status, or 128 + the signal that ended it;
  // an error text when it cannot be waited for (already reaped).
  std::variant<int, std::string> wait();
  // The exit status when the child has ended, without blocking.
  std::optional<int> try_wait();

 private:
  void release();
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Starts `program` with `args` (not including the program name). A program without a "/"
// is looked up on the search path. The error text is the system's description.
std::variant<ChildProcess, std::string> spawn_process(const std::string& program,
                                                      const std::vector<std::string>& args,
                                                      const SpawnOptions& options = {});

struct CapturedRun {
  int exit_status = 0;  // as ChildProcess::wait
  std::string out;
  std::string err;
  bool timed_out = false;  // the child was killed when the time-out ran out
};

// Runs a program to its end with both outputs captured (standard input is the null
// device). A child still running at `timeout` is killed and reaped.
std::variant<CapturedRun, std::string> run_and_capture(const std::string& program,
                                                       const std::vector<std::string>& args,
                                                       std::chrono::milliseconds timeout);

}  // namespace sorvantide::util
