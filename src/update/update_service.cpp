/*
 * Finds out which version the running executable is and whether the update service publishes a
 * newer one. The executable's digest ties the steps together: it is looked up in the version cache
 * file and then sent to the service, whose accepted answer overrides the cache. The latest release
 * is requested at the same time, validated and compared with the version found. Trouble reaching
 * the service becomes a warning in the status, while a missing digest or an unusable release
 * record ends the check with a failure. The running executable's identity is computed once under a
 * mutex and shared by all callers.
 */
#include "update/update_service.hpp"

#include <algorithm>
#include <future>

#include "update/current_version.hpp"
#include "update/semver.hpp"
#include "util/atomic_file.hpp"
#include "util/log.hpp"
#include "util/paths.hpp"
#include "util/sha256.hpp"
#include "util/stored_file.hpp"

namespace sorvantide::update {
namespace {

auto log() { return util::logger("sorvantide_lib::update"); }

constexpr std::uint64_t kMinimumReleaseSize = 512;
constexpr std::uint64_t kMaximumReleaseSize = 99'614'720;  // 95 MiB

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The version cache is one short record; a FIFO, a folder or anything larger is no cache.
constexpr std::uint64_t kMaxVersionCacheBytes = 64 * 1024;

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  auto read = util::read_stored_file(path, kMaxVersionCacheBytes);
  if (auto* error = std::get_if<util::StoredFileError>(&read)) {
    // A missing cache is an ordinary state and stays silent; other read problems are logged, yet
    // the caller sees nullopt for both.
    if (error->problem != util::StoredFileProblem::missing) {
      log()->warn("The update version cache {} is not read: {}", path.string(), error->reason);
    }
    return std::nullopt;
  }
  return std::move(std::get<std::string>(read));
}

// The version the cache file holds for `digest`, when it holds a valid one for it.
std::optional<std::string> cached_version(const std::optional<std::filesystem::path>& cache_path,
                                          const std::string& digest) {
  if (!cache_path) return std::nullopt;
  const auto text = read_text_file(*cache_path);
  if (!text) return std::nullopt;
  auto record = read_version_cache(*text);
  auto* cache = std::get_if<VersionCache>(&record);
  // The exact comparison works because check_for_update stores the digest just as file_sha256 gave
  // it. A replaced executable has another digest, so the record of the former one is ignored.
  if (cache == nullptr || cache->sha256 != digest || !is_semantic_version(cache->version)) return std::nullopt;
  return cache->version;
}

struct Answer {
  long status = 0;
  std::string body;
};

// GET `url`; the transport error's text on failure.
std::variant<Answer, Failure> get(util::HttpClient& client, const std::string& url) {
  util::HttpRequest request;
  request.url = url;
  auto result = client.send(request);
  if (auto* error = std::get_if<util::HttpError>(&result)) {
    return Failure{"error sending request for url (" + url + "): " + error->message};
  }
  auto& response = std::get<util::HttpResponse>(result);
  // An HTTP error status is no failure here, because a 404 has its own meaning for each of the two
  // requests; the caller judges the status.
  return Answer{response.status, std::move(response.body)};
}

util::TestRouteSlot test_route;

}  // namespace

void set_update_test_wiring(std::string ca_file, std::vector<std::string> connect_to) {
  test_route.set({std::move(ca_file), std::move(connect_to)});
}

UpdateSettings UpdateSettings::application() {
  UpdateSettings settings;
  settings.executable = util::current_executable;
  settings.data_root = util::local_app_data_dir;
  util::TestRoute route = test_route.get();
  settings.ca_file = std::move(route.ca_file);
  settings.connect_to = std::move(route.connect_to);
  return settings;
}

UpdateService::UpdateService(UpdateSettings settings) : settings_(std::move(settings)) {
  // Empty functions are replaced here so that executable_identity and update_version_path can call
  // them unchecked; calling an empty std::function throws.
  if (!settings_.executable) settings_.executable = util::current_executable;
  if (!settings_.data_root) settings_.data_root = util::local_app_data_dir;
}

UpdateService& application_update_service() {
  // The settings are taken once, at the first call, so test wiring set later does not reach this
  // object.
  static UpdateService service(UpdateSettings::application());
  return service;
}

Outcome<std::string> file_sha256(const std::filesystem::path& path) {
  std::string digest;
  if (auto error = util::file_sha256_hex(path, digest)) return Failure{*error};
  return digest;
}

Outcome<ExecutableIdentity> UpdateService::executable_identity() {
  // Held during the hashing too, so callers that arrive meanwhile wait for the one result and do
  // not hash the file again.
  std::lock_guard guard(identity_lock_);
  if (!identity_) {
    const auto path = settings_.executable();
    if (!path) {
      identity_ = Failure{"the path of the running executable cannot be determined"};
    } else {
      auto digest = file_sha256(*path);
      if (auto* failure = failure_of(digest)) {
        identity_ = *failure;
      } else {
        identity_ = ExecutableIdentity{*path, std::get<std::string>(digest)};
      }
    }
  }
  return *identity_;
}

Outcome<std::shared_ptr<util::HttpClient>> UpdateService::update_client(std::chrono::seconds timeout) const {
  util::HttpClientOptions options;
  options.total_timeout = timeout;
  options.ca_file = settings_.ca_file;
  options.connect_to = settings_.connect_to;
  try {
    return std::make_shared<util::HttpClient>(options);
  } catch (const std::exception& error) {
    return Failure{error.what()};
  }
}

std::optional<std::filesystem::path> UpdateService::update_version_path() const {
  const auto root = settings_.data_root();
  if (!root) return std::nullopt;
  return *root / "Sorvantide" / "update-version.json";
}

void UpdateService::store_app_version(const std::string& digest, const std::string& version) const {
  // The slot is set first, so the process knows the version even when there is no data folder or
  // the write fails.
  store_current_app_version(version);
  const auto path = update_version_path();
  if (!path) return;
  std::error_code ignored;
  // The error can be dropped: if the folder is still missing, the write below fails and that is
  // logged.
  std::filesystem::create_directories(path->parent_path(), ignored);
  if (auto error = util::write_file_atomically(*path, write_version_cache({digest, version}))) {
    log()->warn("Could not write the version cache: {}", *error);
  }
}

Outcome<UpdateStatus> UpdateService::check_for_update(util::Executor& executor) {
  // 1. The running build's digest, hashed once per process on the blocking pool.
  auto identity = run_blocking<Outcome<ExecutableIdentity>>(executor, [this] { return executable_identity(); });
  if (auto* failure = failure_of(identity)) return *failure;
  // There are two layers: the outer failure says that the task was refused or threw, the inner one
  // that the digest could not be taken.
  auto& identity_outcome = std::get<Outcome<ExecutableIdentity>>(identity);
  if (auto* failure = failure_of(identity_outcome)) return *failure;
  const std::string digest = std::get<ExecutableIdentity>(identity_outcome).sha256;

  // 2. What the cache knows about this digest.
  const auto cache_path = update_version_path();
  std::optional<std::string> current = cached_version(cache_path, digest);
  // Sets the current version slot before any request is made, so a known build need not wait for
  // the network.
  if (current) store_app_version(digest, *current);

  // 3. One client for both requests.
  auto client_outcome = update_client(settings_.check_timeout);
  if (auto* failure = failure_of(client_outcome)) return *failure;
  auto client = std::get<std::shared_ptr<util::HttpClient>>(client_outcome);

  // 4. The latest release, asked for while the digest is resolved.
  const std::string base = settings_.service_address;
  const std::string latest_url = base + "/api/update/latest?product=" + kProduct;
  auto latest_promise = std::make_shared<std::promise<std::variant<Answer, Failure>>>();
  auto latest_future = latest_promise->get_future();
  // The task has its own copy of the URL and shares ownership of the client and the promise, so it
  // does not depend on this function's locals.
  const bool latest_queued = executor.spawn_blocking([client, latest_url, latest_promise] {
    try {
      latest_promise->set_value(get(*client, latest_url));
    } catch (...) {
      latest_promise->set_exception(std::current_exception());
    }
  });

  // 5. The digest resolved to a version; no failure here ends the check.
  std::optional<std::string> warning;
  const std::string resolve_url = base + "/api/update/resolve?product=" + kProduct + "&sha256=" + digest;
  // Runs on the calling thread while the queued task fetches the latest release.
  auto resolve = get(*client, resolve_url);
  if (auto* failure = std::get_if<Failure>(&resolve)) {
    log()->warn("Update service resolve request failed: {}", failure->text);
    // `current` keeps the cached version, so the status can still name it beside the warning.
    warning = kServiceUnreachable;
  } else if (auto& answer = std::get<Answer>(resolve); answer.status == 404) {
    // The service does not know this digest, so what was remembered for it is dropped from the
    // file, the slot and this check. No warning is set; the status simply reports an unrecognized
    // build.
    if (cache_path) {
      std::error_code ignored;
      std::filesystem::remove(*cache_path, ignored);
    }
    clear_current_app_version();
    current.reset();
  } else if (answer.status >= 400 && answer.status <= 599) {
    log()->warn("Update service resolve request failed: {}", http_status_error_text(answer.status, resolve_url));
    warning = kServiceUnreachable;
  } else {
    // Every remaining status lands here, redirects included, and is judged by its body alone.
    auto record = read_resolved(answer.body);
    auto* resolved = std::get_if<Resolved>(&record);
    // The answer must repeat the digest that was asked about, in upper or lower case. Each
    // optional is tested before it is dereferenced, so the order of the terms matters.
    const bool accepted = resolved != nullptr && resolved->recognized && resolved->sha256 &&
                          equal_ignoring_ascii_case(*resolved->sha256, digest) && resolved->version &&
                          is_semantic_version(*resolved->version);
    if (accepted) {
      // Stores the locally computed digest, not the service's spelling of it, because
      // cached_version compares exactly.
      store_app_version(digest, *resolved->version);
      current = *resolved->version;
    } else {
      log()->warn("Update service resolve answer was not accepted (status {})", answer.status);
      warning = kServiceUnreachable;
    }
  }

  // 6. The latest release.
  if (!latest_queued) return Failure{"task was cancelled: the executor is shutting down"};
  std::variant<Answer, Failure> latest_answer;
  try {
    latest_answer = latest_future.get();
  } catch (const std::exception& error) {
    return Failure{std::string("task failed: ") + error.what()};
  }
  std::optional<Release> latest;
  if (auto* failure = std::get_if<Failure>(&latest_answer)) {
    log()->warn("Update service latest-release request failed: {}", failure->text);
    warning = kServiceUnreachable;
  } else if (auto& answer = std::get<Answer>(latest_answer); answer.status == 404) {
    // Nothing published yet.
  } else if (answer.status < 200 || answer.status > 299) {
    log()->warn("Update service latest-release request answered {}", answer.status);
    warning = kServiceUnreachable;
  } else {
    // A success answer that cannot be read or fails validation ends the check, whereas an
    // unreachable service only adds a warning.
    auto record = read_release(answer.body);
    if (auto* reason = std::get_if<std::string>(&record)) return Failure{"error decoding response body: " + *reason};
    auto& release = std::get<Release>(record);
    if (auto reason = validate_release(release, base)) {
      log()->warn("Rejected the published release: {}", *reason);
      return Failure{kInvalidRelease};
    }
    latest = std::move(release);
  }

  // 7 and 8.
  UpdateStatus status;
  status.development = false;
  status.current_version = current;
  status.recognized = current.has_value();
  // Any warning suppresses the offer: with a cached 1.2.0, a failed resolve request and a latest
  // release 1.3.0, the status carries both versions but update_available stays false. This line
  // must come before `latest` is moved away.
  status.update_available = !warning && is_newer_release(current, digest, latest);
  status.latest = std::move(latest);
  status.warning = warning;
  return status;
}

std::optional<std::string> validate_release(const Release& release, const std::string& service_address) {
  // Checked first because the version becomes part of the expected URL. A valid one holds only
  // ASCII letters, digits, dots, dashes and a plus sign, so it cannot add a path segment.
  if (!is_semantic_version(release.version)) return "version is not a semantic version";
  if (release.sha256.size() != 64 || !std::all_of(release.sha256.begin(), release.sha256.end(), is_hex_digit)) {
    return "sha256 is not 64 hexadecimal digits";
  }
  // Both bounds are inclusive: 512 bytes pass, 511 do not.
  if (release.size < kMinimumReleaseSize || release.size > kMaximumReleaseSize) return "size is out of bounds";
  if (release.file_name != kReleaseFileName) return "file_name is not " + std::string(kReleaseFileName);
  const std::string expected_url =
      service_address + "/download/" + kProduct + "/" + release.version + "/" + kReleaseFileName;
  if (release.url != expected_url) return "url is not " + expected_url;
  return std::nullopt;
}

bool is_newer_release(const std::optional<std::string>& current, const std::string& running_digest,
                      const std::optional<Release>& latest) {
  if (!current || !latest) return false;
  const auto current_version = parse_semantic_version(*current);
  const auto latest_version = parse_semantic_version(latest->version);
  if (!current_version || !latest_version) return false;
  // The digest test withholds a release whose file is the one already running, even if its version
  // number is higher.
  return compare_semantic_versions(*latest_version, *current_version) > 0 &&
         !equal_ignoring_ascii_case(latest->sha256, running_digest);
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string http_status_error_text(long status, const std::string& url) {
  // Meant for 400 to 599, so whatever is below 500 counts as a client error. A status without a
  // reason phrase is shown by its number alone.
  const char* kind = status >= 500 ? "server error" : "client error";
  const auto reason = util::http_reason_phrase(status);
  std::string text = "HTTP status " + std::string(kind) + " (" + std::to_string(status);
  if (reason) text += " " + std::string(*reason);
  return text + ") for url (" + url + ")";
}

}  // namespace sorvantide::update
