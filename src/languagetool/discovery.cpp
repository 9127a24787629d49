/*
 * Builds an ordered list of possible root folders, chooses one by what lies on disk, and looks
 * inside it for a Java launcher and a server archive. The choice of a root already inspects the
 * runtime below it, so asking for the chosen root's runtime afterwards repeats that work and may
 * see a changed disk. Existence checks take an error code, so a folder that cannot be examined
 * counts as absent instead of throwing.
 */
#include "languagetool/discovery.hpp"

#include <chrono>
#include <system_error>
#include <variant>

#include "lib/startup.hpp"
#include "util/paths.hpp"
#include "util/process.hpp"

namespace sorvantide::languagetool {
namespace fs = std::filesystem;
namespace {

const fs::path kRootTail = fs::path("extensions") / "languagetool";
// `java -version` answers within a second or two; a launcher that hangs must not hold
// a status request or a server start for ever.
constexpr std::chrono::seconds kJavaProbeTimeout{10};

bool path_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

bool java_on_search_path() {
  auto run = util::run_and_capture("java", {"-version"}, kJavaProbeTimeout);
  auto* done = std::get_if<util::CapturedRun>(&run);
  if (done == nullptr || done->timed_out) return false;
  // `java -version` prints its report on the error stream, so text there counts as an answer even
  // with a non-zero exit status; a silent failure does not.
  return done->exit_status == 0 || !done->err.empty();
}

std::optional<fs::path> non_empty_parent(const fs::path& path) {
  fs::path parent = path.parent_path();
  // The parent of "/" is "/" itself and the parent of a bare "java" is empty. Neither gives a
  // usable neighbour folder.
  if (parent.empty() || parent == path) return std::nullopt;
  return parent;
}

}  // namespace

LtSearchBases LtSearchBases::from_environment() {
  LtSearchBases bases;
  if (auto roaming = util::roaming_app_data_dir()) bases.app_data = *roaming / lib::kAppIdentifier;
  bases.home = util::home_dir();
  std::error_code error;
  fs::path cwd = fs::current_path(error);
  if (!error) bases.current_dir = cwd;
  bases.executable = util::current_executable();
  return bases;
}

std::vector<fs::path> lt_root_candidates(const LtSearchBases& bases) {
  std::vector<fs::path> roots;
  if (bases.app_data) {
    roots.push_back(*bases.app_data / kRootTail);
    if (auto parent = non_empty_parent(*bases.app_data)) {
      // Equals the first candidate when the data folder already ends in kAppIdentifier, as
      // from_environment() builds it; the repeat costs one more look at the same place.
      roots.push_back(*parent / lib::kAppIdentifier / kRootTail);
      roots.push_back(*parent / "Sorvantide" / kRootTail);
    }
  }
  if (bases.home) roots.push_back(*bases.home / ".sorvantide" / kRootTail);
  if (bases.current_dir) roots.push_back(*bases.current_dir / kRootTail);
  if (bases.executable) {
    if (auto folder = non_empty_parent(*bases.executable)) roots.push_back(*folder / kRootTail);
  }
  return roots;
}

// A root with a complete runtime beats an earlier one that merely exists. If none exists, the
// first candidate is returned, so callers must accept a path that is not there.
fs::path find_lt_root(const LtSearchBases& bases) {
  const auto candidates = lt_root_candidates(bases);
  if (candidates.empty()) return kRootTail;
  for (const auto& root : candidates) {
    if (path_exists(root) && find_lt_runtime(root).complete()) return root;
  }
  for (const auto& root : candidates) {
    if (path_exists(root)) return root;
  }
  return candidates.front();
}

LtRuntime probe_lt_layout(const fs::path& folder) {
  LtRuntime runtime;
  if (path_exists(folder / "jre" / "bin" / "java")) runtime.java_path = folder / "jre" / "bin" / "java";
  if (path_exists(folder / "server" / "languagetool-server.jar")) {
    runtime.server_jar_path = folder / "server" / "languagetool-server.jar";
  } else if (path_exists(folder / "languagetool-server.jar")) {
    runtime.server_jar_path = folder / "languagetool-server.jar";
  }
  return runtime;
}

LtRuntime find_lt_runtime(const fs::path& root) {
  if (auto managed = probe_lt_layout(root / "core"); managed.complete()) return managed;
  LtRuntime own = probe_lt_layout(root);
  if (own.complete()) return own;
  std::error_code error;
  // An unreadable or missing root ends the loop quietly. The iteration order is unspecified, so
  // with two complete sub-folders either may be returned.
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    std::error_code kind_error;
    // Linked folders are skipped: only real sub-folders of the root count.
    if (it->is_symlink(kind_error) || !it->is_directory(kind_error)) continue;
    if (auto nested = probe_lt_layout(it->path()); nested.complete()) return nested;
  }
  // The result can still be complete: a root holding just languagetool-server.jar pairs with
  // `java` from the search path. That probe may block for kJavaProbeTimeout, and find_lt_root()
  // can trigger it for several candidates.
  LtRuntime partial;
  partial.server_jar_path = own.server_jar_path;
  if (path_exists(root / "jre" / "bin" / "java")) {
    partial.java_path = root / "jre" / "bin" / "java";
  } else if (java_on_search_path()) {
    partial.java_path = fs::path("java");
  }
  return partial;
}

bool is_managed_layout(const fs::path& root) {
  std::error_code error;
  return fs::is_regular_file(root / "core" / "server" / "languagetool-server.jar", error);
}

}  // namespace sorvantide::languagetool
