#pragma once
// Large command replies skip the custom-scheme response body, which WebKit copies to
// the page in small chunks: the host writes the reply into a sealed memory file and
// hands it to the page's own process, where the web extension makes the string.
// See docs/ipc.md ("Large replies").
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace sorvantide::host {

// Replies up to this size travel as plain response bodies: below it the shared path
// gains nothing over the engine's copy.
inline constexpr std::size_t kSharedBodyThreshold = 1024 * 1024;

// Whether a reply body goes through shared memory: only when the page's extension has
// announced itself, the call named itself (a bridge call) and the body is large.
bool should_share_body(bool extension_announced, bool call_named, std::size_t body_size);

// An owned file descriptor, closed when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  int release();

 private:
  int fd_ = -1;
};

// An anonymous memory file holding exactly `bytes`, sealed so that nobody holding the
// descriptor (the web process) can change, grow or shrink it. An error text on failure.
std::variant<UniqueFd, std::string> write_sealed_memfd(std::string_view bytes);

}  // namespace sorvantide::host
