#pragma once
// The one way the core replaces a file: write a temporary sibling, flush it to disk,
// rename it over the target and flush the folder, so a reader never sees a half-written
// file and a crash at any step leaves either the old or the new content.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sorvantide::util {

// rw-r--r--: what a file the user may share gets.
inline constexpr std::filesystem::perms kSharedFileMode =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read |
    std::filesystem::perms::others_read;

struct AtomicWriteOptions {
  // Name of the temporary sibling; empty means the target's name with a random suffix.
  std::string temp_name;
  // Runs once the temporary file is complete on disk, just before the rename. Tests use
  // it to stop a process between the two steps.
  std::function<void(const std::filesystem::path& temp)> before_rename;
};

// Where a writer puts the new content, piece by piece, as it is produced.
class FileSink {
 public:
  explicit FileSink(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  // Writes every byte; an error text when the system refuses.
  std::optional<std::string> write(std::string_view bytes);

 private:
  int fd_;
  std::filesystem::path path_;
};

// Produces the content into the sink; an error text stops the write (nothing is kept).
using WriteContents = std::function<std::optional<std::string>(FileSink& sink)>;

// Returns an error text on failure (the target then keeps its previous content and the
// temporary file is removed); nullopt on success. The file ends up with `mode` (less
// the process umask), also when it replaces one with other permissions: pass
// owner_read | owner_write for a file that holds secrets.
std::optional<std::string> write_file_atomically(const std::filesystem::path& target, std::string_view contents,
                                                 std::filesystem::perms mode = kSharedFileMode,
                                                 const AtomicWriteOptions& options = {});
// The same, with the content written by `write` as it is produced.
std::optional<std::string> write_file_atomically(const std::filesystem::path& target, const WriteContents& write,
                                                 std::filesystem::perms mode = kSharedFileMode,
                                                 const AtomicWriteOptions& options = {});

// A new file that never replaces another: the content goes to a temporary file in
// `folder` first, and once complete on disk takes the first of the names `name_for(0)`,
// `name_for(1)`, … that nothing (no file, folder or link) holds; `name_for` answers
// nullopt when it has no more names. On any failure nothing is left under any of the
// names and the temporary file is removed.
struct CreatedFile {
  std::filesystem::path path;
};
struct NoFreeName {};
using CreateFileOutcome = std::variant<CreatedFile, NoFreeName, std::string>;
CreateFileOutcome create_file_atomically(const std::filesystem::path& folder,
                                         const std::function<std::optional<std::string>(int)>& name_for,
                                         const WriteContents& write, std::filesystem::perms mode = kSharedFileMode,
                                         const AtomicWriteOptions& options = {});

// The prefix of the temporary siblings write_file_atomically names itself for `target`
// ("config.json.tmp-"), for remove_leftovers.
std::string default_temp_prefix(const std::filesystem::path& target);

// Removes what writes or operations that never finished (the process was killed, the disk
// filled) left in `folder`: the entries whose names start with `prefix` and end with
// `suffix`, files or whole folders (a link is removed itself, never followed), last
// changed at least `min_age` ago. Call it only where no live write can own such a name:
// under the lock every writer holds, at the start of the one operation that makes them,
// or with an age no live write reaches. Answers the paths removed; one that cannot be
// removed is left.
std::vector<std::filesystem::path> remove_leftovers(const std::filesystem::path& folder, std::string_view prefix,
                                                    std::string_view suffix,
                                                    std::chrono::seconds min_age = std::chrono::seconds(0));

// Writes past the process's file-size limit (RLIMIT_FSIZE) fail with EFBIG instead of
// ending the process with SIGXFSZ, so a replace under the limit reports its error and
// leaves the target as it was. Called once at start by every executable that writes files.
void ignore_file_size_signal();

}  // namespace sorvantide::util
