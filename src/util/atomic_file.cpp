/*
 * Puts files in place so that a reader finds either the former state or the complete new contents.
 * The data goes to a temporary file beside the target and is flushed; only then does the file take
 * its final name, after which the folder is flushed too. One path replaces an existing target, the
 * other tries names in turn and replaces nothing. A separate function clears temporary files left
 * behind, matching them by name and age.
 */
#include "util/atomic_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace sorvantide::util {
namespace {
// Reads errno at the time of the call, so it has to run before any cleanup that may change it.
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
  // A bare file name has an empty parent path, which stands for the current folder.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno_text("cannot open folder " + folder.string());
  const bool synced = ::fsync(fd) == 0;
  auto error = synced ? std::nullopt : std::optional(errno_text("cannot flush folder " + folder.string()));
  ::close(fd);
  return error;
}

// Writes the temporary file `temp` completely and flushes it to disk; on failure the
// file is removed and the error text returned.
std::optional<std::string> write_temp(const std::filesystem::path& temp, const WriteContents& write,
                                      std::filesystem::perms mode) {
  // O_EXCL refuses an existing name, so a fixed temp_name that is still present makes the write
  // fail. That file was not created here, hence no unlink on this failure.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return errno_text("cannot create " + temp.string());
  FileSink sink(fd, temp);
  std::optional<std::string> error;
  try {
    error = write(sink);
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  // The flush has to precede the caller's rename; otherwise a power cut could leave the final name
  // on incomplete contents.
  if (!error && ::fsync(fd) != 0) error = errno_text("cannot flush " + temp.string());
  if (::close(fd) != 0 && !error) error = errno_text("cannot close " + temp.string());
  if (error) ::unlink(temp.c_str());
  return error;
}

// Gives `temp` the name `target` only while nothing holds that name. 0 when done, else
// the errno (EEXIST: the name is taken).
int rename_without_replacing(const std::filesystem::path& temp, const std::filesystem::path& target) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These three errors mean that the call is not supported here; any other, EEXIST included, is
  // the final answer.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // A file system without the no-replace rename: a second link fails just the same when
  // the name is taken; the temporary name is then dropped.
  if (::link(temp.c_str(), target.c_str()) != 0) return errno;
  ::unlink(temp.c_str());
  return 0;
}
}  // namespace

std::optional<std::string> FileSink::write(std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    // write may take fewer bytes than offered: if it takes 4 of 10, the next turn offers 6 from
    // offset 4.
    const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_text("cannot write " + path_.string());
    }
    written += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

std::optional<std::string> write_file_atomically(const std::filesystem::path& target, std::string_view contents,
                                                 std::filesystem::perms mode, const AtomicWriteOptions& options) {
  return write_file_atomically(target, [contents](FileSink& sink) { return sink.write(contents); }, mode, options);
}

std::optional<std::string> write_file_atomically(const std::filesystem::path& target, const WriteContents& write,
                                                 std::filesystem::perms mode, const AtomicWriteOptions& options) {
  const auto folder = target.parent_path();
  // The temporary file sits in the target's folder because rename cannot cross file systems.
  const auto temp = folder / (options.temp_name.empty() ? target.filename().string() + temp_suffix()
                                                        : options.temp_name);
  if (auto error = write_temp(temp, write, mode)) return error;
  if (options.before_rename) options.before_rename(temp);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    auto error = errno_text("cannot replace " + target.string());
    ::unlink(temp.c_str());
    return error;
  }
  // An error from here comes after the rename, so the target already holds the new contents.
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
    // The length test keeps prefix and suffix from sharing characters: "ab" and "bc" do not match
    // "abc", as 3 is less than 4.
    if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    struct stat status {};
    if (::lstat(entries->path().c_str(), &status) != 0) continue;
    const auto changed = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
    // Recent entries are kept because another writer may still be using them.
    if (now - changed < min_age) continue;
    std::error_code entry_error;
    // remove_all removes a link itself and never follows one inside a folder.
    fs::remove_all(entries->path(), entry_error);
    if (!entry_error) removed.push_back(entries->path());
  }
  return removed;
}

// With the signal ignored, a write past the process's file size limit fails with EFBIG and comes
// back as an error text instead of ending the process.
void ignore_file_size_signal() { ::signal(SIGXFSZ, SIG_IGN); }

CreateFileOutcome create_file_atomically(const std::filesystem::path& folder,
                                         const std::function<std::optional<std::string>(int)>& name_for,
                                         const WriteContents& write, std::filesystem::perms mode,
                                         const AtomicWriteOptions& options) {
  // Asked before anything is written: without a name there is nothing to do, and the default
  // temporary name is built from it.
  const auto first = name_for(0);
  if (!first) return NoFreeName{};
  const auto temp = folder / (options.temp_name.empty() ? *first + temp_suffix() : options.temp_name);
  if (auto error = write_temp(temp, write, mode)) return *error;
  if (options.before_rename) options.before_rename(temp);
  for (int number = 0;; ++number) {
    const auto name = number == 0 ? first : name_for(number);
    if (!name) {
      ::unlink(temp.c_str());
      return NoFreeName{};
    }
    const auto target = folder / *name;
    const int error = rename_without_replacing(temp, target);
    // The name is taken, so the next number is tried with the same finished temporary file; the
    // contents are written only once.
    if (error == EEXIST) continue;
    if (error != 0) {
      // errno_text reads errno, so the returned code is put back first.
      errno = error;
      auto text = errno_text("cannot name " + target.string());
      ::unlink(temp.c_str());
      return text;
    }
    // Unlike a replacement, the new file can be withdrawn, as nothing held this name before; the
    // caller gets either a flushed file or an error.
    if (auto failure = sync_folder(folder)) {
      ::unlink(target.c_str());
      return *failure;
    }
    return CreatedFile{target};
  }
}

}  // namespace sorvantide::util
