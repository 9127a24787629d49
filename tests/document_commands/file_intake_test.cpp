/*
 * Checks how a translation file gets from a path string to text in memory: the path is validated,
 * the file is opened and read, and its bytes must be UTF-8. The fixture builds small, sparse or
 * linked files in a test folder, and the tests compare the outcome, which is either a value or a
 * failure message. One test calls the reading half alone, to act out a path that changed after
 * validation. The UTF-8 and Windows path checks take a plain string and need no folder. The large
 * inputs are there to make reading and checking run in several parts.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "document_commands/file_intake.hpp"
#include "support/test_folder.hpp"

namespace sorvantide::document_commands {
namespace {

namespace fs = std::filesystem;

class IntakeTest : public ::testing::Test {
 protected:
  // The stream is a temporary, so it is flushed and closed at the end of its statement, before the
  // caller gets the path.
  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  }
  // A sparse file of `size` bytes (zeros cost no disk space).
  std::string sparse(const std::string& name, std::uintmax_t size) {
    // resize_file needs an existing file, so an empty one is made first.
    write(name, "");
    fs::resize_file(dir / name, size);
    return (dir / name).string();
  }

  // temp must stay declared before dir: members are initialised in this order, and dir is bound to
  // the path that temp gives.
  testing::TestFolder temp{"intake"};
  const fs::path& dir = temp.path();
};

// Folds both outcomes into one string so that a table row can hold either; the "ok:" prefix keeps
// an accepted path apart from a message.
std::string message_of(const std::variant<ValidatedFile, IntakeFailure>& result) {
  if (auto* failure = std::get_if<IntakeFailure>(&result)) return failure->message;
  return "ok:" + std::get<ValidatedFile>(result).canonical_path;
}

TEST_F(IntakeTest, ValidationChecksRunInOrder) {
  const std::string file = write("claims.sdlxliff", "<xliff/>");
  write("upper.SDLXLIFF", "<xliff/>");
  write("mixed.Xliff", "<xliff/>");
  write("other.xlf", "<xliff/>");
  write("noext", "<xliff/>");
  fs::create_directory(dir / "folder.sdlxliff");
  fs::create_symlink(dir / "claims.sdlxliff", dir / "link.xliff");
  // Links named like translation files that lead elsewhere.
  write("notes.txt", "secret notes");
  fs::create_symlink(dir / "notes.txt", dir / "notes.xliff");
  fs::create_symlink("/etc/shadow", dir / "shadow.sdlxliff");
  const std::string d = dir.string();
  struct Case {
    std::string path;
    std::string expected;  // a message, or "ok:" + canonical path
  };
  // The rows go through blankness, absoluteness, ending, existence and kind of file, and finish
  // with links. The third blank row is a tab and U+3000, the ideographic space, so blank covers
  // more than ASCII. notes.xliff has an accepted ending itself but resolves to notes.txt, so the
  // ending must be judged on the resolved path too. The "/../" row climbs out of the folder, comes
  // back and follows a link, yet yields the target's path; this needs the folder's own path to be
  // canonical already.
  const std::vector<Case> cases = {
      {"", "Missing translation file path"},
      {"   ", "Missing translation file path"},
      {"\t\xE3\x80\x80", "Missing translation file path"},
      {"claims.sdlxliff", "Translation file path must be absolute"},
      {"./claims.sdlxliff", "Translation file path must be absolute"},
      {" " + file, "Translation file path must be absolute"},  // only the blank check trims
      {d + "/other.xlf", "Only .sdlxliff and .xliff files are supported"},
      {d + "/noext", "Only .sdlxliff and .xliff files are supported"},
      {file + " ", "Only .sdlxliff and .xliff files are supported"},
      {d + "/.sdlxliff", "Only .sdlxliff and .xliff files are supported"},
      {d + "/missing.sdlxliff", "Translation file is unavailable: No such file or directory"},
      {d + "/folder.sdlxliff", "Translation file path does not point to a file"},
      {d + "/folder.sdlxliff/", "Translation file path does not point to a file"},
      {file, "ok:" + file},
      {d + "/upper.SDLXLIFF", "ok:" + d + "/upper.SDLXLIFF"},
      {d + "/mixed.Xliff", "ok:" + d + "/mixed.Xliff"},
      {d + "/../" + dir.filename().string() + "/link.xliff", "ok:" + file},
      {d + "/notes.xliff", "Only .sdlxliff and .xliff files are supported"},
      {d + "/shadow.sdlxliff", "Only .sdlxliff and .xliff files are supported"},
  };
  for (const Case& c : cases) EXPECT_EQ(message_of(validate_translation_file(c.path)), c.expected) << c.path;
}

TEST_F(IntakeTest, SizeLimitIsInclusive) {
  // Zero bytes are valid UTF-8, so the file at the limit can pass the whole read and not just the
  // size check.
  const std::string at_limit = sparse("at.sdlxliff", kMaxTranslationFileBytes);
  const std::string over = sparse("over.sdlxliff", kMaxTranslationFileBytes + 1);
  EXPECT_EQ(message_of(validate_translation_file(over)), "SDLXLIFF/XLIFF file exceeds the 512 MB limit");
  // The reader refuses the file with the validator's message, so the limit holds for a caller that
  // goes straight to reading.
  auto read_over = read_check_file(over);
  ASSERT_TRUE(std::holds_alternative<IntakeFailure>(read_over));
  EXPECT_EQ(std::get<IntakeFailure>(read_over).message, "SDLXLIFF/XLIFF file exceeds the 512 MB limit");
  auto read_at = read_check_file(at_limit);
  ASSERT_TRUE(std::holds_alternative<std::string>(read_at)) << std::get<IntakeFailure>(read_at).message;
  EXPECT_EQ(std::get<std::string>(read_at).size(), kMaxTranslationFileBytes);
}

TEST_F(IntakeTest, ReadsUtf8WithByteOrderMarkAndRefusesOtherEncodings) {
  // The mark's three bytes count as valid text and come back with the rest; they are not stripped.
  const std::string bom = write("bom.sdlxliff", "\xEF\xBB\xBF<xliff>é</xliff>");
  auto text = read_check_file(bom);
  ASSERT_TRUE(std::holds_alternative<std::string>(text));
  EXPECT_EQ(std::get<std::string>(text), "\xEF\xBB\xBF<xliff>é</xliff>");

  // The length 6 is given because the literal holds NUL bytes, at which a plain C string would
  // end. 0xFF cannot occur in UTF-8, so the first byte already settles the refusal.
  const std::string utf16 = write("wide.xliff", std::string("\xFF\xFE<\0x\0", 6));
  auto failed = read_check_file(utf16);
  ASSERT_TRUE(std::holds_alternative<IntakeFailure>(failed));
  EXPECT_EQ(std::get<IntakeFailure>(failed).message, "无法读取翻译文件：stream did not contain valid UTF-8");

  // The intake's own failures come first.
  auto missing = read_check_file((dir / "gone.sdlxliff").string());
  ASSERT_TRUE(std::holds_alternative<IntakeFailure>(missing));
  EXPECT_EQ(std::get<IntakeFailure>(missing).message, "Translation file is unavailable: No such file or directory");
}

// What lies at a checked path when it is opened: the path may have been swapped since.
TEST_F(IntakeTest, AReadOfASwappedPathGivesAnErrorNotAHangOrAnotherFile) {
  // A plain open of a FIFO for reading blocks until a writer appears, which is the hang this test
  // guards against.
  const std::string fifo = (dir / "swapped.sdlxliff").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  write("notes.txt", "secret notes");
  fs::create_symlink(dir / "notes.txt", dir / "linked.sdlxliff");
  // Should the open ever wait for a writer, this one ends the wait (the test then fails
  // on the empty text instead of hanging).
  std::promise<void> done;
  // The thread sleeps until done is set or five seconds pass. O_NONBLOCK keeps it from getting
  // stuck itself: with no reader waiting, the open for writing fails at once instead of blocking.
  std::thread unblock([&, finished = done.get_future()] {
    if (finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return;
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  });
  struct Case {
    std::string path;
    std::string message;
  };
  // The link row expects the system's text for ELOOP, which is what an open with O_NOFOLLOW
  // reports when the last part of the path is a link. Following it would have returned the
  // contents of notes.txt.
  for (const Case& c : {Case{fifo, "Translation file path does not point to a file"},
                        Case{(dir / "linked.sdlxliff").string(), "无法读取翻译文件：Too many levels of symbolic links"},
                        Case{dir.string(), "Translation file path does not point to a file"}}) {
    auto read = read_validated_file(c.path);
    // A wrong result is recorded and the loop goes on. An ASSERT would return from the test before
    // the join below, and destroying a thread that is still joinable ends the whole program.
    if (!std::holds_alternative<IntakeFailure>(read)) {
      ADD_FAILURE() << c.path << " was read: " << std::get<std::string>(read);
      continue;
    }
    EXPECT_EQ(std::get<IntakeFailure>(read).message, c.message) << c.path;
  }
  done.set_value();
  unblock.join();
}

TEST(Utf8Test, AcceptsWellFormedAndRefusesMalformedSequences) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // The refused sequences have the right bit patterns but forbidden values: C0 AF decodes to 0x2F
  // in two bytes where one is enough, ED A0 80 to 0xD800, and F4 90 80 80 to 0x110000, one past
  // the last code point. The NUL row passes its length, 10, so that the bytes after the NUL are
  // kept.
  for (const Case& c : std::vector<Case>{{"plain ascii text, long enough for blocks", true},
                                         {"中文 and emoji \xF0\x9F\x98\x80", true},
                                         {std::string("nul \0 byte", 10), true},
                                         {"\xC0\xAF", false},          // overlong '/'
                                         {"\xED\xA0\x80", false},      // surrogate
                                         {"\xF4\x90\x80\x80", false},  // past U+10FFFF
                                         {"abc\xE4\xB8", false},       // cut short
                                         {"\x80", false}}) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
  }
}

// A large text is checked in parts on the machine's threads (at most eight), each part
// starting past the continuation bytes at its even share: a sequence at any of those
// places, whole, cut short or stray, is judged as in a text checked in one go.
TEST(Utf8Test, ALargeTextIsJudgedWhateverSitsAtItsSplits) {
  const std::size_t size = 32 * 1024 * 1024;
  std::string text(size, 'a');
  // hardware_concurrency may return 0 when the count is unknown; the lower bound of 2 still leaves
  // one split to test.
  const std::size_t parts = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
  const std::vector<std::pair<std::string, bool>> sequences = {
      {"\xC3\xA4", true}, {"\xE4\xB8\xAD", true}, {"\xF0\x9F\x98\x80", true}, {"\xE4\xB8", false},
      {"\x80\x80\x80\x80", false}, {"\xF0\x9F\x98", false}, {"\xC0\xAF", false}, {"\xF8", false}};
  for (std::size_t k = 1; k < parts; ++k) {
    // Dividing first matches equal whole shares: with 8 parts the splits lie at multiples of
    // 4194304 bytes.
    const std::size_t split = size / parts * k;
    // Starting 0 to 3 bytes before the split puts it in front of a four-byte sequence or after its
    // first, second or third byte. With back at 2, F0 9F ends one part and 98 80 begins the next.
    for (std::size_t back = 0; back <= 3; ++back) {
      for (const auto& [sequence, valid] : sequences) {
        text.replace(split - back, sequence.size(), sequence);
        EXPECT_EQ(is_valid_utf8(text), valid) << "split " << k << " of " << parts << ", " << back << " before";
        // Putting back the same number of letters keeps the size, and so the splits, unchanged and
        // leaves no trace for the next sequence.
        text.replace(split - back, sequence.size(), std::string(sequence.size(), 'a'));
      }
    }
  }
  EXPECT_TRUE(is_valid_utf8(text));
  EXPECT_FALSE(is_valid_utf8(text + "\xE4")) << "cut short at the very end";
  EXPECT_FALSE(is_valid_utf8("\x80" + text)) << "a stray byte at the very start";
}

TEST(WindowsPathTest, AbsoluteForms) {
  struct Case {
    const char* path;
    bool absolute;
  };
  // A drive letter needs a separator after its colon, since "C:a" depends on the current folder of
  // that drive, and "\work" depends on the current drive. A network path needs a share as well as
  // a server.
  for (const Case& c : {Case{R"(C:\work\a.sdlxliff)", true}, Case{"d:/work/a.sdlxliff", true},
                        Case{R"(\\server\share\a.sdlxliff)", true}, Case{R"(\\?\C:\a.sdlxliff)", true},
                        Case{R"(\\?\UNC\server\share\a.xliff)", true}, Case{"C:a.sdlxliff", false},
                        Case{R"(\work\a.sdlxliff)", false}, Case{"a.sdlxliff", false}, Case{R"(\\server)", false},
                        Case{"1:/a.sdlxliff", false}}) {
    EXPECT_EQ(is_windows_absolute_path(c.path), c.absolute) << c.path;
  }
}

// A watched read goes in pieces: the observer hears each, and can stop the read.
TEST_F(IntakeTest, AWatchedReadReportsItsPiecesAndStopsWhenTold) {
  const std::string text = "<xliff>" + std::string(40 * 1024 * 1024, 'x') + "</xliff>";
  const std::string file = write("large.sdlxliff", text);
  std::vector<std::size_t> heard;
  // The first argument is a running total, not the size of the latest piece: the totals must be
  // sorted and end at the full size. heard has no lock, so the test counts on the observer not
  // being called from two threads at once.
  auto whole = read_check_file_at(file, [&](std::size_t bytes, std::size_t expected) {
    EXPECT_EQ(expected, text.size());
    heard.push_back(bytes);
    return true;
  });
  ASSERT_TRUE(std::holds_alternative<CheckFileText>(whole));
  EXPECT_EQ(std::get<CheckFileText>(whole).text, text);
  // This has to be an ASSERT, because back() on an empty vector is undefined.
  ASSERT_GE(heard.size(), 2u);
  EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
  EXPECT_EQ(heard.back(), text.size());

  std::size_t calls = 0;
  // The first call answers true and the second false, so a third call would show that reading went
  // on.
  auto stopped = read_check_file_at(file, [&](std::size_t, std::size_t) { return ++calls < 2; });
  EXPECT_TRUE(std::holds_alternative<IntakeFailure>(stopped));
  EXPECT_EQ(calls, 2u) << "no piece is read after the observer said stop";
}

// A large file is read in pieces on several threads: every byte lands where it belongs.
TEST_F(IntakeTest, ALargeFileReadsBackByteForByte) {
  std::string text = "<xliff>";
  // The running number makes the stretches differ, so a piece put in the wrong place changes the
  // text: the entries begin with 0 and 0, then 1 and 7. The two-byte letter lets a piece end
  // inside a character.
  for (std::size_t i = 0; text.size() < 70 * 1024 * 1024; ++i) text += "<u n=\"" + std::to_string(i) + "\">ä" + std::to_string(i * 7) + "</u>";
  text += "</xliff>";
  const std::string file = write("many.sdlxliff", text);
  for (const bool watched : {false, true}) {
    auto read = watched ? read_check_file_at(file, [](std::size_t, std::size_t) { return true; }) : read_check_file_at(file);
    ASSERT_TRUE(std::holds_alternative<CheckFileText>(read));
    // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of 70 MB.
    EXPECT_TRUE(std::get<CheckFileText>(read).text == text) << "watched: " << watched;
  }
}

}  // namespace
}  // namespace sorvantide::document_commands
