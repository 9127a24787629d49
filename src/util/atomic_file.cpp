#include "util/atomic_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace sorvantide::util {
namespace {
std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

constexpr std::string_view kTempInfix = ".tmp-";

std::string temp_suffix() {
  std::random_device device;
  std::uniform_int_distribution<unsigned> digit(0, 15);
  std::string suffix(kTempInfix);
  for (int i = 0; i < 12; ++i) suffix += "0123456789abcdef"[digit(device)];
  return suffix;
}

// Makes the rename itself durable: without it a power cut may bring back the old entry.
std::optional<std::string> sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno_text("cannot open folder " + folder.string());
  const bool synced = ::fsync(fd) == 0;
  auto error = synced ? std::nullopt : std::optional(errno_text("cannot flush folder " + folder.string()));
  ::close(fd);
  return error;
}
}  // namespace

std::optional<std::string> write_file_atomically(const std::filesystem::path& target, std::string_view contents,
                                                 std::filesystem::perms mode, const AtomicWriteOptions& options) {
  const auto folder = target.parent_path();
  const auto temp = folder / (options.temp_name.empty() ? target.filename().string() + temp_suffix()
                                                        : options.temp_name);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return errno_text("cannot create " + temp.string());
  std::size_t written = 0;
  while (written < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      auto error = errno_text("cannot write " + temp.string());
      ::close(fd);
      ::unlink(temp.c_str());
      return error;
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    auto error = errno_text("cannot flush " + temp.string());
    ::close(fd);
    ::unlink(temp.c_str());
    return error;
  }
  if (::close(fd) != 0) {
    auto error = errno_text("cannot close " + temp.string());
    ::unlink(temp.c_str());
    return error;
  }
  if (options.before_rename) options.before_rename(temp);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    auto error = errno_text("cannot replace " + target.string());
    ::unlink(temp.c_str());
    return error;
  }
  return sync_folder(folder);
}

std::string default_temp_prefix(const std::filesystem::path& target) {
  return target.filename().string() + std::string(kTempInfix);
}

std::vector<std::filesystem::path> remove_leftovers(const std::filesystem::path& folder, std::string_view prefix,
                                                    std::string_view suffix, std::chrono::seconds min_age) {
  namespace fs = std::filesystem;
  std::vector<fs::path> removed;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return removed;
  const auto now = std::chrono::system_clock::now();
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) break;
    const std::string name = entries->path().filename().string();
    if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    struct stat status {};
    if (::lstat(entries->path().c_str(), &status) != 0) continue;
    const auto changed = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
    if (now - changed < min_age) continue;
    std::error_code entry_error;
    // remove_all removes a link itself and never follows one inside a folder.
    fs::remove_all(entries->path(), entry_error);
    if (!entry_error) removed.push_back(entries->path());
  }
  return removed;
}

void ignore_file_size_signal() { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace sorvantide::util
