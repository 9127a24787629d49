// The glossary commands through the real dispatcher.
#include "glossary/commands/glossary_commands.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "glossary/spreadsheet_reader.hpp"
#include "lib/dispatcher.hpp"
#include "lib/fake_app.hpp"
#include "lib/invoke.hpp"
#include "lib/startup.hpp"
#include "support/test_folder.hpp"

namespace sorvantide::glossary {
namespace {

using sorvantide::testing::TestFolder;

// The table and the app live as long as one test, so what FakeApp recorded or was told to answer
// in an earlier call still counts in later calls of that test.
class GlossaryCommandsTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so the table exists here although it is declared
  // further down.
  GlossaryCommandsTest() { register_glossary_commands(table); }
  // A new dispatcher serves each call, but it works on the fixture's own table and app, which is
  // how state such as save_answer reaches the command.
  lib::CommandOutcome call(const std::string& name, Json args) {
    lib::Dispatcher dispatcher(table, app);
    return lib::invoke_and_wait(dispatcher, name, std::move(args));
  }
  TestFolder folder{"glossary-commands"};
  lib::CommandTable table;
  sorvantide::testing::FakeApp app{lib::default_window_configs()};
};

TEST_F(GlossaryCommandsTest, ImportReadsTheFileIntoATermFileAndTerms) {
  const auto path = folder / "terms.csv";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // import opens it. The second data row has an empty source and must yield no term.
  std::ofstream(path) << "Term,Translation,Comment\npump,泵,main\n,orphan\nseal,密封件\n";
  const auto outcome = call("import_glossary_spreadsheet", {{"path", path.string()}, {"fileId", "file_9_zzzzz"}});
  ASSERT_TRUE(outcome.ok) << outcome.body();
  const auto result = outcome.json();
  EXPECT_EQ(result["fileInfo"]["id"], "file_9_zzzzz");
  EXPECT_EQ(result["fileInfo"]["name"], "terms.csv");
  EXPECT_EQ(result["fileInfo"]["size"], std::filesystem::file_size(path));
  EXPECT_EQ(result["fileInfo"]["termCount"], 2);
  // The bound has thirteen digits, so a time counted in seconds, which has ten, would fail here.
  EXPECT_GT(result["fileInfo"]["uploadTime"].get<std::int64_t>(), 1'700'000'000'000);
  ASSERT_EQ(result["terms"].size(), 2u);
  // Comparing the dumped text pins the key order and shows that fields without a value are left
  // out, which a comparison of JSON values would not pin as tightly.
  EXPECT_EQ(result["terms"][0].dump(),
            R"({"id":"file_9_zzzzz_1","source":"pump","target":"泵","note":"main","fileId":"file_9_zzzzz","fileName":"terms.csv"})");
  // The suffix is the data row's number, not the term's: pump is 1, the row without a source still
  // uses up 2, so seal is 3.
  EXPECT_EQ(result["terms"][1]["id"], "file_9_zzzzz_3");
}

TEST_F(GlossaryCommandsTest, ImportFailuresCarryTheReadersMessage) {
  const auto missing = call("import_glossary_spreadsheet", {{"path", (folder / "none.xlsx").string()}, {"fileId", "f"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.body().find("The file is not a regular file."), std::string::npos) << missing.body();
  const auto no_id = call("import_glossary_spreadsheet", {{"path", "/tmp/x.csv"}, {"fileId", ""}});
  EXPECT_FALSE(no_id.ok);
  EXPECT_NE(no_id.body().find("fileId"), std::string::npos) << no_id.body();
}

TEST_F(GlossaryCommandsTest, ExportWritesTheChosenPathOrNothingWhenCancelled) {
  const Json args = {{"sourceHeader", "English"}, {"targetHeader", "Chinese"}, {"rows", Json::array({Json::array({"pump", "泵"})})}};
  // No save_answer is set yet, which stands for a cancelled dialog. Cancelling is a success with a
  // null result, not an error.
  const auto cancelled = call("export_glossary_workbook", args);
  ASSERT_TRUE(cancelled.ok) << cancelled.body();
  EXPECT_TRUE(cancelled.json().is_null());
  ASSERT_EQ(app.save_requests.size(), 1u);
  EXPECT_EQ(app.save_requests[0].proposed_name, "Glossary.xlsx");
  ASSERT_EQ(app.save_requests[0].filters.size(), 1u);
  EXPECT_EQ(app.save_requests[0].filters[0].name, "Excel Workbook");
  EXPECT_EQ(app.save_requests[0].filters[0].extensions, std::vector<std::string>{"xlsx"});

  const auto target = folder / "out" ;
  std::filesystem::create_directories(target);
  // From here on the dialog answers with a path, so the same arguments now write a workbook.
  app.save_answer = (target / "Glossary.xlsx").string();
  const auto saved = call("export_glossary_workbook", args);
  ASSERT_TRUE(saved.ok) << saved.body();
  EXPECT_EQ(saved.json(), (target / "Glossary.xlsx").string());
  // The exported file is read back with the import reader. Row 0 holds the two headers, so the
  // pair is in row 1.
  const auto sheet = read_first_sheet(target / "Glossary.xlsx", "Glossary.xlsx");
  ASSERT_TRUE(sheet);
  ASSERT_EQ(sheet->rows.size(), 2u);
  EXPECT_EQ(sheet->rows[1][1].text, "泵");

  // The row has one cell where a source and a target are needed. Since save_answer is still set,
  // the failure cannot come from a cancelled dialog.
  const auto bad = call("export_glossary_workbook", {{"sourceHeader", "a"}, {"targetHeader", "b"}, {"rows", Json::array({Json::array({"only one"})})}});
  EXPECT_FALSE(bad.ok);
}

}  // namespace
}  // namespace sorvantide::glossary
