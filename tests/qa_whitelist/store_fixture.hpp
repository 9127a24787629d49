/*
 * Builds entry lists for tests and gives each test a temporary folder in which it can open stores
 * and look at or replace the raw file. The folder object keeps no store of its own: stores made
 * from it have just the path in common, so they meet through the file on disk.
 */
#pragma once
// A store in a temp folder, and helpers to write and read its file as text.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qa_whitelist/store.hpp"
#include "support/test_folder.hpp"

namespace sorvantide::qa_whitelist {

inline Entry entry(std::string rule, std::string expression, std::optional<std::string> language = std::nullopt,
                   std::optional<std::string> category = std::nullopt) {
  return Entry{std::move(rule), std::move(expression), std::move(language), std::move(category)};
}

inline std::vector<std::string> expressions(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.expression);
  return out;
}

inline std::vector<Entry> numbered(std::size_t count, const std::string& prefix = "w") {
  std::vector<Entry> out;
  // numbered(3, "old") gives old0, old1 and old2: distinct expressions, so none counts as a
  // duplicate of another.
  for (std::size_t i = 0; i < count; ++i) out.push_back(entry("untranslated", prefix + std::to_string(i), "en"));
  return out;
}

class StoreFolder {
 public:
  explicit StoreFolder(std::string_view prefix = "whitelist") : folder_(prefix) {}

  std::filesystem::path path() const { return folder_ / "com.sorvantide.vexum"; }
  std::filesystem::path file() const { return path() / kStoreFileName; }
  // Each call makes a new store on the same path, so a test can reopen the list or choose other
  // options.
  WhitelistStore store(StoreOptions options = {}) const { return WhitelistStore(path(), std::move(options)); }

  bool exists() const { return std::filesystem::exists(file()); }
  // A file that cannot be opened reads as an empty string; exists() tells the two cases apart.
  std::string read() const {
    std::ifstream in(file(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void write(const std::string& text) const {
    // An ofstream does not create missing folders, so this must come first.
    std::filesystem::create_directories(path());
    std::ofstream(file(), std::ios::binary) << text;
  }
  // Files in the store's folder other than the store and its lock file.
  std::vector<std::string> strays() const {
    std::vector<std::string> out;
    // directory_iterator throws on a missing folder; here that means no strays.
    if (!std::filesystem::exists(path())) return out;
    for (const auto& item : std::filesystem::directory_iterator(path())) {
      const auto name = item.path().filename().string();
      if (name != kStoreFileName && name != kLockFileName) out.push_back(name);
    }
    return out;
  }

 private:
  testing::TestFolder folder_;
};

}  // namespace sorvantide::qa_whitelist
