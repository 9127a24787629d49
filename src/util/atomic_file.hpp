#pragma once
// The one way the core replaces a file: write a temporary sibling, flush it to disk,
// rename it over the target and flush the folder, so a reader never sees a half-written
// file and a crash at any step leaves either the old or the new content.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

// Returns an error text on failure (the target then keeps its previous content and the
// temporary file is removed); nullopt on success. The file ends up with `mode` (less
// the process umask), also when it replaces one with other permissions: pass
// owner_read | owner_write for a file that holds secrets.
std::optional<std::string> write_file_atomically(const std::filesystem::path& target, std::string_view contents,
                                                 std::filesystem::perms mode = kSharedFileMode,
                                                 const AtomicWriteOptions& options = {});

}  // namespace sorvantide::util
