/*
 * Starts programs with fork and execv and looks after their pids. spawn_process and
 * run_and_capture describe the child's streams in a StreamPlan and give it to spawn_raw, which
 * returns once the child has reached its program, reported an error number over a pipe, or ended.
 * The pid then belongs to a ChildProcess, whose pid_ and reaped_ keep it from signalling or
 * waiting for a number the system may have reused. Descriptors are opened close-on-exec and held
 * in Fd, so early returns close them.
 */
#include "util/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>

namespace sorvantide::util {
namespace {

// Exit code 3 gives 3, and an end by SIGKILL (9) gives 137; a program that itself exits with 137
// looks the same.
int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string system_error_text(int error) { return std::strerror(error); }

// Closes a descriptor once, on every path out of a scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    // Marks the descriptor as closed, so the destructor cannot close the same number again after
    // it has been given to another file.
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// How the child's three standard streams are wired: a descriptor of ours to duplicate,
// or -1 to keep the stream we have.
struct StreamPlan {
  int in = -1;
  int out = -1;
  int err = -1;
  bool end_with_parent = false;
  const char* working_directory = nullptr;  // nullptr: the parent's
  bool detached = false;
};

// The program as execv needs it: a path, looked up on the search path when it has no "/".
std::optional<std::string> resolve_program(const std::string& program) {
  // A name with a slash is not checked here; if it cannot be run, execv fails and the child
  // reports it.
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const auto colon = rest.find(':');
    std::string candidate(rest.substr(0, colon));
    // An empty entry, as in "/bin::/usr/bin", stands for the current folder.
    if (candidate.empty()) candidate.push_back('.');
    candidate.push_back('/');
    candidate.append(program);
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

// fork + exec rather than posix_spawn: the child must be able to ask for its own end when
// its parent ends (a grammar server must not outlive a killed application). Between fork
// and exec the child makes only async-signal-safe calls.
std::variant<pid_t, std::string> spawn_raw(const std::string& program, const std::vector<std::string>& args,
                                           const StreamPlan& plan) {
  // The lookup and the argument vector are finished before the fork, because the child must not
  // allocate: another thread may have held the allocator's lock at that moment.
  const auto resolved = resolve_program(program);
  if (!resolved) return system_error_text(ENOENT);
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  // The program sees the name as the caller gave it, while execv gets the resolved path.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // The child reports a failed exec through this pipe; a successful exec closes it.
  std::array<int, 2> report{};
  if (::pipe2(report.data(), O_CLOEXEC) != 0) return system_error_text(errno);
  Fd report_read(report[0]);
  Fd report_write(report[1]);
  const pid_t parent = ::getpid();

  const pid_t pid = ::fork();
  if (pid < 0) return system_error_text(errno);
  if (pid == 0) {
    const int report_fd = report_write.get();
    // _exit skips the exit handlers and the flushing of buffered output, both of which belong to
    // the parent.
    auto fail = [report_fd](int error) {
      ssize_t ignored = ::write(report_fd, &error, sizeof error);
      (void)ignored;
      ::_exit(127);
    };
    // Blocked and ignored signals survive exec, so without this reset the program would inherit
    // those of the calling thread and process.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal = 1; signal < NSIG; ++signal) {
      if (signal != SIGKILL && signal != SIGSTOP) ::signal(signal, SIG_DFL);
    }
    if (plan.detached && ::setsid() < 0) fail(errno);
    if (plan.end_with_parent) {
      // The request covers only a parent that ends later. If it ended before this call no signal
      // would come, so the parent's pid is compared afterwards.
      if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
      if (::getppid() != parent) ::_exit(127);  // the parent is already gone
    }
    const std::array<std::pair<int, int>, 3> wiring{{{plan.in, STDIN_FILENO}, {plan.out, STDOUT_FILENO}, {plan.err, STDERR_FILENO}}};
    for (const auto& [from, to] : wiring) {
      // The copy made by dup2 does not carry close-on-exec, so it stays open in the program while
      // the original closes.
      if (from >= 0 && ::dup2(from, to) < 0) fail(errno);
    }
    // This comes before execv, so a relative program path with a slash is resolved from the new
    // folder.
    if (plan.working_directory != nullptr && ::chdir(plan.working_directory) != 0) fail(errno);
    // Nothing of ours beyond the three standard streams reaches the program, whatever
    // flags the descriptors were opened with; the report pipe closes itself at exec.
    const unsigned keep = static_cast<unsigned>(report_fd);
    // With the report pipe at 7, this closes 3 to 6 and the next call 8 and up; at 3 there is
    // nothing below it to close.
    if (keep > 3) ::close_range(3, keep - 1, 0);
    ::close_range(keep + 1, ~0U, 0);
    ::execv(resolved->c_str(), argv.data());
    fail(errno);
  }
  // The parent's own write end has to go first, or the read below would never see the end of the
  // pipe after a successful exec.
  report_write.reset();
  int child_error = 0;
  ssize_t got;
  do {
    got = ::read(report_read.get(), &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  // A full error number means the start failed. The child is reaped here, since no ChildProcess
  // will own it.
  if (got == static_cast<ssize_t>(sizeof child_error)) {
    int ignored = 0;
    ::waitpid(pid, &ignored, 0);
    return system_error_text(child_error);
  }
  return pid;
}

Fd open_null(int flags) { return Fd(::open("/dev/null", flags | O_CLOEXEC)); }

}  // namespace

// The source is left with pid -1, which turns its kill, wait and destructor into no-ops.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), reaped_(other.reaped_) {
  other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child held so far is let go before its pid is overwritten, otherwise nobody would reap
    // it.
    release();
    pid_ = other.pid_;
    reaped_ = other.reaped_;
    other.pid_ = -1;
  }
  return *this;
}

ChildProcess::~ChildProcess() { release(); }

void ChildProcess::release() {
  if (pid_ <= 0 || reaped_) return;
  const pid_t pid = pid_;
  pid_ = -1;
  int status = 0;
  // A child that has already ended is reaped on the spot, which saves the thread below. That
  // thread copies the pid, because this object may be gone before the child ends.
  if (::waitpid(pid, &status, WNOHANG) == pid) return;
  // Still running: whoever owned it has let it go, so a reaper waits for its end.
  std::thread([pid] {
    int ignored = 0;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

std::optional<std::string> ChildProcess::kill() {
  if (pid_ <= 0 || reaped_) return std::string("the process has already ended");
  // A child that has ended but is not yet reaped keeps its pid, so the signal still succeeds.
  // Reaping is left to wait, try_wait or release.
  if (::kill(pid_, SIGKILL) != 0) return system_error_text(errno);
  return std::nullopt;
}

std::variant<int, std::string> ChildProcess::wait() {
  if (pid_ <= 0 || reaped_) return std::string("the process has already been waited for");
  int status = 0;
  pid_t result;
  do {
    result = ::waitpid(pid_, &status, 0);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return system_error_text(errno);
  reaped_ = true;
  return decode_status(status);
}

// nullopt covers a running child, one already reaped and a failed waitpid. The status comes back
// only once, so the caller has to keep it.
std::optional<int> ChildProcess::try_wait() {
  if (pid_ <= 0 || reaped_) return std::nullopt;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
  reaped_ = true;
  return decode_status(status);
}

std::variant<ChildProcess, std::string> spawn_process(const std::string& program, const std::vector<std::string>& args,
                                                      const SpawnOptions& options) {
  // Both null descriptors stay open until this function returns, which is after the fork that
  // copies them.
  Fd null_in = options.stdin_mode == ChildStream::Discard ? open_null(O_RDONLY) : Fd();
  Fd null_out = open_null(O_WRONLY);
  StreamPlan plan;
  plan.in = null_in.get();
  plan.out = options.stdout_mode == ChildStream::Discard ? null_out.get() : -1;
  plan.err = options.stderr_mode == ChildStream::Discard ? null_out.get() : -1;
  plan.end_with_parent = options.end_with_parent;
  // The plan keeps only a pointer into this string, so it has to live until spawn_raw is done.
  const std::string working_directory = options.working_directory.string();
  if (!working_directory.empty()) plan.working_directory = working_directory.c_str();
  plan.detached = options.detached;
  auto spawned = spawn_raw(program, args, plan);
  if (auto* error = std::get_if<std::string>(&spawned)) return *error;
  return ChildProcess(std::get<pid_t>(spawned));
}

std::variant<CapturedRun, std::string> run_and_capture(const std::string& program, const std::vector<std::string>& args,
                                                       std::chrono::milliseconds timeout) {
  std::array<int, 2> out_pipe{};
  std::array<int, 2> err_pipe{};
  if (::pipe2(out_pipe.data(), O_CLOEXEC) != 0) return system_error_text(errno);
  Fd out_read(out_pipe[0]);
  Fd out_write(out_pipe[1]);
  if (::pipe2(err_pipe.data(), O_CLOEXEC) != 0) return system_error_text(errno);
  Fd err_read(err_pipe[0]);
  Fd err_write(err_pipe[1]);

  Fd null_in = open_null(O_RDONLY);
  auto spawned =
      spawn_raw(program, args, StreamPlan{null_in.get(), out_write.get(), err_write.get(), false, nullptr, false});
  if (auto* error = std::get_if<std::string>(&spawned)) return *error;
  ChildProcess child(std::get<pid_t>(spawned));
  // The child has its own copies. While ours stay open the pipes never report their end, and the
  // loop would run until the time-out.
  out_write.reset();
  err_write.reset();

  CapturedRun run;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Both pipes are watched together: reading one to its end first could leave the child blocked on
  // the other once that one is full.
  std::array<pollfd, 2> watched{pollfd{out_read.get(), POLLIN, 0}, pollfd{err_read.get(), POLLIN, 0}};
  std::array<std::string*, 2> sinks{&run.out, &run.err};
  int open_streams = 2;
  while (open_streams > 0) {
    // Worked out anew each round, so time spent on earlier output counts. Less than a millisecond
    // left rounds down to 0 and is a time-out.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timed_out = true;
      child.kill();
      break;
    }
    // When poll runs out of time it returns 0 with no events set; the loop below then skips both
    // entries and the next round handles the deadline.
    const int ready = ::poll(watched.data(), watched.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (std::size_t i = 0; i < watched.size(); ++i) {
      // Any event leads to a read, because a closed pipe may show only a hang-up, and the read
      // then returns 0.
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(watched[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // poll ignores entries with a negative descriptor; the descriptor itself is closed later
        // by its Fd.
        watched[i].fd = -1;
        --open_streams;
      }
    }
  }
  // After a time-out this reaps the killed child, normally with status 137, and the output read so
  // far is kept.
  auto status = child.wait();
  if (auto* error = std::get_if<std::string>(&status)) return *error;
  run.exit_status = std::get<int>(status);
  return run;
}

}  // namespace sorvantide::util
