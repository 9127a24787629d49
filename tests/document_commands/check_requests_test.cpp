// The add-in's two routes through the real jump server, and the check-request queue.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "lib/fake_app.hpp"
#include "lib/invoke.hpp"
#include "lib/startup.hpp"
#include "app/trados_link.hpp"
#include "support/raw_http.hpp"
#include "support/test_folder.hpp"
#include "update/current_version.hpp"
#include "util/paths.hpp"

namespace sorvantide::testing {
namespace {

const std::string kMark = document_commands::kAddinHeaderMark;

// Runs a real server on its own thread and talks to it over a socket, while the test thread looks
// at the app and the queue. Each exchange waits for its answer, so the tests inspect state between
// requests and not during one.
class CheckRequestRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The version is kept outside the fixture, so a value left by an earlier test would show up in
    // the answers of this one.
    update::clear_current_app_version();
    std::ofstream(folder / "Manual.docx.sdlxliff") << "<xliff/>";
    app.windows["main"] = FakeWindow{lib::default_window_configs()[1], false, false, true};
    trados::JumpServerOptions options;
    // Port 0 lets the system choose a free port, so parallel runs don't collide; server->port()
    // then gives the real number.
    options.port = 0;
    auto bound = trados::JumpServer::bind(link.routes(app), options);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<trados::JumpServer>>(bound));
    server = std::move(std::get<std::unique_ptr<trados::JumpServer>>(bound));
    serving = std::thread([this] { server->serve(); });
  }
  // stop() has to come first: join() waits for serve() to return.
  void TearDown() override {
    server->stop();
    serving.join();
  }

  std::string file() const { return (folder / "Manual.docx.sdlxliff").string(); }
  // The queue stores resolved paths, and the temporary folder may itself lie behind a symbolic
  // link, so file() is what gets sent and this is what is compared.
  std::string canonical_file() const { return std::filesystem::canonical(folder / "Manual.docx.sdlxliff").string(); }

  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(server->port()) + "\r\n"; }

  // The request is written by hand so that odd spacing, capitals and empty header values reach the
  // server unchanged. Each line in headers must bring its own line end. Content-Length counts
  // bytes, which is right for the non-ASCII id as well.
  std::string post_check(const std::string& body, const std::string& headers) {
    return raw_exchange(server->port(), "POST /open-check HTTP/1.1\r\n" + host() + headers +
                                            "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  // With one argument the string is a request id, with two it is a raw body. This form sends a
  // request that passes the checks as long as the id does.
  std::string post_check(const std::string& request_id) {
    return post_check(Json{{"requestId", request_id}, {"filePath", file()}}.dump(),
                      "X-Sorvantide-Tavrel: " + kMark + "\r\nContent-Type: application/json\r\n");
  }
  std::string identity(const std::string& headers) {
    return raw_exchange(server->port(), "GET /sorvantide-qa/info HTTP/1.1\r\n" + host() + headers + "\r\n");
  }

  // Dumped as JSON so that quotes or backslashes in the path are escaped just as in the server's
  // answer.
  std::string executable_json() const { return Json(util::current_executable()->string()).dump(); }

  // Members are destroyed in reverse order. The server works with routes made from link and app,
  // so it is declared after them and goes first; the folder, whose file the requests name, goes
  // last.
  TestFolder folder{"check-requests"};
  FakeApp app{lib::default_window_configs()};
  app::TradosLink link{trados::JumpEnvironment{}};
  std::unique_ptr<trados::JumpServer> server;
  std::thread serving;
};

TEST_F(CheckRequestRoutes, BothRoutesAskForTheAddinHeaderAndNoOrigin) {
  struct Case {
    std::string headers;
    std::string error;  // empty: accepted
  };
  const std::string missing = "Missing TerranoLink identification header";
  // The header name ignores case and spaces around the value are dropped, but the value must match
  // as a whole: the mark written twice is refused. Origin is looked at before the mark, since the
  // last row lacks both a mark and an accepted origin and gets the origin message. An Origin
  // header with no value still counts as present.
  const Case cases[] = {
      {"X-Sorvantide-Tavrel: " + kMark + "\r\n", ""},
      {"x-sorvantide-tavrel:   " + kMark + "  \r\n", ""},
      {"", missing},
      {"X-Sorvantide-Tavrel: " + kMark + kMark + "\r\n", missing},
      {"X-Sorvantide-Tavrel: #\r\n", missing},
      {"X-Sorvantide-Tavrel:\r\n", missing},
      {"X-Sorvantide-Tavrel: " + kMark + "\r\nOrigin: https://example.org\r\n", "Cross-origin requests are not accepted"},
      {"X-Sorvantide-Tavrel: " + kMark + "\r\nOrigin:\r\n", "Cross-origin requests are not accepted"},
      {"Origin: null\r\n", "Cross-origin requests are not accepted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers);
    const std::string info = identity(c.headers);
    // The content type and body are valid in each row, so a refusal can only come from the headers
    // under test. The id r1 repeats, which is harmless because a known id is still answered with
    // 202.
    const std::string check = post_check(Json{{"requestId", "r1"}, {"filePath", file()}}.dump(),
                                         c.headers + "Content-Type: application/json\r\n");
    if (c.error.empty()) {
      EXPECT_EQ(status_line(info), "HTTP/1.1 200 OK");
      EXPECT_EQ(status_line(check), "HTTP/1.1 202 Accepted");
    } else {
      const std::string body = Json{{"error", c.error}, {"ok", false}}.dump();
      EXPECT_EQ(status_line(info), "HTTP/1.1 403 Forbidden");
      EXPECT_EQ(answer_body(info), body);
      EXPECT_EQ(status_line(check), "HTTP/1.1 403 Forbidden");
      EXPECT_EQ(answer_body(check), body);
    }
  }
}

TEST_F(CheckRequestRoutes, IdentityAndAcceptanceNameTheApplication) {
  // The answer is compared as exact text, so the key order matters: the keys come out
  // alphabetically. The raw string is split around the executable path, which differs between
  // machines. The version is an empty string until one is stored.
  const std::string identity_body = R"({"appId":"com.sorvantide.vexum","appVersion":"","executablePath":)" +
                                    executable_json() + R"(,"qaProtocolVersion":1})";
  EXPECT_EQ(answer_body(identity("X-Sorvantide-Tavrel: " + kMark + "\r\n")), identity_body);

  update::store_current_app_version("3.2.1");
  const std::string accepted = post_check("req_1-A");
  EXPECT_EQ(status_line(accepted), "HTTP/1.1 202 Accepted");
  EXPECT_EQ(answer_body(accepted), R"({"appId":"com.sorvantide.vexum","appVersion":"3.2.1","executablePath":)" +
                                       executable_json() +
                                       R"(,"ok":true,"qaProtocolVersion":1,"queued":true,"requestId":"req_1-A"})");
  // Without this header a browser does not let a page from another origin read the answer.
  EXPECT_EQ(accepted.find("Access-Control-Allow-Origin"), std::string::npos);
  update::clear_current_app_version();
}

TEST_F(CheckRequestRoutes, ChecksContentTypeBodyIdAndFileInThatOrder) {
  const std::string header = "X-Sorvantide-Tavrel: " + kMark + "\r\n";
  const std::string json_type = "Content-Type: application/json\r\n";
  // The unknown field "extra" must not cause a refusal.
  const std::string good = Json{{"requestId", "ok-1"}, {"filePath", file()}, {"extra", 3}}.dump();
  struct Case {
    const char* name;
    std::string headers;
    std::string body;
    std::string status;
    std::string error_prefix;  // empty: accepted
  };
  // Ids may be 1 to 80 characters long; the accepted ones here use ASCII letters, digits, "-" and
  // "_", while a space, a dot and é are refused. application/jso shows that a shortened media type
  // does not match, although a charset parameter after the full one is fine. The row with a number
  // as requestId is refused for its JSON before its file is considered. The text after
  // "unavailable: " in the last row is the system's own wording.
  const Case cases[] = {
      {"charset parameter", header + "Content-Type: application/json; charset=utf-8\r\n", good, "202", ""},
      {"capitals", header + "Content-Type: APPLICATION/JSON\r\n", good, "202", ""},
      {"no content type", header, good, "415", "Expected application/json"},
      {"application/jso", header + "Content-Type: application/jso\r\n", good, "415", "Expected application/json"},
      {"text/plain", header + "Content-Type: text/plain\r\n", good, "415", "Expected application/json"},
      {"no filePath", header + json_type, R"({"requestId":"a"})", "400", "Invalid request JSON: "},
      {"number as requestId", header + json_type, R"({"requestId":5,"filePath":"/x.sdlxliff"})", "400",
       "Invalid request JSON: "},
      {"not JSON", header + json_type, "{requestId", "400", "Invalid request JSON: "},
      {"an array", header + json_type, "[]", "400", "Invalid request JSON: "},
      {"id of 80", header + json_type, Json{{"requestId", std::string(80, 'a')}, {"filePath", file()}}.dump(), "202", ""},
      {"id of 81", header + json_type, Json{{"requestId", std::string(81, 'a')}, {"filePath", file()}}.dump(), "400",
       "Invalid requestId"},
      {"empty id", header + json_type, Json{{"requestId", ""}, {"filePath", file()}}.dump(), "400", "Invalid requestId"},
      {"id with a space", header + json_type, Json{{"requestId", "a b"}, {"filePath", file()}}.dump(), "400",
       "Invalid requestId"},
      {"id with a dot", header + json_type, Json{{"requestId", "a.b"}, {"filePath", file()}}.dump(), "400",
       "Invalid requestId"},
      {"id with a non-ASCII letter", header + json_type, Json{{"requestId", "é"}, {"filePath", file()}}.dump(), "400",
       "Invalid requestId"},
      {"relative file", header + json_type, Json{{"requestId", "f1"}, {"filePath", "a.sdlxliff"}}.dump(), "400",
       "Translation file path must be absolute"},
      {"other extension", header + json_type, Json{{"requestId", "f2"}, {"filePath", "/etc/passwd"}}.dump(), "400",
       "Only .sdlxliff and .xliff files are supported"},
      {"missing file", header + json_type,
       Json{{"requestId", "f3"}, {"filePath", (folder / "gone.sdlxliff").string()}}.dump(), "400",
       "Translation file is unavailable: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string answer = post_check(c.body, c.headers);
    // "HTTP/1.1 " is nine characters long, so the three digits of the status start at index 9.
    EXPECT_EQ(status_line(answer).substr(9, 3), c.status);
    const Json body = Json::parse(answer_body(answer));
    if (c.error_prefix.empty()) {
      EXPECT_EQ(body["ok"], true);
    } else {
      EXPECT_EQ(body["ok"], false);
      EXPECT_EQ(body["error"].get<std::string>().rfind(c.error_prefix, 0), 0u) << body["error"];
    }
  }
  // Only the accepted ones were queued (the first two rows share one id), each with
  // the canonical path.
  const auto taken = link.check_requests().take_pending();
  ASSERT_EQ(taken.size(), 2u);
  for (const auto& request : taken) EXPECT_EQ(request.file_path, canonical_file());
}

TEST_F(CheckRequestRoutes, ARepeatedRequestIsAcknowledgedButQueuedAndAnnouncedOnce) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Put back in each round, so the second one proves that a repeated request brings the window
    // up again even though it adds no event and no queue entry.
    app.windows["main"].minimized = true;
    app.windows["main"].visible = false;
    app.windows["main"].focused = false;
    const std::string answer = post_check("same-id");
    EXPECT_EQ(status_line(answer), "HTTP/1.1 202 Accepted");
    EXPECT_EQ(Json::parse(answer_body(answer))["queued"], true);
    // The window is examined only after pump(), so that work the request left for the app has been
    // carried out.
    app.pump();
    EXPECT_FALSE(app.windows["main"].minimized);
    EXPECT_TRUE(app.windows["main"].visible);
    EXPECT_TRUE(app.windows["main"].focused);
  }
  ASSERT_EQ(app.events.size(), 1u);
  EXPECT_EQ(app.events[0].first, "sorvantide-check-request");
  EXPECT_EQ(app.events[0].second, Json({{"requestId", "same-id"}, {"filePath", canonical_file()}}));
  EXPECT_EQ(link.check_requests().take_pending().size(), 1u);
}

TEST_F(CheckRequestRoutes, WithoutMainTheRequestIsQueuedAndNothingIsShown) {
  // Stands for a request that arrives before the main window exists: the sender still gets its
  // 202, no window is created for it, and the request waits in the queue to be taken later.
  app.windows.clear();
  EXPECT_EQ(status_line(post_check("early")), "HTTP/1.1 202 Accepted");
  app.pump();
  EXPECT_TRUE(app.windows.empty());
  EXPECT_EQ(link.check_requests().take_pending().size(), 1u);
}

TEST_F(CheckRequestRoutes, TheQueueHolds32AndTakesTheRestAfterADrain) {
  for (int i = 0; i < 32; ++i) ASSERT_EQ(status_line(post_check("q" + std::to_string(i))), "HTTP/1.1 202 Accepted");
  const std::string full = post_check("q32");
  EXPECT_EQ(status_line(full), "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(answer_body(full), Json({{"error", "Sorvantide QA 请求队列已满，请先处理已排队的文件"}, {"ok", false}}).dump());

  lib::CommandTable table;
  app::register_trados_link_commands(table, link);
  lib::Dispatcher dispatcher(table, app);
  // Drains through the registered command and not by calling take_pending(), so the command's JSON
  // is checked too: oldest request first, requestId before filePath, and an empty array when
  // nothing waits.
  const lib::CommandOutcome drained = lib::invoke_and_wait(dispatcher, "take_pending_check_requests", Json::object());
  ASSERT_TRUE(drained.ok) << drained.body();
  const OrderedJson list = drained.json();
  ASSERT_EQ(list.size(), 32u);
  EXPECT_EQ(list[0].dump(), OrderedJson({{"requestId", "q0"}, {"filePath", canonical_file()}}).dump());
  EXPECT_EQ(list[31]["requestId"], "q31");
  EXPECT_EQ(lib::invoke_and_wait(dispatcher, "take_pending_check_requests", Json::object()).body(), "[]")
      << "a second take returns nothing";

  // The refused id was not remembered.
  EXPECT_EQ(status_line(post_check("q32")), "HTTP/1.1 202 Accepted");
  // The 202 above would not be enough proof, because a remembered id gets it too. The count is: 32
  // events for q0 to q31 and one for the second q32. Had the refused id been remembered, or the
  // refusal been announced, the total would differ.
  EXPECT_EQ(app.events.size(), 33u);
}

TEST(SorvantideQaState, ForgetsTheOldestIdAfter2048Accepted) {
  document_commands::SorvantideQaState state;
  // The result has three outcomes: true for a newly queued request, false for an id already known,
  // and a string with the reason when the queue is full. std::get<bool> throws on the string, so
  // an unexpected refusal fails the test.
  auto enqueue = [&](const std::string& id) { return state.enqueue({id, "/f.sdlxliff"}); };
  ASSERT_EQ(std::get<bool>(enqueue("first")), true);
  for (int i = 0; i < 2047; ++i) {
    ASSERT_EQ(std::get<bool>(enqueue("id" + std::to_string(i))), true);
    // Keeps the queue below its limit of 32 so that only the memory of ids is under test: the
    // first drain takes "first" and id0, the later ones take 32 requests each.
    if (i % 32 == 0) state.take_pending();
  }
  state.take_pending();
  // 2,048 ids are now remembered: "first" and id0 to id2046. Asking again does not move "first" to
  // the newest place, or it would outlive "one-more" below.
  EXPECT_EQ(std::get<bool>(enqueue("first")), false) << "2,047 later ids: still remembered";
  EXPECT_EQ(std::get<bool>(enqueue("one-more")), true);
  EXPECT_EQ(std::get<bool>(enqueue("first")), true) << "2,048 later ids: forgotten and accepted again";
  // Accepting "first" again pushed out the next oldest, id0, so id1 is the oldest one still known.
  EXPECT_EQ(std::get<bool>(enqueue("id1")), false) << "ids accepted after it are still remembered";
}

TEST(SorvantideQaState, AKnownIdIsAcknowledgedEvenWhenTheQueueIsFull) {
  document_commands::SorvantideQaState state;
  for (int i = 0; i < 32; ++i) ASSERT_EQ(std::get<bool>(state.enqueue({"r" + std::to_string(i), "/f"})), true);
  // The known-id check has to come before the capacity check, so a sender repeating a request that
  // is already waiting is not told that the queue is full.
  EXPECT_EQ(std::get<bool>(state.enqueue({"r5", "/f"})), false);
  EXPECT_TRUE(std::holds_alternative<std::string>(state.enqueue({"new", "/f"})));
  // The left take runs first and empties the queue, so the right one finds nothing. The count of
  // 32 also shows that neither the repeated r5 nor the refused id was added.
  EXPECT_TRUE(state.take_pending().size() == 32 && state.take_pending().empty());
}

}  // namespace
}  // namespace sorvantide::testing
