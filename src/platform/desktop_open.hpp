#pragma once
// Hands an address or a folder to the desktop's default handler (the stand-in for
// the Windows shell's URL and Explorer hand-off). Nothing goes through a shell.
#include <filesystem>
#include <optional>
#include <string>

namespace sorvantide::platform {

// Returns an error text when no handler could be started.
std::optional<std::string> open_uri_with_default_handler(const std::string& uri);
// Shows a local folder in the desktop's file manager.
std::optional<std::string> open_folder_with_default_handler(const std::filesystem::path& folder);

}  // namespace sorvantide::platform
