/*
 * Carries an update from the agreed digest to a running replacer. Entry is guarded by a
 * process-wide busy flag, then one sequence runs: ask the service for the release again, check the
 * running executable's name and folder, stream the download into a new file, verify it, write the
 * replacer's configuration and script, launch it and ask for the exit. The order matters, because
 * each step relies on what the earlier ones proved or wrote. Failures travel as message texts, and
 * once the attempt's files may exist a failure also removes them.
 */
#include "update/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "update/machine_type.hpp"
#include "util/atomic_file.hpp"
#include "util/http_client.hpp"
#include "util/log.hpp"
#include "util/process.hpp"
#include "util/utf8.hpp"
#include "util/uuid.hpp"

namespace sorvantide::update {

namespace generated {
// The extern gives the constant external linkage; a const at namespace scope would otherwise be
// private to this file.
extern const std::string_view kReplacerScript;
}

namespace {

// The Content-Length the answer announces, when it announces a plain number.
std::optional<std::uint64_t> announced_length(const util::HttpResponseHead& head) {
  const auto text = head.header("Content-Length");
  // Nineteen digits reach at most 9999999999999999999, which is below the 64-bit limit of
  // 18446744073709551615, so the sum in the loop cannot overflow. A longer, empty or absent value
  // counts as not announced, and the byte count in download_release then has to catch a wrong
  // size.
  if (!text || text->empty() || text->size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

auto log() { return util::logger("sorvantide_lib::update"); }

// Shared by the byte count check and the digest check, so the user sees the same text for a short
// download and for an altered one.
constexpr const char* kVerificationFailed = "下载文件校验失败，请重新下载。";

// One installation per process at a time.
std::atomic<bool> g_busy{false};

// Create this only after winning g_busy. A refused caller that held one would clear the flag of
// the installation still running. As a destructor it also covers an exception.
struct BusyGuard {
  ~BusyGuard() { g_busy.store(false); }
};

// The bytes are valid UTF-8 exactly when the replacement leaves them unchanged. The throw passes
// through replacer_config_json and is turned into a message in install_steps.
std::string path_text(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  if (util::replace_invalid_utf8(bytes) != bytes) throw std::runtime_error("path contains invalid UTF-8 characters");
  return bytes;
}

// The staged release being written: created as a new file, closed on every path out.
class StagedFile {
 public:
  ~StagedFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  std::optional<std::string> create(const std::filesystem::path& path) {
    // O_EXCL makes the open fail when the name already exists, so an existing file is never
    // overwritten. O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    if (fd_ < 0) return std::string(std::strerror(errno));
    // The release must be runnable whatever the umask.
    if (::fchmod(fd_, 0755) != 0) return std::string(std::strerror(errno));
    return std::nullopt;
  }
  bool created() const { return fd_ >= 0; }
  std::optional<std::string> write_all(std::string_view chunk) {
    while (!chunk.empty()) {
      // A write may take less than it was offered: if 1000 of 4096 bytes are taken, the loop goes
      // on with the remaining 3096. An interrupted call is repeated with the same data.
      const ssize_t wrote = ::write(fd_, chunk.data(), chunk.size());
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote < 0) return std::string(std::strerror(errno));
      if (wrote == 0) return std::string("failed to write whole buffer");
      chunk.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return std::nullopt;
  }
  std::optional<std::string> flush_and_close() {
    // Syncing first brings delayed write errors to light here, before the file is verified and
    // handed on.
    if (::fsync(fd_) != 0) return std::string(std::strerror(errno));
    const int fd = fd_;
    // Cleared before the close, so the destructor does not close the same number again, even when
    // close reports an error.
    fd_ = -1;
    if (::close(fd) != 0) return std::string(std::strerror(errno));
    return std::nullopt;
  }

 private:
  int fd_ = -1;
};

struct InstallPaths {
  std::filesystem::path staged, script, config, backup, ready, result;
};

// Removes what an attempt wrote next to the executable (never the backup, the marker
// or the result).
void remove_attempt_files(const InstallPaths& paths) {
  // Errors are dropped because this already runs on a failure path, whose own message matters
  // more. A file that was never written is no error for remove.
  std::error_code ignored;
  for (const auto* path : {&paths.staged, &paths.script, &paths.config}) std::filesystem::remove(*path, ignored);
}

// Steps 10 to 13: the release streamed into the staged file. The byte count, or the message.
std::variant<std::uint64_t, std::string> download_release(UpdateService& service, const Release& release,
                                                          const std::filesystem::path& staged_path,
                                                          const InstallHooks& hooks) {
  auto client_outcome = service.update_client(service.settings().download_timeout);
  if (auto* failure = failure_of(client_outcome)) return failure->text;
  auto client = std::get<std::shared_ptr<util::HttpClient>>(client_outcome);

  StagedFile staged;
  std::optional<std::string> stopped;  // why the transfer was stopped by us
  std::uint64_t received = 0;
  auto last_event = std::chrono::steady_clock::now();
  const auto create_staged = [&]() -> bool {
    if (auto error = staged.create(staged_path)) {
      stopped = "程序目录无法写入：" + *error;
      return false;
    }
    last_event = std::chrono::steady_clock::now();
    return true;
  };

  util::HttpRequest request;
  request.url = release.url;
  // The head is judged before the file is created, so an error status or a wrong announced length
  // leaves nothing on disk. A missing or unreadable length is accepted, as the body is counted
  // anyway.
  request.on_head = [&](const util::HttpResponseHead& head) {
    if (head.status >= 400 && head.status <= 599) {
      stopped = http_status_error_text(head.status, release.url);
      return false;
    }
    const auto content_length = announced_length(head);
    if (content_length && *content_length != release.size) {
      stopped = "下载文件大小与发布记录不一致。";
      return false;
    }
    return create_staged();
  };
  request.on_body = [&](std::string_view chunk) {
    // Normally the head callback has created the file already; this covers a body that arrives
    // without it.
    if (!staged.created() && !create_staged()) return false;
    received += chunk.size();
    // Counted before writing, so the staged file never grows past the release size. With a size of
    // 1000 and 900 bytes received, a chunk of 200 makes 1100 and is refused whole.
    if (received > release.size) {
      stopped = "下载文件超出了发布大小。";
      return false;
    }
    if (auto error = staged.write_all(chunk)) {
      stopped = *error;
      return false;
    }
    const auto now = std::chrono::steady_clock::now();
    // Progress is limited to one event per interval, measured from the file's creation. A quick
    // download may therefore send none from here; install_steps sends the closing one.
    if (now - last_event >= service.settings().progress_interval) {
      if (hooks.progress) hooks.progress({received, release.size});
      last_event = now;
    }
    return true;
  };

  auto result = client->send(request);
  // Checked before the client's result, so the specific reason wins over whatever send reports for
  // a transfer that was cut off.
  if (stopped) return *stopped;
  if (auto* error = std::get_if<util::HttpError>(&result)) {
    return "error sending request for url (" + release.url + "): " + error->message;
  }
  if (!staged.created() && !create_staged()) return *stopped;  // an empty body
  // The file has to be complete and closed before verification reads it. A body that ended early
  // still gets this far and is refused by the count comparison in verify_staged_update.
  if (auto error = staged.flush_and_close()) return *error;
  return received;
}

std::optional<std::string> launch_update_replacer(const std::string& shell, const std::filesystem::path& script,
                                                  const std::filesystem::path& config) {
  // The replacer has to outlive this process, so it is detached and tied to none of its standard
  // streams.
  util::SpawnOptions options;
  options.stdin_mode = util::ChildStream::Discard;
  options.stdout_mode = util::ChildStream::Discard;
  options.stderr_mode = util::ChildStream::Discard;
  options.detached = true;
  auto spawned = util::spawn_process(shell, {script.string(), "-Config", config.string()}, options);
  if (auto* error = std::get_if<std::string>(&spawned)) return *error;
  return std::nullopt;  // nobody waits for it; the process ends soon after
}

// Returns a message at the first step that fails. Up to the definition of `fail` no attempt file
// has been written, so plain returns are enough; after it, errors have to go through `fail`.
std::optional<std::string> install_steps(UpdateService& service, util::Executor& executor,
                                         const std::string& expected_sha256, const InstallHooks& hooks) {
  // 2 and 3. The release is checked again.
  auto checked = service.check_for_update(executor);
  if (auto* failure = failure_of(checked)) return failure->text;
  const UpdateStatus& status = std::get<UpdateStatus>(checked);
  if (!status.update_available) return std::string("没有可安装的更新，或当前程序尚未在服务器登记。");
  if (!status.latest) return std::string("没有可安装的更新。");
  // Refers into `checked`, which therefore has to stay alive and unchanged until the end of the
  // function.
  const Release& release = *status.latest;
  // 4. The very release the user agreed to.
  if (release.sha256 != expected_sha256) return std::string("发布版本已变化，请重新检查更新。");

  // 5 to 7. The running executable.
  auto identity_outcome = service.executable_identity();
  if (auto* failure = failure_of(identity_outcome)) return failure->text;
  const auto identity = std::get<ExecutableIdentity>(identity_outcome);
  if (!is_portable_exe_name(identity.path.has_filename() ? std::optional(identity.path.filename().string())
                                                         : std::nullopt)) {
    return std::string("请使用便携版 Sorvantide.exe 进行更新。");
  }
  const auto folder = identity.path.parent_path();
  // A bare file name without a directory has an empty parent path, which gives no place for the
  // staged file.
  if (folder.empty()) return std::string("程序目录无效。");

  // 8 and 9. The attempt's token and paths.
  const std::string token = util::random_uuid_v4();
  const std::string stem = ".sorvantide-update-" + token;
  InstallPaths paths;
  paths.staged = folder / (stem + ".exe");
  paths.script = folder / (stem + ".sh");
  paths.config = folder / (stem + ".json");
  paths.backup = folder / (stem + ".bak");
  const auto version_path = service.update_version_path();
  if (!version_path || !version_path->has_parent_path()) return std::string("更新数据目录不可用。");
  const auto data_folder = version_path->parent_path();
  std::error_code ec;
  // A folder that already exists is not an error here. It has to exist before the restart, because
  // mark_update_ready does not create it.
  std::filesystem::create_directories(data_folder, ec);
  if (ec) return ec.message();
  // The name has to match the one mark_update_ready builds from the same token, or the replacer
  // would wait for a marker that never appears. The result file has a fixed name, shared by
  // successive attempts.
  paths.ready = data_folder / ("update-ready-" + token);
  paths.result = data_folder / "update-result.json";

  // From here on a failure removes the attempt's files.
  auto fail = [&paths](std::string message) -> std::optional<std::string> {
    remove_attempt_files(paths);
    return message;
  };

  // 10 to 13. The download.
  auto downloaded = download_release(service, release, paths.staged, hooks);
  if (auto* message = std::get_if<std::string>(&downloaded)) return fail(*message);

  // 14. Verification on the blocking pool.
  const StagedUpdate staged{paths.staged, release.sha256, identity.path, identity.sha256,
                            std::get<std::uint64_t>(downloaded), release.size};
  // The checks hash two files, so they run on the blocking pool. The lambda holds its own copy of
  // the inputs and depends on no local variable here.
  auto verified = run_blocking<std::optional<std::string>>(executor, [staged] { return verify_staged_update(staged); });
  // Two layers are unwrapped: first whether the blocking job itself failed, then whether the check
  // it ran returned a message.
  if (auto* failure = failure_of(verified)) return fail(failure->text);
  if (auto& message = std::get<std::optional<std::string>>(verified)) return fail(*message);

  // 15 and 16. The replacer's configuration and script.
  ReplacerConfig config{identity.path, paths.staged, paths.backup, paths.config, paths.script, paths.ready,
                        paths.result,  token,        static_cast<std::uint32_t>(::getpid()),
                        identity.sha256, release.sha256, release.size};
  std::string config_text;
  // A path that is not UTF-8 throws, as does JSON output for other invalid text. Both have to
  // become messages here, or the staged file would stay behind.
  try {
    config_text = replacer_config_json(config);
  } catch (const std::exception& error) {
    return fail(error.what());
  }
  // Configuration and script both have to be on disk before the launch, since the replacer is
  // started with their paths.
  if (auto error = util::write_file_atomically(paths.config, config_text)) return fail(*error);
  if (auto error = util::write_file_atomically(paths.script, replacer_script_text())) return fail(*error);

  // 17. The replacer takes over once this process has ended.
  if (auto error = launch_update_replacer(service.settings().shell, paths.script, paths.config)) return fail(*error);
  // From here on the attempt's files belong to the replacer, so nothing below may call `fail`.
  log()->info("Update replacer started for version {}", release.version);

  // 18.
  if (hooks.progress) hooks.progress({release.size, release.size});
  if (hooks.exit) hooks.exit();
  return std::nullopt;
}

}  // namespace

OrderedJson update_progress_json(const UpdateProgress& progress) {
  OrderedJson json = OrderedJson::object();
  json["downloaded"] = progress.downloaded;
  json["total"] = progress.total;
  return json;
}

std::string replacer_config_json(const ReplacerConfig& config) {
  OrderedJson json = OrderedJson::object();
  // The keys are the contract with the replacer script; renaming one here means changing the
  // script too.
  json["target"] = path_text(config.target);
  json["staged"] = path_text(config.staged);
  json["backup"] = path_text(config.backup);
  json["config"] = path_text(config.config);
  json["script"] = path_text(config.script);
  json["ready"] = path_text(config.ready);
  json["result"] = path_text(config.result);
  json["token"] = config.token;
  json["pid"] = config.pid;
  json["oldHash"] = config.old_hash;
  json["newHash"] = config.new_hash;
  json["size"] = config.size;
  return json.dump();
}

// Runs from cheap to costly: the byte count needs no file access, so a truncated download is
// refused before hashing. The digest comes before the header, so the header is read only from a
// file that matches the release record.
std::optional<std::string> verify_staged_update(const StagedUpdate& update) {
  if (update.downloaded != update.size) return std::string(kVerificationFailed);
  auto staged_digest = file_sha256(update.staged);
  if (auto* failure = failure_of(staged_digest)) return failure->text;
  if (!equal_ignoring_ascii_case(std::get<std::string>(staged_digest), update.expected_sha256)) {
    return std::string(kVerificationFailed);
  }
  auto staged_machine = executable_machine_type(update.staged);
  if (auto* message = std::get_if<std::string>(&staged_machine)) return *message;
  auto running_machine = executable_machine_type(update.target);
  if (auto* message = std::get_if<std::string>(&running_machine)) return *message;
  // Format and machine number both have to agree, so a Windows file is refused for a running ELF
  // build even if the two numbers happened to be equal.
  if (std::get<MachineType>(staged_machine) != std::get<MachineType>(running_machine)) {
    return std::string("下载程序的架构与当前程序不一致。");
  }
  // The running executable is hashed again because it may have changed since its identity was
  // taken, for example during a long download. The recorded old digest would then no longer
  // describe the file to be replaced.
  auto running_digest = file_sha256(update.target);
  if (auto* failure = failure_of(running_digest)) return failure->text;
  if (std::get<std::string>(running_digest) != update.old_sha256) return std::string("当前程序文件已变化，请重启后再更新。");
  return std::nullopt;
}

bool is_portable_exe_name(const std::optional<std::string>& file_name) {
  return file_name && equal_ignoring_ascii_case(*file_name, kReleaseFileName);
}

std::string_view replacer_script_text() { return generated::kReplacerScript; }

std::optional<std::string> install_app_update(UpdateService& service, util::Executor& executor,
                                              const std::string& expected_sha256, const InstallHooks& hooks) {
  bool idle = false;
  // Only the caller that changes the flag from false to true goes on. A second caller gets the
  // message at once and does not wait.
  if (!g_busy.compare_exchange_strong(idle, true)) return std::string("更新已经在进行。");
  BusyGuard release_busy_flag;
  return install_steps(service, executor, expected_sha256, hooks);
}

}  // namespace sorvantide::update
