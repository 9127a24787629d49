// Build tool: packs every file of a folder (the built pages) into one asset pack.
// Usage: sorvantide_asset_packer <folder> <output file>
#include <cstdio>
#include <exception>
#include <fstream>

#include "host/asset_pack.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <folder> <output file>\n", argv[0]);
    return 2;
  }
  try {
    if (!std::filesystem::is_directory(argv[1])) {
      std::fprintf(stderr, "asset packer: %s is not a folder\n", argv[1]);
      return 1;
    }
    const auto pack = sorvantide::host::build_asset_pack(argv[1]);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(pack.data()), static_cast<std::streamsize>(pack.size()));
    if (!out) {
      std::fprintf(stderr, "asset packer: cannot write %s\n", argv[2]);
      return 1;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "asset packer: %s\n", error.what());
    return 1;
  }
  return 0;
}
