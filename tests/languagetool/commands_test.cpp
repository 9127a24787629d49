#include "languagetool/commands/languagetool_commands.hpp"

#include <gtest/gtest.h>

#include "languagetool/server_fixture.hpp"
#include "lib/fake_app.hpp"
#include "lib/invoke.hpp"
#include "lib/startup.hpp"

namespace sorvantide::languagetool {
namespace {

namespace fs = std::filesystem;
using sorvantide::testing::GrammarServerTest;

class Commands : public GrammarServerTest {
 protected:
  Commands() {
    LtCommandServices services;
    services.search_bases = [this] { return bases_; };
    services.show_in_folder = [this](const std::string& folder, const std::string& item) -> std::optional<std::string> {
      EXPECT_EQ(item, "");
      opened.push_back(folder);
      return open_failure;
    };
    register_languagetool_commands(table, services);
  }

  // The command's answer through the real dispatcher, as a page gets it.
  lib::CommandResult call(const std::string& name, const Json& args) {
    const auto outcome = invoke(name, args);
    EXPECT_TRUE(outcome.ok) << name << ": " << outcome.body();
    return outcome.value;
  }
  std::string rejection(const std::string& name, const Json& args) {
    const auto outcome = invoke(name, args);
    if (outcome.ok) return "(accepted)";
    const auto reply = outcome.json();
    return reply.is_string() ? reply.get<std::string>() : reply.dump();
  }
  lib::CommandOutcome invoke(const std::string& name, const Json& args) {
    return lib::invoke_and_wait(dispatcher, name, args, {.run_main_thread = [this] { app.pump(); }});
  }

  lib::CommandTable table;
  sorvantide::testing::FakeApp app{lib::default_window_configs()};
  lib::Dispatcher dispatcher{table, app};
  std::vector<fs::path> opened;
  std::optional<std::string> open_failure;
};

TEST_F(Commands, StatusOfAnEmptyMachineHasAllKeysInOrder) {
  const std::string saved_path = ::getenv("PATH");
  ::setenv("PATH", (top_ / "empty-path").c_str(), 1);
  const auto result = call("check_lt_status", Json::object());
  ::setenv("PATH", saved_path.c_str(), 1);
  const auto& status = std::get<OrderedJson>(result);
  EXPECT_EQ(status.dump(),
            OrderedJson({{"installed", false},
                         {"running", false},
                         {"managed", false},
                         {"legacyInstalled", false},
                         {"coreVersion", nullptr},
                         {"corePackageVersion", nullptr},
                         {"installedLanguages", OrderedJson::array()},
                         {"operationProgress", nullptr},
                         {"extensionDir", managed_root().string()},
                         {"javaPath", nullptr},
                         {"serverJarPath", nullptr},
                         {"port", grammar_port()},
                         {"supportedLanguages", OrderedJson::array()},
                         {"error", nullptr}})
                .dump());
}

TEST_F(Commands, StatusOfAManagedInstallNamesItsPiecesAndTheRunningOperation) {
  const fs::path root = managed_root();
  sorvantide::testing::lay_out_managed_install(root, {"de"});
  languagetool_packages::store_progress_snapshot({"de", "download", 10, 100, std::nullopt, std::nullopt});
  const auto status = std::get<OrderedJson>(call("check_lt_status", Json::object()));
  languagetool_packages::clear_progress_snapshot();
  EXPECT_EQ(status["installed"], true);
  EXPECT_EQ(status["managed"], true);
  EXPECT_EQ(status["legacyInstalled"], false);
  EXPECT_EQ(status["running"], false);
  EXPECT_EQ(status["coreVersion"], "6.6");
  EXPECT_EQ(status["corePackageVersion"], "6.6.1");
  EXPECT_EQ(status["installedLanguages"], OrderedJson::array({"de"}));
  EXPECT_EQ(status["supportedLanguages"], OrderedJson::array({"de-DE", "de-AT", "de-CH"}));
  EXPECT_EQ(status["javaPath"], (root / "core/jre/bin/java").string());
  EXPECT_EQ(status["serverJarPath"], (root / "core/server/languagetool-server.jar").string());
  EXPECT_EQ(status["operationProgress"].dump(),
            R"({"packageId":"de","phase":"download","downloadedBytes":10,"totalBytes":100,"message":null})");
}

TEST_F(Commands, CheckCommandsRejectBadArgumentsBeforeContactingTheServer) {
  fs::remove_all(managed_root());
  EXPECT_EQ(rejection("check_lt_text", {{"lang", "de-DE"}}).find("invalid args `text` for command `check_lt_text`"), 0u);
  EXPECT_EQ(rejection("check_lt_batch", {{"segments", {{{"id", "1"}}}}, {"lang", "de-DE"}})
                .find("invalid args `segments` for command `check_lt_batch`"),
            0u);
  EXPECT_EQ(std::get<OrderedJson>(call("check_lt_batch", {{"segments", Json::array()}, {"lang", "de-DE"}})),
            OrderedJson::array());
  EXPECT_EQ(std::get<OrderedJson>(call("stop_lt_server", Json::object())), OrderedJson(true));
}

TEST_F(Commands, TextAndBatchChecksReachTheServer) {
  sorvantide::testing::lay_out_managed_install(managed_root(), {"en"});
  const auto text = call("check_lt_text", {{"text", "teh"}, {"lang", "en-US"}, {"disabledCategories", nullptr}});
  EXPECT_NE(std::get<lib::TextReply>(text).text.find("MORFOLOGIK_RULE_EN_US"), std::string::npos);
  const auto batch = std::get<OrderedJson>(call(
      "check_lt_batch", {{"segments", {{{"id", "a"}, {"text", "ok"}}, {{"id", "b"}, {"text", "teh"}}}}, {"lang", "en-US"}}));
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0]["id"], "a");
  EXPECT_EQ(batch[1]["id"], "b");
  EXPECT_EQ(batch[1].begin().key(), "id");
  EXPECT_EQ(Json::parse(batch[1]["response"].get<std::string>())["matches"].size(), 1u);
  EXPECT_EQ(Json::parse(ask("/stand-in/requests"))[0],
            "text=teh&language=en-US&disabledCategories=STYLE%2CREPETITIONS_STYLE");
}

TEST_F(Commands, OnlyTheMainWindowMayCallThem) {
  const auto outcome = lib::invoke_and_wait(dispatcher, "check_lt_status", Json::object(),
                                            {.window_label = "splashscreen", .run_main_thread = [this] { app.pump(); }});
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.json(), "Command check_lt_status not allowed by ACL");
}

TEST_F(Commands, TheExtensionFolderIsCreatedAndShown) {
  const auto result = call("open_lt_extension_folder", Json::object());
  EXPECT_EQ(std::get<OrderedJson>(result), managed_root().string());
  EXPECT_TRUE(fs::is_directory(managed_root()));
  EXPECT_EQ(opened, std::vector<fs::path>{managed_root()});

  open_failure = "no file manager";
  EXPECT_EQ(rejection("open_lt_extension_folder", Json::object()),
            "无法打开目录 " + managed_root().string() + ": no file manager");
}

}  // namespace
}  // namespace sorvantide::languagetool
