/*
 * Drives the public operations from start to end: single installs, queues, local archives,
 * reinstall, removal and uninstall. Each is judged by its return value, by the files on disk and
 * by the progress reports the fixture collects, which phases() gives as "package:phase". Just one
 * operation may run at a time, and a cancel applies to the running one. Several tests continue
 * from the state their earlier steps left, so the order inside a test matters.
 */
#include "languagetool_packages/operations.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "languagetool_packages/install.hpp"
#include "languagetool_packages/package_env_fixture.hpp"

namespace sorvantide::languagetool_packages {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;
using Phases = std::vector<std::string>;

class Operations : public testing::PackageEnvTest {
 protected:
  // For queues expected to succeed. A failure is recorded without ending the test and gives an
  // empty result, so later expectations in the same test may fail along with it.
  LtQueueResult queue(const std::vector<std::string>& ids, bool force = false) {
    auto result = install_lt_package_queue(env(), ids, force);
    if (auto* failure = std::get_if<std::string>(&result)) {
      ADD_FAILURE() << *failure;
      return {};
    }
    return std::get<LtQueueResult>(result);
  }
  std::string queue_error(const std::vector<std::string>& ids) {
    auto result = install_lt_package_queue(env(), ids, false);
    // The placeholder makes an unexpected success readable in the failed comparison.
    return std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : "(succeeded)";
  }
  // The reports of one phase, in order.
  std::vector<LtPackageProgress> of_phase(const std::string& phase) {
    // Reports can arrive from another thread, as in the test with a runner thread, so the list is
    // copied under the lock.
    std::lock_guard lock(mutex_);
    std::vector<LtPackageProgress> out;
    for (const auto& r : reports_) {
      if (r.phase == phase) out.push_back(r);
    }
    return out;
  }
  void clear_reports() {
    std::lock_guard lock(mutex_);
    reports_.clear();
  }
  LtPackageCatalog catalog() { return std::get<LtPackageCatalog>(fetch_lt_package_catalog(host_.service(), false)); }
};

TEST_F(Operations, InstallFramesItsWorkAndLeavesNoProgressBehind) {
  ASSERT_EQ(install_lt_package(env(), "core"), std::nullopt);
  const auto list = phases();
  EXPECT_EQ(list.front(), "core:start");
  EXPECT_EQ(list.back(), "core:complete");
  // A finished install reports one byte, not the archive's size.
  EXPECT_EQ(of_phase("complete")[0].downloaded_bytes, 1u);
  EXPECT_EQ(operation_progress_snapshot(), std::nullopt);
  // Queue figures belong to queue runs; a single install leaves them unset.
  for (const auto& r : reports_) EXPECT_FALSE(r.queue.has_value());

  clear_reports();
  // The id is looked up after the operation has begun, so an unknown one still sends a start
  // report before its error.
  EXPECT_EQ(install_lt_package(env(), "fr"), "下载清单中没有组件 fr。");
  EXPECT_EQ(phases(), (Phases{"fr:start", "fr:error"}));
  EXPECT_EQ(of_phase("error")[0].message, "下载清单中没有组件 fr。");
}

TEST_F(Operations, OnlyOneOperationRunsAtATime) {
  std::atomic<bool> release{false};
  std::atomic<bool> inside{false};
  // Holds the first operation inside its start report until release is set, which keeps it running
  // for as long as the checks below need.
  on_report_ = [&](const LtPackageProgress& p) {
    if (p.phase != "start") return;
    inside = true;
    while (!release) std::this_thread::yield();
  };
  std::optional<std::string> first;
  std::thread runner([&] { first = install_lt_package(env(), "core"); });
  while (!inside) std::this_thread::yield();
  // Taken while the first operation is blocked, so a growing count could only come from one of the
  // refused calls.
  const std::size_t before = phases().size();
  EXPECT_EQ(install_lt_package(env(), "de"), kBusyMessage);
  EXPECT_EQ(std::get<std::string>(install_lt_package_queue(env(), {"de"}, false)), kBusyMessage);
  EXPECT_EQ(remove_lt_language_package(env(), "de"), kBusyMessage);
  EXPECT_EQ(uninstall_lt_service(env()), kBusyMessage);
  EXPECT_EQ(migrate_legacy_lt(env()), kBusyMessage);
  EXPECT_EQ(reinstall_lt_service(env()), kBusyMessage);
  EXPECT_EQ(phases().size(), before);  // the refused ones sent nothing
  // The cancel is placed before the first operation is let go, so it is certain to be seen before
  // that operation can finish.
  EXPECT_TRUE(cancel_lt_package_operation());
  release = true;
  runner.join();
  // Read after join, so the thread's write to first is complete.
  EXPECT_EQ(first, "下载已取消。");
  // The cancel ended with its operation: the next one starts clean.
  EXPECT_FALSE(cancel_lt_package_operation());
  // The callback refers to local variables, so it is dropped before the next install and before
  // they go out of scope.
  on_report_ = nullptr;
  EXPECT_EQ(install_lt_package(env(), "core"), std::nullopt);
}

TEST_F(Operations, QueueInstallsTheCoreFirstThenSkipsWhatIsCurrent) {
  // The request names German twice and no Core. The missing Core is added in front and the repeat
  // is dropped.
  auto result = queue({"de", "de"});
  EXPECT_EQ(result.installed, (std::vector<std::string>{"core", "de"}));
  EXPECT_TRUE(result.core_updated);
  const auto done = of_phase("item_complete");
  ASSERT_EQ(done.size(), 2u);
  const std::uint64_t total = packages_[0].bytes.size() + packages_[1].bytes.size();
  // The overall figure adds up finished items: after the second one it equals the Core's size plus
  // the German package's size.
  EXPECT_EQ(done[1].queue->overall_downloaded_bytes, total);
  EXPECT_EQ(done[1].queue->overall_total_bytes, total);
  // The index counts from 1, so the second item has 2.
  EXPECT_EQ(done[1].queue->queue_index, 2u);
  const auto finished = of_phase("queue_complete");
  ASSERT_EQ(finished.size(), 1u);
  // The closing report carries the id of the last item installed. When nothing was installed, as
  // further down, it is "queue" and has no queue figures.
  EXPECT_EQ(finished[0].package_id, "de");
  EXPECT_EQ(finished[0].message, "2 个组件已就绪");
  for (const auto& r : of_phase("download")) {
    ASSERT_TRUE(r.queue.has_value());
    // Bytes of the current download are added to those of finished items, and the sum must not
    // pass the total.
    EXPECT_LE(r.queue->overall_downloaded_bytes, total);
  }

  clear_reports();
  result = queue({"de"});
  EXPECT_TRUE(result.installed.empty());
  EXPECT_EQ(result.skipped, (std::vector<std::string>{"de"}));
  EXPECT_FALSE(result.core_updated);
  EXPECT_EQ(phases(), (Phases{"queue:queue_prepare", "queue:queue_complete"}));
  EXPECT_EQ(of_phase("queue_complete")[0].message, "0 个组件已就绪");
  EXPECT_FALSE(of_phase("queue_complete")[0].queue.has_value());

  // With force set, current language packages are installed again, but the current Core is left
  // alone.
  result = queue({"de", "en"}, true);
  EXPECT_EQ(result.installed, (std::vector<std::string>{"de", "en"}));
  EXPECT_FALSE(result.core_updated);
}

TEST_F(Operations, QueueRefusesBadRequests) {
  EXPECT_EQ(queue_error({}), "请至少选择一个语言包。");
  EXPECT_EQ(queue_error({"core"}), "组件 core 不是语言包。");
  // The request fails before anything is written, so the root does not exist afterwards.
  EXPECT_EQ(queue_error({"fr"}), "下载清单中没有组件 fr。");
  EXPECT_EQ(phases().back(), "queue:queue_error");
  EXPECT_FALSE(fs::exists(root()));

  // Empty files are enough: an older installation is recognised by its launcher and its server jar
  // being present.
  testing::put_file(top_ / "home" / ".sorvantide" / "extensions" / "languagetool" / "jre" / "bin" / "java", "");
  testing::put_file(top_ / "home" / ".sorvantide" / "extensions" / "languagetool" / "server" / "languagetool-server.jar", "");
  EXPECT_EQ(queue_error({"de"}), "检测到旧版安装，请先完成安全迁移。");
  EXPECT_FALSE(fs::exists(root()));

  // Once a managed Core is in place (installed anew because the migration could not take
  // the older folder over), the migration has nothing left to do: language packs install,
  // and the older folder stays for the uninstall to remove.
  ASSERT_EQ(install_lt_package(env(), "core"), std::nullopt);
  ASSERT_EQ(migrate_legacy_lt(env()), std::nullopt);
  EXPECT_EQ(queue({"de"}).installed, (std::vector<std::string>{"de"}));
  EXPECT_TRUE(fs::exists(top_ / "home" / ".sorvantide" / "extensions" / "languagetool" / "jre" / "bin" / "java"));
}

TEST_F(Operations, ANewCoreFromTheQueueBringsTheInstalledLanguagesBack) {
  queue({"de", "en"});
  republish("core", "6.6.2");
  // Only German is requested, but the newer Core replaces the whole root, so the installed English
  // is added to the run and comes last.
  auto result = queue({"de"});
  EXPECT_EQ(result.installed, (std::vector<std::string>{"core", "de", "en"}));
  EXPECT_EQ(testing::read_file(root() / "core" / "package-version.txt"), "6.6.2");
  EXPECT_EQ(names(root() / "languages"), (Names{"de", "en"}));
  EXPECT_EQ(read_install_state(root())->languages.size(), 2u);
  EXPECT_EQ(names(parent()), (Names{"languagetool"}));

  // One the catalog no longer offers could not come back: nothing changes.
  packages_.pop_back();
  republish("core", "6.6.3");
  EXPECT_EQ(queue_error({"de"}),
            "LanguageTool Core 需要重新安装，但已安装的语言包 en 不在下载清单中；为免丢失，未做任何更改。");
  EXPECT_EQ(testing::read_file(root() / "core" / "package-version.txt"), "6.6.2");
}

TEST_F(Operations, AFailedQueuePutsThePreviousInstallationBack) {
  queue({"de"});
  republish("core", "6.6.2");
  // The Core comes first in the queue and is already replaced when the German download fails, so
  // the check for 6.6.1 proves that the old root was put back.
  host_.script_next(packages_[1].path(), [](const auto&, auto& res) { res.status = 404; });
  EXPECT_EQ(queue_error({"de"}), "下载 de 失败：HTTP 404 Not Found");
  EXPECT_EQ(testing::read_file(root() / "core" / "package-version.txt"), "6.6.1");
  EXPECT_EQ(names(root() / "languages"), (Names{"de"}));
  EXPECT_EQ(names(parent()), (Names{"languagetool"}));
  const auto error = of_phase("queue_error");
  ASSERT_EQ(error.size(), 1u);
  EXPECT_TRUE(error[0].queue.has_value());

  // A cancel that arrives as the last item finishes still undoes the run.
  on_report_ = [](const LtPackageProgress& p) {
    // Cancelling while an item is being worked on gives the operation's own message; cancelling
    // after the item has completed, as below, gives the queue's. Both restore the previous root.
    if (p.phase == "extract" && p.package_id == "de") cancel_lt_package_operation();
  };
  EXPECT_EQ(queue_error({"de"}), "操作已取消。");
  EXPECT_EQ(testing::read_file(root() / "core" / "package-version.txt"), "6.6.1");
  on_report_ = [](const LtPackageProgress& p) {
    if (p.phase == "item_complete" && p.package_id == "de") cancel_lt_package_operation();
  };
  EXPECT_EQ(queue_error({"de"}), "下载队列已取消。");
  EXPECT_EQ(testing::read_file(root() / "core" / "package-version.txt"), "6.6.1");
  EXPECT_EQ(names(parent()), (Names{"languagetool"}));
}

TEST_F(Operations, LocalArchivesAreCheckedAgainstTheGivenCatalog) {
  testing::put_file(top_ / "picked" / "core.zip", packages_[0].bytes);
  testing::put_file(top_ / "picked" / "lang-de.zip", packages_[1].bytes);
  // Fetched once up front and passed in, so the archive is checked against this copy.
  auto given = catalog();
  ASSERT_EQ(install_lt_package_from_archive(env(), "core", top_ / "picked" / "core.zip", given), std::nullopt);
  EXPECT_EQ(phases().back(), "core:complete");
  // The Core came from the local file, so the host saw no request for it.
  EXPECT_EQ(host_.count(packages_[0].path()), 0u);

  clear_reports();
  // A folder is not an archive. The refusal comes before the start report, which leaves the error
  // as the sole one.
  EXPECT_EQ(install_lt_package_from_archive(env(), "de", top_ / "picked", given), "找不到所选的本地压缩包。");
  EXPECT_EQ(phases(), (Phases{"de:error"}));

  // The German archive is offered as the Core. The size alone gives it away, and the installed
  // Core stays as it was.
  EXPECT_EQ(install_lt_package_from_archive(env(), "core", top_ / "picked" / "lang-de.zip", given),
            "所选压缩包大小与 core.zip 的下载清单不符。请选取同版本的官方包。");
  EXPECT_EQ(testing::read_file(root() / "core" / "package-version.txt"), "6.6.1");

  // Index 1 is German, as the catalog keeps the order of the published list. The entry's URL is
  // checked even though nothing is downloaded from it.
  given.components[1].url = "https://other.test/sorvantide/languagetool/6.6/windows-x64/lang-de.zip";
  EXPECT_EQ(install_lt_package_from_archive(env(), "de", top_ / "picked" / "lang-de.zip", given),
            "组件 de 的下载地址不是受信任的 R2 域名。");
  given = catalog();
  ASSERT_EQ(install_lt_package_from_archive(env(), "de", top_ / "picked" / "lang-de.zip", given), std::nullopt);
  EXPECT_EQ(names(root() / "languages"), (Names{"de"}));
}

TEST_F(Operations, ReinstallSendsOnlyTheCoreRecords) {
  ASSERT_EQ(install_lt_package(env(), "core"), std::nullopt);
  clear_reports();
  ASSERT_EQ(reinstall_lt_service(env()), std::nullopt);
  EXPECT_TRUE(of_phase("complete").empty());
  EXPECT_TRUE(of_phase("start").empty());
  // One download for the install and one for the reinstall: a Core that is already current is
  // fetched again.
  EXPECT_EQ(host_.count(packages_[0].path()), 2u);

  clear_reports();
  host_.script_next(packages_[0].path(), [](const auto&, auto& res) { res.status = 403; });
  EXPECT_EQ(reinstall_lt_service(env()), "下载 core 失败：HTTP 403 Forbidden");
  // The single error report also shows that the failure is not reported twice.
  ASSERT_EQ(of_phase("error").size(), 1u);
  EXPECT_EQ(phases().back(), "core:error");
}

TEST_F(Operations, RemovalMovesTheFolderAsideThenRewritesTheState) {
  // Codes must be two or three lowercase letters; others are refused before a folder or the state
  // is looked at.
  for (const char* code : {"DE", "d", "deut", "d1"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(remove_lt_language_package(env(), code), "不支持的 LanguageTool 语言包。");
  }
  queue({"de", "en"});
  ASSERT_EQ(remove_lt_language_package(env(), "de"), std::nullopt);
  EXPECT_EQ(names(root() / "languages"), (Names{"en"}));
  EXPECT_EQ(read_install_state(root())->languages.count("de"), 0u);
  EXPECT_EQ(names(root()), (Names{"core", "install-state.json", "languages"}));

  // Gone already: nothing is touched, not even the state that still lists it.
  testing::put_file(root() / "install-state.json", R"({"schemaVersion": 1, "coreVersion": "6.6", "languages": {"fr": "6.6"}})");
  EXPECT_EQ(remove_lt_language_package(env(), "fr"), std::nullopt);
  EXPECT_EQ(read_install_state(root())->languages.count("fr"), 1u);

  // The folder has been moved aside when the state fails to save, so English must be moved back.
  files_.replace_file = [](const fs::path&, const std::string&) { return std::optional<std::string>("read-only"); };
  EXPECT_EQ(remove_lt_language_package(env(), "en"), "无法保存 LanguageTool 状态文件: read-only");
  EXPECT_EQ(names(root() / "languages"), (Names{"en"}));
  files_ = PackageFileOps();

  other_server_ = true;
  EXPECT_EQ(remove_lt_language_package(env(), "en"), "LanguageTool 服务仍被其他进程占用，未更改已安装文件。");
  EXPECT_EQ(names(root() / "languages"), (Names{"en"}));
  other_server_ = false;

  // A missing state file does not block a removal. The state written afterwards has schema version
  // 0 and no Core version, and it can still be read.
  fs::remove(root() / "install-state.json");
  ASSERT_EQ(remove_lt_language_package(env(), "en"), std::nullopt);
  const auto state = read_install_state(root());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->schema_version, 0u);
  EXPECT_FALSE(state->core_version);
}

TEST_F(Operations, UninstallMovesEverythingAsideBeforeDeleting) {
  queue({"de"});
  const fs::path legacy = top_ / "home" / ".sorvantide" / "extensions" / "languagetool";
  testing::put_file(legacy / "jre" / "bin" / "java", "");
  testing::put_file(legacy / "server" / "languagetool-server.jar", "");
  // This folder has the jar but no launcher, so it does not count as an installation and must
  // outlast the uninstall.
  const fs::path not_legacy = top_ / "data" / "Sorvantide" / "extensions" / "languagetool";
  testing::put_file(not_legacy / "server" / "languagetool-server.jar", "");

  // The older installation cannot be moved: the managed root comes back.
  files_.rename = [legacy](const fs::path& from, const fs::path& to) {
    // Refuses to move the older folder and lets other renames through, so the managed root can be
    // moved aside and then back.
    if (from == legacy) return std::make_error_code(std::errc::device_or_resource_busy);
    std::error_code error;
    fs::rename(from, to, error);
    return error;
  };
  const auto failure = uninstall_lt_service(env());
  ASSERT_TRUE(failure);
  // The message ends with the system's error text, so its start is compared.
  EXPECT_EQ(failure->rfind("無法安全暂存 LanguageTool 安装目录: ", 0), 0u);
  EXPECT_EQ(names(root()), (Names{"core", "install-state.json", "languages"}));
  EXPECT_TRUE(fs::exists(legacy / "jre"));
  files_ = PackageFileOps();

  ASSERT_EQ(uninstall_lt_service(env()), std::nullopt);
  EXPECT_FALSE(fs::exists(root()));
  EXPECT_FALSE(fs::exists(legacy));
  EXPECT_TRUE(fs::exists(not_legacy));
  // The folders that were moved aside have been deleted too, leaving nothing beside the former
  // root.
  EXPECT_TRUE(names(parent()).empty());
  EXPECT_TRUE(phases().back() != "uninstall");  // no report of its own
  EXPECT_GE(stops_, 1);

  queue({"de"});
  // A server that still answers after the stop belongs to another process, so the uninstall ends
  // before moving a folder.
  other_server_ = true;
  EXPECT_EQ(uninstall_lt_service(env()), "LanguageTool 服务仍被其他进程占用，未更改已安装文件。");
  EXPECT_TRUE(fs::exists(root()));
}

}  // namespace
}  // namespace sorvantide::languagetool_packages
