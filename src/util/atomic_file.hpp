#pragma once
// The one way the core replaces a file: write a temporary sibling, flush it to disk,
// then rename it over the target, so a reader never sees a half-written file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvantide::util {

// Returns an error text on failure; nullopt on success. The file ends up with `mode`
// (less the process umask), also when it replaces one with other permissions: pass
// owner_read | owner_write for a file that holds secrets.
std::optional<std::string> write_file_atomically(
    const std::filesystem::path& target, std::string_view contents,
    std::filesystem::perms mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                  std::filesystem::perms::group_read | std::filesystem::perms::others_read);

}  // namespace sorvantide::util
