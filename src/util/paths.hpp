#pragma once
// Where the application keeps its files. The Windows design names two folders:
// the local application-data folder (%LOCALAPPDATA%) and the roaming one (%APPDATA%).
// On Linux both map to the XDG data folder; the sub-folder names stay the same.
#include <filesystem>
#include <optional>

namespace sorvantide::util {

// $XDG_DATA_HOME, else $HOME/.local/share; nullopt when neither can be found.
std::optional<std::filesystem::path> local_app_data_dir();
std::optional<std::filesystem::path> roaming_app_data_dir();
// $XDG_RUNTIME_DIR, else the temporary folder.
std::filesystem::path runtime_dir();
// The user's home folder ($HOME), nullopt when unset.
std::optional<std::filesystem::path> home_dir();
// Full path of the running executable (/proc/self/exe), nullopt when unavailable.
std::optional<std::filesystem::path> current_executable();

}  // namespace sorvantide::util
