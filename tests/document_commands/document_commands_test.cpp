/*
 * Drives the document commands end to end: a request goes by name and JSON arguments through a
 * real dispatcher, and the checks look at the reply, the shared document store and the messages
 * the fake app received. The fixture registers the commands against one table and one store, so a
 * document opened by one call is what a later sync or close in the same test acts on. Most calls
 * wait for their answer; the two cancel races instead hand the dispatcher a callback that fills a
 * promise, so a cancel can be sent while the first request is still running. Versions taken from
 * replies tie the steps together, since sync and close compare them with the stored document.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "lib/dispatcher.hpp"
#include "lib/invoke.hpp"
#include "lib/fake_app.hpp"
#include "lib/startup.hpp"
#include "document_commands/document_commands.hpp"
#include "support/test_folder.hpp"

namespace sorvantide::document_commands {
namespace {

namespace fs = std::filesystem;

// Flat copy of a command outcome, so a test can check success, reply kind and body without
// touching the variant inside it.
struct Reply {
  bool ok = false;
  bool text = false;  // answered as a raw text body
  std::string body;
};

// One paragraph with two segments. The second has no target marker, so its raw target is expected
// as an empty string, and its g tag refers to the definition that xliff() puts in the header.
const char kUnit[] =
    R"(<trans-unit id="u1"><seg-source><mrk mtype="seg" mid="1">One "quoted"</mrk><mrk mtype="seg" mid="2">Two <g id="b">bold</g></mrk></seg-source>)"
    R"(<target><mrk mtype="seg" mid="1">Eins</mrk></target></trans-unit>)";

// Wraps units in a minimal file. The regional language codes are deliberate input: the open test
// expects en-GB and de-DE to come back as en and de. Tag b has to stay defined here, because the
// expected raw source in that test carries ctype="bold" on the tag.
std::string xliff(const std::string& units) {
  return R"(<xliff><file source-language="en-GB" target-language="de-DE"><header><tag-defs><tag id="b"><bpt>&lt;b bold=true&gt;</bpt></tag></tag-defs></header><body>)" +
         units + "</body></file></xliff>";
}

// The pages tell a cancelled parse apart by its code.
const char kCancelledReply[] = R"({"code":"cancelled","message":"Parsing cancelled","status":null,"retryable":false})";

class DocumentCommandsTest : public ::testing::Test {
 protected:
  // Member order matters here. The dispatcher is built from table and app, so both must be
  // declared before it; destruction runs in reverse, which ends the dispatcher before the app, the
  // table and the store.
  DocumentCommandsTest() : app(lib::default_window_configs()), dispatcher(table, app) {
    register_document_commands(table, store);
  }

  // Sends one command and blocks until it is answered. The answered check does not stop the test,
  // so after a missing answer the caller still gets a Reply and its own checks fail too.
  Reply call(const std::string& name, Json args) {
    const lib::CommandOutcome outcome = lib::invoke_and_wait(dispatcher, name, std::move(args));
    EXPECT_TRUE(outcome.answered) << name;
    return {outcome.ok, std::holds_alternative<lib::TextReply>(outcome.value), outcome.body()};
  }

  std::string write(const std::string& name, const std::string& bytes) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is handed to a command. Opening it truncates, so a second write under
    // the same name replaces the earlier content. Binary mode keeps the bytes exact.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  }

  document::DocumentStore store;
  lib::CommandTable table;
  testing::FakeApp app;
  lib::Dispatcher dispatcher;
  testing::TestFolder temp{"doc-commands"};
  // Bound to the folder's own path, so temp must be declared first.
  const fs::path& dir = temp.path();
};

TEST_F(DocumentCommandsTest, OpenAnswersTheCompactDocumentAndStoresIt) {
  const std::string path = write("claims.sdlxliff", xliff(kUnit));
  const Reply reply = call("open_translation_file", {{"filePath", path}, {"fileName", "claims.sdlxliff"}, {"requestId", "r1"}});
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_TRUE(reply.text);
  const Json answer = Json::parse(reply.body);
  const Json& doc = answer.at("document");
  EXPECT_EQ(answer.at("version"), store.current(document::kCheckWorkspace)->version());
  EXPECT_EQ(doc.at("fileName"), "claims.sdlxliff");
  EXPECT_EQ(doc.at("sourceLang"), "en");
  EXPECT_EQ(doc.at("targetLang"), "de");
  EXPECT_EQ(doc.at("tagDefs"), Json::parse(R"({"b": {"bpt": "<b bold=true>"}})"));
  EXPECT_FALSE(doc.contains("comments"));  // empty tables are left out
  // Each text once; ids, display ids and plain texts follow from the rest.
  EXPECT_EQ(doc.at("segments"), Json::parse(R"({"paragraphIds": ["u1"], "paragraphSizes": [2],
      "tradosSegmentIds": ["1", "2"], "rawSources": ["One \"quoted\"", "Two <g id=\"b\" ctype=\"bold\">bold</g>"],
      "rawTargets": ["Eins", ""]})"));
  // The id joins the paragraph, the marker's mid and a repeat number: u1, mid 2, first occurrence
  // 0. This is a fatal check because the path is read from the same document next.
  ASSERT_NE(store.current(document::kCheckWorkspace)->find_segment("u1_2_0"), nullptr);
  EXPECT_EQ(store.current(document::kCheckWorkspace)->path(), path);
}

TEST_F(DocumentCommandsTest, SyncAnswersNullUntilTheTextChanges) {
  const std::string path = write("claims.sdlxliff", xliff(kUnit));
  const Json opened = Json::parse(call("open_translation_file", {{"filePath", path}, {"requestId", "r1"}}).body);
  const auto version = opened.at("version").get<std::uint64_t>();
  // Channel 9 is an arbitrary number that the test looks for again in the recorded messages.
  const Json sync_args = {
      {"filePath", path}, {"requestId", "r2"}, {"knownVersion", version}, {"phase", Json::object({{"__sorvantideChannel", 9}})}};

  Reply unchanged = call("sync_translation_file", sync_args);
  ASSERT_TRUE(unchanged.ok) << unchanged.body;
  EXPECT_EQ(unchanged.body, "null");
  EXPECT_TRUE(app.channel_messages.empty()) << "an unchanged file is not parsed";

  // Another known version means the pages hold something else: parse again.
  Json other = sync_args;
  // The file is untouched, so the differing version alone has to cause this parse.
  other["knownVersion"] = version + 7;
  // Without a phase channel this parse leaves no message behind, which keeps the later count at
  // exactly one.
  other.erase("phase");
  EXPECT_NE(call("sync_translation_file", other).body, "null");

  // Same path, one more unit: the two segments of kUnit plus one from u2 give the three raw
  // sources checked below.
  write("claims.sdlxliff", xliff(std::string(kUnit) + R"(<trans-unit id="u2"><source>Three</source></trans-unit>)"));
  // The version is read from the store again, because the forced parse above may have replaced the
  // document. With a current version, the changed text is the one reason left to parse.
  const Json current_version = {{"filePath", path},
                                {"requestId", "r3"},
                                {"knownVersion", store.current(document::kCheckWorkspace)->version()},
                                {"phase", Json::object({{"__sorvantideChannel", 9}})}};
  const Reply changed = call("sync_translation_file", current_version);
  ASSERT_TRUE(changed.ok) << changed.body;
  const Json answer = Json::parse(changed.body);
  EXPECT_EQ(answer.at("document").at("segments").at("rawSources").size(), 3u);
  EXPECT_EQ(answer.at("document").at("fileName"), "claims.sdlxliff");  // from the path
  EXPECT_EQ(answer.at("version"), store.current(document::kCheckWorkspace)->version());
  // The page's phase channel heard that the re-read turned into a parse.
  ASSERT_EQ(app.channel_messages.size(), 1u);
  EXPECT_EQ(app.channel_messages[0].window_label, "main");
  EXPECT_EQ(app.channel_messages[0].channel_id, 9u);
  EXPECT_EQ(app.channel_messages[0].message, Json({{"phase", "parsing"}}));
}

TEST_F(DocumentCommandsTest, FailuresCarryTheIntakeOrParserMessage) {
  // The file element is still open when xliff closes, so reading succeeds and the parser is what
  // fails.
  const std::string bad = write("bad.sdlxliff", "<xliff><file></xliff>");
  struct Case {
    std::string command;
    Json args;
    std::string message_start;
  };
  // Covers a path refused before reading, a parser error from a file, the same error from text
  // passed in, and a missing filePath. The expected starts include a quotation mark because the
  // error body is a JSON string.
  const std::vector<Case> cases = {
      {"open_translation_file", {{"filePath", "relative.sdlxliff"}, {"requestId", "a"}}, "\"Translation file path must be absolute\""},
      {"open_translation_file", {{"filePath", bad}, {"requestId", "b"}}, "\"Start-end tags mismatch"},
      {"parse_translation_text", {{"content", "<a>"}, {"fileName", "x.xliff"}, {"requestId", "c"}}, "\"Start-end tags mismatch"},
      {"open_translation_file", {{"requestId", "d"}}, "\"invalid args"},
  };
  for (const Case& c : cases) {
    const Reply reply = call(c.command, c.args);
    EXPECT_FALSE(reply.ok) << c.command;
    // Searching backwards from position 0 can match at the very start or not at all, which makes
    // this a prefix test.
    EXPECT_EQ(reply.body.rfind(c.message_start, 0), 0u) << reply.body;
  }
  // Holds after all four cases: a failed open or parse must not leave a document behind.
  EXPECT_EQ(store.current(document::kCheckWorkspace), nullptr);
}

TEST_F(DocumentCommandsTest, CancelBeforeOrDuringAParseRejectsIt) {
  // A cancel that overtakes its request still stops it.
  ASSERT_TRUE(call("cancel_document_parse", {{"requestId", "early"}}).ok);
  // Uses the request id that was cancelled a moment ago, with text that would otherwise parse.
  const Reply cancelled = call("parse_translation_text", {{"content", xliff(kUnit)}, {"requestId", "early"}});
  EXPECT_FALSE(cancelled.ok);
  EXPECT_EQ(cancelled.body, kCancelledReply);
  EXPECT_EQ(store.current(document::kCheckWorkspace), nullptr);

  // A large text: the cancel lands while it is being parsed (or before it starts).
  std::string units;
  for (int i = 0; i < 200000; ++i) {
    units += "<trans-unit id=\"" + std::to_string(i) + "\"><source>s</source><target>t</target></trans-unit>";
  }
  std::promise<Reply> answered;
  // The future must be taken before the promise is moved from, since the move carries the shared
  // state away.
  auto future = answered.get_future();
  // Shared ownership lets the callback be copied, and keeps the promise alive if the wait below
  // times out and the test returns before the answer arrives.
  auto promise = std::make_shared<std::promise<Reply>>(std::move(answered));
  // Goes to the dispatcher directly because call() would block until the parse ended, leaving no
  // moment to cancel it.
  dispatcher.invoke_handler({"parse_translation_text", {{"content", xliff(units)}, {"requestId", "big"}}, "main",
                             [promise](bool ok, lib::CommandResult body) {
                               // Rebuilds an outcome around the result so that body() renders it
                               // as it does for call(). The text flag is simply set to false and
                               // is not checked.
                               promise->set_value({ok, false, lib::CommandOutcome{true, ok, 1, true, body}.body()});
                             }});
  call("cancel_document_parse", {{"requestId", "big"}});
  ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const Reply big = future.get();
  // Either the cancel came in time, or the parse had already finished.
  if (!big.ok) {
    EXPECT_EQ(big.body, kCancelledReply);
  }
}

TEST_F(DocumentCommandsTest, ReadCheckFileAnswersRawTextAndCloseForgetsTheDocument) {
  // Starts the file with a UTF-8 byte order mark. The raw read has to return it unchanged, while
  // the open further down has to parse the same file despite it.
  const std::string path = write("bom.xliff", "\xEF\xBB\xBF" + xliff(kUnit));
  const Reply read = call("read_check_file", {{"filePath", path}});
  ASSERT_TRUE(read.ok);
  EXPECT_TRUE(read.text);
  EXPECT_EQ(read.body, "\xEF\xBB\xBF" + xliff(kUnit));

  const Json opened = Json::parse(call("open_translation_file", {{"filePath", path}, {"requestId", "r"}}).body);
  const auto version = opened.at("version").get<std::uint64_t>();
  // A close naming another version must leave the open document alone, so a late close cannot drop
  // a newer one.
  call("close_translation_document", {{"version", version + 1}});
  EXPECT_NE(store.current(document::kCheckWorkspace), nullptr);
  call("close_translation_document", {{"version", version}});
  EXPECT_EQ(store.current(document::kCheckWorkspace), nullptr);
}

TEST_F(DocumentCommandsTest, EachWorkspaceOpensSyncsAndClosesItsOwnDocument) {
  const std::string path = write("claims.sdlxliff", xliff(kUnit));
  const auto version_of = [](const Reply& reply) { return Json::parse(reply.body).at("version").get<std::uint64_t>(); };
  // No workspace is named, which selects the check workspace.
  const Reply check = call("open_translation_file", {{"filePath", path}, {"requestId", "c"}});
  ASSERT_TRUE(check.ok) << check.body;
  const Reply practice =
      call("parse_translation_text", {{"content", xliff(kUnit)}, {"fileName", "template.sdlxliff"}, {"requestId", "p"},
                                      {"workspace", "practice"}});
  ASSERT_TRUE(practice.ok) << practice.body;
  const auto check_version = version_of(check);
  const auto practice_version = version_of(practice);
  EXPECT_EQ(store.current(document::kCheckWorkspace)->version(), check_version)
      << "the practice document does not replace the user's";
  EXPECT_EQ(store.current(document::kPracticeWorkspace)->version(), practice_version);

  // A sync that names the practice document's version for the check page's file is not
  // "unchanged": it parses the file again into the check workspace.
  const Reply crossed = call("sync_translation_file",
                             {{"filePath", path}, {"requestId", "s1"}, {"knownVersion", practice_version}});
  ASSERT_TRUE(crossed.ok) << crossed.body;
  EXPECT_NE(crossed.body, "null");
  EXPECT_EQ(store.current(document::kPracticeWorkspace)->version(), practice_version);

  // Closing the check page's document, even "whatever is open", leaves the practice one.
  EXPECT_TRUE(call("close_translation_document", {{"version", 0}}).ok);
  EXPECT_EQ(store.current(document::kCheckWorkspace), nullptr);
  EXPECT_EQ(store.current(document::kPracticeWorkspace)->version(), practice_version);
  EXPECT_TRUE(call("close_translation_document", {{"version", practice_version}, {"workspace", "practice"}}).ok);
  EXPECT_EQ(store.current(document::kPracticeWorkspace), nullptr);

  // An unrecognised workspace is refused as a bad argument instead of falling back to the check
  // workspace.
  const Reply unknown = call("open_translation_file", {{"filePath", path}, {"requestId", "u"}, {"workspace", "other"}});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.body, R"("invalid args `workspace` for command `open_translation_file`: unknown workspace other")");
}

// A large open reports how far it has come on the page's progress channel, answers in
// the block form, and stops when cancelled halfway: the answer is "cancelled", no
// document opens, and the reader had not finished.
TEST_F(DocumentCommandsTest, LargeOpenReportsProgressAndStopsWhenCancelled) {
  std::string units;
  constexpr int kUnits = 60000;
  for (int i = 0; i < kUnits; ++i) {
    units += "<trans-unit id=\"" + std::to_string(i) + "\"><source>Source text of unit " + std::to_string(i) +
             " with <g id=\"b\">tags</g> &amp; more</source><target>Zieltext 🙂</target></trans-unit>";
  }
  const std::string path = write("large.sdlxliff", xliff(units));
  // Taken from the file itself, in bytes: the targets hold multi-byte characters, so a character
  // count would not match the reported totals.
  const std::uint64_t size = fs::file_size(path);
  const Json progress = Json::object({{"__sorvantideChannel", 5}});

  // Left to finish: reports from the reader's position and a block-form reply.
  const Reply whole = call("open_translation_file", {{"filePath", path}, {"requestId", "whole"}, {"progress", progress}});
  ASSERT_TRUE(whole.ok) << whole.body.substr(0, 200);
  EXPECT_NE(whole.body.find('\n'), std::string::npos) << "a large document travels in the block form";
  const auto reports = app.channel_messages_so_far();
  ASSERT_FALSE(reports.empty());
  // The file's read first, then the reader's: each counts up on its own.
  std::uint64_t last_bytes = 0, last_segments = 0;
  std::string phase = "reading";
  for (const auto& report : reports) {
    EXPECT_EQ(report.channel_id, 5u);
    // Allows a single switch, from reading to parsing. A report that went back to reading would
    // find phase already at parsing and fail the first check inside.
    if (report.message.at("phase") != phase) {
      EXPECT_EQ(phase, "reading");
      EXPECT_EQ(report.message.at("phase"), "parsing");
      phase = "parsing";
      last_bytes = 0;
    }
    EXPECT_EQ(report.message.at("totalBytes"), size);
    EXPECT_GE(report.message.at("bytesRead").get<std::uint64_t>(), last_bytes);
    EXPECT_LE(report.message.at("bytesRead").get<std::uint64_t>(), size);
    EXPECT_GE(report.message.at("segmentsParsed").get<std::uint64_t>(), last_segments);
    last_bytes = report.message.at("bytesRead");
    last_segments = report.message.at("segmentsParsed");
  }
  // Proves that at least one report came from the parsing phase.
  EXPECT_EQ(phase, "parsing");
  EXPECT_LE(last_segments, static_cast<std::uint64_t>(kUnits));
  // Empties the workspace, so that the null check at the end shows the cancelled open stored
  // nothing, not that an older document is gone.
  call("close_translation_document", {{"version", 0}});
  // The wait loop below stops at the first message, so reports left from the finished open would
  // end it too early.
  app.channel_messages.clear();

  // Cancelled once the first report shows the reader under way.
  std::promise<Reply> answered;
  auto future = answered.get_future();
  auto promise = std::make_shared<std::promise<Reply>>(std::move(answered));
  dispatcher.invoke_handler({"open_translation_file", {{"filePath", path}, {"requestId", "big"}, {"progress", progress}},
                             "main", [promise](bool ok, lib::CommandResult body) {
                               promise->set_value({ok, false, lib::CommandOutcome{true, ok, 1, true, body}.body()});
                             }});
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Ends at the first report, at the deadline, or when the open finishes. The one millisecond wait
  // on the future also serves as the pause between polls.
  while (app.channel_messages_so_far().empty() && std::chrono::steady_clock::now() < give_up &&
         future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
  }
  // Copied before the cancel is sent, so the last check judges how far the reader was when the
  // first report came.
  const auto heard = app.channel_messages_so_far();
  ASSERT_FALSE(heard.empty()) << "no progress before the open ended";
  call("cancel_document_parse", {{"requestId", "big"}});
  ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const Reply big = future.get();
  // Stricter than the earlier cancel test: here the cancel has to win, and a completed open is a
  // failure.
  EXPECT_FALSE(big.ok);
  EXPECT_EQ(big.body, kCancelledReply);
  EXPECT_EQ(store.current(document::kCheckWorkspace), nullptr);
  EXPECT_LT(heard.front().message.at("segmentsParsed").get<std::uint64_t>(), static_cast<std::uint64_t>(kUnits));
}

}  // namespace
}  // namespace sorvantide::document_commands
