// The grammar engine's package checks on any bytes, read both as a package catalog and
// as a package archive.
// - Catalog: strict decoding and every rule; a catalog that passes writes back, reads
//   again and passes again, and names its Core.
// - Archive: extraction checks every entry before writing; when it accepts an archive
//   (the catalog's size taken as what the archive declares), the folder holds only plain
//   files and folders, modes 0644/0755, no more bytes than declared, and nothing was
//   written beside it.
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz_folder.hpp"
#include "languagetool_packages/archive.hpp"
#include "languagetool_packages/catalog.hpp"
#include "util/json.hpp"

namespace {

namespace fs = std::filesystem;
namespace lp = sorvantide::languagetool_packages;
using sorvantide::Json;

constexpr const char* kHost = "packages.example.com";

[[noreturn]] void fault(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

void catalog(std::string_view text) {
  lp::LtPackageCatalog read;
  try {
    read = sorvantide::util::parse_json_without_duplicate_keys(text).get<lp::LtPackageCatalog>();
  } catch (const std::exception&) {
    return;
  }
  if (lp::validate_lt_package_catalog(read, kHost)) return;
  lp::LtPackageCatalog again;
  try {
    again = Json::parse(lp::to_json(read).dump()).get<lp::LtPackageCatalog>();
  } catch (const std::exception& error) {
    fault(std::string("a valid catalog as written is refused: ") + error.what());
  }
  if (auto failure = lp::validate_lt_package_catalog(again, kHost)) fault("a valid catalog as written breaks a rule: " + *failure);
  if (std::holds_alternative<std::string>(lp::find_catalog_component(again, "core"))) fault("a valid catalog has no Core");
}

// What the archive's entries declare in all, as the catalog would state it; nullopt when
// libarchive cannot list them.
std::optional<std::uint64_t> declared_total(const fs::path& file) {
  archive* reader = archive_read_new();
  archive_read_support_format_zip(reader);
  std::optional<std::uint64_t> total;
  if (archive_read_open_filename(reader, file.c_str(), 16384) == ARCHIVE_OK) {
    std::uint64_t sum = 0;
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(reader, &entry)) == ARCHIVE_OK) {
      if (archive_entry_filetype(entry) == AE_IFREG && archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0) {
        sum += static_cast<std::uint64_t>(archive_entry_size(entry));
      }
      archive_read_data_skip(reader);
    }
    if (status == ARCHIVE_EOF) total = sum;
  }
  archive_read_free(reader);
  return total;
}

void package_archive(const sorvantide::fuzz::FuzzFolder& folder, std::string_view bytes) {
  const fs::path file = folder.write("package.zip", bytes);
  const fs::path destination = folder.path() / "extract";
  std::error_code ec;
  fs::remove_all(destination, ec);
  const auto total = declared_total(file);
  const auto failure = lp::extract_lt_archive(file, destination, total.value_or(0));
  for (const auto& beside : fs::directory_iterator(folder.path())) {
    const auto name = beside.path().filename();
    if (name != "package.zip" && name != "extract") {
      fault("extraction wrote beside its folder: " + beside.path().string());
    }
  }
  if (failure) {
    fs::remove_all(destination, ec);
    return;
  }
  std::uint64_t written = 0;
  for (auto it = fs::recursive_directory_iterator(destination); it != fs::recursive_directory_iterator(); ++it) {
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0) fault("an extracted entry cannot be read: " + it->path().string());
    const mode_t permissions = info.st_mode & 07777;
    if (S_ISREG(info.st_mode)) {
      if (permissions != 0644 && permissions != 0755) fault("an extracted file has another mode: " + it->path().string());
      written += static_cast<std::uint64_t>(info.st_size);
    } else if (!S_ISDIR(info.st_mode)) {
      fault("extraction made something other than a file or a folder: " + it->path().string());
    }
  }
  if (!total || written > *total) fault("extraction wrote more bytes than the archive declares");
  fs::remove_all(destination, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const sorvantide::fuzz::FuzzFolder folder;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  catalog(bytes);
  package_archive(folder, bytes);
  return 0;
}
