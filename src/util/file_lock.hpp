#pragma once
// An exclusive advisory lock (flock) on a lock file, shared by every thread, window and
// process that opens the same file. The wait is bounded: a command on the main thread
// must not freeze the interface while another process holds the lock.
#include <chrono>
#include <filesystem>
#include <string>
#include <variant>

namespace sorvantide::util {

class FileLock {
 public:
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // Closing the file releases the lock.
  ~FileLock();

 private:
  friend struct FileLockAccess;
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

struct LockTimedOut {};

// Opens (creating when missing) and locks `path`, waiting at most `max_wait` for another
// holder to let go. An error text when the file cannot be opened or locked.
std::variant<FileLock, LockTimedOut, std::string> lock_file_exclusively(const std::filesystem::path& path,
                                                                         std::chrono::milliseconds max_wait);

}  // namespace sorvantide::util
