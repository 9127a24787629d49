/*
 * Moves an older installation to the managed layout with a real server process in the loop. The
 * fixture publishes a Core whose launcher runs an actual Java, and real_env swaps the server
 * callbacks of the base environment for the functions that start, probe and stop that process. The
 * tests cover a migration that succeeds, one whose server is not ready in time and is rolled back,
 * and a run with nothing to migrate. The port has to be chosen before a server is started or
 * probed.
 */
#include <gtest/gtest.h>

#include <thread>

#include "languagetool/server.hpp"
#include "languagetool/stand_in_install.hpp"
#include "languagetool_packages/install.hpp"
#include "languagetool_packages/operations.hpp"
#include "languagetool_packages/package_env_fixture.hpp"
#include "support/free_port.hpp"

namespace sorvantide::languagetool_packages {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

std::string file_bytes(const fs::path& file) { return testing::read_file(file); }

// The migration proves the new installation with the real start path: the Core's
// `jre/bin/java` (a wrapper around the installed JDK) runs the stand-in grammar server.
class Migration : public testing::PackageEnvTest {
 protected:
  void SetUp() override {
    languagetool::set_grammar_port(testing::free_loopback_port());
    // A foreign server on this port would answer the readiness probe in place of the new one and
    // make the results meaningless.
    ASSERT_FALSE(languagetool::is_lt_server_ready(languagetool::grammar_port())) << "the grammar port is taken";
    testing::PackageEnvTest::SetUp();
    // exec replaces the shell with Java, so the process that was started is the server itself and
    // stopping it leaves no child behind. The quotes keep a path with spaces and the arguments
    // intact.
    packages_[0] = testing::core_package(std::string("#!/bin/sh\nexec '") + SORVANTIDE_REAL_JAVA + "' \"$@\"\n",
                                         file_bytes(SORVANTIDE_STAND_IN_JAR));
    // The base class has already set up its own packages, so the catalog must be published again
    // to match the new Core's size and digest.
    testing::publish(host_, packages_);
    bases_.app_data = top_ / "data" / "com.sorvantide.vexum";
  }
  void TearDown() override {
    // The server runs from files in the test's folder, so it is stopped before the base class
    // cleans up.
    languagetool::stop_managed_lt_server();
    testing::PackageEnvTest::TearDown();
  }

  PackageEnv real_env(const languagetool::ReadinessClock& clock = {}) {
    PackageEnv e = env();
    e.server.stop_managed = &languagetool::stop_managed_lt_server;
    e.server.answers = [] { return languagetool::is_lt_server_ready(languagetool::grammar_port()); };
    // bases_ is read through this when the server is started, whereas the clock is copied now. A
    // failed start becomes the string alternative, and a started one passes on its running flag.
    e.server.ensure_running = [this, clock] {
      auto started = languagetool::ensure_lt_server(bases_, clock);
      if (auto* failure = std::get_if<std::string>(&started)) {
        return std::variant<bool, std::string>(std::in_place_index<1>, *failure);
      }
      return std::variant<bool, std::string>(std::in_place_index<0>, std::get<languagetool::LtStatus>(started).running);
    };
    return e;
  }

  // An older installation in the home folder, serving German, English and French.
  fs::path lay_out_legacy() {
    const fs::path legacy = top_ / "home" / ".sorvantide" / "extensions" / "languagetool";
    // This launcher exits at once with an error, so a server that answers can only come from the
    // new installation.
    testing::put_file(legacy / "jre" / "bin" / "java", "#!/bin/sh\nexit 1\n");
    testing::put_file(legacy / "server" / "languagetool-server.jar", "old");
    // The languages come from two places: de and en from this list, where en_US still yields en
    // although it is not a valid tag, and fr from the rule folder below.
    testing::put_file(legacy / "manifest.json", R"({"version": "6.4", "supportedLanguages": ["de-DE", "en_US"]})");
    fs::create_directories(legacy / "server" / "org" / "languagetool" / "rules" / "fr");
    return legacy;
  }

  languagetool::LtSearchBases bases_;
};

TEST_F(Migration, ReplacesTheOlderInstallationOnceTheNewServerAnswers) {
  const fs::path legacy = lay_out_legacy();
  ASSERT_EQ(migrate_legacy_lt(real_env()), std::nullopt);
  EXPECT_FALSE(fs::exists(legacy));
  EXPECT_EQ(names(root() / "languages"), (Names{"de", "en"}));  // fr is not in the catalog
  const auto state = read_install_state(root());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->core_version, "6.6");
  // The tags are the catalog's three, not the single de-DE of the old manifest.
  EXPECT_EQ(state->language_codes.at("de"), (std::vector<std::string>{"de-DE", "de-AT", "de-CH"}));
  // The server was started as a trial and is stopped again once it has answered.
  EXPECT_FALSE(languagetool::has_managed_lt_server());
  EXPECT_FALSE(languagetool::is_lt_server_ready(languagetool::grammar_port()));
  EXPECT_EQ(names(parent()), (Names{"languagetool"}));

  // Done already: a second run changes nothing and reports nothing.
  reports_.clear();
  EXPECT_EQ(migrate_legacy_lt(real_env()), std::nullopt);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(Migration, RollsBackWhenTheNewServerDoesNotGetReady) {
  const fs::path legacy = lay_out_legacy();
  ::setenv("STAND_IN_READY_DELAY_MS", "60000", 1);
  // Time advances by the requested pause while the thread really sleeps 5 ms, so the 16 second
  // limit passes quickly. The server waits a real 60 seconds before it is ready and so cannot make
  // it. Both lambdas refer to this local, which outlives the call.
  auto fake_now = std::chrono::steady_clock::now();
  languagetool::ReadinessClock clock{[&] { return fake_now; },
                                     [&](std::chrono::milliseconds pause) {
                                       fake_now += pause;
                                       std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                     }};
  // The variable is set around this call because the server process inherits it from the test.
  const auto failure = migrate_legacy_lt(real_env(clock));
  ::unsetenv("STAND_IN_READY_DELAY_MS");
  EXPECT_EQ(failure,
            "新版 LanguageTool 启动失败，已回退旧安装: LanguageTool 本地服务已启动但未在 16 秒内就绪，请检查 Java 环境或端口占用。");
  EXPECT_FALSE(fs::exists(root()));  // there was none before
  EXPECT_TRUE(fs::exists(legacy / "jre" / "bin" / "java"));
  // The staged copy and any backup are gone as well, not just the new root.
  EXPECT_TRUE(names(parent()).empty());
  ASSERT_FALSE(reports_.empty());
  EXPECT_EQ(reports_.back().package_id, "migration");
  EXPECT_EQ(reports_.back().phase, "error");
}

TEST_F(Migration, WithoutAnOlderInstallationThereIsNothingToDo) {
  // The plain environment is enough, as the run ends before a server would be started.
  EXPECT_EQ(migrate_legacy_lt(env()), "没有找到可迁移的旧版 LanguageTool 安装。");
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].package_id, "migration");
}

}  // namespace
}  // namespace sorvantide::languagetool_packages
