/*
 * Installs, migrates and removes LanguageTool's Core and language packs under the managed root.
 * Fallible steps hand back nullopt for success or a failure text, which travels up unchanged
 * unless a failed rollback adds to it. Migration, language removal and uninstall share one order:
 * build or rename beside the live folder, commit, and delete old data last, so a failing step can
 * still be undone by a rename. A delete that fails after the commit is logged or passed over,
 * never turned into a failed operation. Folder moves, deletes, server control and progress reports
 * go through PackageEnv, which is where tests inject faults.
 */
#include "languagetool_packages/operations.hpp"

#include <algorithm>
#include <limits>

#include "languagetool_packages/install.hpp"
#include "util/log.hpp"
#include "util/uuid.hpp"

namespace sorvantide::languagetool_packages {
namespace fs = std::filesystem;
namespace {

const char* const kLogTarget = "sorvantide_lib::languagetool_packages";

// Looks at the entry itself and does not follow a link, so a dangling symlink still counts as
// present and gets moved or deleted like a folder. A status error, such as an unreadable parent,
// reads as absent instead of throwing.
bool entry_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// Follows links, so a symlink to a regular file passes, while a folder, a missing path or a
// dangling link gives false.
bool is_plain_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// The comparison is made against max - b because a + b itself would wrap. With a = max - 5 and b =
// 10, a exceeds max - 10 and the result is max. The sizes come from the catalog, so a huge value
// pins the total instead of wrapping it to a small one.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Replaces the first "{}" only and does not rescan, so a value that itself contains "{}" is
// inserted literally. A pattern without the marker comes back as it was.
std::string fill_in(std::string pattern, const std::string& value) {
  const auto at = pattern.find("{}");
  if (at != std::string::npos) pattern.replace(at, 2, value);
  return pattern;
}

// Runs `body` with the guard held and frames it with "start" and "complete"/"error".
template <typename Body>
std::optional<std::string> framed_operation(const PackageEnv& env, const std::string& id, Body body) {
  // The guard lives until this function returns, so the closing report goes out before the release
  // clears the snapshot. A busy refusal returns ahead of "start": it emits nothing and leaves the
  // running operation's reports alone.
  auto guard = begin_package_operation();
  if (auto* busy = std::get_if<std::string>(&guard)) return *busy;
  env.emit(id, "start", 0, 0);
  auto failure = body();
  if (failure) {
    env.emit(id, "error", 0, 0, *failure);
  } else {
    env.emit(id, "complete", 1, 1);
  }
  return failure;
}

// Dispatches on the catalog type. Core needs both the id and the type to be "core", so an entry
// with just one of them does not reach the Core installer. With no local_archive the installers
// get nullopt. The backup path a Core install can return is dropped here; only the queue, which
// calls install_core_package itself with true as the last argument, makes use of it.
std::optional<std::string> install_component(const PackageEnv& env, const LtPackageCatalog& catalog,
                                             const LtPackageComponent& component,
                                             const std::optional<fs::path>& local_archive) {
  if (component.id == "core" && component.type == "core") {
    auto result = install_core_package(env, component, local_archive, false);
    if (auto* failure = std::get_if<std::string>(&result)) return *failure;
    return std::nullopt;
  }
  if (component.type == "language") return install_language_package(env, catalog, component, local_archive);
  return std::string("不支持的 LanguageTool 组件。");
}

}  // namespace

OrderedJson LtQueueResult::to_json() const {
  OrderedJson json;
  json["installed"] = installed;
  json["skipped"] = skipped;
  json["coreUpdated"] = core_updated;
  return json;
}

// Takes no guard, so the caller must already hold one: a second begin_package_operation from
// inside an operation would be answered with the busy text. The catalog variant has to outlive the
// install, since cat refers into it.
std::optional<std::string> run_lt_package_install(const PackageEnv& env, const std::string& component_id) {
  auto catalog = fetch_lt_package_catalog(env.service, false);
  if (auto* failure = std::get_if<std::string>(&catalog)) return *failure;
  const auto& cat = std::get<LtPackageCatalog>(catalog);
  auto component = find_catalog_component(cat, component_id);
  if (auto* failure = std::get_if<std::string>(&component)) return *failure;
  return install_component(env, cat, std::get<LtPackageComponent>(component), std::nullopt);
}

std::optional<std::string> install_lt_package(const PackageEnv& env, const std::string& component_id) {
  return framed_operation(env, component_id, [&] { return run_lt_package_install(env, component_id); });
}

// Unlike install_lt_package, this adds no "start" or "complete" of its own; the sole report sent
// from here is the error.
std::optional<std::string> reinstall_lt_service(const PackageEnv& env) {
  auto guard = begin_package_operation();
  if (auto* busy = std::get_if<std::string>(&guard)) return *busy;
  auto failure = run_lt_package_install(env, "core");
  if (failure) env.emit("core", "error", 0, 0, *failure);
  return failure;
}

std::optional<std::string> install_lt_package_from_archive(const PackageEnv& env, const std::string& component_id,
                                                           const fs::path& archive, const LtPackageCatalog& catalog) {
  auto guard = begin_package_operation();
  if (auto* busy = std::get_if<std::string>(&guard)) return *busy;
  auto run = [&]() -> std::optional<std::string> {
    // The catalog comes from the caller and not from fetch_lt_package_catalog, so it is checked
    // against the configured host before any component is looked up in it. The checks run before
    // "start", which means a refusal here shows up as an "error" report with no "start" before it.
    if (auto failure = validate_lt_package_catalog(catalog, env.service.host)) return failure;
    auto component = find_catalog_component(catalog, component_id);
    if (auto* failure = std::get_if<std::string>(&component)) return *failure;
    if (!is_plain_file(archive)) return std::string("找不到所选的本地压缩包。");
    env.emit(component_id, "start", 0, 0);
    return install_component(env, catalog, std::get<LtPackageComponent>(component), archive);
  };
  auto failure = run();
  if (failure) {
    env.emit(component_id, "error", 0, 0, *failure);
  } else {
    env.emit(component_id, "complete", 1, 1);
  }
  return failure;
}

std::variant<LtQueueResult, std::string> install_lt_package_queue(const PackageEnv& env,
                                                                  const std::vector<std::string>& language_ids,
                                                                  bool force) {
  using Result = std::variant<LtQueueResult, std::string>;
  auto guard = begin_package_operation();
  if (auto* busy = std::get_if<std::string>(&guard)) return Result(std::in_place_index<1>, *busy);
  env.emit("queue", "queue_prepare", 0, 0);

  // The run lambda fills result, core_needed and install_list; they are declared outside it
  // because the final report and the returned result read them after it ends.
  LtQueueResult result;
  std::optional<fs::path> backup;
  std::optional<fs::path> root;
  bool core_needed = false;
  std::vector<LtPackageComponent> install_list;

  auto run = [&]() -> std::optional<std::string> {
    auto fetched = fetch_lt_package_catalog(env.service, false);
    if (auto* failure = std::get_if<std::string>(&fetched)) return *failure;
    const auto& catalog = std::get<LtPackageCatalog>(fetched);

    std::vector<LtPackageComponent> accepted;
    for (const auto& id : language_ids) {
      // A repeated id is dropped, so {"de", "de", "fr"} queues two packs. One unknown id, or one
      // that is not a language, fails the whole request while nothing has been installed yet.
      if (std::any_of(accepted.begin(), accepted.end(), [&](const auto& c) { return c.id == id; })) continue;
      auto component = find_catalog_component(catalog, id);
      if (auto* failure = std::get_if<std::string>(&component)) return *failure;
      auto& found = std::get<LtPackageComponent>(component);
      if (found.type != "language") return fill_in("组件 {} 不是语言包。", id);
      accepted.push_back(found);
    }
    if (accepted.empty()) return std::string("请至少选择一个语言包。");

    auto root_or_error = managed_lt_root(env.folders);
    if (auto* failure = std::get_if<std::string>(&root_or_error)) return *failure;
    root = std::get<fs::path>(root_or_error);
    const auto state = read_install_state(*root);
    auto core = find_catalog_component(catalog, "core");
    if (auto* failure = std::get_if<std::string>(&core)) return *failure;
    const auto& core_component = std::get<LtPackageComponent>(core);

    // Core is kept only if three things agree: the state file's Core version equals the catalog's
    // LanguageTool version, the package version on disk equals the catalog's, and the bundled java
    // is a regular file. A missing state file means a reinstall. The force flag plays no part
    // here; it affects language packs alone.
    core_needed = !(state && state->core_version == catalog.language_tool_version &&
                    read_core_package_version(*root) == core_component.package_version &&
                    is_plain_file(*root / "core" / "jre" / "bin" / "java"));
    // Core goes in first and the loop below follows the list's order, so the language packs are
    // installed into the new root and not into one about to be replaced.
    if (core_needed) install_list.push_back(core_component);
    for (const auto& component : accepted) {
      const fs::path folder = *root / "languages" / component.id;
      // A pack is skipped only when its package version, its entry in the state and its folder all
      // match the catalog. A needed Core rules out skipping altogether, because replacing the root
      // takes the old packs with it. The state test has to stand before the lookups, as state may
      // be empty.
      const bool current = !force && !core_needed && read_package_version(folder) == component.package_version &&
                           state && state->languages.count(component.id) != 0 &&
                           state->languages.at(component.id) == catalog.language_tool_version && is_folder(folder);
      if (current) {
        result.skipped.push_back(component.id);
      } else {
        install_list.push_back(component);
      }
    }
    // A new Core replaces the whole folder: the language packages installed now come
    // back with it instead of disappearing silently. One the catalog no longer offers
    // could not come back, so the queue refuses before anything changes.
    if (core_needed) {
      for (const auto& code : installed_language_packages(*root, false)) {
        // A pack the user also picked is already in the list and must not be downloaded twice.
        // With "de" and "fr" installed and "fr" requested, the list becomes core, fr, de.
        if (std::any_of(install_list.begin(), install_list.end(), [&](const auto& c) { return c.id == code; })) continue;
        auto kept = find_catalog_component(catalog, code);
        auto* component = std::get_if<LtPackageComponent>(&kept);
        if (component == nullptr || component->type != "language") {
          return fill_in("LanguageTool Core 需要重新安装，但已安装的语言包 {} 不在下载清单中；为免丢失，未做任何更改。", code);
        }
        install_list.push_back(*component);
      }
    }
    // Everything requested is up to date. This counts as success: the run ends with a
    // "queue_complete" report and the ids in skipped.
    if (install_list.empty()) return std::nullopt;

    std::uint64_t overall = 0;
    for (const auto& item : install_list) overall = saturating_add(overall, item.size_bytes);
    const auto length = static_cast<std::uint32_t>(install_list.size());
    // An older installation is taken over by the migration, not by the queue. Once the
    // managed root holds a Core the migration has nothing left to do (it answers at once
    // and leaves the older folder alone), so a leftover older folder no longer blocks
    // language packs: refusing then would send the user to a migration that cannot help.
    if (!entry_exists(*root / "core" / "server" / "languagetool-server.jar")) {
      for (const auto& legacy : legacy_lt_roots(env.folders)) {
        if (is_legacy_lt_install(legacy)) return std::string("检测到旧版安装，请先完成安全迁移。");
      }
    }
    set_queue_progress_context({0, overall, 1, length});
    env.emit("queue", "queue_start", 0, 0);

    std::uint64_t completed = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
      // Leaves the loop instead of returning, so the check after the loop handles the rollback in
      // one place. That check also catches a cancel that arrives while the last item is being
      // installed.
      if (package_cancel_requested()) break;
      // The index is one-based for display, and completed holds the bytes of finished items only.
      // For sizes 100, 40 and 60, the second item runs with 100 of 200 bytes done at position 2 of
      // 3.
      set_queue_progress_context({completed, overall, i + 1, length});
      const auto& item = install_list[i];
      std::optional<std::string> failure;
      if (item.id == "core") {
        auto installed = install_core_package(env, item, std::nullopt, true);
        if (auto* text = std::get_if<std::string>(&installed)) {
          failure = *text;
        } else {
          // Kept until the whole queue has succeeded, since a later pack's failure or a cancel
          // must be able to bring the old root back. It stays empty when the installer reports no
          // backup, and then there is nothing to restore.
          backup = std::get<std::optional<fs::path>>(installed);
        }
      } else {
        failure = install_language_package(env, catalog, item, std::nullopt);
      }
      if (failure) {
        // Restoring the backup undoes the new Core and the packs installed on top of it together.
        // If no Core was replaced, packs finished earlier in this run stay installed. When the
        // restore fails too, both texts are joined so that neither cause is lost.
        if (backup) {
          if (auto restore = restore_lt_backup(env, *root, backup)) {
            return *failure + "；恢复旧版 LanguageTool 也失败：" + *restore;
          }
        }
        return failure;
      }
      result.installed.push_back(item.id);
      completed = saturating_add(completed, item.size_bytes);
      // Updated before the report so that "item_complete" already counts this item's bytes.
      set_queue_progress_context({completed, overall, i + 1, length});
      env.emit(item.id, "item_complete", 0, 0);
    }
    if (package_cancel_requested()) {
      if (backup) {
        if (auto restore = restore_lt_backup(env, *root, backup)) {
          return "下载队列已取消；恢复旧版 LanguageTool 失败：" + *restore;
        }
      }
      return std::string("下载队列已取消。");
    }
    // Past this point the new root is final. A leftover backup costs disk space only, so a failed
    // delete is logged and the queue still succeeds.
    if (backup && entry_exists(*backup)) {
      if (auto error = env.files.remove_tree(*backup)) {
        util::logger(kLogTarget)->warn("LanguageTool queue succeeded, but old install cleanup failed: {}", error.message());
      }
    }
    return std::nullopt;
  };

  auto failure = run();
  if (failure) {
    env.emit("queue", "queue_error", 0, 0, *failure);
    return Result(std::in_place_index<1>, *failure);
  }
  result.core_updated = core_needed && !install_list.empty();
  // The closing report carries the id of the item installed last, or "queue" when nothing was
  // installed. After de and then fr, it goes out under "fr" with a count of 2.
  const std::string last = result.installed.empty() ? "queue" : result.installed.back();
  env.emit(last, "queue_complete", 0, 0, std::to_string(result.installed.size()) + " 个组件已就绪");
  return result;
}

std::optional<std::string> migrate_legacy_lt(const PackageEnv& env) {
  auto guard = begin_package_operation();
  if (auto* busy = std::get_if<std::string>(&guard)) return *busy;
  // Declared outside run so that the cleanup below it covers each early return as well as success.
  std::optional<fs::path> staging;
  auto run = [&]() -> std::optional<std::string> {
    auto root_or_error = managed_lt_root(env.folders);
    if (auto* failure = std::get_if<std::string>(&root_or_error)) return *failure;
    const fs::path root = std::get<fs::path>(root_or_error);
    // A managed Core already in place means there is nothing to migrate; this returns success and
    // leaves any older folder untouched.
    if (entry_exists(root / "core" / "server" / "languagetool-server.jar")) return std::nullopt;
    std::optional<fs::path> legacy;
    for (const auto& candidate : legacy_lt_roots(env.folders)) {
      if (is_legacy_lt_install(candidate)) {
        legacy = candidate;
        break;
      }
    }
    if (!legacy) return std::string("没有找到可迁移的旧版 LanguageTool 安装。");
    auto fetched = fetch_lt_package_catalog(env.service, false);
    if (auto* failure = std::get_if<std::string>(&fetched)) return *failure;
    const auto& catalog = std::get<LtPackageCatalog>(fetched);
    const std::string uuid = util::random_uuid_v4();
    const fs::path parent = root.parent_path();
    if (parent.empty() || parent == root) return std::string("应用数据目录无效。");
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) return error.message();
    // Staging and backup sit beside the managed root, under the same parent, so that moving them
    // in and out can be a plain rename. The shared uuid keeps the names apart from leftovers of
    // earlier runs.
    staging = parent / (".languagetool-migration-" + uuid);
    fs::create_directories(*staging, error);
    if (error) {
      // Nothing usable was created, so the path is cleared and the cleanup at the end has nothing
      // to remove.
      staging.reset();
      return error.message();
    }
    const fs::path new_root = *staging / "new-root";
    const fs::path backup = parent / (".languagetool-backup-" + uuid);
    auto core = find_catalog_component(catalog, "core");
    if (auto* failure = std::get_if<std::string>(&core)) return *failure;
    const auto& core_component = std::get<LtPackageComponent>(core);
    if (auto failure = fetch_and_unpack_lt_package(env, core_component, *staging / "core.zip", new_root / "core")) {
      return failure;
    }
    const auto codes = installed_language_packages(*legacy, true);
    LtInstallState state;
    // Walks the catalog rather than the installed codes, so packs are downloaded afresh and a code
    // the catalog does not offer is passed over. With de and xx installed and only de offered, the
    // new root gets de.
    for (const auto& component : catalog.components) {
      if (component.type != "language" || std::find(codes.begin(), codes.end(), component.id) == codes.end()) continue;
      if (auto failure = fetch_and_unpack_lt_package(env, component, *staging / component.file_name,
                                                     new_root / "languages" / component.id)) {
        return failure;
      }
      state.languages[component.id] = catalog.language_tool_version;
      state.language_codes[component.id] = component.languages;
    }
    state.schema_version = 1;
    state.core_version = catalog.language_tool_version;
    // The state is written into the staged root, so it arrives together with the folders it
    // describes when the swap happens.
    if (auto failure = write_install_state(env, new_root, state)) return failure;
    // Last chance to cancel: up to here the live root is unchanged and dropping the staging folder
    // is enough. The server is stopped right before the swap to keep the time without it short.
    if (auto cancelled = check_package_cancel()) return cancelled;
    if (auto failure = stop_lt_server_before_swap(env)) return failure;
    if (auto failure = swap_lt_folders(env, new_root, root, backup)) return failure;

    // Needed once the swap has happened. The new root has to go first, because the backup is
    // renamed to that same path.
    auto roll_back = [&] {
      env.files.remove_tree(root);
      if (entry_exists(backup)) env.files.rename(backup, root);
    };
    // A trial start decides whether the migration holds. The legacy folder is deleted only after
    // the new server has run, so a failed start leaves the old installation where it was.
    auto started = env.server.ensure_running();
    if (auto* failure = std::get_if<std::string>(&started)) {
      roll_back();
      return "新版 LanguageTool 启动失败，已回退旧安装: " + *failure;
    }
    if (!std::get<bool>(started)) {
      roll_back();
      return std::string("新版 LanguageTool 未能启动，已回退旧安装。");
    }
    env.server.stop_managed();
    if (entry_exists(backup)) env.files.remove_tree(backup);
    if (auto delete_error = env.files.remove_tree(*legacy)) {
      util::logger(kLogTarget)
          ->warn("LanguageTool legacy migration succeeded, but old files could not be removed: {}",
                 delete_error.message());
    }
    return std::nullopt;
  };
  auto failure = run();
  if (staging && entry_exists(*staging)) env.files.remove_tree(*staging);
  if (failure) env.emit("migration", "error", 0, 0, *failure);
  return failure;
}

std::optional<std::string> remove_lt_language_package(const PackageEnv& env, const std::string& language) {
  auto guard = begin_package_operation();
  if (auto* busy = std::get_if<std::string>(&guard)) return *busy;
  // The code becomes part of a path, so just two or three letters from a to z are accepted: "de"
  // and "ast" pass, while "pt-BR", "DE" and ".." are refused.
  const bool valid = (language.size() == 2 || language.size() == 3) &&
                     std::all_of(language.begin(), language.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  if (!valid) return std::string("不支持的 LanguageTool 语言包。");
  auto root_or_error = managed_lt_root(env.folders);
  if (auto* failure = std::get_if<std::string>(&root_or_error)) return *failure;
  const fs::path root = std::get<fs::path>(root_or_error);
  const fs::path folder = root / "languages" / language;
  // A pack that is not there counts as removed, and the server is not stopped for it.
  if (!entry_exists(folder)) return std::nullopt;
  LtInstallState state = read_install_state(root).value_or(LtInstallState{0, std::nullopt, {}, {}});
  if (auto failure = stop_lt_server_before_swap(env)) return failure;
  const fs::path moved = root / (".language-" + language + "-removed-" + util::random_uuid_v4());
  // Renaming first makes the removal reversible: if the state cannot be written, the folder goes
  // back under its old name. The actual delete waits until the state no longer lists the pack.
  if (auto error = env.files.rename(folder, moved)) return error.message();
  state.languages.erase(language);
  state.language_codes.erase(language);
  if (auto failure = write_install_state(env, root, state)) {
    env.files.rename(moved, folder);
    return failure;
  }
  if (auto error = env.files.remove_tree(moved)) {
    util::logger(kLogTarget)
        ->warn("LanguageTool language package removed but its backup could not be cleaned: {}", error.message());
  }
  return std::nullopt;
}

std::optional<std::string> uninstall_lt_service(const PackageEnv& env) {
  auto guard = begin_package_operation();
  if (auto* busy = std::get_if<std::string>(&guard)) return *busy;
  if (auto failure = stop_lt_server_before_swap(env)) return failure;
  auto root_or_error = managed_lt_root(env.folders);
  if (auto* failure = std::get_if<std::string>(&root_or_error)) return *failure;
  const std::string uuid = util::random_uuid_v4();
  // The managed root comes first, followed by each older installation found. The folders are first
  // all moved aside and only then deleted, so a failed move can still put everything back.
  std::vector<fs::path> candidates{std::get<fs::path>(root_or_error)};
  for (const auto& legacy : legacy_lt_roots(env.folders)) {
    if (is_legacy_lt_install(legacy)) candidates.push_back(legacy);
  }
  std::vector<std::pair<fs::path, fs::path>> moved;
  auto move_back = [&] {
    // Goes backwards so that nested folders return correctly: if an inner folder was moved before
    // its parent, the parent has to be back before the inner path exists again.
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) env.files.rename(it->second, it->first);
  };
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const fs::path& candidate = candidates[i];
    if (!entry_exists(candidate)) continue;
    if (std::any_of(moved.begin(), moved.end(), [&](const auto& pair) { return pair.first == candidate; })) continue;
    const fs::path parent = candidate.parent_path();
    // A filesystem root is its own parent and a bare relative name has an empty one; neither
    // leaves a place beside it for the renamed folder.
    if (parent.empty() || parent == candidate) {
      move_back();
      return std::string("LanguageTool 安装路径无效。");
    }
    // The index keeps names distinct when two candidates share a parent and the uuid: they end in
    // -0 and -1.
    const fs::path staged = parent / (".languagetool-uninstall-" + uuid + "-" + std::to_string(i));
    if (auto error = env.files.rename(candidate, staged)) {
      move_back();
      return "無法安全暂存 LanguageTool 安装目录: " + error.message();
    }
    moved.emplace_back(candidate, staged);
  }
  // No way back from here. The installations are already gone from their usual paths, so a delete
  // that fails is logged with the leftover folder's path and the uninstall still succeeds.
  for (const auto& [previous, staged] : moved) {
    if (auto error = env.files.remove_tree(staged)) {
      util::logger(kLogTarget)
          ->warn("LanguageTool uninstall left a cleanup directory at {}: {}", staged.string(), error.message());
    }
  }
  return std::nullopt;
}

}  // namespace sorvantide::languagetool_packages
