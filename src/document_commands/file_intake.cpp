#include "document_commands/file_intake.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "util/large_buffer.hpp"
#include "util/threads.hpp"

namespace sorvantide::document_commands {
namespace {

std::string os_error_text(int error) { return std::system_category().message(error); }

// Blank: empty, or nothing but white space (ASCII or the Unicode space characters).
bool is_blank(std::string_view path) {
  static constexpr std::string_view kWideSpaces[] = {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8",
                                                     "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  std::size_t pos = 0;
  while (pos < path.size()) {
    const auto c = static_cast<unsigned char>(path[pos]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
      ++pos;
      continue;
    }
    std::size_t width = 0;
    for (auto space : kWideSpaces) {
      if (path.substr(pos, space.size()) == space) width = space.size();
    }
    // U+2000..U+200A
    if (!width && path.size() - pos >= 3 && c == 0xE2 && static_cast<unsigned char>(path[pos + 1]) == 0x80 &&
        static_cast<unsigned char>(path[pos + 2]) <= 0x8A)
      width = 3;
    if (!width) return false;
    pos += width;
  }
  return true;
}

struct FileStatus {
  bool ok = false;
  int error = 0;
  bool regular = false;
  std::uint64_t size = 0;
};

FileStatus status_of(int result, const struct stat& info) {
  if (result != 0) return {false, errno};
  return {true, 0, S_ISREG(info.st_mode), static_cast<std::uint64_t>(info.st_size)};
}

FileStatus stat_path(const std::string& path) {
  struct stat info{};
  const int result = ::stat(path.c_str(), &info);
  return status_of(result, info);
}

FileStatus stat_open_file(int fd) {
  struct stat info{};
  const int result = ::fstat(fd, &info);
  return status_of(result, info);
}

bool has_translation_extension(std::string_view path) {
  const std::string_view extension = file_extension(path);
  auto iequals = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    }
    return true;
  };
  return iequals(extension, "sdlxliff") || iequals(extension, "xliff");
}

constexpr char kUnsupportedType[] = "Only .sdlxliff and .xliff files are supported";

// Closes the descriptor on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

const char kGrewMessage[] = "SDLXLIFF/XLIFF 文件超过 512 MB，无法载入检查界面";
const char kReadFailedPrefix[] = "无法读取翻译文件：";

}  // namespace

bool is_windows_absolute_path(std::string_view path) {
  auto is_separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
      is_separator(path[2]))
    return true;
  // \\?\ extended-length, \\server\share network paths.
  if (path.size() >= 3 && is_separator(path[0]) && is_separator(path[1])) {
    if (path[2] == '?' || path[2] == '.') return path.size() >= 4 && is_separator(path[3]);
    const std::size_t server_end = path.find_first_of("\\/", 2);
    return server_end != std::string_view::npos && server_end > 2 && server_end + 1 < path.size();
  }
  return false;
}

std::string_view file_extension(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "..") return {};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

namespace {

// One range of text, read on its own: a sequence cut off at its end is invalid.
bool is_valid_utf8_range(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    // Fast path over ASCII, eight bytes at a time.
    if (end - p >= 8) {
      std::uint64_t block;
      std::memcpy(&block, p, 8);
      if ((block & 0x8080808080808080ull) == 0) {
        p += 8;
        continue;
      }
    }
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra;
    std::uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (end - p <= extra) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((p[k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[k] & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    p += extra + 1;
  }
  return true;
}

// Texts from this size are checked, and read, on several threads.
constexpr std::size_t kSharedWorkFrom = 32 * 1024 * 1024;

std::size_t worker_count(std::size_t bytes) {
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return bytes < kSharedWorkFrom ? 1 : std::min<std::size_t>(cores, 8);
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const std::size_t parts = worker_count(bytes.size());
  if (parts == 1) return is_valid_utf8_range(bytes);
  // Each part starts at the first byte at or after its even share that is not a
  // continuation byte (at most three on), so no well-formed sequence is cut in two; a
  // part that still starts with one is ill-formed text, and its check says so.
  std::vector<std::size_t> starts(parts + 1, bytes.size());
  starts[0] = 0;
  for (std::size_t k = 1; k < parts; ++k) {
    std::size_t at = bytes.size() / parts * k;
    for (int step = 0; step < 3 && at < bytes.size() && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80; ++step) {
      ++at;
    }
    starts[k] = std::max(at, starts[k - 1]);
  }
  std::atomic<bool> valid{true};
  util::on_threads(parts, [&](std::size_t k) {
    if (!is_valid_utf8_range(bytes.substr(starts[k], starts[k + 1] - starts[k]))) valid = false;
  });
  return valid;
}

std::variant<ValidatedFile, IntakeFailure> validate_translation_file(std::string_view path) {
  if (is_blank(path)) return IntakeFailure{"Missing translation file path"};
  if (path.front() != '/') return IntakeFailure{"Translation file path must be absolute"};
  if (!has_translation_extension(path)) return IntakeFailure{kUnsupportedType};
  const std::string given(path);
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(given.c_str(), nullptr), &std::free);
  if (!resolved) return IntakeFailure{"Translation file is unavailable: " + os_error_text(errno)};
  std::string canonical(resolved.get());
  // A link named like a translation file is followed only to a translation file: the
  // text read and shown is the target's.
  if (!has_translation_extension(canonical)) return IntakeFailure{kUnsupportedType};
  const FileStatus status = stat_path(canonical);
  if (!status.ok) return IntakeFailure{"Translation file is unavailable: " + os_error_text(status.error)};
  if (!status.regular) return IntakeFailure{"Translation file path does not point to a file"};
  if (status.size > kMaxTranslationFileBytes) return IntakeFailure{"SDLXLIFF/XLIFF file exceeds the 512 MB limit"};
  return ValidatedFile{std::move(canonical)};
}

namespace {

enum class ParallelRead { kWhole, kShort, kStopped, kFailed };

// Reads bytes [0, size) of `fd` into `out` in pieces of `piece` bytes on `threads`
// threads (the copy and the page faults of a few hundred megabytes take one thread most
// of a second). The observer hears from the calling thread after each of its pieces and
// can stop the read. kShort: the file ended before `size`; kFailed leaves errno set.
ParallelRead read_in_parallel(int fd, char* out, std::size_t size, std::size_t piece, std::size_t threads,
                              const ReadObserver& observer) {
  // The calling thread reads the first piece, so that the observer hears of the read
  // after it as it would of an ordered one.
  std::atomic<std::size_t> next{piece};
  std::atomic<std::size_t> done{0};
  std::atomic<bool> stop{false}, short_read{false}, failed{false};
  std::atomic<int> failure{0};
  util::on_threads(threads, [&](std::size_t k) {
    for (std::size_t begin = k == 0 ? 0 : next.fetch_add(piece); begin < size && !stop; begin = next.fetch_add(piece)) {
      const std::size_t end = std::min(size, begin + piece);
      for (std::size_t at = begin; at < end;) {
        const ssize_t got = ::pread(fd, out + at, end - at, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
          if (got < 0) {
            failure = errno;
            failed = true;
          } else {
            short_read = true;
          }
          stop = true;
          return;
        }
        at += static_cast<std::size_t>(got);
      }
      const std::size_t total = done.fetch_add(end - begin) + (end - begin);
      if (k == 0 && observer && !observer(total, size)) stop = true;
    }
  });
  if (failed) {
    errno = failure;
    return ParallelRead::kFailed;
  }
  if (short_read) return ParallelRead::kShort;
  if (stop) return ParallelRead::kStopped;
  return ParallelRead::kWhole;
}

}  // namespace

std::variant<std::string, IntakeFailure> read_validated_file(const std::string& canonical,
                                                             const ReadObserver& observer) {
  // The path may have been swapped since the checks: a link is not followed, a FIFO or a
  // device does not block the open, and what was opened must itself be a regular file.
  const FileDescriptor file(::open(canonical.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) return IntakeFailure{kReadFailedPrefix + os_error_text(errno)};
  const int fd = file.get();
  const FileStatus status = stat_open_file(fd);
  if (!status.ok) return IntakeFailure{kReadFailedPrefix + os_error_text(status.error)};
  if (!status.regular) return IntakeFailure{"Translation file path does not point to a file"};
  if (status.size > kMaxTranslationFileBytes) return IntakeFailure{kGrewMessage};

  std::string text;
  // One byte past the limit tells a file that grew after the size check.
  const std::size_t cap = static_cast<std::size_t>(kMaxTranslationFileBytes) + 1;
  const std::size_t expected = std::min<std::size_t>(static_cast<std::size_t>(status.size) + 1, cap);
  // A file of tens of megabytes would otherwise cost a page fault per 4 KiB while the
  // buffer is zeroed; a large one is faulted in on several threads.
  util::reserve_large(text, expected);
  const std::size_t readers = worker_count(expected);
  if (readers > 1) util::prefault_large(text, readers);
  text.resize(expected);
  // Watched reads go in pieces, so that the observer hears of them and can stop them.
  constexpr std::size_t kWatchedPiece = 16 * 1024 * 1024;
  std::size_t filled = 0;
  if (readers > 1) {
    switch (read_in_parallel(fd, text.data(), expected - 1, kWatchedPiece, readers, observer)) {
      case ParallelRead::kWhole:
        filled = expected - 1;  // the loop below finds the end, or that the file grew
        break;
      case ParallelRead::kShort:
        break;  // the file shrank meanwhile: read again from the start, in order
      case ParallelRead::kStopped:
        return IntakeFailure{kReadFailedPrefix + std::string("stopped")};
      case ParallelRead::kFailed:
        return IntakeFailure{kReadFailedPrefix + os_error_text(errno)};
    }
  }
  for (;;) {
    if (filled == text.size()) {
      if (text.size() >= cap) break;
      text.resize(std::min(cap, text.size() * 2 + 4096));
    }
    if (observer && filled > 0 && !observer(filled, expected - 1)) return IntakeFailure{kReadFailedPrefix + std::string("stopped")};
    const std::size_t piece = observer ? std::min(kWatchedPiece, text.size() - filled) : text.size() - filled;
    const ssize_t got = ::pread(fd, text.data() + filled, piece, static_cast<off_t>(filled));
    if (got < 0) {
      if (errno == EINTR) continue;
      return IntakeFailure{kReadFailedPrefix + os_error_text(errno)};
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > kMaxTranslationFileBytes) return IntakeFailure{kGrewMessage};
  text.resize(filled);
  if (!is_valid_utf8(text)) return IntakeFailure{std::string(kReadFailedPrefix) + "stream did not contain valid UTF-8"};
  return text;
}

std::variant<CheckFileText, IntakeFailure> read_check_file_at(std::string_view path, const ReadObserver& observer) {
  auto validated = validate_translation_file(path);
  if (auto* failure = std::get_if<IntakeFailure>(&validated)) return std::move(*failure);
  std::string canonical = std::move(std::get<ValidatedFile>(validated).canonical_path);
  auto text = read_validated_file(canonical, observer);
  if (auto* failure = std::get_if<IntakeFailure>(&text)) return std::move(*failure);
  return CheckFileText{std::move(canonical), std::move(std::get<std::string>(text))};
}

std::variant<std::string, IntakeFailure> read_check_file(std::string_view path) {
  auto read = read_check_file_at(path);
  if (auto* failure = std::get_if<IntakeFailure>(&read)) return std::move(*failure);
  return std::move(std::get<CheckFileText>(read).text);
}

}  // namespace sorvantide::document_commands
