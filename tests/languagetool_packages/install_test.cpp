/*
 * Installs a Core and language packages from the test host into a temporary root and checks what
 * is left on disk after success, failure, cancellation and a killed run. The tests call the
 * install functions directly and inject failures through the file operations, the host's contents
 * or the progress callback. Besides the root they inspect its parent, where staging and backup
 * folders would show. The Core has to be installed before a language, and a new Core replaces the
 * root together with its languages.
 */
#include "languagetool_packages/install.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "languagetool_packages/operation.hpp"
#include "languagetool_packages/package_env_fixture.hpp"

namespace sorvantide::languagetool_packages {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

class Install : public testing::PackageEnvTest {
 protected:
  // A failed fetch makes std::get throw, which ends the test with an exception rather than an
  // expectation message.
  LtPackageCatalog catalog() {
    auto fetched = fetch_lt_package_catalog(host_.service(), false);
    return std::get<LtPackageCatalog>(fetched);
  }
  LtPackageComponent component(const std::string& id) {
    return std::get<LtPackageComponent>(find_catalog_component(catalog(), id));
  }
  // Core plus the given languages, installed through the real operations.
  void install(const std::vector<std::string>& languages) {
    // A failed ASSERT here returns from this helper alone; the calling test records the failure
    // but goes on.
    ASSERT_TRUE(std::holds_alternative<std::optional<fs::path>>(
        install_core_package(env(), component("core"), std::nullopt, false)));
    for (const auto& id : languages) {
      ASSERT_EQ(install_language_package(env(), catalog(), component(id), std::nullopt), std::nullopt);
    }
  }
};

TEST_F(Install, FirstCoreBuildsTheRootWithoutABackup) {
  // The last argument asks for the old root to be handed back. On a first install there is none,
  // so the result is a success that holds an empty optional.
  auto result = install_core_package(env(), component("core"), std::nullopt, true);
  ASSERT_TRUE(std::holds_alternative<std::optional<fs::path>>(result)) << std::get<std::string>(result);
  EXPECT_FALSE(std::get<std::optional<fs::path>>(result).has_value());
  EXPECT_EQ(names(root()), (Names{"core", "install-state.json"}));
  EXPECT_EQ(names(parent()), (Names{"languagetool"}));
  EXPECT_EQ(testing::read_file(root() / "core" / "package-version.txt"), "6.6.1");
  // The text is compared byte for byte, so key order, the two-space indent and the missing final
  // newline all count.
  EXPECT_EQ(testing::read_file(root() / "install-state.json"),
            "{\n  \"schemaVersion\": 1,\n  \"coreVersion\": \"6.6\",\n  \"languages\": {},\n  \"languageCodes\": {}\n}");
  EXPECT_EQ(phases(), (std::vector<std::string>{"core:download", "core:download", "core:verify", "core:extract"}));
}

TEST_F(Install, ANewCoreReplacesTheWholeRootAndCanHandTheOldOneBack) {
  install({"de", "en"});
  auto result = install_core_package(env(), component("core"), std::nullopt, true);
  ASSERT_TRUE(std::holds_alternative<std::optional<fs::path>>(result));
  const auto backup = std::get<std::optional<fs::path>>(result);
  ASSERT_TRUE(backup.has_value());
  EXPECT_EQ(names(root()), (Names{"core", "install-state.json"}));
  // The languages now exist in the backup alone; the new root starts with the Core and an empty
  // state.
  EXPECT_EQ(names(*backup / "languages"), (Names{"de", "en"}));
  // A backup that was asked for belongs to the caller. If it stayed, the check of the parent
  // folder at the end would find it.
  fs::remove_all(*backup);

  install({"de"});
  // With false the install deletes the old root itself, so the parent ends up with a single
  // folder.
  ASSERT_TRUE(std::holds_alternative<std::optional<fs::path>>(
      install_core_package(env(), component("core"), std::nullopt, false)));
  EXPECT_EQ(names(parent()), (Names{"languagetool"}));
}

TEST_F(Install, ACoreThatFailsLeavesTheInstalledFilesAlone) {
  install({"de"});
  const auto before = names(root());
  // Each row breaks one thing through arrange; the end of the loop undoes it so that the next row
  // starts from a working environment.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string message_start;
  };
  const Case cases[] = {
      {"other server on the port", [this] { other_server_ = true; }, "LanguageTool 服务仍被其他进程占用，未更改已安装文件。"},
      {"root cannot be moved in",
       [this] {
         files_.rename = [](const fs::path& from, const fs::path& to) {
           // Fails just the step that moves the staged root into place. Other renames really
           // happen, so the old root can be moved back.
           if (from.filename() == "new-root") return std::make_error_code(std::errc::permission_denied);
           std::error_code error;
           fs::rename(from, to, error);
           // Serves the German archive at the Core's path while the catalog still describes the
           // Core.
           return error;
         };
       },
       "无法切换 LanguageTool 安装目录: "},
      {"digest differs",
       [this] { host_.put(packages_[0].path(), packages_[1].bytes); },
       "下载 core 失败"},
      {"cancelled while downloading",
       [this] { on_report_ = [](const LtPackageProgress& p) { if (p.phase == "download") cancel_lt_package_operation(); }; },
       "下载已取消。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The install function is called without the operation that normally surrounds it, so the test
    // opens one itself. The cancelling row needs it, as its callback cancels the operation in
    // progress.
    auto guard = begin_package_operation();
    c.arrange();
    auto result = install_core_package(env(), component("core"), std::nullopt, false);
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    const std::string message = std::get<std::string>(result);
    // The size is compared as well as the digest, and which one differs first depends on the two
    // archives' lengths, so either message is accepted.
    if (std::string(c.name) == "digest differs") {
      EXPECT_TRUE(message == "core 的服务器文件大小与清单不一致。" || message == "core 的 SHA-256 校验失败。") << message;
    } else {
      // rfind with position 0 tests for a prefix, because the rename message ends with the
      // system's own error text.
      EXPECT_EQ(message.rfind(c.message_start, 0), 0u) << message;
    }
    EXPECT_EQ(names(root()), before);
    EXPECT_EQ(names(root() / "languages"), (Names{"de"}));
    EXPECT_EQ(names(parent()), (Names{"languagetool"}));
    other_server_ = false;
    files_ = PackageFileOps();
    on_report_ = nullptr;
    // Puts the right bytes back under the Core's path after the digest row.
    testing::publish(host_, packages_);
  }
}

TEST_F(Install, LanguagePackagesNeedAMatchingCore) {
  EXPECT_EQ(install_language_package(env(), catalog(), component("de"), std::nullopt), "请先安装 LanguageTool Core。");
  install({});
  // The state file still names a Core version, but without its launcher the Core counts as not
  // installed.
  fs::remove(root() / "core" / "jre" / "bin" / "java");
  EXPECT_EQ(install_language_package(env(), catalog(), component("de"), std::nullopt), "请先安装 LanguageTool Core。");
  install({});
  // The catalog offers 6.6, so a recorded Core of 6.5 does not match even though its files are in
  // place.
  testing::put_file(root() / "install-state.json", R"({"schemaVersion": 1, "coreVersion": "6.5"})");
  EXPECT_EQ(install_language_package(env(), catalog(), component("de"), std::nullopt),
            "当前 Core 版本与语言包版本不兼容，请重装 Core。");
  // The three refusals came before any download of the German package.
  EXPECT_EQ(host_.count(packages_[1].path()), 0u);
}

TEST_F(Install, LanguagePackagesAreRecordedAndReplacedInPlace) {
  install({"de", "en"});
  auto state = read_install_state(root());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->languages, (std::map<std::string, std::string>{{"de", "6.6"}, {"en", "6.6"}}));
  EXPECT_EQ(state->language_codes.at("de"), (std::vector<std::string>{"de-DE", "de-AT", "de-CH"}));
  EXPECT_EQ(testing::read_file(root() / "languages" / "de" / "package-version.txt"), "6.6.1");

  // The package version changes but the LanguageTool version stays 6.6, so the new number shows up
  // in package-version.txt and not in the state's languages map.
  republish("de", "6.6.2");
  ASSERT_EQ(install_language_package(env(), catalog(), component("de"), std::nullopt), std::nullopt);
  EXPECT_EQ(testing::read_file(root() / "languages" / "de" / "package-version.txt"), "6.6.2");
  EXPECT_EQ(read_install_state(root())->languages.size(), 2u);
  EXPECT_EQ(names(root()), (Names{"core", "install-state.json", "languages"}));
}

TEST_F(Install, AStateThatCannotBeWrittenPutsTheOldCopyBack) {
  install({"de"});
  republish("de", "6.6.2");
  // By the time the state is written the new copy is already in place, so this failure has to undo
  // the swap: version 6.6.1 must be back and no staging folder may remain.
  files_.replace_file = [](const fs::path&, const std::string&) { return std::optional<std::string>("disk full"); };
  EXPECT_EQ(install_language_package(env(), catalog(), component("de"), std::nullopt),
            "无法保存 LanguageTool 状态文件: disk full");
  EXPECT_EQ(testing::read_file(root() / "languages" / "de" / "package-version.txt"), "6.6.1");
  EXPECT_EQ(names(root()), (Names{"core", "install-state.json", "languages"}));
}

TEST_F(Install, AnInstalledLanguageIsNotAFailureWhenItsOldCopyStays) {
  install({"de"});
  republish("de", "6.6.2");
  files_.remove_tree = [](const fs::path& folder) {
    // "previous" is the folder that holds the replaced copy. Failing to delete it comes after the
    // new copy and the state are in place, so the install still reports success.
    if (folder.filename() == "previous") return std::make_error_code(std::errc::device_or_resource_busy);
    std::error_code error;
    fs::remove_all(folder, error);
    return error;
  };
  EXPECT_EQ(install_language_package(env(), catalog(), component("de"), std::nullopt), std::nullopt);
  EXPECT_EQ(testing::read_file(root() / "languages" / "de" / "package-version.txt"), "6.6.2");
}

// An install killed half-way (up to a whole downloaded package in its staging folder)
// leaves its folders behind; the next install, which runs alone, removes them. A backup
// of the previous root is kept: it may be the only copy left.
TEST_F(Install, WhatAKilledInstallLeftIsRemovedByTheNextOne) {
  install({"de"});
  const auto leave = [](const fs::path& folder) {
    fs::create_directories(folder / "payload");
    std::ofstream(folder / "payload" / "part.zip") << "half a download";
  };
  leave(root() / ".package-5b0c7a7e-2f1d-4e8a-9c3b-1a2b3c4d5e6f");
  std::ofstream(root() / ".install-state-0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d.tmp") << "{\"schema";
  leave(parent() / ".languagetool-install-6c7d8e9f-0a1b-4c2d-8e3f-4a5b6c7d8e9f");
  leave(parent() / ".languagetool-backup-6c7d8e9f-0a1b-4c2d-8e3f-4a5b6c7d8e9f");

  // The language install is checked first because it has to clean inside the root. A new Core
  // replaces the root as a whole and would hide leftovers there; its part is the parent folder.
  ASSERT_EQ(install_language_package(env(), catalog(), component("en"), std::nullopt), std::nullopt);
  EXPECT_EQ(names(root()), (Names{"core", "install-state.json", "languages"}));
  ASSERT_TRUE(std::holds_alternative<std::optional<fs::path>>(
      install_core_package(env(), component("core"), std::nullopt, false)));
  EXPECT_EQ(names(parent()),
            (Names{"languagetool", ".languagetool-backup-6c7d8e9f-0a1b-4c2d-8e3f-4a5b6c7d8e9f"}));
}

TEST_F(Install, APackageWithoutItsRulesIsRefused) {
  install({});
  testing::ZipBuilder zip;
  // The archive is published as German but carries French rules, so it passes the size and digest
  // checks and fails on its contents.
  zip.file("server/org/languagetool/rules/fr/grammar.xml", "<rules/>");
  packages_[1] = testing::fixture_from("de", zip, {"de-DE"});
  testing::publish(host_, packages_);
  // Without this the next fetch could return the cached entry with the old size and digest, and
  // the install would fail on those instead.
  forget_cached_catalog_for_tests();
  EXPECT_EQ(install_language_package(env(), catalog(), component("de"), std::nullopt), "de 语言包缺少语法规则。");
  EXPECT_FALSE(fs::exists(root() / "languages"));
  EXPECT_EQ(names(root()), (Names{"core", "install-state.json"}));
}

TEST_F(Install, DeletesNeverFollowLinks) {
  const fs::path outside = top_ / "outside";
  testing::put_file(outside / "keep.txt", "keep");
  fs::create_directories(top_ / "tree" / "inner");
  fs::create_directory_symlink(outside, top_ / "tree" / "inner" / "link");
  // The result is an error code, so false means success. The link itself is removed with the tree,
  // while the file behind it must survive.
  EXPECT_FALSE(PackageFileOps().remove_tree(top_ / "tree"));
  EXPECT_FALSE(fs::exists(top_ / "tree"));
  EXPECT_EQ(testing::read_file(outside / "keep.txt"), "keep");
}

TEST(InstallFolders, LegacyRootsInOrderWithoutRepeats) {
  PackageFolders folders;
  folders.app_data = "/data/com.sorvantide.vexum";
  folders.appdata_variable = "/data";
  folders.home = "/home/me";
  // Three folders are set but two roots come back, with the one under /data listed once.
  EXPECT_EQ(legacy_lt_roots(folders), (std::vector<fs::path>{"/data/Sorvantide/extensions/languagetool",
                                                             "/home/me/.sorvantide/extensions/languagetool"}));
  EXPECT_EQ(std::get<fs::path>(managed_lt_root(folders)), "/data/com.sorvantide.vexum/extensions/languagetool");
  // Without a data folder there is no managed root, and the stored reason becomes the end of the
  // message.
  folders.app_data.reset();
  folders.app_data_error = "no HOME";
  EXPECT_EQ(std::get<std::string>(managed_lt_root(folders)), "无法获取 Sorvantide 数据目录: no HOME");
}

}  // namespace
}  // namespace sorvantide::languagetool_packages
