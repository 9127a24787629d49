#include "host/shared_body.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <tuple>
#include <vector>

namespace sorvantide::host {
namespace {

UniqueFd memfd_of(const std::string& bytes) {
  auto written = write_sealed_memfd(bytes);
  if (auto* error = std::get_if<std::string>(&written)) ADD_FAILURE() << *error;
  return std::get_if<UniqueFd>(&written) != nullptr ? std::move(std::get<UniqueFd>(written)) : UniqueFd();
}

std::string read_all(int fd) {
  struct stat info {};
  EXPECT_EQ(::fstat(fd, &info), 0);
  std::string out(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(done));
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  return out;
}

TEST(SharedBodyTest, TheMemoryFileHoldsExactlyTheBody) {
  std::string multilingual;
  while (multilingual.size() < 3 * 1024 * 1024) multilingual += "é 日本 😀 text\n";
  for (const std::string& body : {std::string(), std::string("{}"), multilingual, std::string("a\0b", 3)}) {
    UniqueFd fd = memfd_of(body);
    ASSERT_GE(fd.get(), 0);
    EXPECT_EQ(read_all(fd.get()), body) << body.size() << " bytes";
    // Not inherited by the children the core starts.
    EXPECT_TRUE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC);
  }
}

// The web process gets the same descriptor: nothing it does may change what the host wrote.
TEST(SharedBodyTest, NobodyHoldingTheFileCanChangeIt) {
  const std::string body(2 * 1024 * 1024 + 5, 'x');
  UniqueFd fd = memfd_of(body);
  ASSERT_GE(fd.get(), 0);
  const int seals = ::fcntl(fd.get(), F_GET_SEALS);
  for (const int seal : {F_SEAL_SHRINK, F_SEAL_GROW, F_SEAL_WRITE}) EXPECT_TRUE(seals & seal) << seal;

  // A descriptor reopened through /proc, as a receiver could, is bound by the same seals.
  const std::string path = "/proc/self/fd/" + std::to_string(fd.get());
  UniqueFd reopened(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_GE(reopened.get(), 0);
  const std::vector<std::tuple<const char*, int>> attempts{
      {"write", static_cast<int>(::pwrite(reopened.get(), "y", 1, 0))},
      {"append", static_cast<int>(::pwrite(reopened.get(), "y", 1, static_cast<off_t>(body.size())))},
      {"shrink", ::ftruncate(reopened.get(), 10)},
      {"grow", ::ftruncate(reopened.get(), static_cast<off_t>(body.size() * 2))},
      {"add a seal", ::fcntl(reopened.get(), F_ADD_SEALS, F_SEAL_FUTURE_WRITE)},
  };
  for (const auto& [what, result] : attempts) EXPECT_EQ(result, -1) << what;
  void* writable = ::mmap(nullptr, body.size(), PROT_READ | PROT_WRITE, MAP_SHARED, reopened.get(), 0);
  EXPECT_EQ(writable, MAP_FAILED);
  if (writable != MAP_FAILED) ::munmap(writable, body.size());
  EXPECT_EQ(read_all(fd.get()), body);

  // Reading it through a mapping, as the web extension does, works.
  void* readable = ::mmap(nullptr, body.size(), PROT_READ, MAP_SHARED, reopened.get(), 0);
  ASSERT_NE(readable, MAP_FAILED);
  EXPECT_EQ(std::string(static_cast<const char*>(readable), body.size()), body);
  ::munmap(readable, body.size());
}

TEST(SharedBodyTest, OnlyLargeBodiesOfNamedCallsToAnnouncedPagesAreShared) {
  const std::vector<std::tuple<bool, bool, std::size_t, bool>> cases{
      {true, true, kSharedBodyThreshold + 1, true},
      {true, true, 256u * 1024 * 1024, true},
      {true, true, kSharedBodyThreshold, false},  // at the threshold: plain
      {true, true, 0, false},
      {false, true, 256u * 1024 * 1024, false},   // the page has no extension
      {true, false, 256u * 1024 * 1024, false},   // a raw request that did not name itself
  };
  for (const auto& [announced, named, size, shared] : cases) {
    EXPECT_EQ(should_share_body(announced, named, size), shared) << announced << named << " " << size;
  }
}

}  // namespace
}  // namespace sorvantide::host
