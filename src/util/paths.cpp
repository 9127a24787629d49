/*
 * Derives the application's folders from environment variables, counting an empty variable as
 * unset. When the runtime folder has to go into the shared temporary folder, it must first pass
 * make_private_folder, whose error text is handed on to the caller.
 */
#include "util/paths.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace sorvantide::util {
namespace {
std::optional<std::filesystem::path> env_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}
}  // namespace

std::optional<std::filesystem::path> home_dir() { return env_path("HOME"); }

std::optional<std::filesystem::path> local_app_data_dir() {
  if (auto xdg = env_path("XDG_DATA_HOME")) return xdg;
  if (auto home = home_dir()) return *home / ".local" / "share";
  return std::nullopt;
}

std::optional<std::filesystem::path> roaming_app_data_dir() { return local_app_data_dir(); }

std::optional<std::string> make_private_folder(const std::filesystem::path& folder) {
  auto failure = [&](const std::string& what) { return what + " " + folder.string() + ": " + std::strerror(errno); };
  // An existing name is no error yet: the checks below decide about whatever holds it. Creating
  // first leaves no gap between a check and the creation.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return failure("cannot create");
  struct stat info {};
  // lstat looks at a link itself, so a link to a folder fails the next test instead of being
  // followed.
  if (::lstat(folder.c_str(), &info) != 0) return failure("cannot inspect");
  if (!S_ISDIR(info.st_mode)) return folder.string() + " is not a folder";
  if (info.st_uid != ::geteuid()) return folder.string() + " belongs to another user";
  // The mask covers all group and other bits: 0700 passes, 0750 does not.
  if ((info.st_mode & 0077) != 0) return folder.string() + " is open to other users";
  return std::nullopt;
}

std::variant<std::filesystem::path, std::string> runtime_dir() {
  if (auto runtime = env_path("XDG_RUNTIME_DIR")) return *runtime;
  std::error_code ec;
  auto temp = std::filesystem::temp_directory_path(ec);
  // The lookup fails, for instance, when TMPDIR names something that is not a folder.
  if (ec) temp = "/tmp";
  auto folder = temp / ("sorvantide-" + std::to_string(::geteuid()));
  if (auto error = make_private_folder(folder)) return *error;
  return folder;
}

std::optional<std::filesystem::path> current_executable() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe;
}

}  // namespace sorvantide::util
