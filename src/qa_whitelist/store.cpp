/*
 * Keeps the whitelist in one JSON file that is read whole, changed in memory and replaced whole,
 * with no copy cached between calls. load, update and import_entries check their lists before
 * taking the lock, then pass their change as a step to with_locked_store, which reads, runs the
 * step, checks the result and writes. Steps compare entries through hashed keys rather than
 * pairwise, so a list near the limit stays cheap to merge. A throw at any point before the write
 * leaves the stored list as it was.
 */
#include "qa_whitelist/store.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <unordered_set>
#include <variant>

#include "util/atomic_file.hpp"
#include "util/file_lock.hpp"
#include "util/paths.hpp"
#include "util/stored_file.hpp"
#include "util/uuid.hpp"

namespace sorvantide::qa_whitelist {
namespace {

inline constexpr char kAppFolderName[] = "com.sorvantide.vexum";
// The prefix and suffix serve both to name a new temporary file and to find leftovers, so
// write_store and the clean-up in with_locked_store must keep using the same pair.
inline constexpr std::string_view kTempPrefix = "whitelist-";
inline constexpr std::string_view kTempSuffix = ".tmp";
// Ten thousand entries of a few kilobytes each; a larger file is refused before it is read.
inline constexpr std::uint64_t kMaxStoreBytes = 64 * 1024 * 1024;

// Entries that differ only in category name collapse into one key, so the set can be smaller than
// the list.
std::unordered_set<std::string> same_keys(const std::vector<Entry>& entries) {
  std::unordered_set<std::string> keys;
  keys.reserve(entries.size());
  for (const auto& entry : entries) keys.insert(same_entry_key(entry));
  return keys;
}

void require_valid(const std::vector<Entry>& entries) {
  if (!entries_are_valid(entries)) throw StoreError(kInvalidEntries);
}

// Removes, in place and in order, the entries whose same-entry key is in `keys`.
void remove_matching(std::vector<Entry>& entries, const std::unordered_set<std::string>& keys) {
  std::erase_if(entries, [&](const Entry& entry) { return keys.contains(same_entry_key(entry)); });
}

}  // namespace

StoreContent parse_store(std::string_view text) {
  // A repeated key is refused here because an ordinary parse would silently keep just one of the
  // two values, and the next write would then drop the other for good.
  const Json document = util::parse_json_without_duplicate_keys(text);
  if (!document.is_object()) {
    throw std::runtime_error(std::string("invalid type: ") + document.type_name() + ", expected the whitelist store");
  }
  const auto entries = document.find("entries");
  if (entries == document.end()) throw std::runtime_error("missing field `entries`");
  StoreContent store;
  store.entries = entries_from_json(*entries);
  const auto origins = document.find("migratedOrigins");
  // Null counts as absent and gives an empty list of origins, while any other non-list is an
  // error.
  if (origins != document.end() && !origins->is_null()) {
    if (!origins->is_array()) throw std::runtime_error("invalid type: expected a list for field `migratedOrigins`");
    for (const auto& origin : *origins) {
      if (!origin.is_string()) throw std::runtime_error("invalid type: expected text in field `migratedOrigins`");
      store.migrated_origins.push_back(origin.get<std::string>());
    }
  }
  return store;
}

std::string serialize_store(const StoreContent& store) {
  OrderedJson document;
  document["entries"] = entries_to_json(store.entries);
  document["migratedOrigins"] = store.migrated_origins;
  return document.dump(2);
}

std::string serialize_export(const std::vector<Entry>& entries) {
  // Json keeps its keys sorted, which gives the export's alphabetical order.
  Json list = Json::array();
  // Converting to Json re-sorts the entry's own keys as well, so rule, expression, language,
  // categoryName come out as categoryName, expression, language, rule.
  for (const auto& entry : entries) list.push_back(Json(entry_to_json(entry)));
  Json document;
  document["entries"] = std::move(list);
  document["format"] = "sorvantide-whitelist";
  document["version"] = 1;
  return document.dump(2);
}

std::filesystem::path default_store_folder() {
  const auto roaming = util::roaming_app_data_dir();
  if (!roaming) throw StoreError("The roaming application-data folder is unavailable");
  return *roaming / kAppFolderName;
}

WhitelistStore::WhitelistStore(std::filesystem::path folder, StoreOptions options)
    : folder_(std::move(folder)), options_(std::move(options)) {}

StoreContent WhitelistStore::read_store() const {
  const auto path = folder_ / kStoreFileName;
  auto read = util::read_stored_file(path, kMaxStoreBytes);
  if (auto* error = std::get_if<util::StoredFileError>(&read)) {
    // A missing file is the normal first run and reads as an empty store. Other read problems must
    // throw: treating them as empty would let the write that follows replace a list that merely
    // could not be read.
    if (error->problem == util::StoredFileProblem::missing) return {};
    throw StoreError("cannot read " + path.string() + ": " + error->reason);
  }
  StoreContent store;
  try {
    store = parse_store(std::get<std::string>(read));
  } catch (const std::exception& error) {
    // Parser and field errors become StoreError with their text unchanged, so callers have one
    // failure type to handle.
    throw StoreError(error.what());
  }
  require_valid(store.entries);
  return store;
}

void WhitelistStore::write_store(const StoreContent& store) const {
  // Works on a copy of the options because the temporary name is new for each write, while
  // options_ stays the same for the life of the store.
  util::AtomicWriteOptions write = options_.write;
  write.temp_name = std::string(kTempPrefix) + util::random_uuid_v4() + std::string(kTempSuffix);
  if (auto error = util::write_file_atomically(folder_ / kStoreFileName, serialize_store(store), util::kSharedFileMode, write)) {
    throw StoreError(*error);
  }
}

void WhitelistStore::with_locked_store(const std::function<void(StoreContent&)>& step) {
  std::error_code ec;
  // The folder has to exist before the lock is taken, since the lock file lives inside it. An
  // existing folder is not an error.
  std::filesystem::create_directories(folder_, ec);
  if (ec) throw StoreError("cannot create " + folder_.string() + ": " + ec.message());
  auto lock = util::lock_file_exclusively(folder_ / kLockFileName, options_.lock_wait);
  if (std::holds_alternative<util::LockTimedOut>(lock)) throw StoreError(kStoreBusy);
  if (auto* error = std::get_if<std::string>(&lock)) throw StoreError(*error);
  // Every write holds this lock, so a temporary file found now is one a killed or
  // failed write left behind.
  util::remove_leftovers(folder_, kTempPrefix, kTempSuffix);
  // Read only once the lock is held; content read earlier could be outdated by another process and
  // would overwrite its change.
  StoreContent store = read_store();
  step(store);
  // A step can push a valid list past kMaxEntries, so the result is checked again before it
  // reaches the disk. With 9,995 stored entries, an import of six new ones makes 10,001 and fails
  // as a whole.
  require_valid(store.entries);
  write_store(store);
}  // the lock file closes here, on success and on every failure

std::vector<Entry> WhitelistStore::load(std::string_view origin, const std::vector<Entry>& legacy) {
  // The older list is checked like any other list before the file is touched: an
  // invalid one, or a merge past the list's limit, fails the load and leaves the origin
  // untaken, so none of its entries is lost.
  require_valid(legacy);
  if (origin.size() > kMaxOriginBytes) throw StoreError(kInvalidOrigin);
  std::vector<Entry> result;
  with_locked_store([&](StoreContent& store) {
    const bool migrated = std::find(store.migrated_origins.begin(), store.migrated_origins.end(), origin) !=
                          store.migrated_origins.end();
    if (!migrated) {
      // The keys start with the stored entries and grow with each one taken, so duplicates within
      // the older list are dropped too: stored A with legacy A, B, B gives A, B.
      auto keys = same_keys(store.entries);
      for (const auto& entry : legacy) {
        if (keys.insert(same_entry_key(entry)).second) store.entries.push_back(entry);
      }
      // The origin is recorded in the same write as its entries, so both are saved or neither is.
      // Later loads from this origin ignore `legacy`, which keeps entries deleted since then from
      // coming back.
      store.migrated_origins.emplace_back(origin);
    }
    result = store.entries;
  });
  return result;
}

// Works on the difference rather than storing `next`, so entries another window added meanwhile
// survive. With A, B, D stored, previous A, B and next B, C, A is removed, C is appended and the
// result is B, D, C.
std::vector<Entry> WhitelistStore::update(const std::vector<Entry>& previous, const std::vector<Entry>& next) {
  require_valid(previous);
  require_valid(next);
  std::vector<Entry> result;
  with_locked_store([&](StoreContent& store) {
    // Entries the user deleted: in `previous`, in no form in `next`.
    const auto kept = same_keys(next);
    std::unordered_set<std::string> deleted;
    for (const auto& entry : previous) {
      // Compared without the category name, so an entry whose category alone changed is not a
      // deletion; it is handled below as a change.
      if (!kept.contains(same_entry_key(entry))) deleted.insert(same_entry_key(entry));
    }
    remove_matching(store.entries, deleted);

    // Entries the user added or changed: their stored forms make way for the new ones.
    std::unordered_set<std::string> unchanged;
    // These keys include the category name, unlike those above, so a new category makes an entry
    // count as changed.
    for (const auto& entry : previous) unchanged.insert(exact_entry_key(entry));
    std::vector<const Entry*> changed;
    std::unordered_set<std::string> changed_keys;
    for (const auto& entry : next) {
      // An entry the user left alone is skipped even if the store no longer holds it, so a
      // deletion made in another window is not undone.
      if (unchanged.contains(exact_entry_key(entry))) continue;
      // The pointers refer to elements of `next`, which outlives the step and is not modified.
      changed.push_back(&entry);
      changed_keys.insert(same_entry_key(entry));
    }
    remove_matching(store.entries, changed_keys);
    auto present = same_keys(store.entries);
    for (const Entry* entry : changed) {
      // A changed entry moves to the end of the list. If `next` holds the same entry twice, the
      // first one wins.
      if (present.insert(same_entry_key(*entry)).second) store.entries.push_back(*entry);
    }
    result = store.entries;
  });
  return result;
}

ImportOutcome WhitelistStore::import_entries(const std::vector<Entry>& incoming) {
  require_valid(incoming);
  ImportOutcome outcome;
  with_locked_store([&](StoreContent& store) {
    auto present = same_keys(store.entries);
    for (const auto& entry : incoming) {
      // An entry already stored keeps its stored category name; the incoming one is only counted.
      // A repeat within `incoming` counts as a duplicate too, so added plus duplicates equals the
      // size of `incoming`.
      if (present.insert(same_entry_key(entry)).second) {
        store.entries.push_back(entry);
        ++outcome.added;
      } else {
        ++outcome.duplicates;
      }
    }
    outcome.entries = store.entries;
  });
  return outcome;
}

std::vector<Entry> WhitelistStore::entries() {
  std::vector<Entry> result;
  // Goes through the same lock and write as a change, so it can fail with kStoreBusy, and it
  // creates the file on first use.
  with_locked_store([&](StoreContent& store) { result = store.entries; });
  return result;
}

}  // namespace sorvantide::qa_whitelist
