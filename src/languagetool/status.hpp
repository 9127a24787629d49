#pragma once
// One record of what the grammar engine is: installed where and how, which languages,
// whether its server answers, and the progress of a running package operation.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "languagetool/discovery.hpp"
#include "languagetool_packages/progress.hpp"
#include "util/json.hpp"

namespace sorvantide::languagetool {

struct LtStatus {
  bool installed = false;
  bool running = false;
  bool managed = false;
  bool legacy_installed = false;
  std::optional<std::string> core_version;
  std::optional<std::string> core_package_version;
  std::vector<std::string> installed_languages;
  std::optional<languagetool_packages::LtPackageProgress> operation_progress;
  std::string extension_dir;
  std::optional<std::string> java_path;
  std::optional<std::string> server_jar_path;
  std::uint16_t port = 23580;
  std::vector<std::string> supported_languages;
  std::optional<std::string> error;

  // All fourteen keys, in this order, absent values as null.
  OrderedJson to_json() const;
};

LtStatus collect_lt_status(const LtSearchBases& bases);

}  // namespace sorvantide::languagetool
