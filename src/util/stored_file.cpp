/*
 * Reads a whole regular file into memory under a size cap. read_stored_file opens the path, checks
 * type and size on the open descriptor, then reads until end of file while the buffer grows as
 * needed. Every failure becomes a StoredFileError, built by the two helpers, and Descriptor closes
 * the file on each way out.
 */
#include "util/stored_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sorvantide::util {
namespace {

StoredFileError error_from_errno(int error) {
  // What open(2) answers for a socket.
  if (error == ENXIO) return {StoredFileProblem::not_regular, "not a regular file"};
  // ENOTDIR means that a part of the path is not a folder, so no such file can exist. Other
  // errors, such as denied permission, count as unreadable.
  const auto problem = error == ENOENT || error == ENOTDIR ? StoredFileProblem::missing : StoredFileProblem::unreadable;
  return {problem, std::strerror(error)};
}

StoredFileError too_large(std::uint64_t max_bytes) {
  return {StoredFileProblem::too_large, "larger than " + std::to_string(max_bytes) + " bytes"};
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::variant<std::string, StoredFileError> read_stored_file(const std::filesystem::path& path,
                                                            std::uint64_t max_bytes) {
  // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one forever.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return error_from_errno(errno);
  struct stat status {};
  // Asked of the descriptor and not the path, so the file checked is the file read even if the
  // path is replaced meanwhile.
  if (::fstat(file.get(), &status) != 0) return error_from_errno(errno);
  if (!S_ISREG(status.st_mode)) return StoredFileError{StoredFileProblem::not_regular, "not a regular file"};
  if (static_cast<std::uint64_t>(status.st_size) > max_bytes) return too_large(max_bytes);

  // One byte past the size found tells a file that grew meanwhile.
  std::string bytes(static_cast<std::size_t>(status.st_size) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    // A full buffer means more data than expected. With a size of 100 and a cap of 150 it starts
    // at 101 bytes and grows to 151; filling that too proves the cap exceeded. It always grows
    // here, as a zero-byte read would look like end of file.
    if (filled == bytes.size()) {
      if (filled > max_bytes) return too_large(max_bytes);
      bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes + 1, std::uint64_t{filled} * 2)));
    }
    const ssize_t n = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return error_from_errno(errno);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled > max_bytes) return too_large(max_bytes);
  // Cuts off the spare byte and whatever room growth left unused.
  bytes.resize(filled);
  return bytes;
}

}  // namespace sorvantide::util
