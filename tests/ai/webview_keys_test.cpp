#include "ai/webview_keys.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "ai/providers.hpp"
#include "lib/dispatcher.hpp"
#include "lib/fake_app.hpp"
#include "lib/invoke.hpp"
#include "lib/startup.hpp"
#include "memory_credential_store.hpp"
#include "scoped_env.hpp"
#include "support/test_folder.hpp"
#include "util/json.hpp"

namespace sorvantide::ai {
namespace {

namespace fs = std::filesystem;

// The documented walk, written out plainly: every occurrence in order, every "{" after
// it up to the end of the text, the last record found winning. A stretch parses as every
// JSON from outside does, nested no deeper than util::kMaxJsonDepth.
std::optional<Json> reference_scan(std::string_view text) {
  const std::string_view key = "vantaproof_ai_config";
  std::optional<Json> found;
  for (auto at = text.find(key); at != std::string_view::npos; at = text.find(key, at + key.size())) {
    for (std::size_t open = at + key.size(); open < text.size(); ++open) {
      if (text[open] != '{') continue;
      int depth = 0;
      bool in_string = false;
      std::size_t close = std::string_view::npos;
      for (std::size_t i = open; i < text.size() && close == std::string_view::npos; ++i) {
        const char c = text[i];
        if (in_string) {
          if (c == '\\') ++i;
          else if (c == '"') in_string = false;
        } else if (c == '"') {
          in_string = true;
        } else if (c == '{') {
          ++depth;
        } else if (c == '}') {
          if (depth <= 1) close = i;
          else --depth;
        }
      }
      if (close == std::string_view::npos) continue;
      try {
        Json record = util::parse_json(text.substr(open, close - open + 1));
        if (record.is_object() && record.contains("providerApiKeyLists")) {
          found = std::move(record);
          break;
        }
      } catch (const Json::exception&) {
      }
    }
  }
  return found;
}

TEST(WebviewRecordScan, FixturesFindTheNewestCompleteRecord) {
  const std::string key = "vantaproof_ai_config";
  struct Case {
    std::string name;
    std::string text;
    Json expected;  // null: no record
  };
  const std::vector<Case> cases = {
      {"second of three, the third cut off",
       key + "\x01{\"provider\":\"gemini\"}" + key + "\x02\x10{\"providerApiKeyLists\":{\"gemini\":[\"a\"]},\"n\":2}" +
           key + "{\"providerApiKeyLists\":{\"gemini\":[\"a\",\"b\"",
       {{"providerApiKeyLists", {{"gemini", {"a"}}}}, {"n", 2}}},
      {"closing brace inside a string",
       key + "{\"note\":\"a } b \\\" }\",\"providerApiKeyLists\":{}}trailing}",
       {{"note", "a } b \" }"}, {"providerApiKeyLists", Json::object()}}},
      {"record nested in another object",
       key + "{\"x\":1,\"inner\":{\"providerApiKeyLists\":{\"openai\":[]}}",
       {{"providerApiKeyLists", {{"openai", Json::array()}}}}},
      {"record before the first occurrence only", "{\"providerApiKeyLists\":{}}" + key + "{\"a\":1}", nullptr},
      {"occurrence inside the record's own text",
       key + "{\"providerApiKeyLists\":{},\"k\":\"" + key + "\"}",
       {{"providerApiKeyLists", Json::object()}, {"k", key}}},
      {"later occurrence with a record found after a still later one",
       key + "{\"providerApiKeyLists\":{\"a\":[]}}" + key + "junk" + key + "{\"x\":{}}" +
           "{\"providerApiKeyLists\":{\"b\":[]}}",
       {{"providerApiKeyLists", {{"b", Json::array()}}}}},
      {"no occurrence", "{\"providerApiKeyLists\":{}}", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = newest_settings_record(c.text);
    EXPECT_EQ(found.value_or(nullptr), c.expected);
    EXPECT_EQ(reference_scan(c.text).value_or(nullptr), c.expected);
  }
}

// Texts made of the pieces that matter to the walk, in random order: the scan must give
// exactly what the plain walk gives.
TEST(WebviewRecordScan, AgreesWithThePlainWalkOnRandomLogs) {
  const std::vector<std::string> pieces = {
      "vantaproof_ai_config", "{", "}", "\"", "\\", ",", ":", "x", "\"providerApiKeyLists\":", "{}", "[]", "\"k\"",
      "{\"providerApiKeyLists\":{\"gemini\":[\"a\"]}}", "{\"providerApiKeyLists\":", "\"}\"", "1",
      // Nesting, arrays around objects, escaped quotes and braces inside strings.
      "[", "]", "{\"a\":", "[{", "}]", "\\\"", "\"{\"", "\"\\u0022{\"", "\u00e9"};
  std::mt19937 random(20261217);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 60);
  int with_record = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (int i = length(random); i > 0; --i) text += pieces[pick(random)];
    const auto expected = reference_scan(text);
    with_record += expected.has_value();
    ASSERT_EQ(newest_settings_record(text).value_or(nullptr), expected.value_or(nullptr)) << text;
  }
  EXPECT_GT(with_record, 100);  // the pieces do make records often enough to compare
}

// The shapes that made the scan quadratic: thousands of nested objects after the last
// record, each one a stretch of its own that runs to the end. Each is decided once here;
// the answers are those of the plain walk.
TEST(WebviewRecordScan, DeepNestingAfterTheRecordStillFindsIt) {
  const std::string key = "vantaproof_ai_config";
  const std::string record = R"({"providerApiKeyLists":{"gemini":["a","b"]}})";
  const auto nest = [](std::size_t depth, const std::string& inside) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "{\"n\":";
    text += inside;
    for (std::size_t i = 0; i < depth; ++i) text += "}";
    return text;
  };
  struct Case {
    std::string name;
    std::string text;
    Json expected;
  };
  const std::vector<Case> cases = {
      {"20,000 closed nested objects after the record", key + record + key + nest(20'000, "1"), Json::parse(record)},
      {"20,000 nested objects never closed", key + record + key + nest(20'000, "1").substr(0, 5 * 20'000),
       Json::parse(record)},
      {"a record inside 70 levels: too deep for the outer stretches, found as the inner one",
       key + nest(70, record), Json::parse(record)},
      {"a record nested deeper than JSON from outside may be", key + "{\"providerApiKeyLists\":" + nest(70, "1") + "}",
       nullptr},
      {"the record's braces inside strings of a later stretch", key + record + key + "{\"s\":\"" + record + "\"}",
       Json::parse(record)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(newest_settings_record(c.text).value_or(nullptr), c.expected);
    if (c.text.size() < 10'000) {
      EXPECT_EQ(reference_scan(c.text).value_or(nullptr), c.expected);
    }
  }
}

class WebviewKeys : public ::testing::Test {
 protected:
  WebviewKeys()
      : root("webview-keys"),
        log_path(root / "data" / "com.vantaproof.app" / "EBWebView" / "Default" / "Local Storage" / "leveldb" /
                 "000003.log"),
        settings_path(root / "home" / ".vantaproof" / "config.json"),
        credentials(std::make_shared<testing::MemoryCredentialStore>()),
        app(lib::default_window_configs()) {
    env.set("HOME", (root / "home").string());
    env.set("XDG_DATA_HOME", (root / "data").string());
    for (const char* name : testing::kProviderKeyVariables) env.clear(name);
    register_webview_key_commands(table, credentials);
  }

  void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // A log with LevelDB-like framing around one record.
  void write_log(const Json& record) {
    using namespace std::string_literals;
    write(log_path, "\x00\x01\xff\xfe_sorvantide\x00\x01vantaproof_ai_config\x01"s + record.dump() + "\x00\x9c"s);
  }
  // {ok, the reply as the page receives it}; dump() of it keeps the members' order.
  std::pair<bool, OrderedJson> call() {
    lib::Dispatcher dispatcher(table, app);
    const auto outcome = lib::invoke_and_wait(dispatcher, "migrate_vantaproof_webview_keys", Json::object());
    EXPECT_TRUE(outcome.handled);
    return {outcome.ok, OrderedJson::parse(outcome.body())};
  }
  std::optional<std::string> stored(const std::string& provider) const {
    const auto found = credentials->entries.find({std::string(kCredentialService), provider});
    if (found == credentials->entries.end()) return std::nullopt;
    return found->second;
  }

  testing::TestFolder root;
  fs::path log_path;
  fs::path settings_path;
  testing::ScopedEnv env;
  std::shared_ptr<testing::MemoryCredentialStore> credentials;
  lib::CommandTable table;
  testing::FakeApp app;
};

TEST_F(WebviewKeys, KeysOfLongerListsReachTheStoreUnlessItHoldsOne) {
  const Json file = {{"providerApiKeyLists", {{"gemini", {"g1", "g2"}}, {"openai", {"o1"}}}}};
  const Json record = {
      {"providerApiKeyLists",
       {{"gemini", {"g1", "g2", "g3"}}, {"openai", {"o1", "o2", "o3"}}, {"deepseek", {"d1"}}, {"claude", {"c1", "c2"}},
        {"azure", {" ", "a2"}}, {"custom", {"u1"}}, {"openrouter", {std::string("r1\nr2")}}}},
      {"activeProviderApiKeyIndexes", {{"gemini", 1}, {"openai", 5}, {"deepseek", -1}, {"claude", 1}, {"custom", 1.5}}},
  };
  write(settings_path, file.dump());
  write_log(record);
  auto [ok, body] = call();
  ASSERT_TRUE(ok) << body;
  EXPECT_EQ(body.dump(), R"({"migrated":true,"geminiKeyCount":3})");
  EXPECT_EQ(stored("gemini"), "g2");
  EXPECT_EQ(stored("openai"), std::nullopt);    // active index 5 of three keys
  EXPECT_EQ(stored("deepseek"), "d1");          // -1 counts as 0; no list in the file
  EXPECT_EQ(stored("custom"), "u1");            // 1.5 counts as 0
  EXPECT_EQ(stored("claude"), std::nullopt);    // not a provider of this application
  EXPECT_EQ(stored("azure"), std::nullopt);     // a blank key is passed over
  EXPECT_EQ(stored("openrouter"), std::nullopt);  // so is one no request could carry

  // The same again with keys already in the store: nothing changes.
  credentials->entries.clear();
  credentials->entries[{std::string(kCredentialService), "gemini"}] = "mine";
  credentials->entries[{std::string(kCredentialService), "deepseek"}] = "mine too";
  credentials->entries[{std::string(kCredentialService), "custom"}] = "mine as well";
  std::tie(ok, body) = call();
  ASSERT_TRUE(ok) << body;
  EXPECT_EQ(body.dump(), R"({"migrated":false,"geminiKeyCount":3})");
  EXPECT_EQ(stored("gemini"), "mine");
}

TEST_F(WebviewKeys, InvalidBytesBeforeTheRecordDoNotStopTheScan) {
  write(settings_path, R"({"providerApiKeyLists":{"gemini":["a","b","c","d"]}})");
  write(log_path, std::string("\xc3\x28\xff\xe2\x82") + "vantaproof_ai_config\xf0\x9f" +
                      R"({"providerApiKeyLists":{"openai":["o1"]}})");
  const auto [ok, body] = call();
  ASSERT_TRUE(ok) << body;
  EXPECT_EQ(body.dump(), R"({"migrated":true,"geminiKeyCount":4})");
  EXPECT_EQ(stored("openai"), "o1");
}

TEST_F(WebviewKeys, MissingFilesAndRecordsGiveNothingToDo) {
  struct Case {
    std::string name;
    std::optional<std::string> log;
    std::optional<std::string> settings;
  };
  const std::vector<Case> cases = {
      {"no log", std::nullopt, "{}"},
      {"no settings file", "vantaproof_ai_config{\"providerApiKeyLists\":{\"openai\":[\"o\"]}}", std::nullopt},
      {"no record", "vantaproof_ai_config{\"provider\":\"openai\"}", "{}"},
      {"key lists not an object", "vantaproof_ai_config{\"providerApiKeyLists\":[\"o\"]}", "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(log_path);
    fs::remove(settings_path);
    if (c.log) write(log_path, *c.log);
    if (c.settings) write(settings_path, *c.settings);
    const auto [ok, body] = call();
    ASSERT_TRUE(ok) << body;
    EXPECT_EQ(body.dump(), R"({"migrated":false,"geminiKeyCount":0})");
    EXPECT_TRUE(credentials->entries.empty());
  }
}

TEST_F(WebviewKeys, FailuresOfTheSettingsFileAndTheFoldersEndTheCommand) {
  write_log({{"providerApiKeyLists", {{"openai", {"o1"}}}}});
  write(settings_path, "{not json");
  auto [ok, body] = call();
  EXPECT_FALSE(ok);
  EXPECT_EQ(body["code"], "vantaproof_config_error");
  EXPECT_TRUE(credentials->entries.empty());

  env.clear("HOME");
  env.clear("XDG_DATA_HOME");
  std::tie(ok, body) = call();
  EXPECT_FALSE(ok);
  EXPECT_EQ(body["code"], "config_path_error");
  EXPECT_TRUE(body["message"].get<std::string>().starts_with("Local data folder is unavailable: ")) << body;
}

}  // namespace
}  // namespace sorvantide::ai
