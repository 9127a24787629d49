/*
 * Probes the grammar port, and if nothing answers starts a Java child and polls until it does. A
 * start runs in a fixed order: find the runtime, write the rule files, build the arguments, spawn,
 * store the child, then wait. The child sits in one process-wide slot behind a mutex, which the
 * stop empties. A server found by the first probe is never put in the slot, so stopping leaves it
 * alone.
 */
#include "languagetool/server.hpp"

#include <atomic>

#include <mutex>
#include <optional>
#include <thread>

#include "languagetool/rule_files.hpp"
#include "languagetool_packages/install_layout.hpp"
#include "util/http_client.hpp"
#include "util/log.hpp"
#include "util/process.hpp"

namespace sorvantide::languagetool {
namespace fs = std::filesystem;
namespace {

constexpr std::chrono::milliseconds kProbeTimeout{600};
constexpr std::chrono::milliseconds kProbeInterval{350};
constexpr std::chrono::seconds kReadyWithin{16};

// Guards `slot`; each function that touches the slot takes this lock first.
std::mutex slot_mutex;
std::optional<util::ChildProcess> slot;

void store_child(util::ChildProcess child) {
  std::lock_guard lock(slot_mutex);
  if (slot) {
    // A start that finds an earlier child replaces it; that one is not waited for.
    slot->kill();
    slot.reset();
  }
  slot.emplace(std::move(child));
}

std::string path_text(const fs::path& path) { return path.string(); }

}  // namespace

bool is_lt_server_ready(std::uint16_t port) {
  try {
    util::HttpClient client({.total_timeout = kProbeTimeout, .use_system_proxy = false, .max_idle_connections = 0});
    util::HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/v2/languages";
    // The body is not needed: the answer's status says it all.
    request.on_body = [](std::string_view) { return true; };
    auto result = client.send(request);
    const auto* response = std::get_if<util::HttpResponse>(&result);
    return response != nullptr && response->status >= 200 && response->status <= 299;
  } catch (const std::exception&) {
    // An exception from the client reads as "not ready", so the polling loop simply tries again.
    return false;
  }
}

std::vector<std::string> lt_class_path(const fs::path& root, const fs::path& rule_folder, const fs::path& jar_folder) {
  // The Java launcher itself expands a trailing `*` to the jars of that folder, with no shell
  // involved. Loose files are not covered by it, hence the bare folder entries. Java searches in
  // order, so the supplementary rules come first. A managed root with one language pack gives 4 +
  // 3 = 7 entries.
  std::vector<std::string> entries{path_text(rule_folder), path_text(jar_folder), path_text(jar_folder / "*"),
                                   path_text(jar_folder / "libs" / "*")};
  if (is_managed_layout(root)) {
    for (const auto& code : languagetool_packages::installed_language_packages(root, false)) {
      const fs::path server = root / "languages" / code / "server";
      entries.push_back(path_text(server));
      entries.push_back(path_text(server / "*"));
      entries.push_back(path_text(server / "libs" / "*"));
    }
  }
  return entries;
}

namespace {
// Atomic, so that setting the port on one thread and reading it on another is no data race.
std::atomic<std::uint16_t> g_grammar_port{kGrammarPort};
}  // namespace

std::uint16_t grammar_port() { return g_grammar_port.load(); }
void set_grammar_port(std::uint16_t port) { g_grammar_port.store(port); }

std::vector<std::string> lt_server_arguments(const std::vector<std::string>& class_path) {
  std::string joined;
  for (const auto& entry : class_path) {
    if (!joined.empty()) joined += ':';
    joined += entry;
  }
  return {"-Xms64m", "-Xmx512m", "-cp", joined, "org.languagetool.server.HTTPServer", "--port",
          std::to_string(grammar_port()), "--allow-origin"};
}

std::variant<LtStatus, std::string> ensure_lt_server(const LtSearchBases& bases, const ReadinessClock& clock) {
  // A server that already answers is enough, even if no runtime is installed here.
  if (is_lt_server_ready(grammar_port())) return collect_lt_status(bases);

  const fs::path root = find_lt_root(bases);
  const LtRuntime runtime = find_lt_runtime(root);
  if (!runtime.java_path) return "LanguageTool Java 启动器未找到。请确认扩展包已解压至: " + root.string();
  if (!runtime.server_jar_path) {
    return "LanguageTool 服务器核心组件 languagetool-server.jar 未找到: " + root.string();
  }
  fs::path jar_folder = runtime.server_jar_path->parent_path();
  // An empty folder would make the jar entries relative to the working folder.
  if (jar_folder.empty()) jar_folder = root;

  auto rules = write_lt_rule_files(root);
  if (auto* message = std::get_if<std::string>(&rules)) return *message;
  const auto arguments = lt_server_arguments(lt_class_path(root, std::get<fs::path>(rules), jar_folder));

  util::SpawnOptions options;
  options.stdin_mode = util::ChildStream::Inherit;
  options.stdout_mode = util::ChildStream::Discard;
  options.stderr_mode = util::ChildStream::Discard;
  // A killed application takes its server with it; the start runs on an executor thread,
  // which lives as long as the application.
  options.end_with_parent = true;
  auto spawned = util::spawn_process(runtime.java_path->string(), arguments, options);
  if (auto* error = std::get_if<std::string>(&spawned)) return "启动 LanguageTool 引擎失败: " + *error;
  // Stored before the wait, so that stop_managed_lt_server() can reach the child while it is still
  // starting. The lock is not held during the polling.
  store_child(std::move(std::get<util::ChildProcess>(spawned)));
  util::logger("sorvantide_languagetool")->info("Started the grammar server from {}", root.string());

  const auto started = clock.now();
  bool ready = false;
  // The limit is tested before each pause, so a last round of 350 ms plus a 600 ms probe can carry
  // the wait to just under 17 seconds.
  while (clock.now() - started < kReadyWithin) {
    if (clock.pause) {
      clock.pause(kProbeInterval);
    } else {
      std::this_thread::sleep_for(kProbeInterval);
    }
    if (is_lt_server_ready(grammar_port())) {
      ready = true;
      break;
    }
  }
  if (!ready) {
    // A child that missed the limit is stopped, so it does not linger and hold the port after the
    // failure is reported.
    stop_managed_lt_server();
    return std::string("LanguageTool 本地服务已启动但未在 16 秒内就绪，请检查 Java 环境或端口占用。");
  }
  return collect_lt_status(bases);
}

void stop_managed_lt_server() {
  std::lock_guard lock(slot_mutex);
  if (!slot) return;
  // The slot is emptied before the kill, and the lock stays held until the child is reaped. A
  // start that wants to store its own child waits here until then.
  util::ChildProcess child = std::move(*slot);
  slot.reset();
  child.kill();
  child.wait();
}

bool has_managed_lt_server() {
  std::lock_guard lock(slot_mutex);
  // Tells that a child is stored, not that it is alive: one that exited by itself stays in the
  // slot until the next stop or start.
  return slot.has_value();
}

}  // namespace sorvantide::languagetool
