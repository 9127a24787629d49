#pragma once
// Where the application keeps its files. The Windows design names two folders:
// the local application-data folder (%LOCALAPPDATA%) and the roaming one (%APPDATA%).
// On Linux both map to the XDG data folder; the sub-folder names stay the same.
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace sorvantide::util {

// $XDG_DATA_HOME, else $HOME/.local/share; nullopt when neither can be found.
std::optional<std::filesystem::path> local_app_data_dir();
std::optional<std::filesystem::path> roaming_app_data_dir();
// $XDG_RUNTIME_DIR; without it, a folder of this user's own in the temporary folder,
// "sorvantide-<user id>", made private (see make_private_folder) so that no other user
// can take the names the application keeps there. An error text when it is not private.
std::variant<std::filesystem::path, std::string> runtime_dir();

// Creates `folder` with mode 0700, or accepts an existing one only when it is a real
// folder (not a link) of this user that nobody else may enter; an error text otherwise.
std::optional<std::string> make_private_folder(const std::filesystem::path& folder);
// The user's home folder ($HOME), nullopt when unset.
std::optional<std::filesystem::path> home_dir();
// Full path of the running executable (/proc/self/exe), nullopt when unavailable.
std::optional<std::filesystem::path> current_executable();

}  // namespace sorvantide::util
