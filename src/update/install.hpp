#pragma once
// The update installation: the release is checked again, streamed into a staged file
// beside the executable, verified against the release record and the running build,
// and handed to the replacer script, which swaps the executables once the application
// has ended (replacer.sh).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "update/update_service.hpp"
#include "util/executor.hpp"
#include "util/json.hpp"

namespace sorvantide::update {

inline constexpr const char* kUpdateProgressEvent = "app-update-progress";

struct UpdateProgress {
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
};
OrderedJson update_progress_json(const UpdateProgress& progress);

// The replacer script's configuration; `to_json` fails (std::runtime_error "path
// contains invalid UTF-8 characters") on a path that is not UTF-8.
struct ReplacerConfig {
  std::filesystem::path target;
  std::filesystem::path staged;
  std::filesystem::path backup;
  std::filesystem::path config;
  std::filesystem::path script;
  std::filesystem::path ready;
  std::filesystem::path result;
  std::string token;
  std::uint32_t pid = 0;
  std::string old_hash;
  std::string new_hash;
  std::uint64_t size = 0;
};
std::string replacer_config_json(const ReplacerConfig& config);

// What the blocking verification step checks.
struct StagedUpdate {
  std::filesystem::path staged;
  std::string expected_sha256;
  std::filesystem::path target;
  std::string old_sha256;
  std::uint64_t downloaded = 0;
  std::uint64_t size = 0;
};
// nullopt when the staged file may replace the target, else the message.
std::optional<std::string> verify_staged_update(const StagedUpdate& update);

// "Sorvantide.exe" in any letter case.
bool is_portable_exe_name(const std::optional<std::string>& file_name);

// The replacer script as shipped (a POSIX shell script).
std::string_view replacer_script_text();

// What the installation needs of the application.
struct InstallHooks {
  std::function<void(const UpdateProgress&)> progress;
  // Asks the application to end with exit code 0.
  std::function<void()> exit;
};

// The installation for the release whose digest the user agreed to (`expected_sha256`).
// nullopt once the replacer runs and the exit has been asked for; else the message.
std::optional<std::string> install_app_update(UpdateService& service, util::Executor& executor,
                                              const std::string& expected_sha256, const InstallHooks& hooks);

}  // namespace sorvantide::update
