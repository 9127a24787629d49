#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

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

// Serves launches, counting the activations asked for; each is handled at once.
class Launches {
 public:
  explicit Launches(SingleInstanceServer& server, PeerUserSource peer_user = peer_user_from_credentials)
      : server_(server) {
    server.start(
        [this] {
          std::lock_guard lock(mutex_);
          ++count_;
          changed_.notify_all();
          if (handle_at_once_) server_.launch_handled();
        },
        std::move(peer_user));
  }
  // Leaves activations unhandled, so that launches meanwhile fold into the last one.
  void hold() { handle_at_once_ = false; }
  // Waits until `count` activations were asked for; false after a few seconds.
  bool wait_for(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(15), [&] { return count_ >= count; });
  }
  int count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  SingleInstanceServer& server_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
  std::atomic<bool> handle_at_once_{true};
};

// A client of the socket that connects, sends `message` and reports whether it was
// acknowledged; with `message` absent it only stays connected.
int connect_to(const fs::path& socket) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

bool acknowledged_after(int fd, const std::string& message) {
  (void)::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
  pollfd entry{fd, POLLIN, 0};
  char reply = 0;
  const bool answered = ::poll(&entry, 1, 10000) == 1 && ::recv(fd, &reply, 1, 0) == 1 && reply == 'k';
  ::close(fd);
  return answered;
}

TEST_F(SingleInstanceTest, ALaterLaunchIsHandedToTheFirstAndReportsAlreadyRunning) {
  auto first = claim_single_instance(dir_, kId);
  ASSERT_TRUE(std::holds_alternative<SingleInstanceServer>(first));
  auto& server = std::get<SingleInstanceServer>(first);
  Launches launches(server);
  EXPECT_EQ(launches.count(), 0);  // nobody knocked yet

  auto second = launch_again(dir_);
  auto third = launch_again(dir_);
  EXPECT_EQ(second.get(), 0);
  EXPECT_EQ(third.get(), 0);
  EXPECT_TRUE(launches.wait_for(2));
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
  Launches launches(std::get<SingleInstanceServer>(next));
  auto later = launch_again(dir_);
  EXPECT_EQ(later.get(), 0);
  EXPECT_TRUE(launches.wait_for(1));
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

// A client that connects and says nothing holds up neither the other launches nor the
// thread that runs the windows: the server answers off that thread.
TEST_F(SingleInstanceTest, AnIdleClientHoldsUpNeitherOtherLaunchesNorTheMainLoop) {
  auto first = claim_single_instance(dir_, kId);
  ASSERT_TRUE(std::holds_alternative<SingleInstanceServer>(first));
  auto& server = std::get<SingleInstanceServer>(first);
  GMainContext* context = g_main_context_default();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  std::atomic<int> activations{0};
  struct Shared {
    GMainLoop* loop;
    std::atomic<int>* activations;
  } shared{loop, &activations};
  // The activation reaches the main loop as the host's does, by a posted task.
  server.start([&shared] {
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          auto* shared = static_cast<Shared*>(data);
          ++*shared->activations;
          g_main_loop_quit(shared->loop);
          return G_SOURCE_REMOVE;
        },
        &shared);
  });
  std::vector<int> idle;
  for (int i = 0; i < 3; ++i) idle.push_back(connect_to(dir_ / (std::string(kId) + ".sock")));
  // Ten turns of the loop with the idle clients connected, then a real launch.
  struct Turns {
    int count = 0;
    std::function<void()> launch;
  } turns;
  std::future<int> later;
  turns.launch = [&] { later = launch_again(dir_); };
  const guint ticker = g_timeout_add(5, [](gpointer data) -> gboolean {
    auto* turns = static_cast<Turns*>(data);
    if (++turns->count == 10) turns->launch();
    return G_SOURCE_CONTINUE;
  }, &turns);
  const guint give_up = g_timeout_add_seconds(20, [](gpointer data) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
  }, loop);
  g_main_loop_run(loop);
  g_source_remove(ticker);
  g_source_remove(give_up);
  g_main_loop_unref(loop);
  ASSERT_GE(turns.count, 10);
  EXPECT_EQ(later.get(), 0);
  EXPECT_EQ(activations.load(), 1);
  for (int fd : idle) ::close(fd);
}

TEST_F(SingleInstanceTest, OnlyAShortLaunchLineFromTheSameUserIsAnswered) {
  auto first = claim_single_instance(dir_, kId);
  ASSERT_TRUE(std::holds_alternative<SingleInstanceServer>(first));
  auto& server = std::get<SingleInstanceServer>(first);
  std::atomic<bool> another_user{false};
  Launches launches(server, [&another_user](int fd) -> std::optional<uid_t> {
    auto user = peer_user_from_credentials(fd);
    if (user && another_user) return *user + 1;
    return user;
  });
  const fs::path socket = dir_ / (std::string(kId) + ".sock");
  struct Case {
    const char* what;
    std::string message;
    bool from_another_user;
    bool answered;
  };
  const std::vector<Case> cases = {
      {"the launch line", "activate\n", false, true},
      {"an unknown line", "open /etc/passwd\n", false, false},
      {"a line longer than any launch", std::string(4096, 'a'), false, false},
      {"the launch line from another user", "activate\n", true, false},
  };
  int expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    another_user = c.from_another_user;
    EXPECT_EQ(acknowledged_after(connect_to(socket), c.message), c.answered);
    if (c.answered) {
      EXPECT_TRUE(launches.wait_for(++expected));
    }
  }
  // A later launch of another user's process is told so.
  another_user = true;
  EXPECT_EQ(launch_again(dir_).get(), 2);
  another_user = false;
  EXPECT_EQ(launches.count(), expected);
}

TEST_F(SingleInstanceTest, LaunchesWhileOneIsBeingHandledFoldIntoIt) {
  auto first = claim_single_instance(dir_, kId);
  ASSERT_TRUE(std::holds_alternative<SingleInstanceServer>(first));
  auto& server = std::get<SingleInstanceServer>(first);
  Launches launches(server);
  launches.hold();
  const fs::path socket = dir_ / (std::string(kId) + ".sock");
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(acknowledged_after(connect_to(socket), "activate\n")) << i;
  EXPECT_EQ(launches.count(), 1);
  server.launch_handled();
  EXPECT_TRUE(acknowledged_after(connect_to(socket), "activate\n"));
  EXPECT_TRUE(launches.wait_for(2));
  EXPECT_EQ(launches.count(), 2);
}

}  // namespace
}  // namespace sorvantide::host
