#pragma once
// The whitelist file `whitelist.json` in the roaming application-data folder. Every
// operation resolves the folder, takes the exclusive lock on `whitelist.lock`, reads and
// checks the whole file, applies its change and writes the file back through a
// temporary file, so windows and processes that share the folder serialise and a
// failure never leaves a half-written list. Failures throw StoreError with the text
// the page receives.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "qa_whitelist/entry.hpp"
#include "util/atomic_file.hpp"

namespace sorvantide::qa_whitelist {

inline constexpr std::size_t kMaxOriginBytes = 512;
inline constexpr char kInvalidOrigin[] = "Invalid migration origin";
inline constexpr char kStoreBusy[] =
    "The whitelist is in use by another window or program. Please try again.";
inline constexpr char kStoreFileName[] = "whitelist.json";
inline constexpr char kLockFileName[] = "whitelist.lock";

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StoreContent {
  std::vector<Entry> entries;
  std::vector<std::string> migrated_origins;
};

// The file's text: `entries` required, `migratedOrigins` optional, a repeated key is an
// error; throws std::exception with the reader's message. The entries are not checked.
StoreContent parse_store(std::string_view text);
// Two-space indentation, keys `entries` then `migratedOrigins`.
std::string serialize_store(const StoreContent& store);
// {"entries", "format": "sorvantide-whitelist", "version": 1}, keys alphabetical at
// every level, two-space indentation.
std::string serialize_export(const std::vector<Entry>& entries);

struct ImportOutcome {
  std::vector<Entry> entries;
  std::size_t added = 0;
  std::size_t duplicates = 0;
};

struct StoreOptions {
  // How long a command waits for another holder of the lock before it gives up.
  std::chrono::milliseconds lock_wait{3000};
  // Passed to every write of the file (tests stop a process between its steps).
  util::AtomicWriteOptions write;
};

class WhitelistStore {
 public:
  explicit WhitelistStore(std::filesystem::path folder, StoreOptions options = {});

  // Takes over `legacy` (the pages' older list) once per page origin. An invalid older
  // list, or one that would take the list past its limit, fails with kInvalidEntries and
  // changes nothing.
  std::vector<Entry> load(std::string_view origin, const std::vector<Entry>& legacy);
  // Applies the difference between `previous` and `next` to the stored list.
  std::vector<Entry> update(const std::vector<Entry>& previous, const std::vector<Entry>& next);
  ImportOutcome import_entries(const std::vector<Entry>& incoming);
  // The stored entries, read, checked and written back like every access.
  std::vector<Entry> entries();

  const std::filesystem::path& folder() const { return folder_; }

 private:
  // Runs `step` on the stored content under the lock, checks the result and writes it.
  void with_locked_store(const std::function<void(StoreContent&)>& step);
  StoreContent read_store() const;
  void write_store(const StoreContent& store) const;

  std::filesystem::path folder_;
  StoreOptions options_;
};

// <roaming application data>/com.sorvantide.vexum; throws StoreError when no home
// folder can be found.
std::filesystem::path default_store_folder();

}  // namespace sorvantide::qa_whitelist
