#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "host/single_instance.hpp"
#include "support/test_folder.hpp"

namespace sorvantide::host {
namespace {

namespace fs = std::filesystem;

constexpr const char* kId = "com.sorvantide.test";

class SingleInstanceTest : public ::testing::Test {
 protected:
  testing::TestFolder temp_{"svt-single", testing::TestFolder::Start::Absent};
  const fs::path& dir_ = temp_.path();
};

// Runs a later launch in a child process (the lock is per process) and returns its
// exit code: 0 when it was handed to the first process.
std::future<int> launch_again(const fs::path& dir) {
  return std::async(std::launch::async, [dir] {
    const pid_t child = ::fork();
    if (child == 0) {
      auto claim = claim_single_instance(dir, kId);
      ::_exit(std::holds_alternative<AlreadyRunning>(claim) ? 0 : std::holds_alternative<std::string>(claim) ? 2 : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  });
}

// Accepts launches until `count` were seen.
void serve(SingleInstanceServer& server, int count) {
  int seen = 0;
  while (seen < count) {
    if (server.accept_launch()) {
      ++seen;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

TEST_F(SingleInstanceTest, ALaterLaunchIsHandedToTheFirstAndReportsAlreadyRunning) {
  auto first = claim_single_instance(dir_, kId);
  ASSERT_TRUE(std::holds_alternative<SingleInstanceServer>(first));
  auto& server = std::get<SingleInstanceServer>(first);
  EXPECT_FALSE(server.accept_launch());  // nobody knocked yet

  auto second = launch_again(dir_);
  auto third = launch_again(dir_);
  serve(server, 2);
  EXPECT_EQ(second.get(), 0);
  EXPECT_EQ(third.get(), 0);
}

TEST_F(SingleInstanceTest, AStaleSocketFromACrashedProcessDoesNotBlockTheNextStart) {
  // A crashed first process: it held the lock and left its socket file behind.
  const pid_t crashed = ::fork();
  if (crashed == 0) {
    auto claim = claim_single_instance(dir_, kId);
    if (!std::holds_alternative<SingleInstanceServer>(claim)) ::_exit(1);
    ::_exit(0);  // no destructors: the socket file stays, the lock goes with the process
  }
  int status = 0;
  ::waitpid(crashed, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(fs::exists(dir_ / (std::string(kId) + ".sock")));

  auto next = claim_single_instance(dir_, kId);
  ASSERT_TRUE(std::holds_alternative<SingleInstanceServer>(next));
  auto later = launch_again(dir_);
  serve(std::get<SingleInstanceServer>(next), 1);
  EXPECT_EQ(later.get(), 0);
}

TEST_F(SingleInstanceTest, TheNextStartAfterACleanExitIsFirstAgain) {
  {
    auto first = claim_single_instance(dir_, kId);
    ASSERT_TRUE(std::holds_alternative<SingleInstanceServer>(first));
  }
  EXPECT_FALSE(fs::exists(dir_ / (std::string(kId) + ".sock")));
  auto again = claim_single_instance(dir_, kId);
  EXPECT_TRUE(std::holds_alternative<SingleInstanceServer>(again));
}

}  // namespace
}  // namespace sorvantide::host
