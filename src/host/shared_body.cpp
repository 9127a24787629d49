#include "host/shared_body.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace sorvantide::host {
namespace {

std::string system_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

bool should_share_body(bool extension_announced, bool call_named, std::size_t body_size) {
  return extension_announced && call_named && body_size > kSharedBodyThreshold;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::release() { return std::exchange(fd_, -1); }

std::variant<UniqueFd, std::string> write_sealed_memfd(std::string_view bytes) {
  UniqueFd fd(::memfd_create("sorvantide-reply", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (fd.get() < 0) return system_error("cannot create a memory file");
  // Sized first, so the pages are allocated once rather than as the writes grow it.
  if (::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) return system_error("cannot size the memory file");
  // Written with pwrite, not through a mapping: the pages then never count towards
  // this process's resident memory, and F_SEAL_WRITE needs no writable mapping to exist.
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::pwrite(fd.get(), bytes.data() + written, bytes.size() - written, static_cast<off_t>(written));
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error("cannot write the memory file");
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    return system_error("cannot seal the memory file");
  }
  return fd;
}

}  // namespace sorvantide::host
