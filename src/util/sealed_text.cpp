/*
 * Owns one memory-file descriptor together with the size of its text. A writer calls create, fills
 * the file through write_at and finishes with seal; of does all three in one go. A receiver passes
 * a descriptor to adopt, which checks the seals before wrapping it, and then reads through
 * read_all or read_in_pieces. A descriptor of -1 marks an object that owns nothing, which is how
 * moves and release keep the file from being closed twice.
 */
#include "util/sealed_text.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "util/large_buffer.hpp"

namespace sorvantide::util {
namespace {

std::string system_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::variant<SealedText, std::string> SealedText::create(std::size_t size) {
  // Seals can only be added later because MFD_ALLOW_SEALING is given here.
  const int fd = ::memfd_create("sorvantide-reply", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return system_error("cannot create a memory file");
  // Wrapped before the sizing, so that the destructor closes fd if that step fails.
  SealedText text(fd, size);
  // Sized first, so that writes in any order land inside it.
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return system_error("cannot size the memory file");
  return text;
}

std::variant<SealedText, std::string> SealedText::of(std::string_view bytes) {
  auto made = create(bytes.size());
  auto* text = std::get_if<SealedText>(&made);
  if (text == nullptr) return made;
  // On either failure made goes out of scope and closes the half-finished file.
  if (auto failure = text->write_at(0, bytes)) return *failure;
  if (auto failure = text->seal()) return *failure;
  return made;
}

std::variant<SealedText, std::string> SealedText::adopt(int fd) {
  if (fd < 0) return std::string("no memory file");
  // F_SEAL_SEAL is not asked for: seals can be added but never removed, so these three hold once
  // they are seen.
  constexpr int kNeeded = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
  const int seals = ::fcntl(fd, F_GET_SEALS);
  struct stat info {};
  // The text is built before close runs, since close may change errno.
  std::string error;
  if (seals < 0) {
    error = system_error("not a sealable memory file");
  } else if ((seals & kNeeded) != kNeeded) {
    error = "the memory file is not sealed against change";
  } else if (::fstat(fd, &info) != 0) {
    error = system_error("cannot read the memory file's size");
  } else {
    // The one path that keeps fd open, as the returned object now owns it.
    return SealedText(fd, static_cast<std::size_t>(info.st_size));
  }
  ::close(fd);
  return error;
}

SealedText::SealedText(SealedText&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

SealedText& SealedText::operator=(SealedText&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its dead number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

SealedText::~SealedText() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> SealedText::write_at(std::size_t offset, std::string_view bytes) {
  // Written as a subtraction because offset plus length could wrap around. With size 10 and offset
  // 8, three bytes are refused since only 2 remain.
  if (offset > size_ || bytes.size() > size_ - offset) return "a write past the end of the memory file";
  std::size_t written = 0;
  while (written < bytes.size()) {
    // pwrite may store less than asked, so the loop carries on from what was written. It uses no
    // shared file position, which lets threads write side by side.
    const ssize_t n = ::pwrite(fd_, bytes.data() + written, bytes.size() - written,
                               static_cast<off_t>(offset + written));
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error("cannot write the memory file");
    }
    // Counted as a failure, as retrying could loop forever.
    if (n == 0) return "cannot write the memory file: no progress";
    written += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

std::optional<std::string> SealedText::seal() {
  // Call it after the last write_at. F_SEAL_SEAL also locks the set of seals, so a second call
  // fails.
  if (::fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    return system_error("cannot seal the memory file");
  }
  return std::nullopt;
}

std::optional<std::string> SealedText::read_all() const {
  std::string out;
  reserve_large(out, size_);
  out.resize(size_);
  std::size_t filled = 0;
  while (filled < size_) {
    const ssize_t n = ::pread(fd_, out.data() + filled, size_ - filled, static_cast<off_t>(filled));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before size_ bytes. An empty text never gets here and comes back
    // as an empty string, not nullopt.
    if (n <= 0) return std::nullopt;
    filled += static_cast<std::size_t>(n);
  }
  return out;
}

std::optional<std::string> SealedText::read_in_pieces(std::size_t piece, const PieceReader& take) const {
  // piece must be above zero for a non-empty text, or the zero-byte read below is taken for an
  // early end.
  std::string buffer(std::min(piece, size_), '\0');
  for (std::size_t at = 0; at < size_;) {
    const std::size_t wanted = std::min(buffer.size(), size_ - at);
    const ssize_t n = ::pread(fd_, buffer.data(), wanted, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return system_error("cannot read the memory file");
    if (n == 0) return "cannot read the memory file: it ended early";
    // The view is valid only during this call, because the next read reuses the buffer. Full reads
    // of a 10-byte text with piece 4 hand over 4, 4 and 2 bytes.
    if (auto error = take(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return error;
    at += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

int SealedText::release() {
  size_ = 0;
  return std::exchange(fd_, -1);
}

}  // namespace sorvantide::util
