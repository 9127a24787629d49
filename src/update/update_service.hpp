#pragma once
// The update check and the pieces the installation shares with it: where the update
// service lives, the running executable's identity (taken once per process), the
// version cache file and the check itself.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "update/records.hpp"
#include "util/executor.hpp"
#include "util/http_client.hpp"

namespace sorvantide::update {

// The origin of the maker's update service (scheme and host, no trailing slash).
inline constexpr const char* kDefaultUpdateServiceAddress = "https://updates.sorvantide.com";
inline constexpr const char* kProduct = "sorvantide";
// The release file's name in the service's protocol, and the name a portable build
// must run under to update itself.
inline constexpr const char* kReleaseFileName = "Sorvantide.exe";
inline constexpr const char* kServiceUnreachable = "暂时无法连接更新服务。";
inline constexpr const char* kInvalidRelease = "更新信息无效，请联系发布者。";

// Everything the update code takes from its surroundings. The application uses the
// defaults; tests point it at a loopback HTTPS stand-in with a CA of their own, a
// stand-in executable and a temporary data folder.
struct UpdateSettings {
  std::string service_address = kDefaultUpdateServiceAddress;
  // Trusted roots instead of the system's (tests only; certificates are always verified).
  std::string ca_file;
  // "host:port:connect-host:connect-port" entries that reach a loopback stand-in under
  // the service's own name (test wiring only).
  std::vector<std::string> connect_to;
  // The running executable; nullopt when it cannot be determined.
  std::function<std::optional<std::filesystem::path>()> executable;
  // The local application-data folder that holds `Sorvantide`; nullopt: none.
  std::function<std::optional<std::filesystem::path>()> data_root;
  std::chrono::seconds check_timeout{15};
  std::chrono::seconds download_timeout{600};
  // Minimum time between two progress events of a download.
  std::chrono::milliseconds progress_interval{200};
  // The shell that runs the replacer script. (The script's own waits, 60 s for the old
  // process, 90 s for the ready marker and 10 s for a killed build, can be shortened
  // through SORVANTIDE_UPDATE_EXIT_WAIT_MS, _READY_WAIT_MS and _KILL_WAIT_MS.)
  std::string shell = "/bin/sh";

  // The real executable and data folder, the maker's service (reached through the test
  // wiring when the harness has set it).
  static UpdateSettings application();
};

// The harness's stand-in update service: the authority that signed it and where to
// connect instead. Set before the application's update service is first used.
void set_update_test_wiring(std::string ca_file, std::vector<std::string> connect_to);

struct ExecutableIdentity {
  std::filesystem::path path;
  std::string sha256;  // 64 lower-case hexadecimal digits
};

// A failure's text, as the pages see it.
struct Failure {
  std::string text;
};
// A value or a failure.
template <typename T>
using Outcome = std::variant<T, Failure>;

template <typename T>
const Failure* failure_of(const Outcome<T>& outcome) {
  return std::get_if<Failure>(&outcome);
}

class UpdateService {
 public:
  explicit UpdateService(UpdateSettings settings);

  const UpdateSettings& settings() const { return settings_; }

  // Path and digest of the running executable, computed on first use and kept for the
  // life of the process, failure included. Blocks while another caller computes it.
  Outcome<ExecutableIdentity> executable_identity();

  // The whole update check. Runs the identity on the executor's blocking pool and the
  // two service requests at the same time.
  Outcome<UpdateStatus> check_for_update(util::Executor& executor);

  // A client with a whole-request time-out of `timeout` that follows no redirect.
  Outcome<std::shared_ptr<util::HttpClient>> update_client(std::chrono::seconds timeout) const;

  // `<data root>/Sorvantide/update-version.json`; nullopt without a data folder.
  std::optional<std::filesystem::path> update_version_path() const;

  // Sets the current version slot, then writes the version cache (failures ignored).
  void store_app_version(const std::string& digest, const std::string& version) const;

 private:
  UpdateSettings settings_;
  std::mutex identity_lock_;
  std::optional<Outcome<ExecutableIdentity>> identity_;
};

// The process's update service, with UpdateSettings::application().
UpdateService& application_update_service();

// SHA-256 of a file as 64 lower-case hexadecimal digits, or the system's error text.
Outcome<std::string> file_sha256(const std::filesystem::path& path);

// nullopt when the release may be offered, else the reason (for the log); the check
// turns any reason into kInvalidRelease.
std::optional<std::string> validate_release(const Release& release, const std::string& service_address);

// A newer release that is not the running build itself.
bool is_newer_release(const std::optional<std::string>& current, const std::string& running_digest,
                      const std::optional<Release>& latest);

// ASCII letters compared without case; texts of different lengths differ.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// The HTTP client's text for an error status: "HTTP status client error (404 Not Found)
// for url (…)", or "server error" for 5xx.
std::string http_status_error_text(long status, const std::string& url);

// Runs `work` on the blocking pool and waits for it; the text of a task failure when
// the pool refused it or the work threw.
template <typename T>
Outcome<T> run_blocking(util::Executor& executor, std::function<T()> work);

}  // namespace sorvantide::update

#include "update/update_service_inl.hpp"
