#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "fake_app.hpp"
#include "app/commands.hpp"
#include "lib/dispatcher.hpp"
#include "lib/invoke.hpp"
#include "lib/startup.hpp"
#include "support/test_folder.hpp"

namespace sorvantide::lib {
namespace {

namespace fs = std::filesystem;

std::vector<WindowConfig> only(const char* label) {
  std::vector<WindowConfig> out;
  for (const auto& config : default_window_configs()) {
    if (config.label == label) out.push_back(config);
  }
  return out;
}

class WindowCommands : public ::testing::Test {
 protected:
  explicit WindowCommands(std::vector<WindowConfig> configs = default_window_configs())
      : app(std::move(configs)), table(app::build_command_table({})), dispatcher(table, app) {}

  void start_with_splash() {
    for (const auto& config : app.window_configs()) {
      if (config.create_at_start) {
        ASSERT_FALSE(app.create_window(config));
      }
    }
  }

  // Invokes a window command from the first window it is granted to (the page that
  // really calls it) and runs the fake main thread until it answers.
  std::pair<bool, std::string> call(const std::string& name) {
    InvokeOptions options;
    options.window_label = table.find(name)->windows.front();
    options.run_main_thread = [this] { app.pump(); };
    const CommandOutcome outcome = invoke_and_wait(dispatcher, name, Json::object(), options);
    EXPECT_TRUE(outcome.answered) << name;
    return {outcome.ok, outcome.body()};
  }

  testing::FakeApp app;
  CommandTable table;
  Dispatcher dispatcher;
};

TEST_F(WindowCommands, HandOffFromSplashToMain) {
  start_with_splash();
  ASSERT_TRUE(app.windows.at("splashscreen").visible);

  EXPECT_EQ(call("create_main_window"), std::make_pair(true, std::string("null")));
  EXPECT_EQ(call("create_main_window"), std::make_pair(true, std::string("null")));
  EXPECT_EQ(app.created, 2) << "splash plus exactly one main";
  EXPECT_FALSE(app.windows.at("main").visible) << "main is created hidden";
  EXPECT_EQ(app.windows.at("main").config.page, "index.html");

  EXPECT_EQ(call("reveal_main_window"), std::make_pair(true, std::string("null")));
  EXPECT_TRUE(app.windows.at("main").visible);
  EXPECT_TRUE(app.windows.at("main").focused);

  EXPECT_EQ(call("close_startup_splash"), std::make_pair(true, std::string("null")));
  EXPECT_FALSE(app.window_exists("splashscreen"));
  EXPECT_EQ(call("close_startup_splash"), std::make_pair(true, std::string("null")))
      << "closing an already closed splash succeeds";
}

TEST_F(WindowCommands, RevealCreatesMainWhenNeeded) {
  EXPECT_EQ(call("reveal_main_window"), std::make_pair(true, std::string("null")));
  EXPECT_TRUE(app.windows.at("main").visible);
}

TEST_F(WindowCommands, RevealWritesTheUpdateReadyMarkerOnlyOnceMainIsShown) {
  const auto data = std::filesystem::temp_directory_path() / ("sorvantide-ready-" + std::to_string(::getpid()));
  std::filesystem::create_directories(data / "Sorvantide");
  const std::string token = "3f1c2b9a-8d4e-4f6a-9b2c-1d2e3f4a5b6c";
  const char* old_data = std::getenv("XDG_DATA_HOME");
  const std::string saved_data = old_data != nullptr ? old_data : "";
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  ::setenv("SORVANTIDE_UPDATE_TOKEN", token.c_str(), 1);
  const auto marker = data / "Sorvantide" / ("update-ready-" + token);

  app.fail_create = true;
  EXPECT_FALSE(call("reveal_main_window").first);
  EXPECT_FALSE(std::filesystem::exists(marker)) << "no marker while main could not be shown";
  app.fail_create = false;
  EXPECT_TRUE(call("reveal_main_window").first);
  EXPECT_TRUE(std::filesystem::exists(marker));
  // Once per process: a later reveal writes nothing.
  std::filesystem::remove(marker);
  EXPECT_TRUE(call("reveal_main_window").first);
  EXPECT_FALSE(std::filesystem::exists(marker));

  ::unsetenv("SORVANTIDE_UPDATE_TOKEN");
  if (old_data != nullptr) {
    ::setenv("XDG_DATA_HOME", saved_data.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  std::filesystem::remove_all(data);
}

TEST_F(WindowCommands, CloseRequestHidesMainOnly) {
  start_with_splash();
  call("reveal_main_window");
  EXPECT_TRUE(on_close_requested(app, "main"));
  EXPECT_TRUE(app.window_exists("main"));
  EXPECT_FALSE(app.windows.at("main").visible);
  EXPECT_FALSE(on_close_requested(app, "splashscreen"));
  EXPECT_FALSE(on_close_requested(app, "open-source-licenses"));
  app.fail_hide = true;
  EXPECT_TRUE(on_close_requested(app, "main")) << "the close stays prevented when hiding fails";
}

TEST_F(WindowCommands, CreationFailureReachesThePage) {
  app.fail_create = true;
  EXPECT_EQ(call("create_main_window"), std::make_pair(false, std::string("\"window system refused\"")));
}

TEST_F(WindowCommands, InterruptedWhenTheLoopDropsTheStep) {
  struct Case {
    const char* command;
    const char* message;
  };
  for (const Case& c : {Case{"create_main_window", "Main window creation was interrupted"},
                        Case{"reveal_main_window", "Showing the main window was interrupted"},
                        Case{"close_startup_splash", "Closing the startup splash was interrupted"}}) {
    SCOPED_TRACE(c.command);
    InvokeOptions options;
    options.run_main_thread = [this] { app.drop_main_queue(); };
    const CommandOutcome outcome = invoke_and_wait(dispatcher, c.command, Json::object(), options);
    EXPECT_TRUE(outcome.answered);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.json(), c.message);
  }
}

TEST_F(WindowCommands, PostingFailureFailsTheCommand) {
  app.loop_gone = true;
  EXPECT_EQ(call("reveal_main_window"), std::make_pair(false, std::string("\"event loop closed\"")));
}

class WindowCommandsWithoutMainEntry : public WindowCommands {
 protected:
  WindowCommandsWithoutMainEntry() : WindowCommands(only("splashscreen")) {}
};

class WindowCommandsWithABrokenMainEntry : public WindowCommands {
 protected:
  static std::vector<WindowConfig> broken() {
    auto configs = default_window_configs();
    for (auto& config : configs) {
      if (config.label == kMainLabel) config.page.clear();
    }
    return configs;
  }
  WindowCommandsWithABrokenMainEntry() : WindowCommands(broken()) {}
};

TEST_F(WindowCommandsWithABrokenMainEntry, AnEntryThatCannotMakeAWindowIsReportedAndNothingIsCreated) {
  EXPECT_EQ(call("create_main_window"), std::make_pair(false, std::string("\"window main names no page\"")));
  EXPECT_FALSE(app.window_exists("main"));
  EXPECT_EQ(app.created, 0);
}

TEST(WindowConfigCheck, RefusesWhatNoWindowCanBeMadeFrom) {
  struct Case {
    const char* what;
    void (*change)(WindowConfig&);
    bool accepted;
  };
  const Case cases[] = {
      {"the default main entry", [](WindowConfig&) {}, true},
      {"no page", [](WindowConfig& c) { c.page.clear(); }, false},
      {"zero width", [](WindowConfig& c) { c.width = 0; }, false},
      {"negative height", [](WindowConfig& c) { c.height = -1; }, false},
      {"negative minimum", [](WindowConfig& c) { c.min_width = -5; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WindowConfig config = default_window_configs().back();
    c.change(config);
    EXPECT_EQ(!check_window_config(config).has_value(), c.accepted);
  }
}

TEST_F(WindowCommandsWithoutMainEntry, MissingConfigurationIsReported) {
  for (const char* command : {"create_main_window", "reveal_main_window"}) {
    EXPECT_EQ(call(command), std::make_pair(false, std::string("\"Main window configuration is missing\"")));
  }
}

TEST(Setup, ShowsMainWhenTheSplashIsMissing) {
  testing::FakeApp app(only("main"));
  EXPECT_FALSE(setup(app));
  ASSERT_TRUE(app.window_exists("main"));
  EXPECT_TRUE(app.windows.at("main").visible);

  testing::FakeApp broken(only("splashscreen"));  // neither window nor main entry
  auto error = setup(broken);
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "Main window configuration is missing");
}

TEST(Setup, LeavesTheSplashAlone) {
  testing::FakeApp app(default_window_configs());
  ASSERT_FALSE(app.create_window(default_window_configs().front()));
  EXPECT_FALSE(setup(app));
  EXPECT_FALSE(app.window_exists("main"));
}

TEST(SecondInstance, RaisesTheSplashWhileItExistsElseMain) {
  testing::FakeApp app(default_window_configs());
  for (const auto& config : default_window_configs()) ASSERT_FALSE(app.create_window(config));
  app.windows.at("splashscreen").minimized = true;
  on_second_instance(app);
  EXPECT_EQ(app.pump(), 1);
  EXPECT_TRUE(app.windows.at("splashscreen").focused);
  EXPECT_FALSE(app.windows.at("splashscreen").minimized);
  EXPECT_FALSE(app.windows.at("main").visible);

  ASSERT_FALSE(app.close_window("splashscreen"));
  app.windows.at("main").minimized = true;
  on_second_instance(app);
  app.pump();
  EXPECT_TRUE(app.windows.at("main").visible);
  EXPECT_TRUE(app.windows.at("main").focused);
  EXPECT_FALSE(app.windows.at("main").minimized);
}

class MarkerTest : public ::testing::Test {
 protected:
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  testing::TestFolder temp{"sorvantide-marker"};
  const fs::path& root = temp.path();
};

TEST_F(MarkerTest, WritesThePathWithoutLineEndAndReplacesAnOlderOne) {
  const fs::path marker = root / "data" / "Sorvantide" / "sorvantide-executable.path";
  write_executable_marker(root / "data", fs::path("/opt/old/sorvantide"));
  EXPECT_EQ(read(marker), "/opt/old/sorvantide");
  write_executable_marker(root / "data", fs::path("/usr/bin/sorvantide"));
  EXPECT_EQ(read(marker), "/usr/bin/sorvantide");
  EXPECT_EQ(std::distance(fs::directory_iterator(marker.parent_path()), fs::directory_iterator()), 1)
      << "no temporary file is left behind";
}

TEST_F(MarkerTest, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  const fs::path marker = root / "Sorvantide" / "sorvantide-executable.path";
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* what;
    std::string path;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"UTF-8 stays", "/opt/Übersetzung/日本/sorvantide", "/opt/Übersetzung/日本/sorvantide"},
      {"a Latin-1 byte", "/opt/\xDC/sorvantide", "/opt/" + fffd + "/sorvantide"},
      {"a sequence cut short", "/opt/\xE6\x97/x", "/opt/" + fffd + "/x"},
      {"a lone continuation byte each", "/\x80\x80", "/" + fffd + fffd},
      {"an encoded surrogate", "/\xED\xA0\x80", "/" + fffd + fffd + fffd},
      {"an overlong slash", "/\xC0\xAF", "/" + fffd + fffd},
      {"beyond U+10FFFF", "/\xF4\x90\x80\x80", "/" + fffd + fffd + fffd + fffd},
      {"cut short at the end", "/x\xF0\x9F\x98", "/x" + fffd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_executable_marker(root, fs::path(c.path));
    EXPECT_EQ(read(marker), c.written);
  }
}

TEST_F(MarkerTest, NothingHappensWithoutAFolderOrExecutable) {
  write_executable_marker(std::nullopt, fs::path("/usr/bin/sorvantide"));
  write_executable_marker(root, std::nullopt);
  EXPECT_FALSE(fs::exists(root / "Sorvantide"));
}

TEST_F(MarkerTest, AnUnwritableFolderOnlyWarns) {
  if (::geteuid() == 0) {
    // root ignores permission bits; a regular file where the folder should be blocks it instead.
    std::ofstream(root / "Sorvantide") << "in the way";
  } else {
    fs::permissions(root, fs::perms::owner_read | fs::perms::owner_exec);
  }
  EXPECT_NO_THROW(write_executable_marker(root, fs::path("/usr/bin/sorvantide")));
  EXPECT_FALSE(fs::exists(root / "Sorvantide" / "sorvantide-executable.path"));
}

TEST(MarkerDefaults, UsesTheLocalDataFolder) {
  const testing::TestFolder root{"sorvantide-xdg", testing::TestFolder::Start::Absent};
  ::setenv("XDG_DATA_HOME", root.path().c_str(), 1);
  write_executable_marker();
  EXPECT_TRUE(fs::exists(root / "Sorvantide" / "sorvantide-executable.path"));
}

}  // namespace
}  // namespace sorvantide::lib
