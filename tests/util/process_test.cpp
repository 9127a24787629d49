/*
 * Starts real programs such as printf, sh and sleep and checks what the process calls report.
 * run_and_capture runs a program under a time limit and hands back its output and status together,
 * while spawn_process hands back a child to be driven through wait, try_wait, kill and pid. Both
 * return a variant that holds the error text when the start failed, so the tests look at the
 * alternative before using a result. The tests on reaping watch the child's entry under /proc.
 */
#include "util/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace sorvantide::util {
namespace {

using namespace std::chrono_literals;

// A failed start is recorded without stopping the test: the caller gets an empty CapturedRun, so
// its own comparisons still run.
CapturedRun run_ok(const std::string& program, const std::vector<std::string>& args) {
  auto run = run_and_capture(program, args, 10s);
  if (auto* error = std::get_if<std::string>(&run)) ADD_FAILURE() << *error;
  return std::get_if<CapturedRun>(&run) ? std::get<CapturedRun>(run) : CapturedRun{};
}

TEST(Process, ArgumentsReachTheProgramVerbatimWithoutAShell) {
  // printf reuses its format for every argument, so each one ends in a bar. The last, empty
  // argument adds only a bar, which gives the closing "*||".
  const auto run = run_ok("printf", {"%s|", "two words", "$(touch /tmp/x)", "a;b", "'q'", "*", ""});
  EXPECT_EQ(run.out, "two words|$(touch /tmp/x)|a;b|'q'|*||");
  EXPECT_EQ(run.exit_status, 0);
}

TEST(Process, BothOutputsAndTheExitStatusAreCaptured) {
  const auto run = run_ok("sh", {"-c", "echo out; echo err >&2; exit 3"});
  EXPECT_EQ(run.out, "out\n");
  EXPECT_EQ(run.err, "err\n");
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_FALSE(run.timed_out);
}

TEST(Process, OurDescriptorsDoNotLeakIntoTheChild) {
  // Opened without close-on-exec on purpose: the child must still not see it.
  const int leaky = ::open("/dev/null", O_RDONLY);
  // Numbers 0 to 2 are the standard streams, which a child has anyway, so a lower number would
  // prove nothing.
  ASSERT_GE(leaky, 3);
  const auto run = run_ok("sh", {"-c", "ls /proc/$$/fd"});
  ::close(leaky);
  // The newline keeps descriptor 3 from matching the start of a longer number such as 30.
  EXPECT_EQ(run.out.find(std::to_string(leaky) + "\n"), std::string::npos) << run.out;
}

TEST(Process, ATimedOutChildIsKilledAndReaped) {
  auto limited = run_and_capture("sleep", {"30"}, 200ms);
  ASSERT_TRUE(std::holds_alternative<CapturedRun>(limited));
  EXPECT_TRUE(std::get<CapturedRun>(limited).timed_out);
  // SIGKILL is signal 9, so the status is 128 + 9 = 137, as a shell would report it.
  EXPECT_EQ(std::get<CapturedRun>(limited).exit_status, 128 + 9);
}

TEST(Process, AChildStartsInTheWorkingFolderItWasGiven) {
  const auto folder = std::filesystem::temp_directory_path() / ("process-cwd-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto marker = folder / "here.txt";
  SpawnOptions options;
  options.working_directory = folder;
  // The path is relative, so the marker lands in the folder only if the shell really started
  // there.
  auto spawned = spawn_process("sh", {"-c", "pwd > here.txt"}, options);
  ASSERT_TRUE(std::holds_alternative<ChildProcess>(spawned)) << std::get<std::string>(spawned);
  EXPECT_EQ(std::get<int>(std::get<ChildProcess>(spawned).wait()), 0);
  std::string written;
  if (FILE* file = std::fopen(marker.c_str(), "r")) {
    char line[4096] = {};
    if (std::fgets(line, sizeof line, file) != nullptr) written = line;
    std::fclose(file);
  }
  // The temporary folder may lie behind a symbolic link, so the expected path is resolved first.
  EXPECT_EQ(written, std::filesystem::canonical(folder).string() + "\n");

  options.working_directory = folder / "missing";
  auto refused = spawn_process("sh", {"-c", "true"}, options);
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  EXPECT_EQ(std::get<std::string>(refused), "No such file or directory");
  std::filesystem::remove_all(folder);
}

TEST(Process, AMissingProgramIsReportedWithTheSystemsText) {
  for (const std::string program : {"/nonexistent/java", "sorvantide-no-such-program"}) {
    SCOPED_TRACE(program);
    auto spawned = spawn_process(program, {});
    ASSERT_TRUE(std::holds_alternative<std::string>(spawned));
    EXPECT_EQ(std::get<std::string>(spawned), "No such file or directory");
  }
}

TEST(Process, KillThenWaitEndsTheChild) {
  auto spawned = spawn_process("sleep", {"30"});
  ASSERT_TRUE(std::holds_alternative<ChildProcess>(spawned));
  auto child = std::move(std::get<ChildProcess>(spawned));
  EXPECT_FALSE(child.try_wait().has_value());
  EXPECT_FALSE(child.kill().has_value());
  auto status = child.wait();
  ASSERT_TRUE(std::holds_alternative<int>(status));
  EXPECT_EQ(std::get<int>(status), 128 + 9);
}

TEST(Process, AChildLetGoIsReapedWhenItEnds) {
  // Kept outside the block so that the process can still be looked up once its ChildProcess is
  // destroyed without a wait.
  pid_t pid = -1;
  {
    auto spawned = spawn_process("sleep", {"0.2"});
    ASSERT_TRUE(std::holds_alternative<ChildProcess>(spawned));
    pid = std::get<ChildProcess>(spawned).pid();
  }
  // A zombie keeps its /proc entry; a reaped child loses it.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::filesystem::exists("/proc/" + std::to_string(pid)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
}

TEST(Process, AChildThatEndsWithItsParentDiesWhenTheStartingThreadEnds) {
  pid_t pid = -1;
  std::thread starter([&pid] {
    SpawnOptions options;
    options.end_with_parent = true;
    auto spawned = spawn_process("sleep", {"30"}, options);
    if (auto* child = std::get_if<ChildProcess>(&spawned)) pid = child->pid();
  });
  starter.join();
  ASSERT_GT(pid, 0);
  // The child sleeps for 30 seconds, so vanishing within these 10 cannot be its normal end.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::filesystem::exists("/proc/" + std::to_string(pid)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
}

}  // namespace
}  // namespace sorvantide::util
