#include "ai/call_ai.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "lib/dispatcher.hpp"
#include "lib/fake_app.hpp"
#include "lib/invoke.hpp"
#include "lib/startup.hpp"
#include "provider_stand_in.hpp"
#include "scoped_env.hpp"

namespace sorvantide::ai {
namespace {

using namespace std::chrono_literals;

// One scripted answer. The defaults let a case name just what differs: {503, "{}"} keeps the JSON
// content type.
struct Reply {
  int status = 200;
  std::string body;
  std::string type = "application/json";
};

// The spaces around OK have a use: the tests expect " OK " back, so an answer that gets trimmed on
// the way fails them.
const std::string kChatAnswer = R"({"choices":[{"message":{"role":"assistant","content":" OK "}}]})";
// The text is split over two parts, so the expected "OK" shows that parts are joined with nothing
// between them.
const std::string kGeminiAnswer = R"({"candidates":[{"content":{"parts":[{"text":"O"},{"text":"K"}]}}]})";

// A provider that answers from a script, one reply per request, then the usual answer.
class ScriptedProvider {
 public:
  // The handler uses mutex_ and script_, which are declared after stand_in and so are built later.
  // No request may arrive before the constructor body is reached.
  ScriptedProvider()
      : stand_in([this](const httplib::Request& req, httplib::Response& res) {
          Reply reply;
          {
            std::lock_guard lock(mutex_);
            if (!script_.empty()) {
              reply = script_.front();
              script_.pop_front();
            } else {
              // The path picks the answer's format: Gemini's paths hold ":generateContent", while
              // the other providers are asked at a path ending in the chat form and read the chat
              // answer.
              reply.body = req.path.find(":generateContent") != std::string::npos ? kGeminiAnswer : kChatAnswer;
            }
          }
          res.status = reply.status;
          res.set_content(reply.body, reply.type);
        }),
        app_(lib::default_window_configs()) {
    // A key set in the environment of the machine running the tests could otherwise satisfy the
    // "no key" case.
    for (const char* name : testing::kProviderKeyVariables) env_.clear(name);
    // Each key contains its provider's id, so a header check also shows that no other provider's
    // key was sent.
    for (const char* id : {"openai", "openrouter", "deepseek", "gemini", "azure", "custom"}) {
      stand_in.set_key(id, std::string("key-of-") + id);
    }
    register_gateway_commands(table_, stand_in.services());
  }

  // Drops whatever is left of an earlier script. A script needs to hold just the unusual replies:
  // {{503, "{}"}} means one failure, then success.
  void script(std::vector<Reply> replies) {
    std::lock_guard lock(mutex_);
    script_.assign(replies.begin(), replies.end());
  }
  // {ok, reply as JSON}
  std::pair<bool, Json> call(Json request) {
    lib::Dispatcher dispatcher(table_, app_);
    const auto outcome = lib::invoke_and_wait(dispatcher, "call_ai", Json{{"request", std::move(request)}});
    EXPECT_TRUE(outcome.answered);
    // On success the body is the answer as a JSON string. On failure it is the error record, or
    // plain text when the argument could not be decoded.
    return {outcome.ok, Json::parse(outcome.body())};
  }
  // The list grows over the provider's whole life, so a test that reuses one provider must count
  // the requests of its earlier calls too.
  std::vector<testing::ReceivedRequest> received() const { return stand_in.server.received(); }

  testing::ProviderStandIn stand_in;

 private:
  testing::ScopedEnv env_;
  lib::CommandTable table_;
  testing::FakeApp app_;
  std::mutex mutex_;
  // Guarded by mutex_: the test fills it while the server's handler takes replies from its front.
  std::deque<Reply> script_;
};

// Members of `extra` overwrite those of the same name and add new ones: {{"jsonMode", true}}
// replaces the false, and baseUrl is absent unless a case gives it.
Json request_for(const std::string& provider, const std::string& model, Json extra = Json::object()) {
  Json request = {{"provider", provider}, {"model", model}, {"prompt", "Reply with OK only."}, {"jsonMode", false}};
  request.update(extra);
  return request;
}

// The defaults fit a failure that no provider status belongs to: status is then JSON null, not 0.
// Tests compare the whole record, so an additional member would fail them.
Json error(const std::string& code, const std::string& message, Json status = nullptr, bool retryable = false) {
  return Json{{"code", code}, {"message", message}, {"status", status}, {"retryable", retryable}};
}

TEST(CallAi, InputIsCheckedBeforeAnyRequest) {
  ScriptedProvider provider;
  struct Case {
    std::string name;
    Json request;
    Json failure;
  };
  // The order of the checks shows in the two large prompts. With kMaxPromptBytes + 5 spaces the
  // prompt is over the limit, yet it is reported as empty, so white space is judged before size.
  // With kMaxPromptBytes + 1 letters the size error appears. The Gemini prefix is case-sensitive,
  // so "Gemini-2.5-flash" is refused.
  const std::vector<Case> cases = {
      {"capital letter in the provider", request_for("OpenAI", "gpt-4o"),
       error("unsupported_provider", "Unsupported AI provider: OpenAI")},
      {"space in the model", request_for("custom", "gpt 4o"),
       error("invalid_model", "Model name contains unsupported characters.")},
      {"Gemini model name", request_for("gemini", "Gemini-2.5-flash"),
       error("invalid_model", "Gemini model names must start with 'gemini-'.")},
      {"prompt of white space", request_for("custom", "m", {{"prompt", " \n\t"}}),
       error("invalid_prompt", "Prompt must not be empty.")},
      {"large prompt of white space", request_for("custom", "m", {{"prompt", std::string(kMaxPromptBytes + 5, ' ')}}),
       error("invalid_prompt", "Prompt must not be empty.")},
      {"prompt one byte over", request_for("custom", "m", {{"prompt", std::string(kMaxPromptBytes + 1, 'x')}}),
       error("prompt_too_large", "Prompt is larger than the 10 MB desktop safety limit.")},
      {"address of another host", request_for("openai", "gpt-4o", {{"baseUrl", "https://example.com/v1"}}),
       error("invalid_base_url", "OpenAI must use the official https://api.openai.com endpoint.")},
      {"no key", request_for("openai", "gpt-4o"), error("missing_api_key", "API key for openai is not configured.")},
  };
  provider.stand_in.set_key("openai", "k");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case is found by its name, which must match the table. It has to come last among the
    // openai cases, since nothing puts the key back.
    if (c.name == "no key") provider.stand_in.credentials->entries.erase({"com.sorvantide.translator", "openai"});
    const auto [ok, body] = provider.call(c.request);
    EXPECT_FALSE(ok);
    EXPECT_EQ(body, c.failure);
  }
  // Checked once for the whole table, because the provider keeps its records from one case to the
  // next.
  EXPECT_TRUE(provider.received().empty());
  EXPECT_TRUE(provider.stand_in.recorded_waits().empty());
}

TEST(CallAi, TheArgumentDecodesAsARecordOrItsArrayForm) {
  ScriptedProvider provider;
  const std::string base = provider.stand_in.loopback_url("/v1");
  struct Case {
    std::string name;
    Json request;
    std::string rejection;  // empty: the call succeeds
  };
  // In the record form baseUrl may be missing and an unknown key is ignored, but jsonMode is
  // required. The array form goes by position, with baseUrl fourth and jsonMode fifth, and can
  // leave nothing out: null fills the unused sixth place, and five elements are refused.
  const std::vector<Case> cases = {
      {"no baseUrl nor apiVersion, an unknown key", request_for("openai", "gpt-4o", {{"extra", 1}}), ""},
      {"array of six", Json::array({"custom", "m", "hi", base, true, nullptr}), ""},
      {"no jsonMode",
       Json{{"provider", "custom"}, {"model", "m"}, {"prompt", "hi"}, {"baseUrl", base}},
       "missing field `jsonMode`"},
      {"array of five", Json::array({"custom", "m", "hi", base, true}), "expected struct AiRequest with 6 elements"},
      {"text", "custom", "expected struct AiRequest"},
      {"wrong type", request_for("custom", "m", {{"jsonMode", "yes"}}), "field `jsonMode`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [ok, body] = provider.call(c.request);
    if (c.rejection.empty()) {
      EXPECT_TRUE(ok) << body;
      EXPECT_EQ(body, " OK ");
    } else {
      EXPECT_FALSE(ok);
      // A decoding failure is a plain text, not an error record. The assertion ends the test here,
      // before get<std::string>() would throw on another type.
      ASSERT_TRUE(body.is_string()) << body;
      EXPECT_TRUE(body.get<std::string>().starts_with("invalid args `request` for command `call_ai`: ")) << body;
      EXPECT_NE(body.get<std::string>().find(c.rejection), std::string::npos) << body;
    }
  }
}

// Among the Gemini cases, the model decides whether a thinking budget of 0 is sent:
// gemini-2.0-flash gets none, while gemini-3.5-flash and a name with THINKING in any place, here
// in capitals, do.
TEST(CallAi, EachProviderGetsItsOwnWireFormat) {
  ScriptedProvider provider;
  // Json::array is spelled out because nlohmann's library turns a braced list made up of name and
  // value pairs into an object.
  const Json messages = Json::array({{{"role", "user"}, {"content", "Reply with OK only."}}});
  const Json gemini_contents = Json::array({{{"parts", Json::array({{{"text", "Reply with OK only."}}})}}});
  struct Case {
    std::string name;
    Json request;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    Json body;
    std::string answer;
  };
  // Azure and Gemini carry the model in the path, so their bodies have no "model". Azure's key
  // goes out under two header names. A custom address that already ends in /chat/completions is
  // not extended again, and its model keeps its outer spaces. DeepSeek's base ends in /v1/, yet
  // the request goes to /chat/completions.
  const std::vector<Case> cases = {
      {"azure, json, no API version",
       request_for("azure", "gpt-4o", {{"baseUrl", "https://myres.openai.azure.com/"}, {"jsonMode", true}}),
       "/openai/deployments/gpt-4o/chat/completions?api-version=2024-02-15-preview",
       {{"api-key", "key-of-azure"}, {"Ocp-Apim-Subscription-Key", "key-of-azure"}, {"Authorization", ""}},
       {{"messages", messages}, {"temperature", 0.1}, {"max_tokens", 4096},
        {"response_format", {{"type", "json_object"}}}},
       " OK "},
      {"openai", request_for("openai", "gpt-4o"), "/v1/chat/completions",
       {{"Authorization", "Bearer key-of-openai"}},
       {{"model", "gpt-4o"}, {"messages", messages}, {"max_tokens", 4096}}, " OK "},
      {"openrouter, json", request_for("openrouter", "openai/gpt-4o", {{"jsonMode", true}}), "/api/v1/chat/completions",
       {{"Authorization", "Bearer key-of-openrouter"}},
       {{"model", "openai/gpt-4o"}, {"messages", messages}, {"max_tokens", 4096},
        {"response_format", {{"type", "json_object"}}}},
       " OK "},
      {"custom, model untrimmed",
       request_for("custom", " local-model ", {{"baseUrl", provider.stand_in.loopback_url("/v1/chat/completions")}}),
       "/v1/chat/completions", {{"Authorization", "Bearer key-of-custom"}},
       {{"model", " local-model "}, {"messages", messages}, {"max_tokens", 4096}}, " OK "},
      {"deepseek", request_for("deepseek", "deepseek-chat", {{"baseUrl", "https://api.deepseek.com/v1/"}}),
       "/chat/completions", {{"Authorization", "Bearer key-of-deepseek"}},
       {{"model", "deepseek-chat"}, {"messages", messages}, {"thinking", {{"type", "disabled"}}}, {"max_tokens", 4096}},
       " OK "},
      {"gemini 2.0, json", request_for("gemini", "gemini-2.0-flash", {{"jsonMode", true}}),
       "/v1beta/models/gemini-2.0-flash:generateContent", {{"x-goog-api-key", "key-of-gemini"}, {"Authorization", ""}},
       {{"contents", gemini_contents},
        {"generationConfig", {{"maxOutputTokens", 4096}, {"responseMimeType", "application/json"}}}},
       "OK"},
      {"gemini 3.5 without thinking", request_for("gemini", "gemini-3.5-flash"),
       "/v1beta/models/gemini-3.5-flash:generateContent", {{"x-goog-api-key", "key-of-gemini"}},
       {{"contents", gemini_contents},
        {"generationConfig", {{"maxOutputTokens", 4096}, {"thinkingConfig", {{"thinkingBudget", 0}}}}}},
       "OK"},
      {"gemini thinking in capitals", request_for("gemini", "gemini-exp-THINKING"),
       "/v1beta/models/gemini-exp-THINKING:generateContent", {{"x-goog-api-key", "key-of-gemini"}},
       {{"contents", gemini_contents},
        {"generationConfig", {{"maxOutputTokens", 4096}, {"thinkingConfig", {{"thinkingBudget", 0}}}}}},
       "OK"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const auto [ok, body] = provider.call(c.request);
    ASSERT_TRUE(ok) << body;
    EXPECT_EQ(body, c.answer);
    const auto received = provider.received();
    // Request i + 1 belongs to case i, since each case sends exactly one. The assertion also
    // protects back(), which is undefined on an empty list.
    ASSERT_EQ(received.size(), i + 1);
    const auto& request = received.back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, c.path);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), "Sorvantide");
    // Where Authorization is expected to be empty, the key travels in a header of the provider's
    // own.
    for (const auto& [name, value] : c.headers) EXPECT_EQ(request.header(name), value) << name;
    // Comparing parsed JSON ignores the order of members but still catches one too many or one too
    // few.
    EXPECT_EQ(Json::parse(request.body), c.body);
  }
}

TEST(CallAi, AttemptsAndBackOffFollowTheStatuses) {
  const Json over_quota = R"({"error":{"message":"quota"}})"_json;
  struct Case {
    std::string name;
    std::vector<Reply> script;
    bool ok;
    // A null here stands for the network_error record, whose message is checked in part further
    // down.
    Json outcome;  // the answer text, or the error record
    std::vector<std::chrono::milliseconds> waits;
  };
  // Waits double from 1500 ms, and the fourth attempt is the last. Scripts that must fail to the
  // end therefore hold four replies: with three, the fourth request would get the usual answer and
  // succeed. An error code of 429 inside a 200 body is retried too, but the record keeps status
  // 200. A 500 with an HTML page is not retried, although a 500 with a JSON body is.
  const std::vector<Case> cases = {
      {"429 every time", std::vector<Reply>(4, Reply{429, over_quota.dump()}), false,
       error("provider_error", "quota", 429, true), {1500ms, 3000ms, 6000ms}},
      {"503 then 200", {{503, "{}"}}, true, " OK ", {1500ms}},
      {"408 and 500 then 200", {{408, "{}"}, {500, "{}"}}, true, " OK ", {1500ms, 3000ms}},
      {"401", {{401, over_quota.dump()}}, false, error("provider_error", "quota", 401, false), {}},
      {"2xx that is not JSON", {{200, "OK", "text/plain"}}, false, nullptr, {}},
      {"200 with an error body whose code is 429",
       std::vector<Reply>(4, Reply{200, R"({"error":{"message":"quota","code":429}})"}), false,
       error("provider_error", "quota", 200, true), {1500ms, 3000ms, 6000ms}},
      {"500 with an HTML page", {{500, "<html>Bad gateway</html>", "text/html"}}, false, nullptr, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new provider for each case, so that unused replies, requests and waits do not leak into
    // the next one.
    ScriptedProvider provider;
    provider.script(c.script);
    const auto [ok, body] = provider.call(request_for("openai", "gpt-4o"));
    EXPECT_EQ(ok, c.ok) << body;
    if (c.outcome.is_null()) {
      EXPECT_EQ(body["code"], "network_error");
      EXPECT_EQ(body["retryable"], false);
      EXPECT_EQ(body["status"], nullptr);
      // Just the address is looked for; the rest of the message is left open.
      EXPECT_NE(body["message"].get<std::string>().find("https://api.openai.com/v1/chat/completions"),
                std::string::npos);
    } else {
      EXPECT_EQ(body, c.outcome);
    }
    EXPECT_EQ(provider.stand_in.recorded_waits(), c.waits);
    // The first attempt has no wait before it: three waits mean four requests, and no wait means
    // one.
    EXPECT_EQ(provider.received().size(), c.waits.size() + 1);
  }
}

// No response exists here, so status is null as with an unreadable body, and the code is the same
// network_error. The difference is that this failure is retryable.
TEST(CallAi, ARefusedConnectionIsRetriedLikeAServerError) {
  ScriptedProvider provider;
  const std::string closed = "https://127.0.0.1:" + std::to_string(testing::unused_loopback_port()) + "/v1";
  const auto [ok, body] = provider.call(request_for("custom", "m", {{"baseUrl", closed}}));
  EXPECT_FALSE(ok);
  EXPECT_EQ(body["code"], "network_error");
  EXPECT_EQ(body["retryable"], true);
  EXPECT_EQ(body["status"], nullptr);
  // The whole record is searched as text, so the key may not turn up in any member.
  EXPECT_EQ(body.dump().find("key-of-custom"), std::string::npos);
  EXPECT_EQ(provider.stand_in.recorded_waits(), (std::vector<std::chrono::milliseconds>{1500ms, 3000ms, 6000ms}));
}

TEST(CallAi, ErrorBodiesAndEmptyAnswersGiveTheirMessages) {
  struct Case {
    std::string name;
    std::string provider;
    Reply reply;
    Json outcome;
  };
  // The message is taken from error.message, even when that is empty, or from a top-level
  // "message"; other shapes get the fixed text. An error object wins over an answer beside it, but
  // an error of null does not count. The record's status is the HTTP status, so a body with code
  // 400 sent with 200 reports 200. A single space is an answer, while an empty text is not. Gemini
  // parts without text are skipped: "a" and "b" around one give "ab".
  const std::vector<Case> cases = {
      {"error message", "openai", {400, R"({"error":{"message":"bad request"}})"},
       error("provider_error", "bad request", 400)},
      {"empty error message", "openai", {400, R"({"error":{"message":""}})"}, error("provider_error", "", 400)},
      {"top-level message", "openai", {404, R"({"message":"no such model"})"}, error("provider_error", "no such model", 404)},
      {"error as plain text", "openai", {403, R"({"error":"forbidden"})"},
       error("provider_error", "AI provider returned an error.", 403)},
      {"array body", "openai", {422, R"([1,2])"}, error("provider_error", "AI provider returned an error.", 422)},
      {"empty content", "openai", {200, R"({"choices":[{"message":{"content":""}}]})"},
       error("empty_provider_response", "The provider returned no text response.")},
      {"no choices at Azure", "azure", {200, R"({"choices":[]})"},
       error("empty_provider_response", "Azure OpenAI returned no text response.")},
      {"content not text at DeepSeek", "deepseek", {200, R"({"choices":[{"message":{"content":null}}]})"},
       error("empty_provider_response", "DeepSeek returned no text response.")},
      {"error body with status 200", "openai", {200, R"({"error":{"message":"Provider returned error","code":400}})"},
       error("provider_error", "Provider returned error", 200)},
      {"Gemini error body with status 200", "gemini",
       {200, R"({"error":{"code":400,"message":"User location is not supported","status":"FAILED_PRECONDITION"}})"},
       error("provider_error", "User location is not supported", 200)},
      {"error body beside a text", "openai",
       {200, R"({"choices":[{"message":{"content":"{}"}}],"error":{"message":"partial"}})"},
       error("provider_error", "partial", 200)},
      {"error member null beside a text", "openai", {200, R"({"choices":[{"message":{"content":"{}"}}],"error":null})"}, "{}"},
      {"content of one space", "openai", {200, R"({"choices":[{"message":{"content":" "}}]})"}, " "},
      {"Gemini parts around one without text", "gemini",
       {200, R"({"candidates":[{"content":{"parts":[{"text":"a"},{"inlineData":{}},{"text":"b"}]}}]})"}, "ab"},
      {"Gemini without candidates", "gemini", {200, R"({"promptFeedback":{"blockReason":"SAFETY"}})"},
       error("empty_provider_response", "Gemini returned no text. The prompt may have been blocked.")},
      {"Gemini parts without text", "gemini", {200, R"({"candidates":[{"content":{"parts":[{"x":1}]}}]})"},
       error("empty_provider_response", "Gemini returned no text. The prompt may have been blocked.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedProvider provider;
    provider.script({c.reply});
    // Gemini would refuse the name gpt-4o. The model chosen for it has no thinking budget, so a
    // second request without one cannot disturb the count below.
    const std::string model = c.provider == "gemini" ? "gemini-2.0-flash" : "gpt-4o";
    // Azure needs the address of a resource. For the others, null works like a missing baseUrl.
    const Json base_url = c.provider == "azure" ? Json("https://myres.openai.azure.com") : Json(nullptr);
    const auto [ok, body] = provider.call(request_for(c.provider, model, {{"baseUrl", base_url}}));
    // The type of the expected outcome tells the two apart: a string is an answer, an object is an
    // error record.
    EXPECT_EQ(ok, c.outcome.is_string()) << body;
    EXPECT_EQ(body, c.outcome);
    // None of these replies is retried, not even a 200 that holds no text.
    EXPECT_EQ(provider.received().size(), 1u);
  }
}

TEST(CallAi, GeminiAsksAgainWithoutThinkingAfterA400) {
  const std::string refused = R"({"error":{"message":"thinking budget not supported"}})";
  struct Case {
    std::string name;
    std::string model;
    std::vector<Reply> script;
    Json outcome;
    std::size_t requests;
  };
  // The repeat without thinking belongs to the same attempt. In the third case the replies are
  // 400, 503 and the usual answer: the first request asks with thinking, the second without, and
  // the third is the new attempt that the 503 leads to. Hence three requests.
  const std::vector<Case> cases = {
      {"second answer used", "gemini-2.5-pro", {{400, refused}}, "OK", 2},
      {"second 400 fails the call", "gemini-2.5-pro", {{400, refused}, {400, refused}},
       error("provider_error", "thinking budget not supported", 400), 2},
      {"second 503 is retried as a new attempt", "gemini-2.5-pro", {{400, refused}, {503, "{}"}}, "OK", 3},
      {"no thinking config, no second request", "gemini-2.0-flash", {{400, refused}},
       error("provider_error", "thinking budget not supported", 400), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedProvider provider;
    provider.script(c.script);
    // JSON mode puts responseMimeType into the first request, so the test can see that the repeat
    // keeps it.
    const auto [ok, body] = provider.call(request_for("gemini", c.model, {{"jsonMode", true}}));
    EXPECT_EQ(ok, c.outcome.is_string()) << body;
    EXPECT_EQ(body, c.outcome);
    const auto received = provider.received();
    ASSERT_EQ(received.size(), c.requests);
    // Just the first two requests are compared; what a new attempt sends after a 503 is not fixed
    // here.
    if (c.requests >= 2) {
      const Json first = Json::parse(received[0].body);
      const Json second = Json::parse(received[1].body);
      EXPECT_TRUE(first["generationConfig"].contains("thinkingConfig"));
      // Equality with the whole object shows both that thinkingConfig is gone and that the other
      // settings stayed.
      EXPECT_EQ(second["generationConfig"],
                (Json{{"maxOutputTokens", 4096}, {"responseMimeType", "application/json"}}));
      EXPECT_EQ(second["contents"], first["contents"]);
      EXPECT_EQ(received[1].path, received[0].path);
      EXPECT_EQ(received[1].header("x-goog-api-key"), "key-of-gemini");
    }
  }
}

// The limit is inclusive. Together with the "prompt one byte over" case, this fixes both sides of
// it.
TEST(CallAi, APromptOfExactlyTheLimitIsSent) {
  ScriptedProvider provider;
  const std::string prompt(kMaxPromptBytes, 'p');
  const auto [ok, body] =
      provider.call(request_for("custom", "m", {{"prompt", prompt}, {"baseUrl", provider.stand_in.loopback_url("/")}}));
  ASSERT_TRUE(ok) << body;
  const auto received = provider.received();
  ASSERT_EQ(received.size(), 1u);
  // A base address of just "/" gives no double slash.
  EXPECT_EQ(received[0].path, "/chat/completions");
  // Comparing sizes keeps a failure readable: it prints two numbers, not the whole prompt.
  EXPECT_EQ(Json::parse(received[0].body)["messages"][0]["content"].get<std::string>().size(), kMaxPromptBytes);
}

}  // namespace
}  // namespace sorvantide::ai
