// The process list read from /proc: a real child found by its program name, and the
// forms a program's name takes in a command line.
#include "platform/running_processes.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "support/child_process.hpp"
#include "support/test_folder.hpp"

namespace sorvantide::platform {
namespace {

TEST(RunningProcesses, AProgramIsFoundWhileItRunsAndNotAfter) {
  testing::TestFolder folder("running-processes");
  // A name of this test's own, so nothing else on the machine can match it.
  const std::string name = "Sorvantide-Probe-" + std::to_string(::getpid()) + ".exe";
  // A real program under that name: a copy of sleep.
  const auto program = folder / name;
  std::filesystem::copy_file(std::filesystem::exists("/usr/bin/sleep") ? "/usr/bin/sleep" : "/bin/sleep", program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);

  EXPECT_EQ(std::get<bool>(is_program_running(name)), false);
  testing::ChildProcess child({program.string(), "30"});
  ASSERT_TRUE(child.started());
  bool seen = false;
  for (int i = 0; i < 200 && !seen; ++i) {
    seen = std::get<bool>(is_program_running(name));
    if (!seen) ::usleep(5000);
  }
  EXPECT_TRUE(seen);
  child.stop();
  EXPECT_EQ(std::get<bool>(is_program_running(name)), false);
}

TEST(RunningProcesses, TheProgramNameIsReadFromTheCommandLineInEveryForm) {
  testing::TestFolder proc("fake-proc");
  struct Case {
    std::string cmdline;
    bool running;
  };
  const std::vector<Case> cases = {
      {std::string("/opt/tools/GlossaryConverter.exe\0", 33), true},
      {std::string("/bin/sh\0/opt/tools/glossaryconverter.EXE\0", 41), true},
      {std::string("C:\\Program Files\\GlossaryConverter.exe\0", 39), true},
      {std::string("/usr/bin/vim\0notes.txt\0GlossaryConverter.exe\0", 46), false},
      {std::string("/opt/GlossaryConverter.exe.bak\0", 31), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmdline);
    std::filesystem::remove_all(proc.path());
    std::filesystem::create_directories(proc / "17");
    std::filesystem::create_directories(proc / "self-like-entry");
    std::ofstream(proc / "17" / "cmdline", std::ios::binary) << c.cmdline;
    EXPECT_EQ(std::get<bool>(is_program_running("GlossaryConverter.exe", proc.path())), c.running);
  }
  EXPECT_EQ(std::get<std::string>(is_program_running("x", proc / "missing")), "No such file or directory");
}

}  // namespace
}  // namespace sorvantide::platform
