/*
 * Decides whether a reply goes through shared memory and gives each file descriptor a single
 * owner, while util::SealedText makes the sealed file itself.
 */
#include "host/shared_body.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "util/sealed_text.hpp"

namespace sorvantide::host {
bool should_share_body(bool extension_announced, bool call_named, std::size_t body_size) {
  // The threshold itself stays plain: 1048576 bytes go in the response, 1048577 are shared.
  return extension_announced && call_named && body_size > kSharedBodyThreshold;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this test, self-assignment would close the descriptor it is meant to keep.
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
  auto text = util::SealedText::of(bytes);
  if (auto* failure = std::get_if<std::string>(&text)) return std::move(*failure);
  return UniqueFd(std::get<util::SealedText>(text).release());
}

}  // namespace sorvantide::host
