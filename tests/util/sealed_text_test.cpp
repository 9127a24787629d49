#include "util/sealed_text.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace sorvantide::util {
namespace {

SealedText made(std::size_t size) {
  auto text = SealedText::create(size);
  if (auto* error = std::get_if<std::string>(&text)) ADD_FAILURE() << *error;
  return std::move(std::get<SealedText>(text));
}

// Ranges written from several threads at once, in any order, land in their places.
TEST(SealedTextTest, RangesWrittenAtOnceLandInTheirPlaces) {
  constexpr std::size_t kRanges = 8;
  constexpr std::size_t kRangeBytes = 300 * 1024 + 7;
  SealedText text = made(kRanges * kRangeBytes);
  std::vector<std::thread> writers;
  for (std::size_t k = kRanges; k-- > 0;) {
    writers.emplace_back([&text, k] {
      const std::string range(kRangeBytes, static_cast<char>('a' + k));
      EXPECT_EQ(text.write_at(k * kRangeBytes, range), std::nullopt);
    });
  }
  for (auto& writer : writers) writer.join();
  ASSERT_EQ(text.seal(), std::nullopt);
  std::string expected;
  for (std::size_t k = 0; k < kRanges; ++k) expected += std::string(kRangeBytes, static_cast<char>('a' + k));
  EXPECT_EQ(text.read_all(), expected);
}

// A write that would reach past the size given at creation is refused and changes
// nothing; once sealed, nothing can be written, even inside the size.
TEST(SealedTextTest, WritesPastTheEndOrAfterSealingAreRefused) {
  SealedText text = made(10);
  struct Case {
    std::size_t offset;
    std::string bytes;
  };
  for (const Case& c : {Case{8, "abc"}, Case{11, ""}, Case{10, "x"}, Case{SIZE_MAX, "x"}}) {
    SCOPED_TRACE(c.offset);
    EXPECT_NE(text.write_at(c.offset, c.bytes), std::nullopt);
  }
  EXPECT_EQ(text.write_at(0, "0123456789"), std::nullopt);
  ASSERT_EQ(text.seal(), std::nullopt);
  EXPECT_NE(text.write_at(0, "x"), std::nullopt);
  EXPECT_EQ(::ftruncate(text.fd(), 20), -1);
  EXPECT_EQ(text.read_all(), "0123456789");
}

TEST(SealedTextTest, OfHoldsExactlyTheBytesSealed) {
  for (const std::string& bytes : {std::string(), std::string("a\0b", 3), std::string(5 * 1024 * 1024, 'z')}) {
    SCOPED_TRACE(bytes.size());
    auto text = SealedText::of(bytes);
    ASSERT_TRUE(std::holds_alternative<SealedText>(text)) << std::get<std::string>(text);
    const auto& sealed = std::get<SealedText>(text);
    EXPECT_EQ(sealed.size(), bytes.size());
    EXPECT_EQ(sealed.read_all(), bytes);
    EXPECT_EQ(::fcntl(sealed.fd(), F_GET_SEALS), F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  }
}

// A memory file another process wrote is taken only when it is sealed against writes,
// growing and shrinking, so it cannot change while it is read; anything else is refused
// and its descriptor closed.
TEST(SealedTextTest, AdoptTakesOnlyFilesSealedAgainstChange) {
  const auto memory_file = [](int seals) {
    const int fd = ::memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    EXPECT_EQ(::write(fd, "hello", 5), 5);
    if (seals != 0) {
      EXPECT_EQ(::fcntl(fd, F_ADD_SEALS, seals), 0);
    }
    return fd;
  };
  struct Case {
    const char* label;
    int fd;
    bool taken;
  };
  const Case cases[] = {
      {"sealed", memory_file(F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL), true},
      {"sealed, more seals allowed", memory_file(F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE), true},
      {"not sealed", memory_file(0), false},
      {"still writable", memory_file(F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL), false},
      {"a plain file", ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC), false},
      {"no file", -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto adopted = SealedText::adopt(c.fd);
    EXPECT_EQ(std::holds_alternative<SealedText>(adopted), c.taken);
    if (c.taken) {
      EXPECT_EQ(std::get<SealedText>(adopted).size(), 5u);
      EXPECT_EQ(std::get<SealedText>(adopted).read_all(), "hello");
    } else if (c.fd >= 0) {
      EXPECT_EQ(::fcntl(c.fd, F_GETFD), -1);  // the refused descriptor is closed
    }
  }
}

// The text comes back in pieces of at most the size asked for, in order, every byte;
// an error from the reader stops the reading with that error.
TEST(SealedTextTest, ReadInPiecesHandsOverEveryByteInOrder) {
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes.push_back(static_cast<char>(i * 7));
  auto text = SealedText::of(bytes);
  ASSERT_TRUE(std::holds_alternative<SealedText>(text));
  const auto& sealed = std::get<SealedText>(text);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{4093}, bytes.size(), std::size_t{1} << 30}) {
    SCOPED_TRACE(piece);
    std::string read;
    std::size_t largest = 0;
    EXPECT_EQ(sealed.read_in_pieces(piece, [&](std::string_view part) -> std::optional<std::string> {
      largest = std::max(largest, part.size());
      read.append(part);
      return std::nullopt;
    }), std::nullopt);
    EXPECT_EQ(read, bytes);
    EXPECT_LE(largest, piece);
  }
  int calls = 0;
  EXPECT_EQ(sealed.read_in_pieces(10, [&](std::string_view) -> std::optional<std::string> {
    return ++calls == 3 ? std::optional<std::string>("stop") : std::nullopt;
  }), "stop");
  EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace sorvantide::util
