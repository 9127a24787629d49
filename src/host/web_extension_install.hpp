#pragma once
// The web-process extension ships inside the executable; WebKit loads extensions only
// from a folder, so each start writes it into a private folder of the runtime dir.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <variant>

namespace sorvantide::host {

// The file name WebKit finds in the folder (it loads every "*.so" there).
inline constexpr const char* kWebExtensionFileName = "sorvantide-web-extension.so";

// Writes `module` into `<runtime_dir>/sorvantide-web-extension-<content hash>/`, a folder
// only this user may enter (0700), and returns that folder. Builds of other versions
// get folders of their own. A folder that exists but is not a private folder of this
// user (a link, another owner, open to others) is refused, never used. An error text on
// failure.
std::variant<std::filesystem::path, std::string> install_web_extension(const std::filesystem::path& runtime_dir,
                                                                       std::span<const std::uint8_t> module);

}  // namespace sorvantide::host
