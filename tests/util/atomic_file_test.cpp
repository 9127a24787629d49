/*
 * Checks that an atomic write either replaces its target or leaves it whole, and that cleaning up
 * after interrupted writes takes nothing else. The failing write runs in a forked child, whose
 * wait status tells the parent whether it exited or died by a signal; the parent then inspects the
 * folder both share. The cleanup tests lay out files by hand, call the removal and compare what is
 * left. The last test ties the two halves together by catching the temporary name a real write
 * uses.
 */
#include "util/atomic_file.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/test_folder.hpp"

namespace sorvantide::util {
namespace {

namespace fs = std::filesystem;
using testing::TestFolder;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts direct entries only; what lies inside a subfolder is not included.
std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// A replace under a file-size limit, in a child process of its own: the limit and the
// signal's disposition are the process's. Answers the child's wait status.
int replace_under_size_limit(const fs::path& target, bool ignore_signal) {
  const pid_t child = ::fork();
  // The child leaves through _exit, so it neither returns into the test runner nor runs the
  // parent's exit handlers a second time.
  if (child == 0) {
    if (ignore_signal) ignore_file_size_signal();
    const rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // 5000 bytes against a limit of 1000 cannot fit, so the write must fail. The search looks for
    // the system's text for EFBIG, which tells this failure from any other.
    const auto error = write_file_atomically(target, std::string(5000, 'n'));
    // 0: the failure was reported as the write's own; 1: it was not.
    ::_exit(error && error->find("File too large") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(AtomicReplace, AWritePastTheFileSizeLimitFailsAndLeavesTheTargetAsItWas) {
  struct Case {
    const char* name;
    bool ignore_signal;
    bool process_survives;
  };
  const Case cases[] = {
      {"signal ignored: the replace reports EFBIG", true, true},
      // What happens without it: the process ends in the middle of the write.
      {"default disposition: SIGXFSZ ends the process", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so what a killed child left behind cannot disturb the count in
    // another.
    TestFolder folder("atomic-fsize");
    const auto target = folder / "config.json";
    std::ofstream(target) << "{\"before\":true}";
    const int status = replace_under_size_limit(target, c.ignore_signal);
    if (c.process_survives) {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
      // One entry means the target alone. This is checked only here because a process ended by a
      // signal gets no chance to clean up.
      EXPECT_EQ(entries_in(folder.path()), 1u) << "the temporary file stays behind";
    } else {
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    }
    // Holds in both cases, since the new text had not taken the target's name when the write broke
    // off.
    EXPECT_EQ(read(target), "{\"before\":true}");
  }
}

// Sets access and modification time back by the same amount. With AT_SYMLINK_NOFOLLOW a link would
// be aged itself, not its target.
void age(const fs::path& path, std::chrono::seconds by) {
  timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= by.count();
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(AtomicReplace, LeftoversOfUnfinishedWritesAreRemovedAndNothingElse) {
  TestFolder folder("atomic-leftovers");
  TestFolder outside("atomic-leftovers-outside");
  std::ofstream(outside / "keep.txt") << "x";
  const auto make_file = [&](const std::string& name) { std::ofstream(folder / name) << "partial"; };
  make_file("whitelist-7f0c2d7e-0b1a-4c3e-9a55-0d6f7e8a9b10.tmp");
  make_file("whitelist.json");
  make_file("whitelist.lock");
  // Has the prefix but not the ending; both must match for a removal. The two names above lack the
  // prefix's dash.
  make_file("whitelist-.tmp.json");
  fs::create_directories(folder / "whitelist-staged.tmp" / "inner");
  // Makes the matching folder non-empty, so removing it has to work recursively.
  make_file("whitelist-staged.tmp/inner/part");
  fs::create_directory_symlink(outside.path(), folder / "whitelist-link.tmp");

  const auto removed = remove_leftovers(folder.path(), "whitelist-", ".tmp");
  // One file, one folder and one link; the folder's contents are not reported separately.
  EXPECT_EQ(removed.size(), 3u);
  for (const char* gone : {"whitelist-7f0c2d7e-0b1a-4c3e-9a55-0d6f7e8a9b10.tmp", "whitelist-staged.tmp", "whitelist-link.tmp"}) {
    // symlink_status looks at the name itself, so a link left behind would be noticed even if its
    // target were gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / gone))) << gone;
  }
  for (const char* kept : {"whitelist.json", "whitelist.lock", "whitelist-.tmp.json"}) {
    EXPECT_TRUE(fs::exists(folder / kept)) << kept;
  }
  EXPECT_TRUE(fs::exists(outside / "keep.txt")) << "a link is removed itself, never followed";
}

TEST(AtomicReplace, OnlyLeftoversOlderThanAskedAreRemoved) {
  TestFolder folder("atomic-leftovers-age");
  const fs::path target = folder / "config.json";
  const std::string prefix = default_temp_prefix(target);
  EXPECT_EQ(prefix, "config.json.tmp-");
  std::ofstream(folder / (prefix + "0123456789ab")) << "old";
  std::ofstream(folder / (prefix + "ba9876543210")) << "live";
  // Two hours old against a limit of one hour, while the other file was made just now and has to
  // stay.
  age(folder / (prefix + "0123456789ab"), std::chrono::hours(2));

  const auto removed = remove_leftovers(folder.path(), prefix, "", std::chrono::hours(1));
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].filename(), prefix + "0123456789ab");
  EXPECT_TRUE(fs::exists(folder / (prefix + "ba9876543210")));

  // The name write_file_atomically gives itself is the one looked for.
  std::optional<fs::path> temp;
  AtomicWriteOptions options;
  // The temporary name is gone after the rename, so the hook is the moment to record it.
  options.before_rename = [&](const fs::path& path) { temp = path; };
  ASSERT_EQ(write_file_atomically(target, "{}", kSharedFileMode, options), std::nullopt);
  ASSERT_TRUE(temp);
  EXPECT_TRUE(temp->filename().string().starts_with(prefix));
}

}  // namespace
}  // namespace sorvantide::util
