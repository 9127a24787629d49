#pragma once
// The one way the core replaces a file: write a temporary sibling, flush it to disk,
// then rename it over the target, so a reader never sees a half-written file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvantide::util {

// Returns an error text on failure; nullopt on success.
std::optional<std::string> write_file_atomically(const std::filesystem::path& target,
                                                 std::string_view contents);

}  // namespace sorvantide::util
