#pragma once
// Archive-level operations of the package installs: reading the Content-Range of a
// resumed download, checking and copying a user-chosen archive against its catalog
// entry, extracting a ZIP archive safely, and checking the extracted package's layout.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "languagetool_packages/catalog.hpp"
#include "languagetool_packages/operation.hpp"
#include "util/http_client.hpp"

namespace sorvantide::languagetool_packages {

struct ContentRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::uint64_t complete_length = 0;
};

// The first Content-Range of a partial answer, or the message of the first broken rule.
std::variant<ContentRange, std::string> parse_content_range(const util::HttpResponseHead& head);

// Checks a user-chosen archive against its catalog entry (size, SHA-256) while copying it
// to `copy_path`, reporting "verify" progress; the caller removes the copy on failure.
std::optional<std::string> verify_local_archive(const ProgressSink& sink, const LtPackageComponent& component,
                                                const std::filesystem::path& archive,
                                                const std::filesystem::path& copy_path);

// Extracts a ZIP archive into `destination` (created when missing). Every entry is
// checked before the first byte is written: names (either separator) that are rooted,
// hold ":" or a ".." segment; anything but plain files and folders (links, devices);
// an entry named twice; declared sizes above 1 GiB in all or other than
// `expected_total`. While writing, the real bytes of an entry may not exceed what its
// header declared, so a lying header cannot fill the disk. Files get rw-r--r--, or
// rwxr-xr-x under `jre/bin/` and where the archive marks them executable; never
// set-user or set-group bits. Files are created new and never through a link.
std::optional<std::string> extract_lt_archive(const std::filesystem::path& archive,
                                              const std::filesystem::path& destination,
                                              std::uint64_t expected_total);

// The Core needs `jre/bin/java` and `server/languagetool-server.jar`; a language
// package its rule folder `server/org/languagetool/rules/<id>`.
std::optional<std::string> check_package_content(const std::string& id, const std::filesystem::path& folder);

}  // namespace sorvantide::languagetool_packages
