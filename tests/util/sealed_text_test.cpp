#include "util/sealed_text.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

}  // namespace
}  // namespace sorvantide::util
