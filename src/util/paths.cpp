#include "util/paths.hpp"

#include <cstdlib>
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

std::filesystem::path runtime_dir() {
  if (auto runtime = env_path("XDG_RUNTIME_DIR")) return *runtime;
  std::error_code ec;
  auto temp = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : temp;
}

std::optional<std::filesystem::path> current_executable() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe;
}

}  // namespace sorvantide::util
