/*
 * Assembles a ZIP archive in memory from a list of entries. Adding entries only stores them; the
 * bytes come into being when the archive is asked for, so one builder can be extended and
 * serialised again. A single pass over the entries fills two strings side by side, local headers
 * with data in one and directory records in the other, and the second is then appended to the
 * first. Writing to disk goes through the same path.
 */
#pragma once
// Small ZIP archives written byte by byte at test time, so a test controls everything a
// hostile archive could lie about: names with either separator, link and device
// entries (Unix mode in the external attributes), and declared sizes that differ from
// the data.
#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace sorvantide::testing {

struct ZipEntry {
  std::string name;
  std::string data;
  bool deflate = false;
  std::uint32_t mode = S_IFREG | 0644;  // S_IFDIR for folders, S_IFLNK for links (data = target)
  std::optional<std::uint32_t> declared_size;  // what the headers claim instead of data.size()
};

// The name is stored as given, so a trailing slash has to be part of the argument.
inline ZipEntry zip_folder(std::string name) { return {std::move(name), "", false, S_IFDIR | 0755, std::nullopt}; }

class ZipBuilder {
 public:
  ZipBuilder& add(ZipEntry entry) {
    entries_.push_back(std::move(entry));
    return *this;
  }
  // Compresses unless told otherwise, while a bare ZipEntry is stored uncompressed by default.
  ZipBuilder& file(std::string name, std::string data, bool deflate = true) {
    return add({std::move(name), std::move(data), deflate, S_IFREG | 0644, std::nullopt});
  }

  std::string bytes() const {
    std::string out;
    std::string central;
    for (const auto& entry : entries_) {
      const std::string stored = entry.deflate ? deflate_raw(entry.data) : entry.data;
      // The checksum covers the uncompressed data, as the format asks, even when the declared size
      // says something else.
      const auto crc = static_cast<std::uint32_t>(
          crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size())));
      // Only the uncompressed size can be falsified: 5 stored bytes declared as 1000 give a
      // compressed size of 5 and a size of 1000 in both headers.
      const std::uint32_t size = entry.declared_size.value_or(static_cast<std::uint32_t>(entry.data.size()));
      // Taken before the local header is appended, because the directory record has to point at
      // that header's first byte.
      const auto offset = static_cast<std::uint32_t>(out.size());
      const std::uint16_t method = entry.deflate ? 8 : 0;
      put32(out, 0x04034b50);
      put16(out, 20);
      put16(out, 0);
      put16(out, method);
      put16(out, 0);
      put16(out, 0x21);
      put32(out, crc);
      put32(out, static_cast<std::uint32_t>(stored.size()));
      put32(out, size);
      put16(out, static_cast<std::uint16_t>(entry.name.size()));
      put16(out, 0);
      out += entry.name;
      out += stored;

      put32(central, 0x02014b50);
      put16(central, (3 << 8) | 20);  // made on Unix: the external attributes carry the mode
      put16(central, 20);
      put16(central, 0);
      put16(central, method);
      put16(central, 0);
      put16(central, 0x21);
      put32(central, crc);
      put32(central, static_cast<std::uint32_t>(stored.size()));
      put32(central, size);
      put16(central, static_cast<std::uint16_t>(entry.name.size()));
      put16(central, 0);
      put16(central, 0);
      put16(central, 0);
      put16(central, 0);
      // The mode sits in the upper 16 bits: a regular file with 0644 is 0x81A4 and becomes
      // 0x81A40000.
      put32(central, entry.mode << 16);
      put32(central, offset);
      central += entry.name;
    }
    // Must be read before the directory is appended, or the closing record would point past it.
    const auto central_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint16_t>(entries_.size()));
    put16(out, static_cast<std::uint16_t>(entries_.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, central_offset);
    put16(out, 0);
    return out;
  }

  // Total of the declared sizes (what a catalog would list as uncompressed).
  std::uint64_t declared_total() const {
    std::uint64_t total = 0;
    for (const auto& entry : entries_) {
      // The type bits are masked out first because a folder's mode also carries permissions. Links
      // count with the length of their target.
      if ((entry.mode & S_IFMT) != S_IFDIR) total += entry.declared_size.value_or(entry.data.size());
    }
    return total;
  }

  void write(const std::filesystem::path& file) const {
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    std::ofstream(file, std::ios::binary) << bytes();
  }

 private:
  static void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
  }
  // Low half first, which makes the number little-endian: 0x04034b50 is written as 50 4B 03 04.
  static void put32(std::string& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(v >> 16));
  }
  static std::string deflate_raw(const std::string& data) {
    // Negative window bits give a raw deflate stream, without the zlib header and trailer that a
    // ZIP entry must not contain.
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // Sized from the bound for this input so that one call with Z_FINISH can complete; the surplus
    // is cut off afterwards.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
  }

  std::vector<ZipEntry> entries_;
};

}  // namespace sorvantide::testing
