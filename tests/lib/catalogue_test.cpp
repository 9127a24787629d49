/*
 * Checks which window may call which command, the TypeScript catalogue generated for the pages,
 * and the lines the headless app prints. The grant tests question framework_command_allowed and
 * the specs of the table from build_command_table, while the catalogue tests hand a table to
 * pages_catalogue_ts and compare the text it returns. Each test builds its own table or app, so
 * none depends on another having run.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "fake_app.hpp"
#include "lib/catalogue.hpp"
#include "app/commands.hpp"
#include "lib/headless_app.hpp"
#include "lib/startup.hpp"

namespace sorvantide::lib {
namespace {

TEST(FrameworkGrants, OnlyMainMayCallTheTitleBarAndDialogCommands) {
  const char* granted[] = {"plugin:window|minimize",     "plugin:window|toggle_maximize", "plugin:window|close",
                           "plugin:window|is_maximized", "plugin:window|start_dragging",  "plugin:dialog|open",
                           "plugin:dialog|save",         "plugin:dialog|message"};
  // Each command is asked for from three windows, so a grant widened to either of the other two
  // fails with the command named in the trace.
  for (const char* command : granted) {
    SCOPED_TRACE(command);
    EXPECT_TRUE(framework_command_allowed("main", command));
    EXPECT_FALSE(framework_command_allowed("splashscreen", command));
    EXPECT_FALSE(framework_command_allowed("open-source-licenses", command));
  }
  // Not granted even to main: anything outside the list, and near-misses of its names.
  for (const char* command : {"plugin:fs|read_file", "plugin:shell|open", "plugin:window|Minimize",
                              "plugin:window|minimize ", "plugin:window|", "read_check_file"}) {
    SCOPED_TRACE(command);
    EXPECT_FALSE(framework_command_allowed("main", command));
  }
  // Labels are matched with case as well: "Main" is refused the same command that "main" is
  // granted above.
  EXPECT_FALSE(framework_command_allowed("Main", "plugin:window|minimize"));
}

TEST(ApplicationCatalogue, TheSplashReachesOnlyWhatItsPageCalls) {
  const CommandTable table = app::build_command_table({});
  for (const auto& spec : table.commands()) {
    SCOPED_TRACE(spec.name);
    // Comparing the two booleans checks both directions: create_main_window must be open to the
    // splash, and any other command opened to it fails here.
    EXPECT_EQ(spec.callable_from(kSplashLabel), spec.name == "create_main_window");
    EXPECT_TRUE(spec.callable_from(kMainLabel)) << "every command here is one the main page uses";
    // The checks above ask about two labels only, so a third label in a spec's list would go
    // unnoticed without this loop.
    for (const auto& window : spec.windows) {
      EXPECT_TRUE(window == kSplashLabel || window == kMainLabel) << "unknown window " << window;
    }
  }
}

// The pages' copy of the catalogue is checked in so the pages build and type-check on
// their own; it must say what the core's table says.
TEST(ApplicationCatalogue, ThePagesCopyMatchesTheCore) {
  const std::string path = std::string(SORVANTIDE_SOURCE_DIR) + "/ui/src/bridge/commandCatalogue.ts";
  // Binary mode leaves line endings as stored, because the comparison below is of the exact text.
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << path;
  std::ostringstream copy;
  copy << in.rdbuf();
  EXPECT_EQ(copy.str(), pages_catalogue_ts(app::build_command_table({})))
      << path << " is out of date: run `scripts/bench catalogue` and commit the file";
}

TEST(ApplicationCatalogue, ThePagesCopyListsEveryCommandOnce) {
  CommandTable table;
  const CommandBody body = [](const CommandArgs&, AppHandle&) -> CommandResult { return OrderedJson(nullptr); };
  // Registered in reverse alphabetical order, so the expected order can only come from sorting.
  table.add({"zeta_command", CommandKind::Async, {kMainLabel}, body});
  table.add({"alpha_command", CommandKind::Sync, {kSplashLabel, kMainLabel}, body});
  const std::string ts = pages_catalogue_ts(table);
  const auto alpha = ts.find(R"(  alpha_command: { kind: "sync", windows: ["splashscreen", "main"] },)");
  const auto zeta = ts.find(R"(  zeta_command: { kind: "async", windows: ["main"] },)");
  // Both must be found before they are compared: npos is the largest size_t, so a missing zeta
  // line would otherwise pass the order check.
  ASSERT_NE(alpha, std::string::npos) << ts;
  ASSERT_NE(zeta, std::string::npos) << ts;
  EXPECT_LT(alpha, zeta) << "sorted by name, whatever the order of registration";
  // Neither this entry nor the event name below was put in the table; they appear even for a table
  // of two commands.
  EXPECT_NE(ts.find(R"(  "plugin:dialog|save": { windows: ["main"] },)"), std::string::npos) << ts;
  EXPECT_NE(ts.find(R"(  documentChanged: "document_changed",)"), std::string::npos) << ts;
}

TEST(HeadlessApp, PrintsEventsChannelMessagesAndCancelledDialogsAsJsonLines) {
  std::vector<std::string> lines;
  HeadlessApp app(default_window_configs(), [&lines](const OrderedJson& line) { lines.push_back(line.dump()); });
  app.emit_event("lt-status", Json{{"running", true}});
  app.send_channel_message("main", 7, Json{{"done", 3}});
  SaveDialogRequest request;
  request.title = "Export";
  request.proposed_name = "Sorvantide-whitelist.json";
  // Nobody is there to answer a dialog, so the call returns no path and reports the cancelled
  // request as a line of its own.
  EXPECT_EQ(app.choose_save_path(request), std::nullopt);
  // Comparing the whole vector fixes the order of the calls and of the keys, and fails on any
  // extra line.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       R"({"event":"lt-status","payload":{"running":true}})",
                       R"({"channel":7,"window":"main","message":{"done":3}})",
                       R"({"dialog":"save","title":"Export","proposedName":"Sorvantide-whitelist.json","answer":"cancelled"})",
                   }));
}

}  // namespace
}  // namespace sorvantide::lib
