/*
 * Packs a temporary folder into one block of bytes, parses it back and compares the files, then
 * checks that damaged blocks are refused. Parsing returns a variant holding either the pack or an
 * error text, and the tests tell success from failure by which one is present. The Brotli and MIME
 * type helpers are tested on their own, without a folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <variant>

#include "host/asset_pack.hpp"
#include "support/test_folder.hpp"

namespace sorvantide::host {
namespace {

namespace fs = std::filesystem;

class AssetPackTest : public ::testing::Test {
 protected:
  // Parent folders are created first, since opening an output stream does not create them. The
  // temporary stream closes at the end of its statement, so the file is complete before a pack is
  // built.
  void write(const std::string& relative, const std::string& contents) {
    const auto path = folder_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
  }

  // `folder_` is a reference bound to this object's path, so `temp_` has to be declared first.
  testing::TestFolder temp_{"svt-assets"};
  const fs::path& folder_ = temp_.path();
};

// The fixed seed gives the same bytes on each run, so a failure can be reproduced.
std::string random_bytes(std::size_t count) {
  std::mt19937 generator(42);
  std::string out(count, '\0');
  for (auto& c : out) c = static_cast<char>(generator());
  return out;
}

TEST_F(AssetPackTest, EveryFileComesBackByItsSlashPathWithItsExactBytes) {
  const std::map<std::string, std::string> files{
      {"index.html", "<!doctype html><title>Sorvantide</title>"},
      {"assets/main-abc.js", std::string(100000, 'x') + "tail"},
      {"assets/font.woff2", random_bytes(70000)},  // incompressible
      {"licenses/empty.txt", ""},
      {"nested/deeper/名前.json", "{\"k\":\"値\"}"},
  };
  for (const auto& [path, contents] : files) write(path, contents);

  const auto bytes = build_asset_pack(folder_);
  auto parsed = AssetPack::parse(bytes);
  // The error text is fetched only when the assertion fails. That matters because
  // `std::get<std::string>` would throw on a variant that holds a pack.
  ASSERT_TRUE(std::holds_alternative<AssetPack>(parsed)) << std::get<std::string>(parsed);
  const auto& pack = std::get<AssetPack>(parsed);
  // The lookups below would not notice extra entries; the equal count rules them out.
  ASSERT_EQ(pack.size(), files.size());
  for (const auto& [path, contents] : files) {
    const PackedFile* file = pack.find(path);
    ASSERT_NE(file, nullptr) << path;
    EXPECT_EQ(brotli_decompress(file->compressed, file->size), contents) << path;
  }
  // The file has 100,004 bytes, nearly all the same letter, so a size under 1,000 shows that the
  // pack holds compressed data.
  EXPECT_LT(pack.find("assets/main-abc.js")->compressed.size(), 1000u);  // stored compressed
  // Lookups need the exact relative path: a folder is not an entry, and a leading slash does not
  // match.
  EXPECT_EQ(pack.find("assets"), nullptr);
  EXPECT_EQ(pack.find("/index.html"), nullptr);
}

TEST_F(AssetPackTest, DamagedPacksAreRejectedNotMisread) {
  write("index.html", "hello pages");
  write("a.js", "console.log(1)");
  const auto good = build_asset_pack(folder_);
  // The untouched pack has to parse first, so that the rejections below can be put down to the
  // damage.
  ASSERT_TRUE(std::holds_alternative<AssetPack>(AssetPack::parse(good)));

  auto wrong_magic = good;
  wrong_magic[0] = 'X';
  auto trailing = good;
  trailing.push_back(0);
  // The cuts fall near both ends of the pack, and the trailing case adds a single byte, so input
  // that is too long must be refused as well as input that is too short.
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases{
      {"empty", {}},
      {"wrong magic", wrong_magic},
      {"cut inside the last file", std::vector<std::uint8_t>(good.begin(), good.end() - 3)},
      {"cut inside the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 10)},
      {"trailing bytes", trailing},
  };
  for (const auto& [name, bytes] : cases) {
    EXPECT_TRUE(std::holds_alternative<std::string>(AssetPack::parse(bytes))) << name;
  }
}

TEST(BrotliTest, ASizeThatDoesNotMatchTheStreamIsAnError) {
  const std::string text(5000, 'q');
  const auto compressed = brotli_compress({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  EXPECT_EQ(brotli_decompress(compressed, text.size()), text);
  // The caller's size must match exactly: for 5,000 bytes, both 4,999 and 5,001 give no result
  // rather than a shortened or padded text.
  EXPECT_EQ(brotli_decompress(compressed, text.size() - 1), std::nullopt);
  EXPECT_EQ(brotli_decompress(compressed, text.size() + 1), std::nullopt);
  const std::vector<std::uint8_t> garbage{1, 2, 3, 4, 5};
  EXPECT_EQ(brotli_decompress(garbage, 5), std::nullopt);
}

TEST(MimeTypeTest, PagesScriptsAndFontsGetTheirTypes) {
  EXPECT_EQ(mime_type_for("index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(mime_type_for("assets/main-x.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(mime_type_for("assets/x.css"), "text/css; charset=utf-8");
  EXPECT_EQ(mime_type_for("fonts/a.woff2"), "font/woff2");
  EXPECT_EQ(mime_type_for("logo.svg"), "image/svg+xml");
  // A name without an extension gets the generic binary type.
  EXPECT_EQ(mime_type_for("LICENSE"), "application/octet-stream");
}

}  // namespace
}  // namespace sorvantide::host
