/*
 * Finds out which processor an executable was built for by reading a few header bytes at fixed or
 * recorded offsets. The combined reader looks at the first four bytes, picks the ELF or PE reader
 * and pairs its number with the format, since the two formats number processors separately. Files
 * are read through a small owner of the descriptor, and failures come back as message texts.
 */
#include "update/machine_type.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

namespace sorvantide::update {
namespace {

// An open file, closed on every path out.
class File {
 public:
  // Opening never throws. Callers have to look at open_error before reading, because the other
  // methods use the descriptor unchecked.
  explicit File(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) error_ = std::strerror(errno);
  }
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  const std::optional<std::string>& open_error() const { return error_; }

  // Exactly `size` bytes at `offset`; an interrupted read is retried. A short file
  // gives the end-of-file text.
  std::optional<std::string> read_exact(std::uint64_t offset, unsigned char* into, std::size_t size) const {
    std::size_t done = 0;
    while (done < size) {
      // The offset is passed with each call, so reads do not depend on a file position. If 40 of
      // 64 bytes arrive, the next call asks for 24 bytes at offset + 40.
      const ssize_t got = ::pread(fd_, into + done, size - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return std::string(std::strerror(errno));
      if (got == 0) return std::string("failed to fill whole buffer");
      done += static_cast<std::size_t>(got);
    }
    return std::nullopt;
  }

  std::variant<std::uint64_t, std::string> length() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return std::string(std::strerror(errno));
    return static_cast<std::uint64_t>(info.st_size);
  }

 private:
  int fd_ = -1;
  std::optional<std::string> error_;
};

// The bytes 0x34 0x12 give 0x1234 here and 0x3412 in big16.
std::uint16_t little16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint16_t big16(const unsigned char* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t little32(const unsigned char* p) {
  // Each byte is widened before the shift; a top byte of 0x80 or more shifted by 24 as a signed
  // int would not fit.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

std::variant<std::uint16_t, std::string> pe_machine_type(const std::filesystem::path& path) {
  File file(path);
  if (file.open_error()) return *file.open_error();
  std::array<unsigned char, 64> dos{};
  // The DOS header is 64 bytes long, so a shorter file ends with the read error, even if it starts
  // with MZ.
  if (auto error = file.read_exact(0, dos.data(), dos.size())) return *error;
  if (dos[0] != 'M' || dos[1] != 'Z') return std::string(kNotAnExecutable);
  // The last four bytes of the DOS header, 60 to 63, hold the position of the PE header.
  const std::uint64_t header_offset = little32(dos.data() + 60);
  auto length = file.length();
  if (auto* error = std::get_if<std::string>(&length)) return *error;
  // Six bytes are needed, the signature and the machine field. In a file of 200 bytes, offset 194
  // just fits and 195 is refused. The sum is made in 64 bits, so an offset near the 32-bit limit
  // cannot wrap round to a small value.
  if (header_offset + 6 > std::get<std::uint64_t>(length)) return std::string(kInvalidProgramHeader);
  std::array<unsigned char, 6> header{};
  if (auto error = file.read_exact(header_offset, header.data(), header.size())) return *error;
  if (header[0] != 'P' || header[1] != 'E' || header[2] != 0 || header[3] != 0) return std::string(kInvalidProgramHeader);
  // The machine field directly follows the four signature bytes and is little-endian.
  return little16(header.data() + 4);
}

std::variant<std::uint16_t, std::string> elf_machine_type(const std::filesystem::path& path) {
  File file(path);
  if (file.open_error()) return *file.open_error();
  // e_ident (16 bytes), e_type (2), e_machine (2): the same place in 32- and 64-bit files.
  std::array<unsigned char, 20> header{};
  if (auto error = file.read_exact(0, header.data(), header.size())) return *error;
  if (header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F') return std::string(kNotAnExecutable);
  const unsigned char byte_order = header[5];  // EI_DATA: 1 little-endian, 2 big-endian
  // Offset 18 is the 16 identification bytes plus the two of e_type. The field follows the file's
  // own byte order, so reading it the wrong way would give another processor number.
  if (byte_order == 1) return little16(header.data() + 18);
  if (byte_order == 2) return big16(header.data() + 18);
  return std::string(kInvalidProgramHeader);
}

std::variant<MachineType, std::string> executable_machine_type(const std::filesystem::path& path) {
  File file(path);
  if (file.open_error()) return *file.open_error();
  std::array<unsigned char, 4> magic{};
  if (auto error = file.read_exact(0, magic.data(), magic.size())) return *error;
  if (magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F') {
    auto machine = elf_machine_type(path);
    if (auto* error = std::get_if<std::string>(&machine)) return *error;
    return MachineType{ExecutableFormat::Elf, std::get<std::uint16_t>(machine)};
  }
  // Whatever is not ELF goes to the PE reader, which refuses it when MZ is missing. Both readers
  // open the path again and repeat the magic check, as they can also be called alone.
  auto machine = pe_machine_type(path);
  if (auto* error = std::get_if<std::string>(&machine)) return *error;
  return MachineType{ExecutableFormat::Pe, std::get<std::uint16_t>(machine)};
}

}  // namespace sorvantide::update
