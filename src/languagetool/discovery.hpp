#pragma once
// Where the grammar engine lives: its root folder, the Java launcher and the server
// archive. Pure file-system inspection plus, as a last resort, one `java -version`;
// nothing is cached, every call looks again.
#include <filesystem>
#include <optional>
#include <vector>

namespace sorvantide::languagetool {

// The folders the candidate roots are built from; a missing one drops its candidates.
struct LtSearchBases {
  std::optional<std::filesystem::path> app_data;  // the application's own data folder
  std::optional<std::filesystem::path> home;
  std::optional<std::filesystem::path> current_dir;
  std::optional<std::filesystem::path> executable;

  // The running process's folders (XDG data folder, $HOME, working folder, /proc/self/exe).
  static LtSearchBases from_environment();
};

struct LtRuntime {
  // A full path, or the bare command name "java" taken from the search path.
  std::optional<std::filesystem::path> java_path;
  std::optional<std::filesystem::path> server_jar_path;
  bool complete() const { return java_path && server_jar_path; }
};

std::vector<std::filesystem::path> lt_root_candidates(const LtSearchBases& bases);
std::filesystem::path find_lt_root(const LtSearchBases& bases);
LtRuntime find_lt_runtime(const std::filesystem::path& root);
LtRuntime probe_lt_layout(const std::filesystem::path& folder);

// `root/core/server/languagetool-server.jar` is a regular file (the managed layout).
bool is_managed_layout(const std::filesystem::path& root);

}  // namespace sorvantide::languagetool
