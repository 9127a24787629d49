#include "host/web_extension_install.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "util/atomic_file.hpp"
#include "util/sha256.hpp"

namespace sorvantide::host {
namespace {

constexpr std::size_t kHashCharacters = 16;

std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// Creates the folder, or accepts an existing one only when it is a real folder of this
// user that nobody else may enter: the extension is code the web process will run.
std::optional<std::string> make_private_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return system_error("cannot create " + folder.string());
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return system_error("cannot inspect " + folder.string());
  if (!S_ISDIR(info.st_mode)) return folder.string() + " is not a folder";
  if (info.st_uid != ::geteuid()) return folder.string() + " belongs to another user";
  if ((info.st_mode & 0077) != 0) return folder.string() + " is open to other users";
  return std::nullopt;
}

}  // namespace

std::variant<std::filesystem::path, std::string> install_web_extension(const std::filesystem::path& runtime_dir,
                                                                       std::span<const std::uint8_t> module) {
  if (module.empty()) return std::string("the executable carries no web extension");
  const std::string_view bytes(reinterpret_cast<const char*>(module.data()), module.size());
  const auto folder = runtime_dir / ("sorvantide-web-extension-" + util::sha256_hex(bytes).substr(0, kHashCharacters));
  if (auto error = make_private_folder(folder)) return *error;
  if (auto error = util::write_file_atomically(folder / kWebExtensionFileName, bytes)) return *error;
  return folder;
}

}  // namespace sorvantide::host
