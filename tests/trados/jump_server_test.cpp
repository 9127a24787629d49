// The jump server over real loopback sockets: how requests are read and limited,
// how they are routed, how the report's query is decoded, and the exact answers.
#include <gtest/gtest.h>

#include <thread>

#include "trados/jump_server_harness.hpp"

namespace sorvantide::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kIdentityPath = "/sorvantide-qa/info";

// Builds the whole 400 answer for a request that could not be read, so callers compare byte for
// byte, header order included. The length is taken from the finished body: "Connection timed out"
// is 20 bytes and the JSON around it 23, giving Content-Length 43. There is no
// Access-Control-Allow-Origin line, unlike the 400 that the jump route gives for a missing ID.
std::string bad_request(std::string_view message) {
  const std::string body = R"({"error":")" + std::string(message) + R"(","ok":false})";
  return "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

class JumpServerTest : public ::testing::Test {
 protected:
  // A request with the loopback Host header and the given extra header lines.
  std::string request(std::string_view request_line, std::string_view extra = "", std::string_view body = "") {
    // The caller ends each line in extra with its own CRLF; the bare CRLF appended after extra is
    // what closes the head. Host carries the real port, because the server refuses a loopback name
    // without it.
    return std::string(request_line) + "\r\nHost: " + server.host() + "\r\n" + std::string(extra) + "\r\n" +
           std::string(body);
  }

  // GoogleTest builds a new fixture for each TEST_F, so the records start empty in each test but
  // add up over the rows of one test's table.
  JumpServerHarness server;
};

// Requests whose reading or parsing fails, or succeeds only just, at the limits.
TEST_F(JumpServerTest, ReadsRequestsUpToTheLimitsAndRefusesTheRest) {
  // head_bytes counts the head without the blank line that ends it, which is how the limit counts
  // too: 32,768 passes although 32,772 bytes are sent. It must not be smaller than the fixed
  // prefix, or the unsigned subtraction wraps round to a huge padding.
  const auto padded_head = [&](std::size_t head_bytes) {
    std::string head = "POST /open-check HTTP/1.1\r\nHost: " + server.host() + "\r\nX-Pad: ";
    head += std::string(head_bytes - head.size(), 'p');
    return head + "\r\n\r\n";
  };
  // The length is passed as text and is independent of the body's real size, so a row can send a
  // malformed number or one that disagrees with the bytes that follow.
  const auto with_length = [&](std::string_view length, std::string_view body) {
    return request("POST /open-check HTTP/1.1", "Content-Length: " + std::string(length) + "\r\n", body);
  };
  struct Case {
    const char* name;
    std::string bytes;
    // Left empty in rows that set exact, where it is not compared.
    std::string expected_status;         // status line
    // An empty string means the route ran with an empty body; nullopt means it must not have run
    // at all.
    std::optional<std::string> checked;  // the body the check route received, when it was reached
    std::optional<std::string> exact;    // the whole answer, when it is a read failure
  };
  const std::string full_body(65536, 'b');
  // Some rows tell two readings apart. With lengths 100 and 3 and the body "abc", taking the first
  // would end in the closed-body error, so the 202 shows that the last one counts.
  // 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer holds. For length 2 and
  // "abcdef" the route gets "ab" and the other four bytes are dropped.
  const Case cases[] = {
      {"head of exactly 32,768 bytes", padded_head(32768), "HTTP/1.1 202 Accepted", "", {}},
      {"head of 32,769 bytes", padded_head(32769), "HTTP/1.1 400 Bad Request", {}, bad_request("HTTP headers exceed the limit")},
      {"length written +12", with_length("+12", "123456789012"), "HTTP/1.1 202 Accepted", "123456789012", {}},
      {"negative length", with_length("-1", ""), "", {}, bad_request("Invalid Content-Length")},
      {"lone plus", with_length("+", ""), "", {}, bad_request("Invalid Content-Length")},
      {"empty length", with_length("", ""), "", {}, bad_request("Invalid Content-Length")},
      {"exponent", with_length("1e3", ""), "", {}, bad_request("Invalid Content-Length")},
      {"beyond 64 bits", with_length("18446744073709551616", ""), "", {}, bad_request("Invalid Content-Length")},
      {"the last length counts", request("POST /open-check HTTP/1.1", "Content-Length: 100\r\nContent-Length: 3\r\n", "abc"),
       "HTTP/1.1 202 Accepted", "abc", {}},
      {"body of 65,536 bytes", with_length("65536", full_body), "HTTP/1.1 202 Accepted", full_body, {}},
      {"body of 65,537 bytes", with_length("65537", full_body + "b"), "", {},
       bad_request("Unsupported or oversized HTTP request body")},
      {"chunked in any case", request("POST /open-check HTTP/1.1", "Transfer-Encoding: gzip, Chunked\r\n"), "", {},
       bad_request("Unsupported or oversized HTTP request body")},
      {"bytes beyond the body are ignored", with_length("2", "abcdef"), "HTTP/1.1 202 Accepted", "ab", {}},
      {"method alone", request("GET"), "", {}, bad_request("Invalid HTTP request line")},
      {"empty head", "\r\n\r\n", "", {}, bad_request("Missing request line")},
      {"closed inside the head", "GET / HTTP/1.1\r\nHost: x", "", {},
       bad_request("Connection closed before HTTP headers were complete")},
      {"closed inside the body", with_length("10", "abc"), "", {},
       bad_request("Connection closed before the HTTP body was complete")},
      {"no version on the request line", request("POST /open-check"), "HTTP/1.1 202 Accepted", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Counts are compared with the value before the request, because the rows share one server and
    // its list keeps growing.
    const std::size_t before = server.check_bodies().size();
    RawConnection connection(server.port());
    connection.send(c.bytes);
    // Ends the client's bytes while the answer can still be read. The truncated rows depend on it:
    // without the close the server would wait for more input and answer with its time-out text
    // instead.
    connection.close_sending();
    const std::string answer = connection.read_until_closed().value_or("<no answer>");
    if (c.exact) {
      EXPECT_EQ(answer, *c.exact);
    } else {
      EXPECT_EQ(status_line(answer), c.expected_status);
    }
    const auto bodies = server.check_bodies();
    if (c.checked) {
      // This has to be an ASSERT: back() on an empty vector is undefined, so the test must stop
      // here if the route was not reached.
      ASSERT_EQ(bodies.size(), before + 1);
      EXPECT_EQ(bodies.back(), *c.checked);
    } else {
      EXPECT_EQ(bodies.size(), before) << "the check route must not run";
    }
  }
}

// Only the path without its query is compared, and with its case, while the method's case is
// ignored. A GET for a path that is not the identity path counts as a jump, so /SORVANTIDE-QA/INFO
// is answered with the missing-ID error rather than the missing-header one, and
// /anything/else?id=8 really jumps.
TEST_F(JumpServerTest, RoutesByMethodWithoutCaseAndByPathWithCase) {
  struct Case {
    std::string request_line;
    std::string extra;
    std::string status;
    std::string body;
    // True for the rows that end in the jump route, its 400 included; the identity, check and 405
    // answers must not be readable across origins.
    bool cross_origin;
  };
  const std::string missing_header = R"({"error":"Missing TerranoLink identification header","ok":false})";
  const std::string not_allowed = R"({"error":"Method not allowed","ok":false})";
  // Here "ok" comes before "error", the reverse of the other error bodies. Bodies are compared as
  // text, so the order matters.
  const std::string missing_id = R"({"ok":false,"error":"Missing segment ID"})";
  const Case cases[] = {
      {"get /sorvantide-qa/info HTTP/1.1", "", "HTTP/1.1 403 Forbidden", missing_header, false},
      {"GET /sorvantide-qa/info?x=1 HTTP/1.1", "", "HTTP/1.1 403 Forbidden", missing_header, false},
      {"GET /SORVANTIDE-QA/INFO HTTP/1.1", "", "HTTP/1.1 400 Bad Request", missing_id, true},
      {"PUT /open-check HTTP/1.1", "", "HTTP/1.1 405 Method Not Allowed", not_allowed, false},
      {"POST /jump HTTP/1.1", "", "HTTP/1.1 405 Method Not Allowed", not_allowed, false},
      {"DELETE / HTTP/1.1", "", "HTTP/1.1 405 Method Not Allowed", not_allowed, false},
      {"post /open-check HTTP/1.1", "", "HTTP/1.1 202 Accepted", R"({"ok":true})", false},
      {"GET /jump?id=7 HTTP/1.1", "", "HTTP/1.1 200 OK",
       R"({"activated":true,"filterCleared":false,"ok":true,"segmentId":"7"})", true},
      {"Get /anything/else?id=8 HTTP/1.1", "", "HTTP/1.1 200 OK",
       R"({"activated":true,"filterCleared":false,"ok":true,"segmentId":"8"})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request_line);
    const std::string answer = server.exchange(request(c.request_line, c.extra));
    EXPECT_EQ(status_line(answer), c.status);
    EXPECT_EQ(answer_body(answer), c.body);
    EXPECT_EQ(answer.find("Access-Control-Allow-Origin: *\r\n") != std::string::npos, c.cross_origin);
    // Searching for one unbroken run also fixes the order of these headers and that they are the
    // last ones before the blank line.
    EXPECT_NE(answer.find("Content-Type: application/json; charset=utf-8\r\nContent-Length: " +
                          std::to_string(c.body.size()) + "\r\nConnection: close\r\n\r\n"),
              std::string::npos);
  }
}

TEST_F(JumpServerTest, PreflightIsOneFixedAnswerWhateverThePathAndBody) {
  const std::string expected =
      "HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: *\r\nAccess-Control-Allow-Methods: GET, "
      "OPTIONS\r\nAccess-Control-Allow-Headers: *\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  // Pins the byte count of the split literal, so an edit that loses a CRLF or a space stops here
  // rather than showing up as a puzzling mismatch below.
  ASSERT_EQ(expected.size(), 174u);
  // The rows vary the method's case and the path, the bare * included, and send a five-byte body
  // that must not change the answer.
  for (const auto& line : {"OPTIONS /jump HTTP/1.1", "options /open-check HTTP/1.1", "OPTIONS * HTTP/1.1"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(server.exchange(request(line, "Content-Length: 5\r\n", "hello")), expected);
  }
}

TEST_F(JumpServerTest, DecodesTheReportsQuery) {
  struct Case {
    std::string query;
    std::optional<std::string> id;  // nullopt: the missing-ID answer
    std::optional<std::string> file;
  };
  // Values are percent-decoded and + becomes a space, so %31%32+3 gives "12 3". A broken escape
  // such as %zz or %4 stays as written, and a byte that is not valid UTF-8, such as %FF, becomes
  // U+FFFD (EF BF BD). Names are not decoded: %69d is not id. For id the last value counts even
  // when empty, so id=9&id= has no ID, whereas a blank file is ignored and leaves an earlier one
  // in place. Spaces around a file name that is not blank are kept.
  const Case cases[] = {
      {"id=%31%32+3&file=a%2Esdlxliff", "12 3", "a.sdlxliff"},
      {"id=%zz", "%zz", {}},
      {"id=%4", "%4", {}},
      {"id=%e4%B8%ad", "\xE4\xB8\xAD", {}},
      {"id=%FF", "\xEF\xBF\xBD", {}},
      {"id=5&file=%20", "5", {}},
      {"file=a.sdlxliff&id=5&file=", "5", "a.sdlxliff"},
      {"id=5&file=+b.sdlxliff+", "5", " b.sdlxliff "},
      {"id=1&id=2", "2", {}},
      {"id&id=3", "3", {}},
      {"id=9&id=", {}, {}},
      {"id=", {}, {}},
      {"file=a.sdlxliff", {}, {}},
      {"%69d=5", {}, {}},
      {"", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const std::size_t before = server.jumps().size();
    const std::string answer = server.exchange(request("GET /jump?" + c.query + " HTTP/1.1"));
    const auto jumps = server.jumps();
    if (!c.id) {
      EXPECT_EQ(status_line(answer), "HTTP/1.1 400 Bad Request");
      EXPECT_EQ(answer_body(answer), R"({"ok":false,"error":"Missing segment ID"})");
      EXPECT_NE(answer.find("Access-Control-Allow-Origin: *\r\n"), std::string::npos);
      // The missing ID is answered without calling the jump route, so the record must not have
      // grown.
      EXPECT_EQ(jumps.size(), before);
      continue;
    }
    ASSERT_EQ(jumps.size(), before + 1);
    EXPECT_EQ(jumps.back().segment_id, *c.id);
    // Compares optionals, so a row without a file requires nullopt, not an empty string.
    EXPECT_EQ(jumps.back().file_name, c.file);
    EXPECT_EQ(answer_body(answer), Json({{"activated", true}, {"filterCleared", false}, {"ok", true}, {"segmentId", *c.id}}).dump());
  }
}

TEST_F(JumpServerTest, AFailedJumpStillAnswers200WithTheErrorAndTheId) {
  // A string in the outcome stands for a failed jump and becomes the "error" text. The ID also
  // shows that an escape takes exactly two digits: %2042 is a space followed by 42. Content-Length
  // counts bytes, not characters: the body has 77 characters, nine of them three bytes long in
  // UTF-8, which makes 77 + 18 = 95.
  server.set_jump_outcome(std::string("NOT_RUNNING: 未检测到运行中的 Trados Studio。"));
  const std::string answer = server.exchange(request("GET /jump?id=%2042 HTTP/1.1"));
  EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: *\r\nContent-Type: application/json; "
                    "charset=utf-8\r\nContent-Length: 95\r\nConnection: close\r\n\r\n"
                    R"({"error":"NOT_RUNNING: 未检测到运行中的 Trados Studio。","ok":false,"segmentId":" 42"})");

  // A new outcome applies to the requests that follow, on the same running server.
  server.set_jump_outcome(trados::GotoSegmentResult{true, true});
  EXPECT_EQ(answer_body(server.exchange(request("GET /jump?id=3 HTTP/1.1"))),
            R"({"activated":true,"filterCleared":true,"ok":true,"segmentId":"3"})");
}

// Another site can point its own name at 127.0.0.1; its requests carry that name.
TEST_F(JumpServerTest, AcceptsOnlyTheLoopbackNamesAsHost) {
  const std::string port = std::to_string(server.port());
  struct Case {
    std::optional<std::string> host;
    bool accepted;
  };
  const Case cases[] = {
      {"127.0.0.1:" + port, true}, {"localhost:" + port, true},   {"LocalHost:" + port, true},
      {"rebound.example:" + port, false}, {"127.0.0.1", false},   {"127.0.0.1:1", false},
      {"localhost", false},      {"", false},                     {std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host.value_or("<no Host header>"));
    const std::string head = c.host ? "Host: " + *c.host + "\r\n" : "";
    const std::size_t before = server.jumps().size();
    // Written out by hand because request() would add a valid Host line.
    const std::string answer = server.exchange("GET /jump?id=1 HTTP/1.1\r\n" + head + "\r\n");
    if (c.accepted) {
      EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK");
      EXPECT_EQ(server.jumps().size(), before + 1);
    } else {
      EXPECT_EQ(status_line(answer), "HTTP/1.1 403 Forbidden");
      EXPECT_EQ(answer_body(answer), R"({"error":"Host not allowed","ok":false})");
      EXPECT_EQ(server.jumps().size(), before) << "no jump for a foreign host";
    }
  }
}

// Only the saved report (opened from a file: Origin "null") and the add-in (no Origin)
// may jump. A page of any other origin gets one fixed refusal, whatever the state of
// the application and of Trados Studio, without a header that would let it read it.
TEST_F(JumpServerTest, AJumpFromAnyOtherOriginIsRefusedAndRevealsNothing) {
  struct Case {
    std::optional<std::string> origin;
    bool allowed;
  };
  // The match is on the exact text "null": other case, a list of two and an empty value are
  // refused, and so is the server's own http origin. Only a missing header counts as no origin.
  const Case cases[] = {
      {std::nullopt, true},
      {"null", true},
      {"https://evil.example", false},
      {"http://127.0.0.1:" + std::to_string(server.port()), false},
      {"file://", false},
      {"NULL", false},
      {"null, null", false},
      {"", false},
  };
  const std::string refusal =
      "HTTP/1.1 403 Forbidden\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 61\r\n"
      "Connection: close\r\n\r\n" R"({"error":"Cross-origin requests are not accepted","ok":false})";
  // One success and one failure. A refused origin must get the same bytes for both, or a page
  // could learn whether Trados Studio is running.
  const trados::GotoOutcome outcomes[] = {trados::GotoSegmentResult{true, false},
                                          std::string("NOT_RUNNING: no Trados Studio window")};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin.value_or("<no Origin>"));
    const std::string origin = c.origin ? "Origin: " + *c.origin + "\r\n" : "";
    for (const auto& outcome : outcomes) {
      server.set_jump_outcome(outcome);
      // The target without an ID matters for refused origins: they must get the 403 and not the
      // missing-ID 400, so the origin has to be checked before the query.
      for (const auto& target : {"/jump?id=4242&file=contract.sdlxliff", "/jump", "/anything?id=1"}) {
        SCOPED_TRACE(target);
        const std::size_t before = server.jumps().size();
        // Sec-Fetch-Site is sent in the allowed rows as well, so the decision must rest on Origin
        // alone.
        const std::string answer =
            server.exchange(request(std::string("GET ") + target + " HTTP/1.1", origin + "Sec-Fetch-Site: cross-site\r\n"));
        const bool has_id = std::string_view(target).find("id=") != std::string_view::npos;
        if (c.allowed) {
          EXPECT_NE(answer.find("Access-Control-Allow-Origin: *\r\n"), std::string::npos);
          EXPECT_EQ(status_line(answer), has_id ? "HTTP/1.1 200 OK" : "HTTP/1.1 400 Bad Request");
          EXPECT_EQ(server.jumps().size(), before + (has_id ? 1 : 0));
        } else {
          EXPECT_EQ(answer, refusal);
          EXPECT_EQ(server.jumps().size(), before) << "nothing may be activated";
        }
      }
    }
  }
  // The add-in's routes are unchanged by this: its identity request carries no Origin.
  EXPECT_EQ(status_line(server.exchange(request("GET /sorvantide-qa/info HTTP/1.1",
                                                std::string("X-Sorvantide-Tavrel: ") + document_commands::kAddinHeaderMark + "\r\n"))),
            "HTTP/1.1 200 OK");
}

// The reader takes bytes as they arrive: a request cut anywhere, down to single bytes,
// reads exactly as the same request in one piece (the end of the head may straddle two
// pieces).
TEST(JumpRequestReader, ReadsTheSameHoweverTheBytesArrive) {
  const std::string pad = "GET / HTTP/1.1\r\nX-Pad: ";
  // The padding fills the head to exactly 32,768 bytes before the blank line; the next string has
  // one byte more.
  const std::string head_at_limit = pad + std::string(32768 - pad.size(), 'p') + "\r\n\r\n";
  const std::string head_over_limit = pad + std::string(32769 - pad.size(), 'p') + "\r\n\r\n";
  // In the third request three bytes of the terminator match before a second CR breaks the match,
  // and that same CR begins the real terminator. A matcher that starts again after the mismatch
  // would miss the end of the head.
  const std::string requests[] = {
      "POST /open-check HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhello and more",
      "GET /jump?id=1 HTTP/1.1\r\nOrigin: null\r\n\r\n",
      "GET /jump?id=1 HTTP/1.1\r\n\r\r\n\r\n",
      "\r\n\r\n",
      "GET\r\n\r\n",
      "POST / HTTP/1.1\r\nContent-Length: 1e3\r\n\r\n",
      "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
      "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nshort",
      "GET / HTTP/1.1\r\nHost: h",
      head_at_limit,
      head_over_limit,
  };
  // Turns a reading into one string, so that two readings can be compared whole, errors included.
  // piece must be at least 1, or the loop never advances.
  const auto read = [](const std::string& bytes, std::size_t piece) {
    trados::JumpRequestReader reader;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      reader.feed(std::string_view(bytes).substr(at, piece));
    }
    // Must come before the phase is looked at: it turns a request that is still incomplete into a
    // failure and leaves a finished one as it is.
    reader.peer_closed();
    if (reader.phase() == trados::JumpRequestReader::Phase::failed) return "failed: " + reader.error();
    const auto& request = reader.request();
    std::string text = request.method + " " + request.target + " [" + request.body + "]";
    for (const auto& [name, value] : request.headers) {
      // Long values are shown by size only, which keeps a failure message for the 32 KB padding
      // readable.
      text += " " + name + "=" + (value.size() > 40 ? std::to_string(value.size()) + " bytes" : value);
    }
    return text;
  };
  for (const auto& bytes : requests) {
    SCOPED_TRACE(bytes.substr(0, 60));
    const std::string whole = read(bytes, trados::kReceiveChunkBytes);
    // Pieces of 1, 2 and 3 bytes cut the four-byte terminator. With the head at the limit, pieces
    // of 3 have delivered 32,769 bytes when only the first CR of the terminator has arrived, so
    // the reader must not fail merely because it holds more than 32,768 bytes.
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{4095}}) {
      EXPECT_EQ(read(bytes, piece), whole) << "in pieces of " << piece;
    }
  }
  // Header names come out in lower case and sorted, not in the order sent, and " and more" is left
  // out because the length is 5.
  EXPECT_EQ(read(requests[0], 4096), "POST /open-check [hello] content-length=5 host=h");
  // rfind with position 0 tests for a prefix; the headers that follow are not compared here.
  EXPECT_EQ(read(head_at_limit, 4096).rfind("GET / []", 0), 0u);
  EXPECT_EQ(read(head_over_limit, 1), "failed: HTTP headers exceed the limit");
}

TEST(JumpServerLimits, ASilentClientGetsTheTimeOutText) {
  auto options = JumpServerHarness::fast_options();
  // The client sends nothing, so this time-out ends the wait well before the 5-second head
  // deadline. The two have different texts: a single silent receive gives the one below, a passed
  // deadline gives "Connection timed out".
  options.limits.receive_timeout = 300ms;
  JumpServerHarness server(options);
  RawConnection connection(server.port());
  const std::string answer = connection.read_until_closed().value_or("<no answer>");
  EXPECT_EQ(answer, bad_request("Resource temporarily unavailable"));
}

// Each receive may wait its full time-out, but the head and the body have deadlines too.
TEST(JumpServerLimits, ATricklingClientIsCutOffAtTheDeadlineOfItsHeadOrBody) {
  struct Case {
    const char* name;
    std::string first;  // sent at once
    std::string trickle;  // then one byte at a time
  };
  // Host has no port here and would be refused if the request were routed. The time-out answer in
  // the body row therefore also shows that the body is read before Host is checked.
  const Case cases[] = {
      {"head", "", "GET /jump?id=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "},
      {"body", "POST /open-check HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 60000\r\n\r\n", "{\"file\":"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto options = JumpServerHarness::fast_options();
    options.limits.receive_timeout = 3000ms;  // longer than the deadlines: only a deadline can end it
    options.limits.head_deadline = 800ms;
    options.limits.body_deadline = 800ms;
    JumpServerHarness server(options);
    RawConnection connection(server.port());
    connection.send(c.first);
    std::string answer;
    // A round sends one byte and waits up to 100 ms for the answer, so the 800 ms deadline should
    // fall after about eight bytes, far below the receive time-out. Once the text is used up "z"
    // keeps the bytes coming, and 200 rounds bound the loop at about 20 seconds if no deadline
    // takes effect.
    for (std::size_t i = 0; i < 200 && answer.empty(); ++i) {
      connection.send(i < c.trickle.size() ? c.trickle.substr(i, 1) : "z");
      if (auto early = connection.read_until_closed(100ms)) answer = *early;
    }
    EXPECT_EQ(answer, bad_request("Connection timed out"));
    EXPECT_TRUE(server.jumps().empty());
    EXPECT_TRUE(server.check_bodies().empty());
  }
}

// At the limit the newest connection is closed at once; those already open go on, and
// a connection made once one has gone is served.
TEST(JumpServerLimits, AConnectionBeyondTheLimitIsRefusedAtOnce) {
  auto options = JumpServerHarness::fast_options();
  options.max_connections = 2;
  options.limits.receive_timeout = 20s;  // the idle connections must stay open for the whole test
  options.limits.head_deadline = 30s;
  JumpServerHarness server(options);
  // These two fill the limit. Both send only part of a head below, so they hold their places
  // without being answered.
  RawConnection idle_one(server.port()), idle_two(server.port());
  idle_one.send("GET /jump?id=1 HTTP/1.1\r\n");
  idle_two.send("G");

  RawConnection newest(server.port());
  // A complete and valid request, so the refusal can only come from the number of connections.
  newest.send("GET /jump?id=4 HTTP/1.1\r\nHost: " + server.host() + "\r\n\r\n");
  const auto refused = newest.read_until_closed();
  ASSERT_TRUE(refused) << "the newest connection was queued, not refused";
  // Closed without any HTTP answer, not even an error status.
  EXPECT_EQ(*refused, "");
  EXPECT_TRUE(server.jumps().empty());

  idle_two.close();
  std::string answer;
  // The server notices the close in its own time; until then a new connection is refused.
  for (int i = 0; i < 200 && status_line(answer) != "HTTP/1.1 200 OK"; ++i) {
    // While the place is still taken the answer does not have the 200 status, so the loop tries
    // again.
    answer = server.exchange("GET /jump?id=5 HTTP/1.1\r\nHost: " + server.host() + "\r\n\r\n");
  }
  EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK");
  // The first idle one was kept open all along and still completes its request.
  idle_one.send("Host: " + server.host() + "\r\n\r\n");
  // The request line went out before the refusal and the rest of the head only now, so ID 1 shows
  // that the server kept the partial head in between.
  const auto first = idle_one.read_until_closed();
  ASSERT_TRUE(first);
  EXPECT_EQ(answer_body(*first), R"({"activated":true,"filterCleared":false,"ok":true,"segmentId":"1"})");
}

// Slow clients hold their connections while the add-in's identity request and the
// report's jump are answered.
TEST(JumpServerLimits, SlowClientsDoNotDelayOtherRequests) {
  auto options = JumpServerHarness::fast_options();
  options.limits.receive_timeout = 60s;  // nothing ends the slow clients during the test
  options.limits.head_deadline = 60s;
  options.limits.body_deadline = 60s;
  options.drain_window = 60s;
  // max_connections keeps its default here, which has to leave room for the 200 slow clients and
  // the requests made beside them.
  JumpServerHarness server(options);
  const std::string host = "Host: " + server.host() + "\r\n";
  struct Case {
    const char* name;
    std::string first;
    std::string more;  // sent again after the other requests were answered
  };
  // The oversized row declares far more than the 65,536-byte limit, so it covers clients that go
  // on sending a body the server will not accept, not just ones it is waiting for.
  const Case cases[] = {
      {"idle", "", ""},
      {"trickling head", "GET /jump?id=9 HTTP/1.1\r\n" + host + "X-Slow-1: a\r\n", "X-Slow-2: b\r\n"},
      {"trickling body", "POST /open-check HTTP/1.1\r\n" + host + "Content-Length: 60000\r\n\r\n{\"a\":", "1"},
      {"trickling oversized body",
       "POST /open-check HTTP/1.1\r\n" + host + "Content-Length: 10000000\r\n\r\n" + std::string(4096, 'x'),
       std::string(4096, 'y')},
  };
  // More than the connection threads the server once had.
  constexpr int kSlowClients = 200;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop, so one row's connections are gone before the next row opens its
    // own.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < kSlowClients; ++i) {
      slow.push_back(std::make_unique<RawConnection>(server.port()));
      ASSERT_TRUE(slow.back()->connected());
      slow.back()->send(c.first);
    }
    const std::string identity = server.exchange("GET /sorvantide-qa/info HTTP/1.1\r\n" + host +
                                                 "X-Sorvantide-Tavrel: " + document_commands::kAddinHeaderMark + "\r\n\r\n");
    EXPECT_EQ(status_line(identity), "HTTP/1.1 200 OK");
    EXPECT_NE(answer_body(identity).find("\"qaProtocolVersion\":1"), std::string::npos);
    const std::string jump = server.exchange("GET /jump?id=77 HTTP/1.1\r\n" + host + "Origin: null\r\n\r\n");
    EXPECT_EQ(answer_body(jump), R"({"activated":true,"filterCleared":false,"ok":true,"segmentId":"77"})");
    // The slow ones are still being read: more bytes from each go through.
    for (auto& connection : slow) connection->send(c.more);
  }
  // The trickled bodies stop at 6 of the 60,000 bytes they declare, so the check route is never
  // reached.
  EXPECT_TRUE(server.check_bodies().empty());
  // One jump with ID 77 for each of the four rows. The slow heads with ID 9 are never finished and
  // must not count.
  ASSERT_EQ(server.jumps().size(), 4u);
}

TEST(JumpServerLimits, ServesManyConnectionsInParallel) {
  JumpServerHarness server;
  std::vector<std::thread> clients;
  std::atomic<int> answered{0};
  for (int i = 0; i < 16; ++i) {
    // i is captured by value because the loop goes on changing it while the thread runs. Threads
    // only count their successes, in an atomic, and the check is made once after the joins.
    clients.emplace_back([&, i] {
      const std::string answer =
          server.exchange("GET /jump?id=" + std::to_string(i) + " HTTP/1.1\r\nHost: " + server.host() + "\r\n\r\n");
      if (status_line(answer) == "HTTP/1.1 200 OK") ++answered;
    });
  }
  // The threads hold references to server and answered, so they must finish before either is read
  // for the result or destroyed.
  for (auto& client : clients) client.join();
  EXPECT_EQ(answered.load(), 16);
}

}  // namespace
}  // namespace sorvantide::testing
