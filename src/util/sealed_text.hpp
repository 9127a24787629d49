#pragma once
// A large text handed to another process (the web process) as an anonymous memory file:
// written once, then sealed so that whoever holds the descriptor can read it but never
// change, grow or shrink it. Written with pwrite, not through a mapping, so its pages
// never count towards the writer's resident memory.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace sorvantide::util {

class SealedText {
 public:
  // A memory file of `size` bytes to be written; an error text when none can be made.
  static std::variant<SealedText, std::string> create(std::size_t size);
  // A sealed memory file holding exactly `bytes`.
  static std::variant<SealedText, std::string> of(std::string_view bytes);
  // Takes over `fd`, a memory file that another process wrote and sealed: its size is
  // what the file holds. Refused (and `fd` closed) unless sealed against writes and
  // against growing and shrinking, so that what is read from it cannot change meanwhile.
  static std::variant<SealedText, std::string> adopt(int fd);

  SealedText(SealedText&& other) noexcept;
  SealedText& operator=(SealedText&& other) noexcept;
  SealedText(const SealedText&) = delete;
  SealedText& operator=(const SealedText&) = delete;
  ~SealedText();

  // Writes `bytes` at `offset`, inside the size given at creation. Threads may write
  // disjoint ranges at once. An error text on failure.
  std::optional<std::string> write_at(std::size_t offset, std::string_view bytes);
  // Forbids every later change; an error text on failure. Only a sealed text is handed on.
  std::optional<std::string> seal();

  std::size_t size() const { return size_; }
  int fd() const { return fd_; }
  // The whole text read back, for a reader that cannot take the descriptor; nullopt
  // when the file cannot be read.
  std::optional<std::string> read_all() const;
  // Reads the text from the start in pieces of at most `piece` bytes, handing each to
  // `take` through one buffer (never the whole text at once); stops at the first error
  // text, `take`'s or its own.
  using PieceReader = std::function<std::optional<std::string>(std::string_view piece)>;
  std::optional<std::string> read_in_pieces(std::size_t piece, const PieceReader& take) const;
  // Gives up the descriptor to the caller, who then closes it.
  int release();

 private:
  SealedText(int fd, std::size_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::size_t size_ = 0;
};

}  // namespace sorvantide::util
