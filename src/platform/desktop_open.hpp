#pragma once
// Hands an address or a folder to the desktop's default handler (the stand-in for
// the Windows shell's URL and Explorer hand-off). Nothing goes through a shell.
#include <optional>
#include <string>

namespace sorvantide::platform {

// Returns an error text when no handler could be started.
std::optional<std::string> open_uri_with_default_handler(const std::string& uri);

}  // namespace sorvantide::platform

namespace sorvantide::platform {

// Shows `folder` in the desktop's file manager. When `item` (a file inside it) exists and
// the session has a file manager that takes the freedesktop "show items" call, the folder
// opens with the file selected; otherwise the folder opens through its default handler.
// Returns an error text when neither could be started. Does not wait for the file manager.
std::optional<std::string> show_in_file_manager(const std::string& folder, const std::string& item);

}  // namespace sorvantide::platform
