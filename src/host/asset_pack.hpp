#pragma once
// The page files embedded in the executable: one pack of Brotli-compressed files,
// written at build time by the asset packer and read in place at run time.
//
// Layout (little-endian): "SVAPACK1", u32 file count, then per file: u32 path length,
// the path (relative, '/'-separated), u64 original size, u64 compressed size, the
// compressed bytes.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sorvantide::host {

struct PackedFile {
  std::span<const std::uint8_t> compressed;
  std::uint64_t size = 0;
};

class AssetPack {
 public:
  // Indexes `bytes` in place (they must outlive the pack); an error text when the
  // bytes are not a well-formed pack.
  static std::variant<AssetPack, std::string> parse(std::span<const std::uint8_t> bytes);

  const PackedFile* find(std::string_view path) const;
  std::size_t size() const { return files_.size(); }
  std::vector<std::string> paths() const;

 private:
  std::map<std::string, PackedFile, std::less<>> files_;
};

// Every regular file under `folder`, compressed, in one pack.
std::vector<std::uint8_t> build_asset_pack(const std::filesystem::path& folder);

std::vector<std::uint8_t> brotli_compress(std::span<const std::uint8_t> data);
// nullopt when the data is not a Brotli stream of exactly `size` bytes.
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> data, std::uint64_t size);

// The Content-Type for a page file, by its extension.
std::string mime_type_for(std::string_view path);

}  // namespace sorvantide::host
