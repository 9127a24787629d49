/*
 * Puts files, links, a FIFO and a socket into temporary folders and checks what read_stored_file
 * makes of them. The result is either the bytes or a StoredFileError with a problem and a reason.
 * One table covers the refusals that any user can provoke; the later tests cover accepted reads,
 * files under /proc and missing permissions.
 */
#include "util/stored_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "support/test_folder.hpp"

namespace sorvantide::util {
namespace {

namespace fs = std::filesystem;
using testing::TestFolder;

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the caller reads it.
void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

struct Refusal {
  const char* name;
  void (*make)(const fs::path& at);
  std::uint64_t cap;
  StoredFileProblem problem;
  // Compared with the whole reason, not searched for inside it.
  const char* message_part;
};

TEST(StoredFile, RefusesWhatIsNotASmallRegularFileWithoutWaiting) {
  // In the second case the parent "plain" is written as a regular file, so opening "plain/f" fails
  // with "Not a directory", which still counts as missing. The last case is 11 bytes against a cap
  // of 10.
  const Refusal cases[] = {
      {"missing", [](const fs::path&) {}, 100, StoredFileProblem::missing, "No such file or directory"},
      {"missing folder on the way", [](const fs::path& at) { write(at.parent_path(), "x"); }, 100,
       StoredFileProblem::missing, "Not a directory"},
      // Without O_NONBLOCK the open of a FIFO nobody writes to never returns.
      {"fifo", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, 100,
       StoredFileProblem::not_regular, "not a regular file"},
      {"folder", [](const fs::path& at) { fs::create_directory(at); }, 100, StoredFileProblem::not_regular,
       "not a regular file"},
      {"character device", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }, 100,
       StoredFileProblem::not_regular, "not a regular file"},
      {"socket",
       [](const fs::path& at) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, at.c_str(), sizeof address.sun_path - 1);
         // bind creates the socket's file, which stays after the descriptor is closed, so the read
         // finds it.
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       },
       100, StoredFileProblem::not_regular, "not a regular file"},
      {"one byte over the cap", [](const fs::path& at) { write(at, std::string(11, 'x')); }, 10,
       StoredFileProblem::too_large, "larger than 10 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for every case, because nearly all of them use the same name "f".
    TestFolder folder("stored-file");
    // A short name: a socket path must fit in sun_path.
    const fs::path at = std::string(c.name) == "missing folder on the way" ? folder / "plain" / "f" : folder / "f";
    c.make(at);
    const auto read = read_stored_file(at, c.cap);
    const auto* error = std::get_if<StoredFileError>(&read);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->problem, c.problem);
    EXPECT_EQ(error->reason, c.message_part);
  }
}

TEST(StoredFile, ReadsARegularFileUpToTheCapAndFollowsALink) {
  TestFolder folder("stored-file");
  // The length is given because the text holds a zero byte; without it the string would end after
  // the first five bytes.
  const std::string bytes("{\"a\":\0\xff}", 8);
  write(folder / "exact", bytes);
  write(folder / "empty", "");
  fs::create_symlink(folder / "exact", folder / "link");
  for (const char* name : {"exact", "link"}) {
    // The cap equals the size, 8 bytes, so this pins the limit as inclusive; the empty file below
    // does the same with a cap of 0.
    const auto read = read_stored_file(folder / name, bytes.size());
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << std::get<StoredFileError>(read).reason;
    EXPECT_EQ(std::get<std::string>(read), bytes);
  }
  const auto empty = read_stored_file(folder / "empty", 0);
  ASSERT_TRUE(std::holds_alternative<std::string>(empty));
  EXPECT_EQ(std::get<std::string>(empty), "");
}

// A file whose size says nothing about its content (as /proc's, which report 0) is still
// read whole, and still held to the cap while it is read.
TEST(StoredFile, HoldsAFileToTheCapWhileReadingIt) {
  const auto whole = read_stored_file("/proc/self/status", 1 << 20);
  ASSERT_TRUE(std::holds_alternative<std::string>(whole)) << std::get<StoredFileError>(whole).reason;
  EXPECT_NE(std::get<std::string>(whole).find("Name:"), std::string::npos);
  // Shows that the file is longer than the cap of 64 used next, so that refusal has a real cause.
  EXPECT_GT(std::get<std::string>(whole).size(), 64u);

  const auto capped = read_stored_file("/proc/self/status", 64);
  ASSERT_TRUE(std::holds_alternative<StoredFileError>(capped));
  EXPECT_EQ(std::get<StoredFileError>(capped).problem, StoredFileProblem::too_large);
}

TEST(StoredFile, ReportsAFileItMayNotRead) {
  // Root may read a file whatever its permission bits say, so the refusal could not be provoked.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
  TestFolder folder("stored-file");
  write(folder / "secret", "x");
  fs::permissions(folder / "secret", fs::perms::none);
  const auto read = read_stored_file(folder / "secret", 10);
  ASSERT_TRUE(std::holds_alternative<StoredFileError>(read));
  EXPECT_EQ(std::get<StoredFileError>(read).problem, StoredFileProblem::unreadable);
}

}  // namespace
}  // namespace sorvantide::util
