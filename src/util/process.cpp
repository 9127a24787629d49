#include "util/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace sorvantide::util {
namespace {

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
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Wires one standard stream of the child: the null device, our own stream, or a pipe end.
void route(FileActions& actions, int target, ChildStream mode, bool for_reading) {
  if (mode == ChildStream::Discard) {
    posix_spawn_file_actions_addopen(actions.get(), target, "/dev/null", for_reading ? O_RDONLY : O_WRONLY, 0);
  }
}

std::variant<pid_t, std::string> spawn_raw(const std::string& program, const std::vector<std::string>& args,
                                           FileActions& actions) {
  // Nothing of ours beyond the three standard streams reaches the child, whatever
  // flags the descriptors were opened with.
  posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child starts with default signal handling and an empty signal mask, whatever
  // the calling thread blocked.
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  const bool search = program.find('/') == std::string::npos;
  const int error = search ? posix_spawnp(&pid, program.c_str(), actions.get(), &attributes, argv.data(), environ)
                           : posix_spawn(&pid, program.c_str(), actions.get(), &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return system_error_text(error);
  return pid;
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), reaped_(other.reaped_) {
  other.pid_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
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

std::optional<int> ChildProcess::try_wait() {
  if (pid_ <= 0 || reaped_) return std::nullopt;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
  reaped_ = true;
  return decode_status(status);
}

std::variant<ChildProcess, std::string> spawn_process(const std::string& program, const std::vector<std::string>& args,
                                                      const SpawnOptions& options) {
  FileActions actions;
  route(actions, STDIN_FILENO, options.stdin_mode, true);
  route(actions, STDOUT_FILENO, options.stdout_mode, false);
  route(actions, STDERR_FILENO, options.stderr_mode, false);
  auto spawned = spawn_raw(program, args, actions);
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

  FileActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), out_write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), err_write.get(), STDERR_FILENO);
  auto spawned = spawn_raw(program, args, actions);
  if (auto* error = std::get_if<std::string>(&spawned)) return *error;
  ChildProcess child(std::get<pid_t>(spawned));
  out_write.reset();
  err_write.reset();

  CapturedRun run;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::array<pollfd, 2> watched{pollfd{out_read.get(), POLLIN, 0}, pollfd{err_read.get(), POLLIN, 0}};
  std::array<std::string*, 2> sinks{&run.out, &run.err};
  int open_streams = 2;
  while (open_streams > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      run.timed_out = true;
      child.kill();
      break;
    }
    const int ready = ::poll(watched.data(), watched.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(watched[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        watched[i].fd = -1;
        --open_streams;
      }
    }
  }
  auto status = child.wait();
  if (auto* error = std::get_if<std::string>(&status)) return *error;
  run.exit_status = std::get<int>(status);
  return run;
}

}  // namespace sorvantide::util
