/*
 * Runs the HTTP client against a small server in the same process and checks what callers may rely
 * on: how results and failures are reported, when callbacks run and what they can stop, and where
 * limits apply. Most tests start their own server, send a request and look at the variant that
 * comes back, which holds either a response or a classified error. System proxies are switched off
 * in all but one client, so the environment cannot divert the traffic. Form encoding and reason
 * phrases are checked at the end without a server.
 */
#include "util/http_client.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <thread>

namespace sorvantide::util {
namespace {

using namespace std::chrono_literals;

// A loopback server on a free port, served on its own thread.
class LoopbackServer {
 public:
  LoopbackServer() {
    server.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 201;
      res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
    });
    server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      // Longer than the 300 ms timeout and the 1400 ms bound used below, so a request that ends
      // earlier was cut off by the client.
      std::this_thread::sleep_for(1500ms);
      res.set_content("late", "text/plain");
    });
    server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(200000, 'x'), "text/plain");
    });
    // No length announced: the client learns the size only as the body arrives.
    server.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
        const std::string piece(10000, 'y');
        // 20 pieces of 10000 bytes make 200000, the same size as /big, so one limit can be tried
        // on both paths.
        for (int i = 0; i < 20; ++i) sink.write(piece.data(), piece.size());
        sink.done();
        return true;
      });
    });
    server.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
    // Redirects to itself without end, so only the client's cap can finish it.
    server.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    server.Get("/tagged", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("ETag", "\"v1\"");
      res.set_content("tagged", "text/plain");
    });
    // The port must be known before url() is used, so binding is done here and only the accepting
    // of connections moves to the thread.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    // A stop() that came before the listening loop began would be lost, and the join hang.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() {
    // The loop has to be told to end before the join can return. The join also needs a joinable
    // thread, which matters to a test that stops the server itself.
    server.stop();
    thread.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

  httplib::Server server;
  int port = 0;
  std::thread thread;
};

// An error is recorded as a test failure and an empty response returned, so the caller's
// comparisons still run instead of std::get throwing.
HttpResponse expect_response(const HttpResult& result) {
  if (auto* error = std::get_if<HttpError>(&result)) {
    ADD_FAILURE() << error->message;
    return {};
  }
  return std::get<HttpResponse>(result);
}

TEST(HttpClient, GetAndPostReturnStatusAndBody) {
  LoopbackServer server;
  HttpClient client({.total_timeout = 5s, .use_system_proxy = false});
  auto got = expect_response(client.send({.url = server.url("/hello")}));
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "hello");

  HttpRequest post{.method = "POST", .url = server.url("/echo"),
                   .headers = {{"Content-Type", "application/x-www-form-urlencoded"}}, .body = "a=1&b=2"};
  // The echo joins content type and body with a bar, so one comparison proves both arrived
  // unchanged; status 201 shows that the code is passed on and not assumed to be 200.
  auto posted = expect_response(client.send(post));
  EXPECT_EQ(posted.status, 201);
  EXPECT_EQ(posted.body, "application/x-www-form-urlencoded|a=1&b=2");
}

TEST(HttpClient, RedirectsAreReturnedNotFollowed) {
  LoopbackServer server;
  HttpClient client({.use_system_proxy = false});
  EXPECT_EQ(expect_response(client.send({.url = server.url("/moved")})).status, 302);
}

TEST(HttpClient, RedirectsAreFollowedOnlyWhereTheRuleAllowsAndOnlyTheFinalAnswerIsSeen) {
  LoopbackServer server;
  HttpClient client({.total_timeout = 5s, .use_system_proxy = false});
  std::vector<std::string> targets;
  std::vector<long> heads;
  std::string streamed;
  HttpRequest request{.url = server.url("/moved")};
  request.on_head = [&](const HttpResponseHead& head) {
    // Returning true lets the transfer go on. The 302 of the first hop must not show up in this
    // list.
    heads.push_back(head.status);
    return true;
  };
  request.on_body = [&](std::string_view chunk) {
    streamed += chunk;
    return true;
  };
  // The rule pairs a question asked for each target with the largest number of redirects to
  // follow.
  RedirectRule accept_all{[&](const std::string& target) {
                            targets.push_back(target);
                            return true;
                          },
                          10};
  auto followed = expect_response(send_following_redirects(client, request, accept_all));
  EXPECT_EQ(followed.status, 200);
  // The server sends the relative target /hello, yet the rule is asked about the absolute address,
  // so it can judge scheme and host.
  EXPECT_EQ(targets, (std::vector<std::string>{server.url("/hello")}));
  EXPECT_EQ(heads, (std::vector<long>{200}));
  EXPECT_EQ(streamed, "hello");

  RedirectRule refuse{[](const std::string&) { return false; }, 10};
  // A refused redirect is no error: the 302 itself is returned, with the resolved target for the
  // caller to use.
  auto refused = expect_response(send_following_redirects(client, {.url = server.url("/moved")}, refuse));
  EXPECT_EQ(refused.status, 302);
  EXPECT_EQ(refused.redirect_url, server.url("/hello"));

  // accept_all's lambda still appends to this vector, so it is emptied before its function is used
  // again.
  targets.clear();
  // With a cap of 3 the rule is asked three times; the next 302 is handed back without asking.
  auto capped = expect_response(send_following_redirects(client, {.url = server.url("/loop")}, {accept_all.accept, 3}));
  EXPECT_EQ(capped.status, 302);
  EXPECT_EQ(targets.size(), 3u);
}

TEST(HttpClient, TheHeadArrivesBeforeTheBodyAndCanStopIt) {
  LoopbackServer server;
  HttpClient client({.total_timeout = 5s, .use_system_proxy = false});
  std::optional<std::string> etag;
  bool body_seen = false;
  HttpRequest request{.url = server.url("/tagged")};
  request.on_head = [&](const HttpResponseHead& head) {
    // The server wrote the name as ETag; finding it in lower case shows that the lookup ignores
    // case.
    etag = head.header("etag");
    // Returning false ends the request as Cancelled, even though the server answered normally.
    return false;
  };
  request.on_body = [&](std::string_view) {
    body_seen = true;
    return true;
  };
  auto result = client.send(request);
  ASSERT_TRUE(std::holds_alternative<HttpError>(result));
  EXPECT_EQ(std::get<HttpError>(result).kind, HttpErrorKind::Cancelled);
  EXPECT_EQ(etag, "\"v1\"");
  EXPECT_FALSE(body_seen);
}

TEST(HttpClient, StreamedBodiesArriveInChunksAndCanBeStopped) {
  LoopbackServer server;
  HttpClient client({.use_system_proxy = false});
  std::size_t received = 0;
  auto whole = client.send({.url = server.url("/big"), .on_body = [&](std::string_view chunk) {
                              received += chunk.size();
                              return true;
                            }});
  // With on_body set, the bytes go to the callback alone and the response's own body stays empty.
  EXPECT_EQ(expect_response(whole).body, "");
  EXPECT_EQ(received, 200000u);

  // Refusing the first chunk is enough to end the transfer, with the same error kind as a refused
  // head.
  auto stopped = client.send({.url = server.url("/big"), .on_body = [](std::string_view) { return false; }});
  ASSERT_TRUE(std::holds_alternative<HttpError>(stopped));
  EXPECT_EQ(std::get<HttpError>(stopped).kind, HttpErrorKind::Cancelled);
}

TEST(HttpClient, FailuresAreClassified) {
  LoopbackServer server;
  HttpClient quick({.total_timeout = 300ms, .use_system_proxy = false});
  // The server waits 1500 ms before it answers and this client gives up after 300 ms.
  auto late = quick.send({.url = server.url("/slow")});
  ASSERT_TRUE(std::holds_alternative<HttpError>(late));
  EXPECT_EQ(std::get<HttpError>(late).kind, HttpErrorKind::Timeout);

  const std::string closed = "http://127.0.0.1:" + std::to_string(server.port) + "/hello";
  // Once the server has stopped, nothing listens on the port, so connecting fails at once and must
  // be told apart from the timeout above.
  server.server.stop();
  server.thread.join();
  // The destructor joins again, and joining a thread that has already been joined throws; an empty
  // one gives it something to join.
  server.thread = std::thread([] {});
  auto refused = quick.send({.url = closed});
  ASSERT_TRUE(std::holds_alternative<HttpError>(refused));
  EXPECT_EQ(std::get<HttpError>(refused).kind, HttpErrorKind::Connect);
  EXPECT_FALSE(std::get<HttpError>(refused).message.empty());
}

TEST(HttpClient, BodiesOverTheLimitFailWithOrWithoutAnAnnouncedLength) {
  LoopbackServer server;
  HttpClient client({.total_timeout = 5s, .use_system_proxy = false});
  // /big announces its length, so it can be refused from the head; /chunked can only be refused by
  // counting what arrives.
  for (const char* path : {"/big", "/chunked"}) {
    SCOPED_TRACE(path);
    // The body has 200000 bytes: a limit of 199999 refuses it and one of exactly 200000 lets it
    // through, so the limit is inclusive.
    auto over = client.send({.url = server.url(path), .max_body_bytes = 199999});
    ASSERT_TRUE(std::holds_alternative<HttpError>(over));
    EXPECT_EQ(std::get<HttpError>(over).kind, HttpErrorKind::TooLarge);
    EXPECT_EQ(expect_response(client.send({.url = server.url(path), .max_body_bytes = 200000})).body.size(), 200000u);
  }
}

TEST(HttpClient, ACancelFlagStopsARequestThatWaits) {
  LoopbackServer server;
  HttpClient client({.total_timeout = 10s, .use_system_proxy = false});
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    // The delay lets the request get as far as waiting for the answer before the flag is set.
    std::this_thread::sleep_for(100ms);
    cancel = true;
  });
  const auto started = std::chrono::steady_clock::now();
  auto stopped = client.send({.url = server.url("/slow"), .cancel = &cancel});
  // Joined before the first ASSERT, which returns from the test when it fails; destroying a thread
  // that is still joinable would end the whole program.
  canceller.join();
  ASSERT_TRUE(std::holds_alternative<HttpError>(stopped));
  EXPECT_EQ(std::get<HttpError>(stopped).kind, HttpErrorKind::Cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1400ms);  // before the answer would come

  // Already set: nothing is sent.
  auto never = client.send({.url = server.url("/hello"), .cancel = &cancel});
  ASSERT_TRUE(std::holds_alternative<HttpError>(never));
  EXPECT_EQ(std::get<HttpError>(never).kind, HttpErrorKind::Cancelled);
}

TEST(HttpClient, RequestsThatCannotBeBuiltAreRefusedUnsent) {
  LoopbackServer server;
  HttpClient https_only({.use_system_proxy = false, .https_only = true});
  struct Case {
    std::string name;
    // The cases only point to their clients, so both clients must outlive the table.
    HttpClient* client;
    HttpRequest request;
  };
  HttpClient plain({.use_system_proxy = false});
  const std::vector<Case> cases = {
      {"line break in a header value", &plain,
       {.url = server.url("/hello"), .headers = {{"Authorization", "Bearer k\r\nX-Injected: 1"}}}},
      {"line feed alone", &plain, {.url = server.url("/hello"), .headers = {{"api-key", "k\nX: 1"}}}},
      {"unnamed header", &plain, {.url = server.url("/hello"), .headers = {{"", "v"}}}},
      {"http on an https-only client", &https_only, {.url = server.url("/hello")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = c.client->send(c.request);
    ASSERT_TRUE(std::holds_alternative<HttpError>(result));
    // All four cases share one error kind, so a caller can tell a request that was malformed from
    // one that failed on the network.
    EXPECT_EQ(std::get<HttpError>(result).kind, HttpErrorKind::InvalidRequest);
  }
}

TEST(HttpClient, ProxiesFromTheEnvironmentAreIgnoredWhenSwitchedOff) {
  LoopbackServer server;
  // A proxy that does not exist: a client that used it could not reach the server.
  ::setenv("http_proxy", "http://127.0.0.1:9", 1);
  ::setenv("HTTP_PROXY", "http://127.0.0.1:9", 1);
  // Both clients see the same environment. The second one failing proves that the variables take
  // effect, without which the first one's success would mean nothing.
  HttpClient direct({.total_timeout = 5s, .use_system_proxy = false});
  auto result = direct.send({.url = server.url("/hello")});
  HttpClient proxied({.total_timeout = 5s, .use_system_proxy = true});
  auto through_proxy = proxied.send({.url = server.url("/hello")});
  ::unsetenv("http_proxy");
  ::unsetenv("HTTP_PROXY");
  // Checked after the variables are removed again, so later tests do not inherit the proxy.
  EXPECT_EQ(expect_response(result).body, "hello");
  EXPECT_TRUE(std::holds_alternative<HttpError>(through_proxy));
}

TEST(FormEncoding, EncodesFieldsInOrderAsBrowsersDo) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> fields;
    std::string expected;
  };
  // Spaces become plus signs and other bytes are escaped singly: ä is the two UTF-8 bytes C3 A4,
  // hence %C3%A4. The last case shows that * - . _ stay as they are while ~ and a literal + are
  // escaped.
  const Case cases[] = {
      {{{"text", "Das Gerät ist neu."}, {"language", "de-DE"}}, "text=Das+Ger%C3%A4t+ist+neu.&language=de-DE"},
      {{{"disabledCategories", "STYLE,REPETITIONS_STYLE"}}, "disabledCategories=STYLE%2CREPETITIONS_STYLE"},
      {{{"a", ""}, {"b", "*-._~+&=%\n"}}, "a=&b=*-._%7E%2B%26%3D%25%0A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(form_urlencode(c.fields), c.expected);
  }
}

TEST(ReasonPhrase, StandardCodesHaveTheirPhrase) {
  // value_or turns a missing phrase into a failed comparison instead of an exception.
  EXPECT_EQ(http_reason_phrase(400).value_or(""), "Bad Request");
  EXPECT_EQ(http_reason_phrase(500).value_or(""), "Internal Server Error");
  EXPECT_EQ(http_reason_phrase(503).value_or(""), "Service Unavailable");
  // A code without a standard phrase gives no value, not an empty text.
  EXPECT_FALSE(http_reason_phrase(299).has_value());
}

}  // namespace
}  // namespace sorvantide::util
