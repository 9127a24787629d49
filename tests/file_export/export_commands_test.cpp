#include "file_export/export_commands.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "lib/dispatcher.hpp"
#include "lib/invoke.hpp"
#include "lib/startup.hpp"
#include "lib/fake_app.hpp"
#include "support/test_folder.hpp"

namespace sorvantide::file_export {
namespace {

namespace fs = std::filesystem;
using sorvantide::testing::TestFolder;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Shown {
  std::string folder;
  std::string item;
};

// The registered callback captures this and reads show_error when it runs, so a test can set the
// error after construction, as long as it does so before the call. An empty show_error means the
// folder was opened.
class ExportCommandsTest : public ::testing::Test {
 protected:
  ExportCommandsTest() {
    register_export_commands(table, [this](const std::string& folder, const std::string& item) -> lib::MaybeError {
      shown.push_back({folder, item});
      return show_error;
    });
  }
  lib::CommandOutcome call(const std::string& name, Json args) {
    // A dispatcher lives for one call, but it works on the fixture's table and app, so recorded
    // requests and set answers carry over between calls.
    lib::Dispatcher dispatcher(table, app);
    return lib::invoke_and_wait(dispatcher, name, std::move(args));
  }

  TestFolder folder{"export-commands"};
  lib::CommandTable table;
  sorvantide::testing::FakeApp app{lib::default_window_configs()};
  std::vector<Shown> shown;
  lib::MaybeError show_error;
};

TEST_F(ExportCommandsTest, SaveReportThenOpenItsFolder) {
  // The report is saved beside its source file, so the source has to exist first.
  std::ofstream(folder / "job.sdlxliff") << "<xliff/>";
  const Json args = {{"sourceFilePath", (folder / "job.sdlxliff").string()},
                     {"fileName", "QA.html"},
                     {"contents", Json::array({60, 104, 62})}};
  const auto first = call("save_report_file", args);
  ASSERT_TRUE(first.ok) << first.body();
  EXPECT_EQ(first.json(), (folder / "QA.html").string());
  // The same arguments again find QA.html taken, so the second save answers with a numbered name
  // instead of replacing the first report. The three byte values spell "<h>".
  const auto second = call("save_report_file", args);
  ASSERT_TRUE(second.ok) << second.body();
  EXPECT_EQ(second.json(), (folder / "QA_1.html").string());
  EXPECT_EQ(read_file(folder / "QA_1.html"), "<h>");

  // The path goes back in just as the save returned it; the command passes on both the parent
  // folder and the file itself, so that the file can be pointed out in it.
  const auto opened = call("open_export_folder", {{"filePath", second.json()}});
  ASSERT_TRUE(opened.ok) << opened.body();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].folder, folder.path().string());
  EXPECT_EQ(shown[0].item, (folder / "QA_1.html").string());
}

// The report's content arrives as its text (what the pages send) or as a list of byte
// values; a list with a value outside 0..255 is refused before anything is written.
TEST_F(ExportCommandsTest, SaveReportTakesTheTextOrAByteList) {
  std::ofstream(folder / "job.sdlxliff") << "<xliff/>";
  struct Row {
    std::string label;
    Json contents;
    std::string written;  // empty: refused
    std::string message;
  };
  const std::string text = "<html>Größe \"12\" 数字\n</html>";
  // Bytes 195 and 182 are C3 B6, the UTF-8 form of one letter, and must reach the file unchanged.
  // In the refused list the message counts from zero, so 256 is item 1.
  const std::vector<Row> rows = {
      {"text", text, text, ""},
      {"empty text", "", "", ""},
      {"bytes", Json::array({60, 195, 182, 62}), "<\xC3\xB6>", ""},
      {"byte 256", Json::array({60, 256}), "",
       "invalid args `contents` for command `save_report_file`: item 1: invalid value: 256, expected an integer "
       "from 0 to 255"},
      {"a number", 7, "", "invalid args `contents` for command `save_report_file`: type must be array, but is number"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // Reports of earlier rows are removed because a leftover QA.html would send the next save to
    // QA_1.html and the check would read the wrong file.
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      if (entry.path().filename() != "job.sdlxliff") fs::remove(entry.path());
    }
    const auto saved = call("save_report_file", {{"sourceFilePath", (folder / "job.sdlxliff").string()},
                                                 {"fileName", "QA.html"},
                                                 {"contents", row.contents}});
    // The message column decides whether a row is a refusal. An empty written column cannot do so,
    // since the empty text is accepted and gives an empty file.
    if (!row.message.empty()) {
      EXPECT_FALSE(saved.ok);
      // The body is compared in its encoded form: the error is a JSON string, so its quotes and
      // escapes count.
      EXPECT_EQ(saved.body(), Json(row.message).dump());
      EXPECT_FALSE(fs::exists(folder / "QA.html"));
      continue;
    }
    ASSERT_TRUE(saved.ok) << saved.body();
    EXPECT_EQ(read_file(folder / "QA.html"), row.written);
  }
}

TEST_F(ExportCommandsTest, OpenFolderFailuresCarryTheirMessages) {
  // An empty path has no parent, and the command must find this out before it calls the file
  // manager; shown stays empty.
  const auto rootless = call("open_export_folder", {{"filePath", ""}});
  EXPECT_FALSE(rootless.ok);
  EXPECT_EQ(rootless.json(), "The exported file has no parent folder");
  EXPECT_TRUE(shown.empty());

  show_error = "no file manager";
  // The test does not create this path: the folder is worked out from the text of the path, and
  // the callback's error is appended to it.
  const auto failed = call("open_export_folder", {{"filePath", "/tmp/reports/QA.html"}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.json(), "Failed to open /tmp/reports: no file manager");
}

TEST_F(ExportCommandsTest, SaveExportAsksWithTheDefaultNameAndReplacesTheChosenFile) {
  const fs::path chosen = folder / "out.sdlxliff";
  std::ofstream(chosen) << "old translation";
  // This is the dialog's answer. The file already has text, so the check below also shows that the
  // old content is replaced and no numbered name is used.
  app.save_answer = chosen.string();
  const auto saved = call("save_export_file", {{"defaultFileName", "/jobs/job.sdlxliff"}, {"contents", "neue Übersetzung"}});
  ASSERT_TRUE(saved.ok) << saved.body();
  EXPECT_EQ(saved.json(), chosen.string());
  EXPECT_EQ(read_file(chosen), "neue Übersetzung");
  ASSERT_EQ(app.save_requests.size(), 1u);
  // The dialog is offered the last part of the given path, without its folders.
  EXPECT_EQ(app.save_requests[0].proposed_name, "job.sdlxliff");
  ASSERT_EQ(app.save_requests[0].filters.size(), 1u);
  EXPECT_EQ(app.save_requests[0].filters[0].name, "SDLXLIFF files");
  EXPECT_EQ(app.save_requests[0].filters[0].extensions, std::vector<std::string>{"sdlxliff"});
}

TEST_F(ExportCommandsTest, SaveExportCancelledWritesNothing) {
  // No answer stands for a cancelled dialog. That is a success with a null result, not an error,
  // so a caller must check for null before using the path.
  app.save_answer = std::nullopt;
  const auto saved = call("save_export_file", {{"defaultFileName", ".."}, {"contents", "text"}});
  ASSERT_TRUE(saved.ok) << saved.body();
  EXPECT_TRUE(saved.json().is_null());
  // ".." is no usable file name, so the dialog gets the fallback name. at() throws if no request
  // was recorded, where [] would be undefined.
  EXPECT_EQ(app.save_requests.at(0).proposed_name, "file_translated.sdlxliff");
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

}  // namespace
}  // namespace sorvantide::file_export
