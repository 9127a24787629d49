/*
 * Writes and reads the page pack: a magic string, a file count, then one record per file with its
 * path, sizes and Brotli data. At build time a folder is walked, sorted, compressed file by file
 * and appended to one buffer. At run time the same layout is read back through a bounds-checked
 * cursor into a map whose entries point at the compressed bytes, so nothing is unpacked while
 * parsing. Decompression is a separate call that needs the original size kept in the record. The
 * writer and the parser must change together, since both spell out the field order.
 */
#include "host/asset_pack.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <utility>
#include <variant>

namespace sorvantide::host {
namespace {

constexpr std::string_view kMagic = "SVAPACK1";

// A cursor over the pack bytes. A read that does not fit returns false and leaves the offset where
// it was.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool take(std::size_t count, std::span<const std::uint8_t>& out) {
    // offset_ never exceeds the size, so the subtraction cannot wrap; adding count to offset_
    // instead could overflow for a huge length in the data.
    if (bytes_.size() - offset_ < count) return false;
    out = bytes_.subspan(offset_, count);
    offset_ += count;
    return true;
  }
  template <typename T>
  bool number(T& out) {
    std::span<const std::uint8_t> raw;
    if (!take(sizeof(T), raw)) return false;
    out = 0;
    // Built byte by byte, lowest first, so the result depends on neither host byte order nor
    // alignment: 02 01 00 00 reads as 258.
    for (std::size_t i = 0; i < sizeof(T); ++i) out |= static_cast<T>(raw[i]) << (8 * i);
    return true;
  }
  bool at_end() const { return offset_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
};

template <typename T>
void put_number(std::vector<std::uint8_t>& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::variant<AssetPack, std::string> AssetPack::parse(std::span<const std::uint8_t> bytes) {
  Reader reader(bytes);
  std::span<const std::uint8_t> magic;
  if (!reader.take(kMagic.size(), magic) ||
      std::memcmp(magic.data(), kMagic.data(), kMagic.size()) != 0) {
    return std::string("not an asset pack");
  }
  std::uint32_t count = 0;
  if (!reader.number(count)) return std::string("truncated asset pack header");
  AssetPack pack;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t path_length = 0;
    std::span<const std::uint8_t> path;
    PackedFile file;
    std::uint64_t compressed_size = 0;
    if (!reader.number(path_length) || !reader.take(path_length, path) || !reader.number(file.size) ||
        !reader.number(compressed_size) || !reader.take(compressed_size, file.compressed)) {
      return "truncated asset pack entry " + std::to_string(i);
    }
    std::string name(path.begin(), path.end());
    if (!pack.files_.emplace(std::move(name), file).second) {
      // The name may already have been moved from, so the message is made from the raw path again.
      return "repeated path in asset pack: " + std::string(path.begin(), path.end());
    }
  }
  // Leftover bytes mean that the count and the content disagree, so the pack is refused as a
  // whole.
  if (!reader.at_end()) return std::string("trailing bytes after the asset pack");
  return pack;
}

const PackedFile* AssetPack::find(std::string_view path) const {
  // The map's std::less<> allows a search by string_view without building a std::string.
  auto found = files_.find(path);
  return found == files_.end() ? nullptr : &found->second;
}

std::vector<std::string> AssetPack::paths() const {
  std::vector<std::string> out;
  for (const auto& [path, file] : files_) out.push_back(path);
  return out;
}

std::vector<std::uint8_t> build_asset_pack(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());  // a stable pack for the same folder

  std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
  put_number<std::uint32_t>(out, static_cast<std::uint32_t>(files.size()));
  for (const auto& file : files) {
    const std::string relative = std::filesystem::relative(file, folder).generic_string();
    const auto raw = read_whole_file(file);
    const auto compressed = brotli_compress(raw);
    put_number<std::uint32_t>(out, static_cast<std::uint32_t>(relative.size()));
    out.insert(out.end(), relative.begin(), relative.end());
    put_number<std::uint64_t>(out, raw.size());
    put_number<std::uint64_t>(out, compressed.size());
    out.insert(out.end(), compressed.begin(), compressed.end());
  }
  return out;
}

std::vector<std::uint8_t> brotli_compress(std::span<const std::uint8_t> data) {
  // Allocated at the encoder's worst case and cut to length afterwards; out_size goes in as the
  // capacity and comes back as the bytes written.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
  std::size_t out_size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             data.data(), &out_size, out.data())) {
    throw std::runtime_error("Brotli compression failed");
  }
  out.resize(out_size);
  return out;
}

std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> data, std::uint64_t size) {
  // One spare byte tells an over-long stream from an exact one.
  std::string out(size + 1, '\0');
  // For size 10 the buffer has 11 bytes: a stream of 11 fits but fails the size comparison, one of
  // 12 makes the decoder ask for more room, and both give nullopt.
  std::size_t out_size = out.size();
  if (BrotliDecoderDecompress(data.size(), data.data(), &out_size,
                              reinterpret_cast<std::uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      out_size != size) {
    return std::nullopt;
  }
  out.resize(out_size);
  return out;
}

std::string mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  }};
  // Compares the end of the path, case-sensitively, so "app.js.map" is matched by ".map". No
  // listed extension is the ending of another, so their order does not matter.
  for (const auto& [extension, type] : kTypes) {
    if (path.size() >= extension.size() && path.substr(path.size() - extension.size()) == extension) {
      return std::string(type);
    }
  }
  return "application/octet-stream";
}

}  // namespace sorvantide::host
