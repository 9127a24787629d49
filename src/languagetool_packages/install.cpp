/*
 * Builds each package in a staging folder and puts it in place by renaming, so a failure before
 * the swap leaves the installed files untouched. Both installs take the same path: fetch or verify
 * the archive, unpack and check it, stop the server, swap. The Core install prepares a whole new
 * root with its state file inside; a language install swaps one folder under `languages` and
 * records it afterwards, undoing the swap when the record cannot be written. Expected failures
 * travel up as message texts. The caller must hold the package operation guard, because both
 * installs delete staging folders they find at the start.
 */
#include "languagetool_packages/install.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "languagetool_packages/archive.hpp"
#include "util/atomic_file.hpp"
#include "util/log.hpp"
#include "util/paths.hpp"
#include "util/uuid.hpp"

namespace sorvantide::languagetool_packages {
namespace fs = std::filesystem;
namespace {

const fs::path kRootTail = fs::path("extensions") / "languagetool";
const std::string kCoreStagingPrefix = ".languagetool-install-";
const std::string kPackageStagingPrefix = ".package-";
const std::string kInstallStatePrefix = ".install-state-";
const std::string kInstallStateSuffix = ".tmp";

// Looks at the entry itself and not at a link's target, so a dangling link still counts as present
// and gets moved or deleted like anything else. Errors are dropped, never thrown.
bool entry_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// Deletes a staging or backup folder whose failure the step ignores.
void discard(const PackageEnv& env, const fs::path& folder) {
  if (entry_exists(folder)) env.files.remove_tree(folder);
}

}  // namespace

// The defaults use the error_code overloads, so a failed rename or delete comes back as a value
// that the install steps can turn into a message or roll back from.
PackageFileOps::PackageFileOps()
    : rename([](const fs::path& from, const fs::path& to) {
        std::error_code error;
        fs::rename(from, to, error);
        return error;
      }),
      // Removes the folder and its content; a link inside is removed itself, never followed.
      remove_tree([](const fs::path& folder) {
        std::error_code error;
        fs::remove_all(folder, error);
        return error;
      }),
      replace_file([](const fs::path& file, const std::string& text) {
        util::AtomicWriteOptions options;
        // The name must keep this prefix and suffix: install_language_package sweeps the root for
        // exactly that pattern to remove temporary files of interrupted writes.
        options.temp_name = kInstallStatePrefix + util::random_uuid_v4() + kInstallStateSuffix;
        return util::write_file_atomically(file, text, util::kSharedFileMode, options);
      }) {}

PackageFolders PackageFolders::from_environment() {
  PackageFolders folders;
  if (auto roaming = util::roaming_app_data_dir()) {
    folders.app_data = *roaming / "com.sorvantide.vexum";
  } else {
    // A missing data folder is not a failure yet; the reason is kept until managed_lt_root needs
    // the folder and builds its message.
    folders.app_data_error = "neither XDG_DATA_HOME nor HOME is set";
  }
  // An empty variable counts as unset. Taken as a path, it would turn the legacy candidate into
  // one relative to the working directory.
  if (const char* appdata = std::getenv("APPDATA"); appdata != nullptr && *appdata != '\0') {
    folders.appdata_variable = fs::path(appdata);
  }
  folders.home = util::home_dir();
  return folders;
}

std::variant<fs::path, std::string> managed_lt_root(const PackageFolders& folders) {
  if (!folders.app_data) {
    // A string also converts to a path, so the error alternative is picked by index instead of
    // being left to conversion.
    return std::variant<fs::path, std::string>(std::in_place_index<1>,
                                               "无法获取 Sorvantide 数据目录: " + folders.app_data_error);
  }
  return *folders.app_data / kRootTail;
}

// Candidates come in a fixed order: beside the app data folder, under APPDATA, then under the home
// folder. The first two coincide when APPDATA is the parent of the app data folder, and the path
// is then listed once. The comparison is by spelling only, so two names for one folder both stay.
std::vector<fs::path> legacy_lt_roots(const PackageFolders& folders) {
  std::vector<fs::path> roots;
  auto add = [&roots](const fs::path& root) {
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  };
  if (folders.app_data) {
    const fs::path parent = folders.app_data->parent_path();
    // The parent of a filesystem root is that root itself, hence the comparison besides the empty
    // check.
    if (!parent.empty() && parent != *folders.app_data) add(parent / "Sorvantide" / kRootTail);
  }
  if (folders.appdata_variable) add(*folders.appdata_variable / "Sorvantide" / kRootTail);
  if (folders.home) add(*folders.home / ".sorvantide" / kRootTail);
  return roots;
}

// Tests the entries without following links, unlike has_core_files, which needs the link targets
// to exist.
bool is_legacy_lt_install(const fs::path& folder) {
  return entry_exists(folder / "jre" / "bin" / "java") && entry_exists(folder / "server" / "languagetool-server.jar");
}

std::string install_state_json(const LtInstallState& state) {
  OrderedJson json;
  json["schemaVersion"] = state.schema_version;
  json["coreVersion"] = state.core_version ? OrderedJson(*state.core_version) : OrderedJson(nullptr);
  // Starts as an explicit object so that an empty map is written as `{}`. A default value would be
  // written as null, which read_install_state rejects along with the whole state.
  OrderedJson languages = OrderedJson::object();
  for (const auto& [code, version] : state.languages) languages[code] = version;
  json["languages"] = std::move(languages);
  OrderedJson codes = OrderedJson::object();
  for (const auto& [code, tags] : state.language_codes) codes[code] = tags;
  json["languageCodes"] = std::move(codes);
  return json.dump(2);
}

std::optional<std::string> write_install_state(const PackageEnv& env, const fs::path& root, const LtInstallState& state) {
  std::error_code error;
  // An existing folder is no error here, so the same call serves a fresh staging root and an
  // installed one.
  fs::create_directories(root, error);
  if (error) return error.message();
  if (auto failure = env.files.replace_file(root / "install-state.json", install_state_json(state))) {
    return "无法保存 LanguageTool 状态文件: " + *failure;
  }
  return std::nullopt;
}

// The folder must already exist. The version is written without a line break; read_package_version
// trims the text anyway.
std::optional<std::string> write_package_version(const fs::path& dir, const LtPackageComponent& component) {
  std::ofstream out(dir / "package-version.txt", std::ios::binary | std::ios::trunc);
  if (!out) return std::string(std::strerror(errno));
  out << component.package_version;
  // Flushing before the check brings out a failed write, such as a full disk, while it can still
  // be reported; the destructor would swallow it.
  out.flush();
  if (!out) return std::string(std::strerror(errno));
  return std::nullopt;
}

// Works by up to two renames. Without an old destination no backup appears, and callers rely on
// that: after success, an existing `backup` means that something was replaced. The parent folders
// of `destination` and `backup` must exist, since a rename does not create them.
std::optional<std::string> swap_lt_folders(const PackageEnv& env, const fs::path& source, const fs::path& destination,
                                           const fs::path& backup) {
  // A rename cannot replace a folder that has content, so an older backup has to go first.
  if (entry_exists(backup)) {
    if (auto error = env.files.remove_tree(backup)) return error.message();
  }
  if (entry_exists(destination)) {
    if (auto error = env.files.rename(destination, backup)) return "无法暂存旧版 LanguageTool: " + error.message();
    if (auto error = env.files.rename(source, destination)) {
      // Moves the old folder back so that a failed switch does not leave the destination missing.
      // The message still reports the switch error.
      env.files.rename(backup, destination);
      return "无法切换 LanguageTool 安装目录: " + error.message();
    }
    return std::nullopt;
  }
  if (auto error = env.files.rename(source, destination)) return "无法切换 LanguageTool 安装目录: " + error.message();
  return std::nullopt;
}

std::optional<std::string> restore_lt_backup(const PackageEnv& env, const fs::path& root,
                                             const std::optional<fs::path>& backup) {
  env.server.stop_managed();
  // Checked before anything is deleted: `root` is removed only when there is a copy to take its
  // place. Without one, the call just stops the server and succeeds.
  if (!backup || !entry_exists(*backup)) return std::nullopt;
  if (entry_exists(root)) {
    if (auto error = env.files.remove_tree(root)) return error.message();
  }
  if (auto error = env.files.rename(*backup, root)) return error.message();
  return std::nullopt;
}

std::optional<std::string> stop_lt_server_before_swap(const PackageEnv& env) {
  env.server.stop_managed();
  const auto settle = std::chrono::milliseconds(250);
  if (env.server.pause) {
    env.server.pause(settle);
  } else {
    std::this_thread::sleep_for(settle);
  }
  // Our own server was stopped above, so an answer now means that some other process is serving
  // from the port, perhaps with the installed files open.
  if (env.server.answers()) return std::string("LanguageTool 服务仍被其他进程占用，未更改已安装文件。");
  return std::nullopt;
}

std::optional<std::string> unpack_lt_package(const PackageEnv& env, const LtPackageComponent& component,
                                             const fs::path& archive, const fs::path& destination) {
  // Reports the full size as done, since the download part is over by this phase.
  env.emit(component.id, "extract", component.size_bytes, component.size_bytes);
  if (auto failure = extract_lt_archive(archive, destination, component.uncompressed_size_bytes)) return failure;
  if (auto failure = check_package_content(component.id, destination)) return failure;
  // The installs make no cancel check of their own after this one, so a later request no longer
  // stops the swap.
  if (auto cancelled = check_package_cancel()) return cancelled;
  // Written last, so a version file is present only in a folder whose content passed the check.
  return write_package_version(destination, component);
}

// Stops at the first failure and leaves removing the archive and a half-filled destination to the
// caller.
std::optional<std::string> fetch_and_unpack_lt_package(const PackageEnv& env, const LtPackageComponent& component,
                                                       const fs::path& archive, const fs::path& destination) {
  if (auto failure = download_lt_package(env.service, env.sink, component, archive, env.download)) return failure;
  return unpack_lt_package(env, component, archive, destination);
}

// Success holds a path only when an old root existed and `keep_backup` is set; otherwise it holds
// nullopt. The new root contains just `core` and the state file, so language packages of the old
// root live on only in the backup.
CoreInstallResult install_core_package(const PackageEnv& env, const LtPackageComponent& component,
                                       const std::optional<fs::path>& local_archive, bool keep_backup) {
  auto fail = [](std::string text) { return CoreInstallResult(std::in_place_index<1>, std::move(text)); };
  auto root_or_error = managed_lt_root(env.folders);
  if (auto* failure = std::get_if<std::string>(&root_or_error)) return fail(*failure);
  const fs::path root = std::get<fs::path>(root_or_error);
  const fs::path parent = root.parent_path();
  if (parent.empty() || parent == root) return fail("应用数据目录无效。");
  std::error_code error;
  fs::create_directories(parent, error);
  if (error) return fail(error.message());

  // Only one package operation runs at a time: a staging folder found now is one a killed
  // or failed install left behind (a backup is kept: it may hold the only copy).
  util::remove_leftovers(parent, kCoreStagingPrefix, "");
  const std::string uuid = util::random_uuid_v4();
  // Staging and backup sit beside the root, so the swap moves folders within one parent. The
  // shared uuid ties the two names to the same install.
  const fs::path staging = parent / (kCoreStagingPrefix + uuid);
  const fs::path archive = staging / "core.zip";
  const fs::path new_root = staging / "new-root";
  const fs::path backup = parent / (".languagetool-backup-" + uuid);
  fs::create_directories(staging, error);
  if (error) return fail(error.message());

  // The steps run in a lambda so that each early return still reaches the staging cleanup below.
  auto run = [&]() -> CoreInstallResult {
    if (local_archive) {
      if (auto failure = verify_local_archive(env.sink, component, *local_archive, archive)) return fail(*failure);
    } else if (auto failure = download_lt_package(env.service, env.sink, component, archive, env.download)) {
      return fail(*failure);
    }
    if (auto failure = unpack_lt_package(env, component, archive, new_root / "core")) return fail(*failure);
    // A fresh state with empty language maps, matching the new root, which has no `languages`
    // folder.
    LtInstallState state;
    state.schema_version = 1;
    state.core_version = component.language_tool_version;
    if (auto failure = write_install_state(env, new_root, state)) return fail(*failure);
    // Left until everything is prepared, so the server keeps running through the download and
    // extraction.
    if (auto failure = stop_lt_server_before_swap(env)) return fail(*failure);
    if (auto failure = swap_lt_folders(env, new_root, root, backup)) return fail(*failure);
    // No backup after a successful swap means there was no earlier root.
    if (!entry_exists(backup)) return std::optional<fs::path>();
    if (keep_backup) return std::optional<fs::path>(backup);
    env.files.remove_tree(backup);
    return std::optional<fs::path>();
  };
  CoreInstallResult result = run();
  discard(env, staging);
  return result;
}

// Needs an installed Core with a readable state. The state is read once at the start, changed in
// memory after the swap and then written back, so other packages' entries are carried over.
std::optional<std::string> install_language_package(const PackageEnv& env, const LtPackageCatalog& catalog,
                                                     const LtPackageComponent& component,
                                                     const std::optional<fs::path>& local_archive) {
  auto root_or_error = managed_lt_root(env.folders);
  if (auto* failure = std::get_if<std::string>(&root_or_error)) return *failure;
  const fs::path root = std::get<fs::path>(root_or_error);
  auto state = read_install_state(root);
  if (!state || !entry_exists(root / "core" / "jre" / "bin" / "java")) return std::string("请先安装 LanguageTool Core。");
  // The match is exact: with Core 6.5 recorded and a catalog for 6.6, the package is refused
  // before anything is downloaded.
  if (!state->core_version || *state->core_version != catalog.language_tool_version) {
    return std::string("当前 Core 版本与语言包版本不兼容，请重装 Core。");
  }

  // Only one package operation runs at a time: what an earlier install left in the root
  // (its staging folder, up to a whole downloaded package, and the install record's
  // temporary file) is stale.
  util::remove_leftovers(root, kPackageStagingPrefix, "");
  util::remove_leftovers(root, kInstallStatePrefix, kInstallStateSuffix);
  const fs::path staging = root / (kPackageStagingPrefix + util::random_uuid_v4());
  const fs::path archive = staging / component.file_name;
  const fs::path payload = staging / "payload";
  // The old package is parked inside the staging folder, so the final cleanup also covers it.
  const fs::path previous = staging / "previous";
  const fs::path installed = root / "languages" / component.id;
  std::error_code error;
  fs::create_directories(staging, error);
  if (error) return error.message();

  auto run = [&]() -> std::optional<std::string> {
    if (local_archive) {
      if (auto failure = verify_local_archive(env.sink, component, *local_archive, archive)) return failure;
    } else if (auto failure = download_lt_package(env.service, env.sink, component, archive, env.download)) {
      return failure;
    }
    if (auto failure = unpack_lt_package(env, component, archive, payload)) return failure;
    if (auto failure = stop_lt_server_before_swap(env)) return failure;
    std::error_code folder_error;
    // The first language package finds no `languages` folder yet, and the rename in the swap would
    // fail without it.
    fs::create_directories(installed.parent_path(), folder_error);
    if (folder_error) return folder_error.message();
    if (auto failure = swap_lt_folders(env, payload, installed, previous)) return failure;
    state->languages[component.id] = component.language_tool_version;
    state->language_codes[component.id] = component.languages;
    if (auto failure = write_install_state(env, root, *state)) {
      // Files and record must agree, so the swap is undone: the new folder is deleted first to
      // free the name, then the old one, if there was one, moves back.
      env.files.remove_tree(installed);
      if (entry_exists(previous)) env.files.rename(previous, installed);
      return failure;
    }
    // The new package is installed and recorded: a copy of the old one that cannot be
    // deleted is only a leftover, not a failed install.
    if (entry_exists(previous)) {
      if (auto delete_error = env.files.remove_tree(previous)) {
        util::logger("sorvantide_lib::languagetool_packages")
            ->warn("LanguageTool language package {} installed, but its previous copy could not be removed: {}",
                   component.id, delete_error.message());
      }
    }
    return std::nullopt;
  };
  auto result = run();
  discard(env, staging);
  return result;
}

}  // namespace sorvantide::languagetool_packages
