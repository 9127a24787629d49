/*
 * Checks packages and unpacks them, and parses the range header of a resumed download. A local
 * archive is copied and hashed in one pass, so the digest belongs to the bytes in the copy.
 * Unpacking reads the ZIP twice: the first pass judges each entry and adds up the declared sizes,
 * the second writes the files from the list the first one made. Failures come back as text, and
 * files already written at that point are left in place.
 */
#include "languagetool_packages/archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "util/sha256.hpp"

namespace sorvantide::languagetool_packages {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kBlock = 65536;

std::string system_error_text(int code) { return std::strerror(code); }

// Accepts decimal digits after at most one "+". Empty text, spaces, a minus sign and values above
// 64 bits give nullopt.
std::optional<std::uint64_t> parse_u64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because an unsigned overflow would wrap silently. With
    // 1844674407370955161 read so far, a next digit 5 gives exactly the maximum and passes; a 6 is
    // refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Closes the descriptor on every way out of a function. Copying is disabled because two owners
// would close the same number twice, and by then it might belong to another file.
struct Fd {
  int fd = -1;
  explicit Fd(int value) : fd(value) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Writes all of `data`; an interrupted write is repeated. The error text, or nullopt.
std::optional<std::string> write_all(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t wrote = ::write(fd, data, length);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return system_error_text(errno);
    if (wrote == 0) return std::string("write returned no bytes");
    data += wrote;
    length -= static_cast<std::size_t>(wrote);
  }
  return std::nullopt;
}

// The handle is null when libarchive cannot allocate it; open_zip() tests for that before use.
struct ArchiveReader {
  archive* handle = archive_read_new();
  ~ArchiveReader() {
    if (handle != nullptr) archive_read_free(handle);
  }
};

std::string archive_error(archive* handle) {
  const char* text = archive_error_string(handle);
  return text != nullptr ? text : "unknown archive error";
}

std::optional<std::string> open_zip(ArchiveReader& reader, const fs::path& file) {
  if (reader.handle == nullptr) return std::string("Zip could not be read: out of memory");
  // ZIP is the one format enabled, so a file of another kind fails as unreadable.
  archive_read_support_format_zip(reader.handle);
  if (archive_read_open_filename(reader.handle, file.c_str(), kBlock) != ARCHIVE_OK) {
    return "Zip could not be read: " + archive_error(reader.handle);
  }
  return std::nullopt;
}

std::string entry_name(archive_entry* entry) {
  const char* utf8 = archive_entry_pathname_utf8(entry);
  // The UTF-8 form is missing when the stored name cannot be converted; the raw bytes are taken
  // then. An entry without a name yields "", which safe_relative_path() refuses.
  if (utf8 == nullptr) utf8 = archive_entry_pathname(entry);
  return utf8 != nullptr ? utf8 : "";
}

struct CheckedEntry {
  fs::path relative;  // normalised, "/"-separated, no trailing separator
  bool directory = false;
  std::uint64_t size = 0;
};

// The entry's relative path, or the script's refusal text.
std::variant<fs::path, std::string> safe_relative_path(std::string name) {
  static const std::string kUnsafe = "Zip entry contains an unsafe path.";
  // Either separator counts: an archive made on Windows may use "\".
  std::replace(name.begin(), name.end(), '\\', '/');
  // Refuses absolute paths, and with the colon also drive prefixes such as "C:".
  if (name.empty() || name.front() == '/' || name.find(':') != std::string::npos) return kUnsafe;
  fs::path relative;
  std::size_t start = 0;
  // `server\.\libs\` arrives here as `server/./libs/` and splits into "server", ".", "libs" and
  // "", which leaves server/libs. The bound includes name.size() because a trailing separator puts
  // `start` exactly there, where the last segment is empty.
  while (start <= name.size()) {
    const auto end = name.find('/', start);
    const std::string segment = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Refused outright, not resolved: "a/../b" fails too, although it would stay inside.
    if (segment == "..") return kUnsafe;
    if (!segment.empty() && segment != ".") relative /= segment;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Names such as "./" leave nothing and would stand for the install folder itself.
  if (relative.empty()) return kUnsafe;
  return relative;
}

bool executable_entry(const fs::path& relative, mode_t archived_mode) {
  auto it = relative.begin();
  // Anything under jre/bin becomes executable even if the archive carries no Unix modes; without
  // that the Java launcher could not be run. Other entries follow the owner's execute bit. The
  // comparisons rely on `&&` going left to right as the iterator advances.
  const bool under_jre_bin = it != relative.end() && *it == "jre" && ++it != relative.end() && *it == "bin";
  return under_jre_bin || (archived_mode & S_IXUSR) != 0;
}

// Walks every entry without writing anything.
std::variant<std::vector<CheckedEntry>, std::string> check_entries(const fs::path& archive_path,
                                                                   const fs::path& destination,
                                                                   std::uint64_t expected_total) {
  ArchiveReader reader;
  if (auto failure = open_zip(reader, archive_path)) return *failure;
  std::vector<CheckedEntry> entries;
  std::set<fs::path> seen;
  std::uint64_t total = 0;
  archive_entry* entry = nullptr;
  while (true) {
    const int status = archive_read_next_header(reader.handle, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) return "Zip could not be read: " + archive_error(reader.handle);
    auto checked = safe_relative_path(entry_name(entry));
    if (auto* refusal = std::get_if<std::string>(&checked)) return *refusal;
    const fs::path relative = std::get<fs::path>(checked);
    const fs::path target = (destination / relative).lexically_normal();
    // Compares whole path components, so /x/core2 does not pass as lying inside /x/core. The
    // destination must be normalised and have no trailing separator, which extract_lt_archive()
    // sees to; an extra empty component would make this test fail.
    const auto [rest, _] = std::mismatch(destination.begin(), destination.end(), target.begin(), target.end());
    if (rest != destination.end()) return std::string("Zip entry escapes the install directory.");
    const mode_t type = archive_entry_filetype(entry);
    // Links are refused because a later entry could be written through one to a place outside the
    // destination.
    if (archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr ||
        (type != AE_IFREG && type != AE_IFDIR)) {
      return std::string("Zip entry is a link or a special file.");
    }
    // Compares cleaned paths, so "a/b" and "a\b" are the same entry.
    if (!seen.insert(relative).second) return std::string("Zip entry appears more than once.");
    CheckedEntry item{relative, type == AE_IFDIR, 0};
    if (!item.directory) {
      // The total below and the write limit of the second pass both rest on this number.
      if (!archive_entry_size_is_set(entry) || archive_entry_size(entry) < 0) {
        return std::string("Zip entry does not declare its size.");
      }
      item.size = static_cast<std::uint64_t>(archive_entry_size(entry));
      // Compares the size with the room left, so a huge value cannot wrap the sum. With 10 bytes
      // left, an entry of 10 passes and one of 11 sets the total to the limit plus one, which the
      // next line refuses.
      total = item.size > kMaxPackageBytes - std::min(total, kMaxPackageBytes) ? kMaxPackageBytes + 1 : total + item.size;
      if (total > kMaxPackageBytes) return std::string("Zip expands beyond the allowed size.");
    }
    entries.push_back(item);
    // This pass trusts the headers for sizes; write_entries() holds the real data against them.
    archive_read_data_skip(reader.handle);
  }
  if (total != expected_total) return std::string("Zip uncompressed size does not match the catalog.");
  return entries;
}

std::optional<std::string> make_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return error.message();
  return std::nullopt;
}

// Pairs entries with `checked` by position, so the archive must not change between the passes.
// Target paths come from the checked list and are not read from the archive again.
std::optional<std::string> write_entries(const fs::path& archive_path, const fs::path& destination,
                                         const std::vector<CheckedEntry>& checked) {
  ArchiveReader reader;
  if (auto failure = open_zip(reader, archive_path)) return *failure;
  std::vector<char> buffer(kBlock);
  archive_entry* entry = nullptr;
  for (const auto& item : checked) {
    if (archive_read_next_header(reader.handle, &entry) != ARCHIVE_OK) {
      return "Zip could not be read: " + archive_error(reader.handle);
    }
    const fs::path target = destination / item.relative;
    if (item.directory) {
      if (auto failure = make_folder(target)) return failure;
      continue;
    }
    // An archive need not list its folders, so the parent is created for each file.
    if (auto failure = make_folder(target.parent_path())) return failure;
    const mode_t mode = executable_entry(item.relative, archive_entry_perm(entry)) ? 0755 : 0644;
    // O_EXCL refuses a file that already exists, so unpacking twice into the same folder fails
    // here. O_NOFOLLOW refuses a symbolic link as the last path component.
    Fd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (out.fd < 0) return "Zip entry could not be written: " + system_error_text(errno);
    // Stays at or below item.size, which keeps the subtraction in the loop from wrapping.
    std::uint64_t written = 0;
    while (true) {
      const la_ssize_t got = archive_read_data(reader.handle, buffer.data(), buffer.size());
      if (got < 0) return "Zip could not be read: " + archive_error(reader.handle);
      if (got == 0) break;
      // The header's size bounds what is written, whatever the compressed data expands to.
      if (static_cast<std::uint64_t>(got) > item.size - written) {
        return std::string("Zip entry holds more data than its header declares.");
      }
      if (auto failure = write_all(out.fd, buffer.data(), static_cast<std::size_t>(got))) return failure;
      written += static_cast<std::uint64_t>(got);
    }
    if (written != item.size) return std::string("Zip entry holds less data than its header declares.");
    // The mode given to open() is cut by the process umask: under 077, 0755 would end as 0700.
    // Setting it again gives the intended bits.
    if (::fchmod(out.fd, mode) != 0) return system_error_text(errno);
  }
  return std::nullopt;
}

}  // namespace

std::variant<ContentRange, std::string> parse_content_range(const util::HttpResponseHead& head) {
  using Result = std::variant<ContentRange, std::string>;
  const auto value = head.header("Content-Range");
  const bool visible = value && std::all_of(value->begin(), value->end(), [](char c) {
                         return c == '\t' || (c >= 0x20 && c <= 0x7E);
                       });
  if (!visible) return Result(std::in_place_index<1>, "服务器续传响应缺少有效的 Content-Range。");
  const std::string_view text(*value);
  const auto slash = text.find('/');
  const auto dash = text.find('-');
  if (text.rfind("bytes ", 0) != 0 || slash == std::string_view::npos || dash == std::string_view::npos ||
      dash > slash || dash < 6) {
    return Result(std::in_place_index<1>, "服务器续传响应的 Content-Range 格式无效。");
  }
  const auto first = parse_u64(text.substr(6, dash - 6));
  if (!first) return Result(std::in_place_index<1>, "服务器续传响应的起始位置无效。");
  const auto last = parse_u64(text.substr(dash + 1, slash - dash - 1));
  if (!last) return Result(std::in_place_index<1>, "服务器续传响应的结束位置无效。");
  const auto total = parse_u64(text.substr(slash + 1));
  if (!total) return Result(std::in_place_index<1>, "服务器续传响应的总大小无效。");
  // The last position is inclusive, so for a total of 1000 the highest valid one is 999.
  if (*first > *last || *last >= *total) return Result(std::in_place_index<1>, "服务器续传响应的字节范围无效。");
  return ContentRange{*first, *last, *total};
}

// The copy may be used only after nullopt: on a mismatch, a cancel or an error, whatever was
// copied stays at `copy_path`.
std::optional<std::string> verify_local_archive(const ProgressSink& sink, const LtPackageComponent& component,
                                                const fs::path& archive_path, const fs::path& copy_path) {
  struct stat info {};
  if (::stat(archive_path.c_str(), &info) != 0) return "无法读取本地压缩包：" + system_error_text(errno);
  // A wrong file is turned away before anything is copied. The count inside the loop covers a file
  // that grows after this look, the one after the loop a file that shrinks.
  if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) != component.size_bytes) {
    return "所选压缩包大小与 " + component.file_name + " 的下载清单不符。请选取同版本的官方包。";
  }
  Fd in(::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return "无法打开本地压缩包：" + system_error_text(errno);
  Fd out(::open(copy_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (out.fd < 0) return system_error_text(errno);
  const std::string message = "正在校验本地压缩包…";
  emit_package_progress(sink, component.id, "verify", 0, component.size_bytes, message);
  ProgressThrottle throttle;
  // The zero report has just been sent directly, so the throttle is told of it and its answer is
  // dropped.
  throttle.should_send(0, component.size_bytes);
  util::Sha256Stream digest;
  std::vector<char> buffer(kBlock);
  std::uint64_t copied = 0;
  while (true) {
    // Asked before each block of at most 64 KiB, so a cancel takes effect within one block.
    if (auto cancelled = check_package_cancel()) return cancelled;
    const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return system_error_text(errno);
    if (got == 0) break;
    copied += static_cast<std::uint64_t>(got);
    if (copied > component.size_bytes) return std::string("本地压缩包超过下载清单标注的文件大小。");
    if (auto failure = write_all(out.fd, buffer.data(), static_cast<std::size_t>(got))) return failure;
    digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    if (throttle.should_send(copied, component.size_bytes)) {
      emit_package_progress(sink, component.id, "verify", copied, component.size_bytes, message);
    }
  }
  // Forces the copy to the disk before success can be reported.
  if (::fsync(out.fd) != 0) return system_error_text(errno);
  if (copied != component.size_bytes) return std::string("本地压缩包大小与下载清单不符。");
  const std::string actual = digest.hex_digest();
  std::string expected = component.sha256;
  // Lowers A to F, so that the component's digest matches in either letter case.
  for (auto& c : expected) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  if (actual != expected) return std::string("本地压缩包的 SHA-256 校验失败，请重新获取该版本的压缩包。");
  return std::nullopt;
}

// The checking pass finishes before the first file is written, so a refused archive leaves no more
// than the destination folder behind.
std::optional<std::string> extract_lt_archive(const fs::path& archive_path, const fs::path& destination,
                                              std::uint64_t expected_total) {
  std::error_code error;
  fs::create_directories(destination, error);
  if (error) return error.message();
  fs::path root = fs::absolute(destination, error).lexically_normal();
  if (error) return error.message();
  // Normalising "/x/core/" keeps the trailing separator as an empty last component; the parent
  // path drops it and gives "/x/core".
  if (root.filename().empty()) root = root.parent_path();
  auto checked = check_entries(archive_path, root, expected_total);
  if (auto* refusal = std::get_if<std::string>(&checked)) return "LanguageTool 压缩包解压失败: " + *refusal;
  if (auto failure = write_entries(archive_path, root, std::get<std::vector<CheckedEntry>>(checked))) {
    return "LanguageTool 压缩包解压失败: " + *failure;
  }
  return std::nullopt;
}

// Tests an unpacked package for the files the server start needs. An id other than "core" is taken
// as a language code: "de" needs server/org/languagetool/rules/de below the folder. A path that
// cannot be examined counts as missing.
std::optional<std::string> check_package_content(const std::string& id, const fs::path& folder) {
  std::error_code error;
  if (id == "core") {
    if (fs::is_regular_file(folder / "jre" / "bin" / "java", error) &&
        fs::is_regular_file(folder / "server" / "languagetool-server.jar", error)) {
      return std::nullopt;
    }
    return std::string("Core 包缺少 Java 或 LanguageTool 服务端文件。");
  }
  if (fs::is_directory(folder / "server" / "org" / "languagetool" / "rules" / id, error)) return std::nullopt;
  return id + " 语言包缺少语法规则。";
}

}  // namespace sorvantide::languagetool_packages
