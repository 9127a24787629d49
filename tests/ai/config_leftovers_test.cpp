// The predecessor's settings file against what is not its file, and the temporary files of
// writes that never finished.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "ai/vantaproof_config.hpp"
#include "lib/command.hpp"
#include "support/test_folder.hpp"

namespace sorvantide::ai {
namespace {

namespace fs = std::filesystem;

// Turns a CommandFailure into its JSON reply as text, so one substring search covers both code and
// message. Another exception type is not caught here and fails the test.
std::string failure_of(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const lib::CommandFailure& failure) {
    return failure.reply().dump();
  }
  return "";
}

TEST(PredecessorSettingsFile, WhatIsNoSettingsFileIsRefusedWithoutWaiting) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> put;
    std::string reason;
  };
  // Each file must be stopped by a different check. The FIFO has no writer, so a plain blocking
  // open would hang. The second file is 100,000,000 bytes, over the 4,194,304 limit. The third is
  // 200,000 bytes, well inside that limit, so the nesting limit of 64 has to refuse it.
  const Case cases[] = {
      {"a FIFO", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "not a regular file"},
      {"a 100 MB file", [](const fs::path& file) { std::ofstream(file) << "{"; fs::resize_file(file, 100'000'000); },
       "larger than 4194304 bytes"},
      // The file that crashed every start: 200,000 "[" in 400 KB.
      {"200,000 open brackets", [](const fs::path& file) { std::ofstream(file) << std::string(200'000, '['); },
       "Invalid VantaProof configuration: JSON nested deeper than 64 levels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestFolder folder("vantaproof-hostile");
    // The folder is new for each case, so mkfifo does not meet a file left by an earlier one.
    const auto file = folder / "config.json";
    c.put(file);
    const std::string failure = failure_of([&] { read_vantaproof_config(file); });
    EXPECT_NE(failure.find("vantaproof_config_error"), std::string::npos) << failure;
    EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
  }
}

}  // namespace
}  // namespace sorvantide::ai
