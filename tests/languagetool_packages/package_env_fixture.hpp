#pragma once
// A package operation's surroundings in a test folder: the stand-in package host with
// the Core and two language packages published, data folders inside the test folder, a
// grammar server control that records what the operation asked of it, and every
// progress report kept in order.
#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "languagetool_packages/catalog.hpp"
#include "languagetool_packages/fixture_packages.hpp"
#include "languagetool_packages/package_env.hpp"
#include "languagetool_packages/package_host.hpp"
#include "support/test_folder.hpp"

namespace sorvantide::testing {

class PackageEnvTest : public ::testing::Test {
 protected:
  PackageEnvTest() : top_("lt-packages") {}

  void SetUp() override {
    languagetool_packages::forget_cached_catalog_for_tests();
    packages_ = {core_package(), language_package("de"), language_package("en")};
    publish(host_, packages_);
  }
  void TearDown() override { languagetool_packages::forget_cached_catalog_for_tests(); }

  languagetool_packages::PackageEnv env() {
    languagetool_packages::PackageEnv env;
    env.service = host_.service();
    env.folders.app_data = top_ / "data" / "com.sorvantide.vexum";
    env.folders.home = top_ / "home";
    env.server.stop_managed = [this] { ++stops_; };
    env.server.answers = [this] { return other_server_; };
    env.server.ensure_running = [this] { return ensure_result_; };
    env.server.pause = [](std::chrono::milliseconds) {};
    env.download.pause = [](std::chrono::milliseconds) {};
    env.sink = [this](const languagetool_packages::LtPackageProgress& progress) {
      std::function<void(const languagetool_packages::LtPackageProgress&)> hook;
      {
        std::lock_guard lock(mutex_);
        reports_.push_back(progress);
        hook = on_report_;
      }
      if (hook) hook(progress);
    };
    env.files = files_;
    return env;
  }

  std::filesystem::path root() const { return top_ / "data" / "com.sorvantide.vexum" / "extensions" / "languagetool"; }
  std::filesystem::path parent() const { return root().parent_path(); }

  std::vector<std::string> phases() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& r : reports_) out.push_back(r.package_id + ":" + r.phase);
    return out;
  }
  // The names in a folder, sorted (leftover staging folders show up here).
  static std::set<std::string> names(const std::filesystem::path& folder) {
    std::set<std::string> out;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      out.insert(it->path().filename().string());
    }
    return out;
  }
  // Re-publishes one package with another version (and so other bytes and digest).
  void republish(const std::string& id, const std::string& version) {
    for (auto& p : packages_) {
      if (p.id == id) p.package_version = version;
    }
    publish(host_, packages_);
    languagetool_packages::forget_cached_catalog_for_tests();
  }

  TestFolder top_;
  PackageHost host_;
  std::vector<FixturePackage> packages_;
  std::mutex mutex_;
  std::vector<languagetool_packages::LtPackageProgress> reports_;
  std::function<void(const languagetool_packages::LtPackageProgress&)> on_report_;
  bool other_server_ = false;
  int stops_ = 0;
  std::variant<bool, std::string> ensure_result_ = true;
  languagetool_packages::PackageFileOps files_;
};

}  // namespace sorvantide::testing
