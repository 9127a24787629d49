// The store shared by real processes: concurrent writers serialise on the lock file,
// and a process that dies between writing the temporary file and the rename leaves
// the previous list intact.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "store_fixture.hpp"

namespace sorvantide::qa_whitelist {
namespace {

// Runs `body` in a child process; its exit status tells the parent how it went.
pid_t spawn(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int status = 1;
    try {
      status = body();
    } catch (...) {
      status = 2;
    }
    ::_exit(status);
  }
  return pid;
}

int exit_status(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WhitelistProcesses, TwoProcessesEditingAtOnceLoseNothing) {
  StoreFolder folder;
  folder.store().load("seed", {});
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  constexpr int kEdits = 40;
  // Each process edits like a page: it sends the list it last saw as `previous`, adds one
  // entry per call and at the end deletes the first entry it added.
  const auto editor = [&](const std::string& name) {
    return [&, name] {
      ::close(gate[1]);
      char go;
      if (::read(gate[0], &go, 1) < 0) return 3;
      auto store = folder.store(StoreOptions{std::chrono::milliseconds(10'000), {}});
      std::vector<Entry> seen = store.entries();
      for (int i = 0; i < kEdits; ++i) {
        auto next = seen;
        next.push_back(entry("untranslated", name + std::to_string(i), "en"));
        seen = store.update(seen, next);
      }
      auto next = seen;
      std::erase(next, entry("untranslated", name + "0", "en"));
      store.update(seen, next);
      return 0;
    };
  };
  const pid_t first = spawn(editor("first-"));
  const pid_t second = spawn(editor("second-"));
  ::close(gate[0]);
  ::close(gate[1]);  // both start now
  EXPECT_EQ(exit_status(first), 0);
  EXPECT_EQ(exit_status(second), 0);

  auto stored = expressions(folder.store().entries());
  std::sort(stored.begin(), stored.end());
  std::vector<std::string> expected;
  for (const std::string name : {"first-", "second-"}) {
    for (int i = 1; i < kEdits; ++i) expected.push_back(name + std::to_string(i));
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(stored, expected);
}

TEST(WhitelistProcesses, ACrashBetweenTheTemporaryWriteAndTheRenameKeepsTheOldList) {
  StoreFolder folder;
  folder.store().import_entries({entry("untranslated", "old", "en")});
  const std::string before = folder.read();

  const pid_t crashing = spawn([&] {
    StoreOptions options;
    options.write.before_rename = [](const std::filesystem::path&) { ::_exit(42); };
    folder.store(options).import_entries({entry("untranslated", "new", "en")});
    return 0;
  });
  ASSERT_EQ(exit_status(crashing), 42);

  EXPECT_EQ(folder.read(), before);
  const auto strays = folder.strays();
  ASSERT_EQ(strays.size(), 1u) << "the dead process's temporary file";
  EXPECT_TRUE(strays[0].starts_with("whitelist-") && strays[0].ends_with(".tmp") && strays[0].size() == 50)
      << strays[0];
  // The lock died with the process; the next command works on the old list.
  EXPECT_EQ(expressions(folder.store().import_entries({entry("untranslated", "next", "en")}).entries),
            (std::vector<std::string>{"old", "next"}));
}

}  // namespace
}  // namespace sorvantide::qa_whitelist
