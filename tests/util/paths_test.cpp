/*
 * Checks where the application puts its runtime folder and when it refuses a name that is already
 * taken. The fixture points TMPDIR at a fresh folder and removes XDG_RUNTIME_DIR, so the fallback
 * path is known in advance; the last test sets that variable instead. The function returns a
 * variant, a path on success and an error text otherwise, and the tests compare both word for
 * word.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/test_folder.hpp"
#include "util/paths.hpp"

namespace sorvantide::util {
namespace {

namespace fs = std::filesystem;

// Without XDG_RUNTIME_DIR the application's runtime folder lies in the shared temporary
// folder, where another user may have made the name first.
class RuntimeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", temp_.path().c_str(), 1);
  }
  void TearDown() override { ::unsetenv("TMPDIR"); }

  // Must stay declared before expected_, whose initializer reads it.
  testing::TestFolder temp_{"svt-runtime"};
  const fs::path expected_ = temp_.path() / ("sorvantide-" + std::to_string(::geteuid()));
};

TEST_F(RuntimeFolderTest, IsAPrivateFolderOfThisUser) {
  auto made = runtime_dir();
  ASSERT_TRUE(std::holds_alternative<fs::path>(made)) << std::get<std::string>(made);
  EXPECT_EQ(std::get<fs::path>(made), expected_);
  struct stat info {};
  // lstat does not follow links, so a link to a folder would fail the next check.
  ASSERT_EQ(::lstat(expected_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask drops the file type bits; 0700 leaves group and others without access.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // Found again as it is.
  auto again = runtime_dir();
  EXPECT_TRUE(std::holds_alternative<fs::path>(again));
}

TEST_F(RuntimeFolderTest, ANameTakenByAnythingElseIsRefused) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> prepare;
    // The full message is the path followed by this ending.
    std::string error_end;
  };
  std::vector<Case> cases = {
      {"a link to a folder", [&](const fs::path& p) { fs::create_symlink(temp_.path(), p); }, " is not a folder"},
      {"a file", [](const fs::path& p) { std::FILE* f = std::fopen(p.c_str(), "w"); std::fclose(f); },
       " is not a folder"},
      {"a folder others may enter",
       [](const fs::path& p) {
         fs::create_directory(p);
         ::chmod(p.c_str(), 0755);
       },
       " is open to other users"},
  };
  // Giving a folder to another user needs root, so the case is added only then. Its mode is 0700,
  // which leaves the owner as the only ground for refusal.
  if (::geteuid() == 0) {
    cases.push_back({"another user's folder",
                     [](const fs::path& p) {
                       fs::create_directory(p);
                       ::chmod(p.c_str(), 0700);
                       ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
                     },
                     " belongs to another user"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the case before put there; for a link this removes the link and not the folder
    // it leads to.
    fs::remove_all(expected_);
    c.prepare(expected_);
    auto made = runtime_dir();
    ASSERT_TRUE(std::holds_alternative<std::string>(made));
    const std::string& error = std::get<std::string>(made);
    EXPECT_EQ(error, expected_.string() + c.error_end);
  }
  fs::remove_all(expected_);
}

TEST(RuntimeDirTest, XdgRuntimeDirIsUsedAsGiven) {
  ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
  // The variable is removed before the assertions, since a failing ASSERT would return and leave
  // it set for later tests.
  auto dir = runtime_dir();
  ::unsetenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(std::holds_alternative<fs::path>(dir));
  // The path comes back unchanged, with no folder of the application's own added.
  EXPECT_EQ(std::get<fs::path>(dir), fs::path("/run/user/4242"));
}

}  // namespace
}  // namespace sorvantide::util
