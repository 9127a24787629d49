#include "host/web_extension_install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/test_folder.hpp"

namespace sorvantide::host {
namespace {

namespace fs = std::filesystem;

class WebExtensionInstallTest : public ::testing::Test {
 protected:
  static std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  testing::TestFolder temp_{"svt-extension"};
  const fs::path& runtime_ = temp_.path();
};

TEST_F(WebExtensionInstallTest, WritesTheModuleIntoAPrivateFolderNamedByItsContent) {
  const auto module = bytes("\x7f" "ELF first build");
  auto installed = install_web_extension(runtime_, module);
  ASSERT_TRUE(std::holds_alternative<fs::path>(installed)) << std::get<std::string>(installed);
  const fs::path folder = std::get<fs::path>(installed);
  EXPECT_EQ(folder.parent_path(), runtime_);
  EXPECT_EQ(read(folder / kWebExtensionFileName), "\x7f" "ELF first build");
  struct stat info {};
  ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // Only the module: WebKit loads every shared object in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

  // The same build again uses the same folder; another build gets its own, and the
  // first stays as it was for a process of that build still running.
  auto again = install_web_extension(runtime_, module);
  ASSERT_TRUE(std::holds_alternative<fs::path>(again));
  EXPECT_EQ(std::get<fs::path>(again), folder);
  auto other = install_web_extension(runtime_, bytes("\x7f" "ELF second build"));
  ASSERT_TRUE(std::holds_alternative<fs::path>(other));
  EXPECT_NE(std::get<fs::path>(other), folder);
  EXPECT_EQ(read(std::get<fs::path>(other) / kWebExtensionFileName), "\x7f" "ELF second build");
  EXPECT_EQ(read(folder / kWebExtensionFileName), "\x7f" "ELF first build");
}

// Someone who prepared the folder's name before the first start must not get their
// code (or a link to it) loaded into the web process.
TEST_F(WebExtensionInstallTest, RefusesAFolderThatIsNotPrivate) {
  const auto module = bytes("module");
  auto probe = install_web_extension(runtime_, module);
  ASSERT_TRUE(std::holds_alternative<fs::path>(probe));
  const fs::path folder = std::get<fs::path>(probe);

  const fs::path elsewhere = runtime_ / "elsewhere";
  fs::create_directories(elsewhere);
  ::chmod(elsewhere.c_str(), 0700);
  const std::vector<std::pair<std::string, std::function<void()>>> prepared{
      {"a link to another folder", [&] { fs::create_directory_symlink(elsewhere, folder); }},
      {"a folder others may enter", [&] {
         fs::create_directory(folder);
         ::chmod(folder.c_str(), 0755);
       }},
      {"a file", [&] { std::ofstream(folder) << "not a folder"; }},
  };
  for (const auto& [name, prepare] : prepared) {
    fs::remove_all(folder);
    prepare();
    auto installed = install_web_extension(runtime_, module);
    EXPECT_TRUE(std::holds_alternative<std::string>(installed)) << name;
    EXPECT_FALSE(fs::exists(elsewhere / kWebExtensionFileName)) << name;
  }
}

TEST_F(WebExtensionInstallTest, FailsWithAReasonWhenTheRuntimeFolderIsMissingOrTheModuleEmpty) {
  auto missing = install_web_extension(runtime_ / "gone", bytes("module"));
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  EXPECT_NE(std::get<std::string>(missing).find("gone"), std::string::npos);
  EXPECT_TRUE(std::holds_alternative<std::string>(install_web_extension(runtime_, {})));
}

}  // namespace
}  // namespace sorvantide::host
