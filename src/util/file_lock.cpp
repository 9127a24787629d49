/*
 * Takes an exclusive flock by polling and hands the open descriptor to a FileLock, whose lifetime
 * is then the lock's. A move leaves -1 behind, so one object closes the descriptor. The lock file
 * itself stays on disk after release.
 */
#include "util/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace sorvantide::util {

struct FileLockAccess {
  static FileLock make(int fd) { return FileLock(fd); }
};

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::variant<FileLock, LockTimedOut, std::string> lock_file_exclusively(const std::filesystem::path& path,
                                                                         std::chrono::milliseconds max_wait) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return "cannot open " + path.string() + ": " + std::strerror(errno);
  // Owned from here on, so the failure returns below close the descriptor.
  FileLock lock = FileLockAccess::make(fd);
  // flock has no timed wait: try without blocking, backing off from 1 ms to 25 ms.
  const auto deadline = std::chrono::steady_clock::now() + max_wait;
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return "cannot lock " + path.string() + ": " + std::strerror(errno);
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return LockTimedOut{};
    // With a max_wait of 10 ms the pauses are 1, 2, 4 and the remaining 3 ms, then one last try
    // follows. A max_wait of 0 still gets one try.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(25));
  }
}

}  // namespace sorvantide::util
