// The whitelist file as something other than the store wrote it: not a regular file,
// huge, nested without end, or a temporary file a killed write left beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "qa_whitelist/store.hpp"
#include "store_fixture.hpp"

namespace sorvantide::qa_whitelist {
namespace {

namespace fs = std::filesystem;

std::string error_of(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const StoreError& error) {
    return error.what();
  }
  return "";
}

TEST(WhitelistHostileFile, IsRefusedWithoutWaitingAndTheLockIsFreeAgain) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> put;
    std::string error;  // a part of the message
  };
  const Case cases[] = {
      // Opening a FIFO nobody writes to used to wait forever, holding the lock.
      {"a FIFO", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "not a regular file"},
      {"a folder", [](const fs::path& file) { fs::create_directory(file); }, "not a regular file"},
      // Sparse: 600 MB on paper, nothing on disk, refused before a byte is read.
      {"a 600 MB file", [](const fs::path& file) { std::ofstream(file) << "{"; fs::resize_file(file, 600'000'000); },
       "larger than 67108864 bytes"},
      {"200,000 nested brackets", [](const fs::path& file) { std::ofstream(file) << std::string(200'000, '['); },
       "JSON nested deeper than 64 levels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFolder folder;
    fs::create_directories(folder.path());
    c.put(folder.file());
    // A short lock wait: a command that left the lock held would fail the next one as busy.
    auto store = folder.store(StoreOptions{std::chrono::milliseconds(20), {}});
    const std::string error = error_of([&] { store.load("sorvantide://localhost", {}); });
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // A read error names the file; a parse error is the parser's text alone.
    if (c.error.find("JSON") == std::string::npos) {
      EXPECT_NE(error.find(folder.file().string()), std::string::npos) << error;
    }
    fs::remove_all(folder.file());
    EXPECT_EQ(error_of([&] { store.import_entries({entry("untranslated", "after")}); }), "");
  }
}

TEST(WhitelistHostileFile, TemporaryFilesOfKilledWritesGoAtTheNextCommand) {
  StoreFolder folder;
  folder.store().import_entries({entry("untranslated", "kept")});
  const std::string before = folder.read();
  const std::vector<std::string> leftovers = {"whitelist-0f5e1c1a-9d7b-4b8e-8f2a-2c1d3e4f5a6b.tmp",
                                              "whitelist-7d9f0a2b-1c3e-4f5a-8b6c-9d0e1f2a3b4c.tmp"};
  for (const auto& name : leftovers) std::ofstream(folder.path() / name) << "{\"entries\": [";
  std::ofstream(folder.path() / "notes.tmp") << "not ours";

  EXPECT_EQ(folder.store().entries(), (std::vector<Entry>{entry("untranslated", "kept")}));
  for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(folder.path() / name)) << name;
  EXPECT_TRUE(fs::exists(folder.path() / "notes.tmp"));
  EXPECT_TRUE(fs::exists(folder.path() / kLockFileName));
  EXPECT_EQ(folder.read(), before);
}

}  // namespace
}  // namespace sorvantide::qa_whitelist
