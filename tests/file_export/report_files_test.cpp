/*
 * Tests saving a report beside its source file and replacing an export file the user chose. A
 * report must take the first free name, leave existing files and links alone, and show up under
 * its name once it is complete. Rows of names and contents cover the ordinary rules, while forked
 * children with a tiny file size limit or a kill signal produce failures in the middle of a write.
 * The parent then lists the folder to see what is left, and in several tests saves again to show
 * that the name is still free.
 */
#include "file_export/report_files.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "support/test_folder.hpp"

namespace sorvantide::file_export {
namespace {

namespace fs = std::filesystem;
using testing::TestFolder;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// An existing file is truncated. The default text "old" serves as a marker: a file that no longer
// reads "old" has been written to.
void touch(const fs::path& path, const std::string& text = "old") { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Used where a save should succeed; a failure comes back as text, so the comparison prints the
// reason instead of throwing.
std::string saved_path(const SaveReportOutcome& outcome) {
  if (auto* failure = std::get_if<ExportFailure>(&outcome)) return "failure: " + failure->message;
  return std::get<SavedReport>(outcome).path;
}

// The counterpart for saves that should fail: an unexpected success shows up with the path it
// wrote.
std::string failure_of(const SaveReportOutcome& outcome) {
  if (auto* failure = std::get_if<ExportFailure>(&outcome)) return failure->message;
  return "saved " + std::get<SavedReport>(outcome).path;
}

class ReportFilesTest : public ::testing::Test {
 protected:
  TestFolder folder{"report-files"};
  // Built from folder, so it must stay declared after it.
  fs::path source = folder / "job.sdlxliff";
  void SetUp() override { touch(source, "<xliff/>"); }
};

TEST_F(ReportFilesTest, TakenNamesMoveOnToTheFirstFreeNumber) {
  struct Row {
    std::vector<std::string> present;
    std::string name;
    std::string expected;
  };
  // The number goes before the last ending, so QA.tar.html becomes QA.tar_1.html.
  const std::vector<Row> rows = {
      {{}, "QA.html", "QA.html"},
      {{"QA.html"}, "QA.html", "QA_1.html"},
      {{"QA.html", "QA_2.html"}, "QA.html", "QA_1.html"},  // the first free number, not the highest + 1
      {{"QA.tar.html"}, "QA.tar.html", "QA.tar_1.html"},
      {{"QA.xlsx", "QA_1.xlsx"}, "QA.xlsx", "QA_2.xlsx"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name + " with " + std::to_string(row.present.size()) + " present");
    // A new folder for each row keeps the names taken in one row from pushing up the numbers in
    // the next.
    TestFolder case_folder{"report-files-case"};
    touch(case_folder / "job.sdlxliff");
    for (const auto& name : row.present) touch(case_folder / name);
    const auto outcome = save_report_file((case_folder / "job.sdlxliff").string(), row.name, bytes("<html>new</html>"));
    EXPECT_EQ(saved_path(outcome), (case_folder / row.expected).string());
    EXPECT_EQ(read_file(case_folder / row.expected), "<html>new</html>");
    for (const auto& name : row.present) EXPECT_EQ(read_file(case_folder / name), "old") << name << " was touched";
  }
}

TEST_F(ReportFilesTest, RefusesNamesAndSourcesWithTheirMessages) {
  const fs::path sub = folder / "sub";
  // The folder exists, so "sub/QA.html" is refused for its form and not because the target is
  // missing.
  fs::create_directories(sub);
  struct Row {
    std::string source;
    std::string name;
    std::string message;
  };
  // The ending must match in case, and ".html" counts as a name without an ending. ".." has no
  // supported ending either but gets the directory message, so the name's form is judged before
  // its format. A backslash counts as a separator although POSIX allows it in names. The lengths 8
  // and 13 keep the text after the NUL in the string.
  const std::vector<Row> rows = {
      {source.string(), "QA.HTML", "Unsupported report format"},
      {source.string(), "QA.htm", "Unsupported report format"},
      {source.string(), "QA", "Unsupported report format"},
      {source.string(), ".html", "Unsupported report format"},
      {source.string(), "sub\\QA.html", "Report name must not contain a directory"},
      {source.string(), "sub/QA.html", "Report name must not contain a directory"},
      {source.string(), "..", "Report name must not contain a directory"},
      {source.string(), ".", "Report name must not contain a directory"},
      {source.string(), "", "Report name must not contain a directory"},
      {source.string(), std::string("QA\0.html", 8), "Report name must not contain a directory"},
      {sub.string(), "QA.html", "Source path is not a file"},
      {std::string("job\0.sdlxliff", 13), "QA.html", "Cannot locate source file: the path contains a NUL character"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("name '" + row.name + "'");
    EXPECT_EQ(failure_of(save_report_file(row.source, row.name, bytes("x"))), row.message);
  }
  const auto missing = failure_of(save_report_file((folder / "gone.sdlxliff").string(), "QA.html", bytes("x")));
  // Just the prefix is compared, because the system's own error text follows it.
  EXPECT_EQ(missing.rfind("Cannot locate source file: ", 0), 0u) << missing;
  EXPECT_FALSE(fs::exists(folder / "QA.html"));
}

TEST_F(ReportFilesTest, WritesEveryByteUnchangedAndEmptyContentsToo) {
  // The 256 values include NUL, line ends and bytes that are not valid UTF-8, so any text
  // conversion on the way would show.
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  const auto path = saved_path(save_report_file(source.string(), "bytes.xlsx", all));
  EXPECT_EQ(read_file(path), std::string(all.begin(), all.end()));

  // A default string_view has a null data pointer and length 0; it must still give a file, not an
  // error or a skipped write.
  const auto empty = saved_path(save_report_file(source.string(), "empty.html", std::string_view()));
  ASSERT_TRUE(fs::exists(empty)) << empty;
  EXPECT_EQ(fs::file_size(empty), 0u);
}

TEST_F(ReportFilesTest, ALinkToTheSourceSavesBesideTheRealFile) {
  const fs::path elsewhere = folder / "links";
  fs::create_directories(elsewhere);
  // The link lies in another folder than its target, so the result tells whether the source path
  // was resolved before the report's folder was chosen.
  fs::create_symlink(source, elsewhere / "job-link.sdlxliff");
  const auto path = saved_path(save_report_file((elsewhere / "job-link.sdlxliff").string(), "QA.html", bytes("x")));
  EXPECT_EQ(path, (folder / "QA.html").string());
}

TEST_F(ReportFilesTest, ALinkUnderTheReportNameIsNeverFollowed) {
  const fs::path victim = folder / "victim.txt";
  touch(victim, "keep");
  fs::create_symlink(victim, folder / "QA.html");
  // The link counts as a taken name, so the save moves on to the next number. Opening it for
  // writing would have overwritten victim.txt.
  EXPECT_EQ(saved_path(save_report_file(source.string(), "QA.html", bytes("new"))), (folder / "QA_1.html").string());
  EXPECT_EQ(read_file(victim), "keep");
}

TEST_F(ReportFilesTest, AllTenThousandNamesTakenIsReported) {
  touch(folder / "QA.html");
  // The candidate names come from the same function the code under test exports, so the loop fills
  // what the search will try, from 1 up to the limit.
  for (int n = 1; n <= kMaxReportNumber; ++n) touch(folder / report_candidate_name("QA.html", n));
  EXPECT_EQ(failure_of(save_report_file(source.string(), "QA.html", bytes("x"))), "Too many reports with the same name");

  // With one name freed, the same call succeeds, which shows that the search really goes as far as
  // 9999 before it gives up.
  fs::remove(folder / "QA_9999.html");
  EXPECT_EQ(saved_path(save_report_file(source.string(), "QA.html", bytes("x"))), (folder / "QA_9999.html").string());
}

// The names in the test folder, sorted: what a save left behind.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so sorting makes the list comparable. Sorting goes by byte
  // value, which puts "QA.html" before "job.sdlxliff".
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `body` in a child process and answers how it ended: its exit code, or -signal.
template <typename Body>
int in_child(Body body) {
  // A child is needed because the file size limit, the ignored signal and the kill would otherwise
  // hit the test program itself.
  const pid_t child = ::fork();
  // The child leaves through _exit, either in body or right after it, so it does not return into
  // the test or run the destructors of its copy of the fixture.
  if (child == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // The minus sign keeps signals apart from exit codes: a child ended by SIGKILL gives -9, one
  // that left with code 1 gives 1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : 99;
}

// A write that fails half-way (here: the process may not grow files past 4 bytes) leaves
// nothing under the report's name nor any temporary file, and the next save takes the
// name itself rather than a numbered one.
TEST_F(ReportFilesTest, AFailedWriteLeavesNothingUnderTheChosenName) {
  const int ended = in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // Growing a file past the limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write returns an error instead, and the save has to handle it.
    rlimit limit{4, 4};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // A child's EXPECT results would not reach the parent, so the verdict travels as the exit
    // code: 0 if the save failed with the expected prefix, 1 otherwise.
    const auto outcome = save_report_file(source.string(), "QA.html", std::string_view("far more than four bytes"));
    ::_exit(failure_of(outcome).rfind("Failed to save report: ", 0) == 0 ? 0 : 1);
  });
  EXPECT_EQ(ended, 0) << "the save did not fail with the write error";
  // The folder is listed in full because a leftover temporary file would have a name the test does
  // not know.
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"job.sdlxliff"});
  EXPECT_EQ(saved_path(save_report_file(source.string(), "QA.html", std::string_view("whole"))),
            (folder / "QA.html").string());
}

// A report handed over as a memory file is written as it is, several pieces long, and a
// write that fails half-way leaves nothing under the name, as for a text in memory.
TEST_F(ReportFilesTest, AHandedOverTextIsWrittenAsItIsOrNotAtAll) {
  // The growing size is written into the lines, so a lost, repeated or misplaced piece changes the
  // text. The literal is split before the "e" because a hex escape takes in all hex digits that
  // follow, and "\x9fe" would be read as a single value.
  std::string page = "<html>";
  while (page.size() < 9 * 1024 * 1024) page += "Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac <td>" + std::to_string(page.size()) + "</td>\n";
  auto text = util::SealedText::of(page);
  ASSERT_TRUE(std::holds_alternative<util::SealedText>(text));
  // A reference into the variant, so text must outlive its uses; the child started below gets it
  // through fork.
  const auto& sealed = std::get<util::SealedText>(text);
  EXPECT_EQ(read_file(saved_path(save_report_file(source.string(), "QA.html", sealed))), page);

  const int ended = in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // 4096 bytes is far less than the 9 MB page, so the write starts normally and fails on the
    // way.
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const auto outcome = save_report_file(source.string(), "Other.html", sealed);
    ::_exit(failure_of(outcome).rfind("Failed to save report: ", 0) == 0 ? 0 : 1);
  });
  EXPECT_EQ(ended, 0) << "the save did not fail with the write error";
  // QA.html is from the first save. Neither Other.html nor a temporary file may stand beside it.
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"QA.html", "job.sdlxliff"}));
}

// While the report is being written nothing holds its name: a reader (or the next save)
// never sees half a report. A writer that gives up leaves nothing behind.
TEST_F(ReportFilesTest, TheNameAppearsOnlyOnceTheReportIsComplete) {
  struct Row {
    std::string label;
    bool fail_half_way;
  };
  for (const auto& row : std::vector<Row>{{"completed", false}, {"given up", true}}) {
    SCOPED_TRACE(row.label);
    TestFolder case_folder{"report-files-stream"};
    touch(case_folder / "job.sdlxliff");
    // Starts as true so that the check below also fails if the writer is never called.
    bool name_seen_while_writing = true;
    // The writer reports success with nullopt and failure with a text; an error from the sink is
    // handed on in the same way.
    const auto outcome = save_report_file((case_folder / "job.sdlxliff").string(), "QA.html",
                                          [&](util::FileSink& sink) -> std::optional<std::string> {
                                            if (auto error = sink.write("<html>first half")) return error;
                                            // symlink_status looks at the name itself, so even a
                                            // dangling link there would be noticed.
                                            name_seen_while_writing = fs::exists(fs::symlink_status(case_folder / "QA.html"));
                                            if (row.fail_half_way) return std::string("the page went away");
                                            return sink.write(" second half</html>");
                                          });
    EXPECT_FALSE(name_seen_while_writing);
    if (row.fail_half_way) {
      // The writer's own text is kept behind the prefix, so the user learns why the save stopped.
      EXPECT_EQ(failure_of(outcome), "Failed to save report: the page went away");
      EXPECT_EQ(names_in(case_folder.path()), std::vector<std::string>{"job.sdlxliff"});
    } else {
      EXPECT_EQ(saved_path(outcome), (case_folder / "QA.html").string());
      EXPECT_EQ(read_file(case_folder / "QA.html"), "<html>first half second half</html>");
      EXPECT_EQ(names_in(case_folder.path()), (std::vector<std::string>{"QA.html", "job.sdlxliff"}));
    }
  }
}

// A process killed in the middle of a save leaves no truncated report under the name, so
// the next save is not pushed to "_1" by a broken file.
TEST_F(ReportFilesTest, AKillDuringTheWriteLeavesNoReportUnderTheName) {
  // SIGKILL cannot be caught, so no cleanup code runs in the child. Whatever protects the name
  // must already hold at the moment of the kill, which is why the writer raises it after its first
  // bytes.
  const int ended = in_child([&] {
    save_report_file(source.string(), "QA.html", [](util::FileSink& sink) -> std::optional<std::string> {
      (void)sink.write("<html>half of it");
      ::raise(SIGKILL);
      return std::nullopt;
    });
  });
  // Makes sure that the child died by the signal; had it finished, the checks below would say
  // nothing about a kill.
  ASSERT_EQ(ended, -SIGKILL);
  // Just the report's name is checked, since a killed process has no chance to remove a temporary
  // file.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "QA.html")));
  EXPECT_EQ(saved_path(save_report_file(source.string(), "QA.html", std::string_view("<html>whole</html>"))),
            (folder / "QA.html").string());
  EXPECT_EQ(read_file(folder / "QA.html"), "<html>whole</html>");
}

// The chosen file is replaced through a temporary sibling: when the write fails (the
// process may not grow files past 4 bytes) the file the user chose keeps its old text.
TEST_F(ReportFilesTest, AFailedExportLeavesTheChosenFileWhole) {
  const fs::path chosen = folder / "out.sdlxliff";
  // SetUp has already made job.sdlxliff, so the folder holds two files before the export starts.
  touch(chosen, "old");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4, 4};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // An empty result means success, so it must be tested before the text is read; a save that
    // wrongly succeeds makes the child exit with 1.
    const auto failure = write_export_file(chosen.string(), "a much longer text");
    ::_exit(failure && failure->rfind("Failed to save " + chosen.string() + ": ", 0) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // WEXITSTATUS means something only for a child that exited by itself, so this has to hold first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the export did not fail with the write error";
  EXPECT_EQ(read_file(chosen), "old");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder.path())) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  // Exactly the two files from before remain, so the temporary sibling was removed after the
  // failed write.
  EXPECT_EQ(left, (std::vector<std::string>{"job.sdlxliff", "out.sdlxliff"}));
}

TEST(ExportNames, ParentFoldersAndDefaultNames) {
  struct ParentRow {
    std::string path;
    std::string expected;  // empty: no parent
  };
  // The parent is taken from the text, so the folder need not exist. "/QA.html" lies in the root
  // and is accepted, while "/" itself names no file and a bare "QA.html" names no folder, so both
  // are refused.
  for (const auto& row : std::vector<ParentRow>{{"/tmp/out/QA.html", "/tmp/out"},
                                                {"/QA.html", "/"},
                                                {"/tmp/gone/never.html", "/tmp/gone"},
                                                {"", ""},
                                                {"/", ""},
                                                {"QA.html", ""}}) {
    SCOPED_TRACE("path '" + row.path + "'");
    const auto parent = export_parent_folder(row.path);
    if (row.expected.empty()) {
      ASSERT_TRUE(std::holds_alternative<ExportFailure>(parent));
      EXPECT_EQ(std::get<ExportFailure>(parent).message, "The exported file has no parent folder");
    } else {
      ASSERT_TRUE(std::holds_alternative<fs::path>(parent));
      EXPECT_EQ(std::get<fs::path>(parent).string(), row.expected);
    }
  }

  struct NameRow {
    std::string given;
    std::string expected;
  };
  // Both kinds of slash separate folders, whatever system the path came from. Blanks inside a
  // usable name are kept, but a name of blanks alone falls back to the default. "out/" gives
  // "out": the trailing slash is dropped and does not count as an empty name.
  for (const auto& row : std::vector<NameRow>{{"job.sdlxliff", "job.sdlxliff"},
                                              {"/home/me/jobs/job.sdlxliff", "job.sdlxliff"},
                                              {"C:\\jobs\\job.sdlxliff", "job.sdlxliff"},
                                              {" my job .sdlxliff", " my job .sdlxliff"},
                                              {"   ", "file_translated.sdlxliff"},
                                              {"", "file_translated.sdlxliff"},
                                              {"..", "file_translated.sdlxliff"},
                                              {"out/", "out"}}) {
    SCOPED_TRACE("given '" + row.given + "'");
    EXPECT_EQ(default_export_name(row.given), row.expected);
  }
}

}  // namespace
}  // namespace sorvantide::file_export
