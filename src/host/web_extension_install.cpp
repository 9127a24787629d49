/*
 * Puts the embedded module on disk: it names a folder after the module's hash, has the folder
 * created, then writes the file into it, and returns the folder or the first error met.
 */
#include "host/web_extension_install.hpp"

#include <string_view>

#include "util/atomic_file.hpp"
#include "util/paths.hpp"
#include "util/sha256.hpp"

namespace sorvantide::host {
namespace {

constexpr std::size_t kHashCharacters = 16;

}  // namespace

std::variant<std::filesystem::path, std::string> install_web_extension(const std::filesystem::path& runtime_dir,
                                                                       std::span<const std::uint8_t> module) {
  if (module.empty()) return std::string("the executable carries no web extension");
  const std::string_view bytes(reinterpret_cast<const char*>(module.data()), module.size());
  // Equal bytes give an equal name, so a later start with the same module lands on the same
  // folder.
  const auto folder = runtime_dir / ("sorvantide-web-extension-" + util::sha256_hex(bytes).substr(0, kHashCharacters));
  if (auto error = util::make_private_folder(folder)) return *error;
  if (auto error = util::write_file_atomically(folder / kWebExtensionFileName, bytes)) return *error;
  return folder;
}

}  // namespace sorvantide::host
