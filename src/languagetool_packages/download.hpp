#pragma once
// Fetching one package archive into a file: resumed from what the file already holds,
// retried three times after an interrupted transfer, refused when an answer does not
// fit the catalog entry, and checked against the catalog's SHA-256 at the end.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "languagetool_packages/catalog.hpp"
#include "languagetool_packages/operation.hpp"

namespace sorvantide::languagetool_packages {

struct DownloadOptions {
  // The pause before retry n (n × 500 ms); tests pass one that records instead of sleeping.
  std::function<void(std::chrono::milliseconds)> pause;
  std::chrono::milliseconds connect_timeout{20'000};
  std::chrono::milliseconds total_timeout{900'000};
};

// Success, or one message text. Runs inside a package operation (the caller holds the
// guard) and stops at the cancel flag with "下载已取消。".
std::optional<std::string> download_lt_package(const PackageService& service, const ProgressSink& sink,
                                               const LtPackageComponent& component,
                                               const std::filesystem::path& target,
                                               const DownloadOptions& options = {});

}  // namespace sorvantide::languagetool_packages
