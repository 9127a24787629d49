#include "ai/forwarding.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>

#include "lib/dispatcher.hpp"
#include "lib/fake_app.hpp"
#include "lib/invoke.hpp"
#include "lib/startup.hpp"
#include "provider_stand_in.hpp"
#include "scoped_env.hpp"

namespace sorvantide::ai {
namespace {

using namespace std::chrono_literals;

// Calls the gateway's commands through the real dispatcher.
class Commands {
 public:
  // Fills the table before a call can look up a command in it. The services are moved in, so a
  // test keeps its own ProviderStandIn to set keys and read requests.
  explicit Commands(AiServices services) : app_(lib::default_window_configs()) {
    register_gateway_commands(table_, std::move(services));
  }
  // Builds a new dispatcher per call over the same table. Whatever must outlast one call, such as
  // a cancel that arrives before its request, therefore cannot live in the dispatcher. The body is
  // parsed as JSON whether the command succeeded or failed, so a caller looks at ok first.
  std::pair<bool, Json> call(const std::string& name, Json args) {
    lib::Dispatcher dispatcher(table_, app_);
    const lib::CommandOutcome outcome = lib::invoke_and_wait(dispatcher, name, std::move(args));
    EXPECT_TRUE(outcome.answered) << name;
    return {outcome.ok, Json::parse(outcome.body())};
  }

 private:
  lib::CommandTable table_;
  testing::FakeApp app_;
};

class Forwarding : public ::testing::Test {
 protected:
  // Clears the provider key variables first, so a key in the developer's own environment cannot
  // take the place of one a test left out. The missing_api_key case depends on this.
  Forwarding() {
    for (const char* name : testing::kProviderKeyVariables) env.clear(name);
  }
  testing::ScopedEnv env;
};

TEST_F(Forwarding, ReviewRequestsGoToTheProvidersAddressWithTheKeyInHeaders) {
  testing::ProviderStandIn provider([](const httplib::Request&, httplib::Response& res) {
    res.status = 200;
    res.set_content(R"({"answer":"ok"})", "application/json");
  });
  // The keys differ by provider, so a key sent to the wrong one shows up in the header checks.
  for (const char* id : {"openai", "openrouter", "deepseek", "gemini", "azure", "custom"}) {
    provider.set_key(id, std::string("key-of-") + id);
  }
  Commands commands(provider.services());

  struct Case {
    Json args;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
  };
  // The cases cover how a base URL becomes a path. A null URL gives OpenAI's default, and the
  // trailing slash of "/api/v1/" does not double. DeepSeek's "/v1" is dropped, and Gemini ignores
  // the URL given. Azure keeps the host but replaces "/openai/x?y=1" with its deployment path,
  // using the model trimmed from " gpt-4o " to "gpt-4o". Authorization is listed for Gemini and
  // Azure because their keys travel in other headers.
  const std::vector<Case> cases = {
      {{{"provider", "openai"}, {"model", "gpt-4o"}, {"baseUrl", nullptr}},
       "/v1/chat/completions",
       {{"Authorization", "Bearer key-of-openai"}}},
      {{{"provider", "openrouter"}, {"model", "openai/gpt-4o"}, {"baseUrl", "https://openrouter.ai/api/v1/"}},
       "/api/v1/chat/completions",
       {{"Authorization", "Bearer key-of-openrouter"}}},
      {{{"provider", "deepseek"}, {"model", "deepseek-chat"}, {"baseUrl", "https://api.deepseek.com/v1"}},
       "/chat/completions",
       {{"Authorization", "Bearer key-of-deepseek"}}},
      {{{"provider", "gemini"}, {"model", "gemini-2.5-flash"}, {"baseUrl", "https://ignored.example"}},
       "/v1beta/models/gemini-2.5-flash:generateContent",
       {{"x-goog-api-key", "key-of-gemini"}, {"Authorization", ""}}},
      {{{"provider", "azure"}, {"model", " gpt-4o "}, {"baseUrl", "https://MyRes.openai.azure.com/openai/x?y=1"},
        {"apiVersion", "2024-06-01"}},
       "/openai/deployments/gpt-4o/chat/completions?api-version=2024-06-01",
       {{"api-key", "key-of-azure"}, {"Ocp-Apim-Subscription-Key", "key-of-azure"}, {"Authorization", ""}}},
      {{{"provider", "custom"}, {"model", "local-model"}, {"baseUrl", provider.loopback_url("/v1/")}},
       "/v1/chat/completions",
       {{"Authorization", "Bearer key-of-custom"}}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.args.dump());
    Json args = c.args;
    // The index gives each request its own id and alternates the kind: r0 is a review, r1 a
    // verifier, r2 a review again. Both kinds must be forwarded by the same rules.
    args["requestId"] = "r" + std::to_string(i);
    args["kind"] = i % 2 == 0 ? "review" : "verifier";
    args["body"] = R"({"messages":[{"role":"user","content":"Grüße"}]})";
    const auto [ok, body] = commands.call("forward_ai_request", args);
    ASSERT_TRUE(ok) << body;
    EXPECT_EQ(body, (Json{{"status", 200}, {"body", R"({"answer":"ok"})"}}));
    const auto received = provider.server.received();
    // Earlier cases stay in the list, so case i must leave i + 1 requests. This also proves there
    // is a last element before back() is used.
    ASSERT_EQ(received.size(), i + 1);
    const auto& request = received.back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, c.path);
    // The text has non-ASCII letters, so a body that was re-encoded or escaped on the way would no
    // longer be equal.
    EXPECT_EQ(request.body, args["body"].get<std::string>());
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), "Sorvantide");
    for (const auto& [name, value] : c.headers) EXPECT_EQ(request.header(name), value) << name;
  }
}

TEST_F(Forwarding, AnswersOutside2xxAndRedirectsComeBackAsTheyAre) {
  testing::ProviderStandIn provider([](const httplib::Request& req, httplib::Response& res) {
    // The path is the base URL "/v1/moved" followed by "/chat/completions", so the second call
    // below gets the redirect and the first gets the 429.
    if (req.path == "/v1/moved/chat/completions") {
      res.set_redirect("https://api.openai.com/elsewhere");
      return;
    }
    res.status = 429;
    // The byte 0xFF cannot occur in UTF-8, so this answer cannot be put into a JSON reply
    // unchanged.
    res.set_content("{\"error\":{\"message\":\"slow down\"}}\xff", "application/json");
  });
  provider.set_key("custom", "k");
  Commands commands(provider.services());
  const Json base = {{"requestId", "a"}, {"provider", "custom"}, {"model", "m"}, {"kind", "review"}, {"body", "{}"}};

  Json args = base;
  args["baseUrl"] = provider.loopback_url("/v1");
  auto [ok, body] = commands.call("forward_ai_request", args);
  ASSERT_TRUE(ok) << body;
  // The call itself succeeds with a 429: the provider did answer, and the caller has to read the
  // status to learn that it refused.
  EXPECT_EQ(body["status"], 429);
  // Bytes that are not UTF-8 reach the pages as U+FFFD.
  EXPECT_EQ(body["body"], "{\"error\":{\"message\":\"slow down\"}}\xEF\xBF\xBD");

  // A redirect is not followed: the key headers never travel to another address.
  args["baseUrl"] = provider.loopback_url("/v1/moved");
  std::tie(ok, body) = commands.call("forward_ai_request", args);
  ASSERT_TRUE(ok) << body;
  EXPECT_EQ(body["status"], 302);
  // Two calls make two requests, so the redirect target added none.
  EXPECT_EQ(provider.server.received().size(), 2u);
}

TEST_F(Forwarding, ModelListsComeFromTheChosenSource) {
  testing::ProviderStandIn provider([](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"data":[]})", "application/json");
  });
  provider.set_key("custom", "key-custom");
  provider.set_key("gemini", "key-gemini");
  provider.set_key("deepseek", "key-deepseek");
  Commands commands(provider.services());

  struct Case {
    Json args;
    std::string path;
    std::string authorization;
    std::string goog_key;
  };
  // A custom base URL may already end in the chat path: "/v1/chat/completions/" loses that ending
  // and the slash, then gains "/models", giving "/v1/models". DeepSeek's URL has no version part
  // and gives "/models". Gemini needs no base URL and sends its key in x-goog-api-key.
  const std::vector<Case> cases = {
      {{{"provider", "custom"}, {"baseUrl", provider.loopback_url("/v1/chat/completions/")}, {"modelsSource", "custom"}},
       "/v1/models", "Bearer key-custom", ""},
      {{{"provider", "deepseek"}, {"baseUrl", "https://api.deepseek.com"}, {"modelsSource", "custom"}},
       "/models", "Bearer key-deepseek", ""},
      {{{"provider", "gemini"}, {"modelsSource", "gemini"}}, "/v1beta/models?pageSize=1000", "", "key-gemini"},
      // The public directory: no key for another provider, none when OpenRouter has none.
      {{{"provider", "deepseek"}, {"modelsSource", "openrouter"}}, "/api/v1/models", "", ""},
      {{{"provider", "openrouter"}, {"modelsSource", "openrouter"}}, "/api/v1/models", "", ""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].args.dump());
    Json args = cases[i].args;
    args["requestId"] = "m" + std::to_string(i);
    args["model"] = "";
    args["kind"] = "models";
    const auto [ok, body] = commands.call("forward_ai_request", args);
    ASSERT_TRUE(ok) << body;
    EXPECT_EQ(body["status"], 200);
    const auto received = provider.server.received();
    ASSERT_EQ(received.size(), i + 1);
    EXPECT_EQ(received.back().method, "GET");
    EXPECT_EQ(received.back().path, cases[i].path);
    EXPECT_EQ(received.back().header("Authorization"), cases[i].authorization);
    EXPECT_EQ(received.back().header("x-goog-api-key"), cases[i].goog_key);
  }

  // The key is added after Commands was built and after the same list was fetched without one. It
  // must still appear in the next request, so keys have to be looked up per request and not once
  // at registration.
  provider.set_key("openrouter", "key-openrouter");
  const auto [ok, body] = commands.call("forward_ai_request", {{"requestId", "m9"}, {"provider", "openrouter"},
                                                               {"model", ""}, {"kind", "models"},
                                                               {"modelsSource", "openrouter"}});
  ASSERT_TRUE(ok) << body;
  EXPECT_EQ(provider.server.received().back().header("Authorization"), "Bearer key-openrouter");
}

TEST_F(Forwarding, RequestsThatBreakTheRulesFailBeforeAnythingIsSent) {
  testing::ProviderStandIn provider([](const httplib::Request&, httplib::Response& res) { res.status = 200; });
  provider.set_key("custom", "k");
  provider.set_key("gemini", "k");
  Commands commands(provider.services());
  struct Case {
    std::string name;
    Json args;
    std::string failure;  // a CommandError code, or the start of a rejection text
  };
  const Json review = {{"requestId", "x"}, {"provider", "custom"}, {"model", "m"}, {"kind", "review"},
                       {"baseUrl", provider.loopback_url("/v1")}, {"body", "{}"}};
  // Lays the changes over a copy of a valid review request, so a case differs from it just in the
  // fields it names. A null value replaces the field and does not remove it: {"body", nullptr}
  // sends an explicit null.
  const auto with = [&](Json changes) {
    Json args = review;
    args.update(changes);
    return args;
  };
  // Most rules fail with a CommandError object, but the unknown kind is turned down while the
  // arguments are read and comes back as plain text. The "openai elsewhere" case uses the address
  // that is valid for the custom provider, so the refusal depends on the provider. The "no key"
  // case works because this test stores keys for custom and gemini alone. The body case is one
  // byte over kMaxForwardBodyBytes.
  const std::vector<Case> cases = {
      {"unknown provider", with({{"provider", "claude"}}), "unsupported_provider"},
      {"bad model", with({{"model", "a b"}}), "invalid_model"},
      {"plain http", with({{"baseUrl", "http://127.0.0.1:1/v1"}}), "invalid_base_url"},
      {"openai elsewhere", with({{"provider", "openai"}, {"baseUrl", provider.loopback_url("/v1")}}),
       "invalid_base_url"},
      {"no key", with({{"provider", "openai"}, {"baseUrl", nullptr}}), "missing_api_key"},
      {"no body", with({{"body", nullptr}}), "invalid_request"},
      {"body over 10 MB", with({{"body", std::string(kMaxForwardBodyBytes + 1, ' ')}}), "request_too_large"},
      {"unknown kind", with({{"kind", "chat"}}), "invalid args `kind`"},
      {"models without a source", with({{"kind", "models"}}), "invalid_request"},
      {"Gemini list for another provider", with({{"kind", "models"}, {"modelsSource", "gemini"}}),
       "invalid_request"},
      {"custom list of Gemini", with({{"provider", "gemini"}, {"kind", "models"}, {"modelsSource", "custom"}}),
       "invalid_request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [ok, body] = commands.call("forward_ai_request", c.args);
    EXPECT_FALSE(ok);
    // A rejection text carries more than the expected start, so it is compared by prefix, while a
    // code must match in full.
    if (body.is_object()) {
      EXPECT_EQ(body["code"], c.failure) << body;
      // The key is the single letter k, which also occurs inside ordinary words. Searching for it
      // with its quotes finds it just as a complete JSON string.
      EXPECT_EQ(body.dump().find("\"k\""), std::string::npos);
    } else {
      EXPECT_TRUE(body.get<std::string>().starts_with(c.failure)) << body;
    }
  }
  // Checked once after the loop: a single request sent by any case would remain in the list.
  EXPECT_TRUE(provider.server.received().empty());
}

TEST_F(Forwarding, AnswersOverTheLimitFail) {
  testing::ProviderStandIn provider([](const httplib::Request& req, httplib::Response& res) {
    // The path picks the size, so one server tests both sides of the limit: kMaxAnswerBytes + 1
    // must fail and exactly kMaxAnswerBytes must pass.
    const std::size_t size = req.path == "/big/chat/completions" ? kMaxAnswerBytes + 1 : kMaxAnswerBytes;
    res.set_content(std::string(size, 'x'), "text/plain");
  });
  provider.set_key("custom", "k");
  Commands commands(provider.services());
  Json args = {{"requestId", "big"}, {"provider", "custom"}, {"model", "m"}, {"kind", "review"}, {"body", "{}"},
               {"baseUrl", provider.loopback_url("/big")}};
  auto [ok, body] = commands.call("forward_ai_request", args);
  EXPECT_FALSE(ok);
  EXPECT_EQ(body["code"], "response_too_large");
  // Unlike the network and timeout failures, an oversized answer is not offered for a retry.
  EXPECT_EQ(body["retryable"], false);

  args["baseUrl"] = provider.loopback_url("/fits");
  std::tie(ok, body) = commands.call("forward_ai_request", args);
  ASSERT_TRUE(ok);
  // The full length shows that an answer at the limit arrives whole and is not cut.
  EXPECT_EQ(body["body"].get<std::string>().size(), kMaxAnswerBytes);
}

TEST_F(Forwarding, TransportFailuresCarryTheirCodes) {
  testing::ProviderStandIn provider([](const httplib::Request&, httplib::Response& res) { res.status = 200; });
  provider.set_key("custom", "k");
  Json args = {{"requestId", "t"}, {"provider", "custom"}, {"model", "m"}, {"kind", "review"}, {"body", "{}"}};

  // Nothing listens on this port, so the connection itself fails. The URL is https because plain
  // http would be refused as invalid_base_url before a connection is tried.
  args["baseUrl"] = "https://127.0.0.1:" + std::to_string(testing::unused_loopback_port()) + "/v1";
  auto [ok, body] = Commands(provider.services()).call("forward_ai_request", args);
  EXPECT_FALSE(ok);
  EXPECT_EQ(body["code"], "network");
  EXPECT_EQ(body["retryable"], true);

  util::HttpClientOptions short_wait = ai_client_options();
  // Starts from the real client options and shortens just the total time. The limit of 300 ms ends
  // well before the handler's 1000 ms sleep, so the timeout comes first with 700 ms to spare.
  short_wait.total_timeout = 300ms;
  testing::ProviderStandIn slow([](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(1000ms);
    res.status = 200;
  }, short_wait);
  slow.set_key("custom", "k");
  args["baseUrl"] = slow.loopback_url("/v1");
  std::tie(ok, body) = Commands(slow.services()).call("forward_ai_request", args);
  EXPECT_FALSE(ok);
  EXPECT_EQ(body["code"], "timeout");
  EXPECT_EQ(body["retryable"], true);
}

TEST_F(Forwarding, CancelEndsTheRequestInFlight) {
  // The handler runs on a server thread and shares these with the test; the mutex guards both
  // flags. They are declared before the provider, so they are destroyed after it and the handler's
  // references stay valid.
  std::mutex mutex;
  std::condition_variable changed;
  bool arrived = false;
  bool release = false;
  testing::ProviderStandIn provider([&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(mutex);
    arrived = true;
    changed.notify_all();
    // Waiting gives up the mutex, so the test can lock it and see arrived. The 20 s limit lets the
    // handler end even if an assertion leaves the test before release is set.
    changed.wait_for(lock, 20s, [&] { return release; });
    res.status = 200;
  });
  provider.set_key("custom", "k");
  Commands commands(provider.services());
  const Json args = {{"requestId", "run-1"}, {"provider", "custom"}, {"model", "m"}, {"kind", "review"},
                     {"body", "{}"}, {"baseUrl", provider.loopback_url("/v1")}};

  // The call blocks until its request ends, so it needs its own thread to leave this one free to
  // cancel.
  auto pending = std::async(std::launch::async, [&] { return commands.call("forward_ai_request", args); });
  {
    std::unique_lock lock(mutex);
    // The cancel must meet a request already at the server; sent sooner, it would test the
    // overtaking case further down. The predicate also covers a notification that came before this
    // wait began.
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return arrived; }));
  }
  const auto [cancel_ok, cancel_body] = commands.call("cancel_ai_request", {{"requestId", "run-1"}});
  EXPECT_TRUE(cancel_ok);
  EXPECT_EQ(cancel_body, nullptr);
  // The handler is still held at this point and would hold on for up to 20 s, so an end within 5 s
  // must come from the cancel. Checking for ready first also keeps get() from blocking.
  ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
  const auto [ok, body] = pending.get();
  EXPECT_FALSE(ok);
  EXPECT_EQ(body["code"], "cancelled");
  {
    std::lock_guard lock(mutex);
    // Lets the handler return now instead of waiting out its 20 s.
    release = true;
  }
  changed.notify_all();

  // A cancel that overtakes its request: the request never leaves.
  const auto [early_ok, early_body] = commands.call("cancel_ai_request", {{"requestId", "run-2"}});
  EXPECT_TRUE(early_ok);
  Json second = args;
  second["requestId"] = "run-2";
  // This uses a new id, run-2, because run-1 has already finished. The server's count stays at 1,
  // which is the request from run-1.
  const auto [late_ok, late_body] = commands.call("forward_ai_request", second);
  EXPECT_FALSE(late_ok);
  EXPECT_EQ(late_body["code"], "cancelled");
  EXPECT_EQ(provider.server.received().size(), 1u);
}

}  // namespace
}  // namespace sorvantide::ai
