// The four page commands through the dispatcher: argument decoding, the replies'
// shapes and the export's save dialog.
#include <gtest/gtest.h>

#include "lib/dispatcher.hpp"
#include "lib/fake_app.hpp"
#include "lib/invoke.hpp"
#include "lib/startup.hpp"
#include "qa_whitelist/commands.hpp"
#include "store_fixture.hpp"

namespace sorvantide::qa_whitelist {
namespace {

// Runs the whitelist page commands by name through a real dispatcher, with JSON in and JSON out,
// against a store in a test folder and a fake app that plays the save dialog. The fixture
// registers the commands once per test, and each call then waits for its reply. What a command
// stores stays in the folder, so later calls in the same test build on earlier ones. A refused
// call comes back with `ok` false and a message string as its body.
struct Reply {
  bool ok;
  OrderedJson body;
};

class WhitelistCommands : public ::testing::Test {
 protected:
  WhitelistCommands() {
    WhitelistServices services;
    // The commands get a function rather than a path, and it reads `folder_` through `this` when
    // it is called.
    services.folder = [this] { return folder_.path(); };
    register_whitelist_commands(table_, std::move(services));
  }

  // Each call gets a fresh dispatcher, so only the command table, the app and the files on disk
  // carry over from one call to the next. The window defaults to the main one; pass another label
  // to test who may call.
  Reply invoke(const std::string& name, Json args, const std::string& window = lib::kMainLabel) {
    lib::Dispatcher dispatcher(table_, app_);
    const auto outcome = lib::invoke_and_wait(dispatcher, name, std::move(args), {.window_label = window});
    EXPECT_TRUE(outcome.answered);
    return {outcome.ok, outcome.json()};
  }

  // Declared ahead of `table_`, and so destroyed after it: the registered commands hold a function
  // that reads this member.
  StoreFolder folder_;
  // Kept apart from the store's folder, so a check that nothing was exported is not upset by the
  // store's own files.
  testing::TestFolder exports_{"whitelist-exports"};
  lib::CommandTable table_;
  testing::FakeApp app_{lib::default_window_configs()};
};

// One sequence on one store: the load takes over the legacy entry, the update replaces it, and the
// import adds to what the update left.
TEST_F(WhitelistCommands, LoadUpdateAndImportAnswerTheStoredList) {
  auto load = invoke("load_qa_whitelist", {{"origin", "sorvantide://localhost"},
                                           {"legacy", Json::array({{{"rule", "untranslated"}, {"expression", "A"},
                                                                    {"language", nullptr}, {"extra", true}}})}});
  ASSERT_TRUE(load.ok) << load.body;
  // The null `language` and the unknown `extra` are both gone from the reply. Comparing dumped
  // text pins the order of the keys as well as their values.
  EXPECT_EQ(load.body.dump(), R"([{"rule":"untranslated","expression":"A"}])");

  // `previous` is the list the page last got. Entry A is in it but not in `next`, so it is
  // removed.
  auto update = invoke("update_qa_whitelist",
                       {{"previous", load.body},
                        {"next", Json::array({{{"rule", "lt-typos"}, {"expression", "Zeug"}, {"language", "de"},
                                               {"categoryName", "Possible Typo"}}})}});
  ASSERT_TRUE(update.ok) << update.body;
  EXPECT_EQ(update.body.dump(),
            R"([{"rule":"lt-typos","expression":"Zeug","language":"de","categoryName":"Possible Typo"}])");

  // The incoming Zeug has no `categoryName` but still counts as a duplicate of the stored one,
  // which keeps its category. Of two entries, one is added and one is a duplicate.
  auto import = invoke("import_qa_whitelist",
                       {{"incoming", Json::array({{{"rule", "lt-typos"}, {"expression", "Zeug"}, {"language", "de"}},
                                                  {{"rule", "repeated-word"}, {"expression", "la la"}}})}});
  ASSERT_TRUE(import.ok) << import.body;
  EXPECT_EQ(import.body.dump(),
            R"({"entries":[{"rule":"lt-typos","expression":"Zeug","language":"de","categoryName":"Possible Typo"},)"
            R"({"rule":"repeated-word","expression":"la la"}],"added":1,"duplicates":1})");
}

TEST_F(WhitelistCommands, MalformedArgumentsNameTheCommandAndTheKey) {
  struct Case {
    const char* command;
    Json args;
    std::string message;
  };
  // Two kinds of refusal: arguments that cannot be decoded name the command, the key and, inside a
  // list, the item's index from 0; arguments that decode but break a rule, such as an unknown rule
  // name, a blank expression or a 513-character origin, give a fixed message.
  const std::vector<Case> cases = {
      {"load_qa_whitelist", {{"legacy", Json::array()}}, "invalid args `origin` for command `load_qa_whitelist`"},
      {"load_qa_whitelist",
       {{"origin", "o"}, {"legacy", Json::array({{{"rule", "untranslated"}}})}},
       "invalid args `legacy` for command `load_qa_whitelist`: item 0: missing field `expression`"},
      {"update_qa_whitelist",
       {{"previous", Json::array()}, {"next", Json::array({{{"rule", 3}, {"expression", "a"}}})}},
       "invalid args `next` for command `update_qa_whitelist`: item 0: invalid type: number"},
      {"import_qa_whitelist", {{"incoming", Json::array({{{"rule", "nope"}, {"expression", "a"}}})}},
       kInvalidEntries},
      {"load_qa_whitelist", {{"origin", std::string(513, 'x')}, {"legacy", Json::array()}}, kInvalidOrigin},
      {"load_qa_whitelist",
       {{"origin", "o"}, {"legacy", Json::array({{{"rule", "untranslated"}, {"expression", " "}}})}},
       kInvalidEntries},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto reply = invoke(c.command, c.args);
    EXPECT_FALSE(reply.ok);
    // Must hold before the next line, as `get<std::string>` throws on any other JSON type.
    ASSERT_TRUE(reply.body.is_string());
    EXPECT_TRUE(reply.body.get<std::string>().starts_with(c.message)) << reply.body;
  }
  // All six refusals came before anything was stored, so the store's folder was not even created.
  EXPECT_FALSE(folder_.exists());
  // The arguments are valid here, which leaves the window label as the reason for the refusal.
  const auto splash = invoke("load_qa_whitelist", {{"origin", "o"}, {"legacy", Json::array()}}, lib::kSplashLabel);
  EXPECT_FALSE(splash.ok) << "only the main window's pages use the whitelist";
}

TEST_F(WhitelistCommands, ExportWritesTheChosenFileAndACancelledDialogWritesNothing) {
  invoke("import_qa_whitelist", {{"incoming", Json::array({{{"rule", "untranslated"}, {"expression", "A"}}})}});

  // No `save_answer` is set yet, which the fake dialog treats as a cancel. That is a normal
  // outcome: the reply is ok with the body false.
  auto cancelled = invoke("export_qa_whitelist", Json::object());
  EXPECT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.body, false);
  EXPECT_TRUE(std::filesystem::is_empty(exports_.path()));

  app_.save_answer = (exports_ / "mine.json").string();
  auto written = invoke("export_qa_whitelist", Json::object());
  EXPECT_TRUE(written.ok) << written.body;
  EXPECT_EQ(written.body, true);
  std::ifstream in(*app_.save_answer);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), serialize_export({entry("untranslated", "A")}));

  // Counted before the last export below: one request from the cancelled call and one from the
  // written file.
  ASSERT_EQ(app_.save_requests.size(), 2u);
  const auto& dialog = app_.save_requests[0];
  EXPECT_EQ(dialog.window_label, "main");
  EXPECT_EQ(dialog.proposed_name, "Sorvantide-whitelist.json");
  ASSERT_EQ(dialog.filters.size(), 1u);
  EXPECT_EQ(dialog.filters[0].name, "JSON files");
  EXPECT_EQ(dialog.filters[0].extensions, std::vector<std::string>{"json"});

  // The parent folder does not exist. The export does not create it, and the system's own error
  // text reaches the page.
  app_.save_answer = (exports_ / "missing-folder" / "mine.json").string();
  auto failed = invoke("export_qa_whitelist", Json::object());
  EXPECT_FALSE(failed.ok);
  EXPECT_NE(failed.body.get<std::string>().find("No such file or directory"), std::string::npos) << failed.body;
}

}  // namespace
}  // namespace sorvantide::qa_whitelist
