#include "host/termination.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

extern char** environ;

namespace sorvantide::host {
namespace {

// The stand-in main program (termination_child.cpp) as a real child process, its
// standard output read line by line.
class Child {
 public:
  Child(const char* mode, std::chrono::milliseconds grace) {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string grace_ms = std::to_string(grace.count());
    const char* argv[] = {SORVANTIDE_TERMINATION_CHILD, mode, grace_ms.c_str(), nullptr};
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_ = out[0];
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }

  pid_t pid() const { return pid_; }

  // The next line the child writes ("" once it has closed its output).
  std::string line() {
    std::string text;
    char c = 0;
    while (::read(out_, &c, 1) == 1 && c != '\n') text += c;
    return text;
  }

  // The wait status once the child has ended; a child still running after a minute has
  // ignored the signals for good and is killed, which the caller sees as SIGKILL.
  int wait_for_end() {
    int status = 0;
    for (int i = 0; i < 6000; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

constexpr auto kForever = std::chrono::hours(1);

TEST(TerminationWatch, EndsTheProcessOnSigtermAndSigintEvenWithTheMainLoopStuck) {
  struct Case {
    const char* name;
    const char* mode;
    std::chrono::milliseconds grace;
    int signal;
    int signals_sent;
    bool ends_by_signal;  // else the loop quits and main returns 0
  };
  const Case cases[] = {
      {"loop answering: the loop quits and the program ends by itself", "answering", kForever, SIGTERM, 1, false},
      {"loop answering, SIGINT", "answering", kForever, SIGINT, 1, false},
      {"loop stuck: the grace period ends it", "stuck", std::chrono::milliseconds(50), SIGTERM, 1, true},
      {"loop stuck: a second SIGTERM ends it at once", "stuck", kForever, SIGTERM, 2, true},
      {"loop stuck: a second SIGINT ends it at once", "stuck", kForever, SIGINT, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Child child(c.mode, c.grace);
    ASSERT_GT(child.pid(), 0);
    ASSERT_EQ(child.line(), "ready");
    ::kill(child.pid(), c.signal);
    // The first signal has been taken when the quit is asked for; only then is a second
    // one a second (two pending signals would merge into one). With a short grace period
    // the process may end before the request is even written.
    if (c.signals_sent == 2 || !c.ends_by_signal) {
      ASSERT_EQ(child.line(), "quit requested");
    }
    if (c.signals_sent == 2) ::kill(child.pid(), c.signal);
    if (!c.ends_by_signal) {
      EXPECT_EQ(child.line(), "loop ended");
    }
    const int status = child.wait_for_end();
    if (c.ends_by_signal) {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), c.signal);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
  }
}

}  // namespace
}  // namespace sorvantide::host
