#include "ai/vantaproof_config.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "ai/providers.hpp"
#include "lib/dispatcher.hpp"
#include "lib/fake_app.hpp"
#include "lib/invoke.hpp"
#include "lib/startup.hpp"
#include "memory_credential_store.hpp"
#include "scoped_env.hpp"
#include "support/test_folder.hpp"

namespace sorvantide::ai {
namespace {

namespace fs = std::filesystem;

class VantaProofConfig : public ::testing::Test {
 protected:
  VantaProofConfig()
      : home("vantaproof-home"),
        config_path(home / ".vantaproof" / "config.json"),
        credentials(std::make_shared<testing::MemoryCredentialStore>()),
        app(lib::default_window_configs()) {
    env.set("HOME", home.path().string());
    for (const char* name : testing::kProviderKeyVariables) env.clear(name);
    register_vantaproof_commands(table, credentials);
  }

  std::pair<bool, Json> call(const std::string& name, Json args = Json::object()) {
    lib::Dispatcher dispatcher(table, app);
    const lib::CommandOutcome outcome = lib::invoke_and_wait(dispatcher, name, std::move(args));
    EXPECT_TRUE(outcome.handled) << name;
    return {outcome.ok, Json::parse(outcome.body())};
  }
  void write_file(const std::string& text) {
    fs::create_directories(config_path.parent_path());
    std::ofstream(config_path, std::ios::binary) << text;
  }
  std::string file_text() const {
    std::ifstream in(config_path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void store(const std::string& provider, const std::string& key) {
    credentials->entries[{std::string(kCredentialService), provider}] = key;
  }
  std::optional<std::string> stored(const std::string& provider) const {
    const auto found = credentials->entries.find({std::string(kCredentialService), provider});
    if (found == credentials->entries.end()) return std::nullopt;
    return found->second;
  }
  static Json error(const std::string& code, const std::string& message) {
    return Json{{"code", code}, {"message", message}, {"status", nullptr}, {"retryable", false}};
  }

  testing::TestFolder home;
  fs::path config_path;
  testing::ScopedEnv env;
  std::shared_ptr<testing::MemoryCredentialStore> credentials;
  lib::CommandTable table;
  testing::FakeApp app;
};

TEST_F(VantaProofConfig, AWriteRemovesTheTemporariesOfOldUnfinishedWrites) {
  write_file(R"({"provider":"gemini"})");
  const auto folder = config_path.parent_path();
  const auto old_leftover = folder / "config.json.tmp-0123456789ab";
  const auto recent = folder / "config.json.tmp-ba9876543210";
  std::ofstream(old_leftover) << R"({"prov)";
  std::ofstream(recent) << R"({"prov)";
  // Left by a write killed two hours ago; the other one may still be a live write's.
  fs::last_write_time(old_leftover, fs::file_time_type::clock::now() - std::chrono::hours(2));

  const auto [ok, body] = call("save_vantaproof_ai_config", {{"config", {{"provider", "openai"}}}});
  ASSERT_TRUE(ok) << body;
  EXPECT_FALSE(fs::exists(old_leftover));
  EXPECT_TRUE(fs::exists(recent));
  EXPECT_EQ(Json::parse(file_text()), (Json{{"provider", "openai"}}));
}

TEST_F(VantaProofConfig, WithoutAHomeFolderEveryCommandFails) {
  env.clear("HOME");
  store("openai", "sk-1");
  for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
           {"load_vantaproof_ai_config", Json::object()},
           {"save_vantaproof_ai_config", {{"config", {{"provider", "openai"}}}}},
           {"import_vantaproof_config", Json::object()},
           {"sync_vantaproof_config", {{"provider", "openai"}, {"model", "gpt-4o"}, {"baseUrl", nullptr}}}}) {
    SCOPED_TRACE(name);
    const auto [ok, body] = call(name, args);
    EXPECT_FALSE(ok);
    EXPECT_EQ(body["code"], "config_path_error");
  }
}

TEST_F(VantaProofConfig, WithoutAFile) {
  EXPECT_EQ(call("load_vantaproof_ai_config"), std::make_pair(true, Json::object()));
  EXPECT_EQ(call("import_vantaproof_config"),
            std::make_pair(false, error("vantaproof_config_error",
                                        "Unable to read " + config_path.string() + ": No such file or directory")));

  EXPECT_EQ(call("sync_vantaproof_config", {{"provider", "openai"}, {"model", "gpt-4o"}}).second["code"],
            "missing_api_key");
  EXPECT_FALSE(fs::exists(config_path.parent_path())) << "a failed sync writes nothing";

  store("openai", "sk-1");
  EXPECT_EQ(call("sync_vantaproof_config", {{"provider", "openai"}, {"model", "gpt-4o"}, {"baseUrl", nullptr}}),
            std::make_pair(true, Json(config_path.string())));
  EXPECT_EQ(file_text(),
            "{\n  \"azureConfig\": {\n    \"batchSize\": 3\n  },\n  \"baseUrl\": \"\",\n  \"model\": \"gpt-4o\",\n"
            "  \"provider\": \"openai\"\n}");
  EXPECT_EQ(fs::status(config_path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(config_path.parent_path()).permissions(), fs::perms::owner_all);
}

TEST_F(VantaProofConfig, SyncKeepsTheFilesOtherMembersAndItsKeys) {
  store("custom", "c-1");
  write_file(R"({"zeta": {"b": 1, "a": [2]}, "apiKey": "file-key", "providerApiKeyLists": {"gemini": ["g1"]},
                 "azureConfig": {"apiVersion": "2024-06-01", "batchSize": 5}, "provider": "gemini"})");
  ASSERT_TRUE(call("sync_vantaproof_config",
                   {{"provider", "custom"}, {"model", " llama-3 "}, {"baseUrl", "https://llm.example.com/v1"}})
                  .first);
  EXPECT_EQ(file_text(), R"({
  "apiKey": "file-key",
  "azureConfig": {
    "apiVersion": "2024-06-01",
    "batchSize": 5
  },
  "baseUrl": "https://llm.example.com/v1",
  "model": " llama-3 ",
  "provider": "custom",
  "providerApiKeyLists": {
    "gemini": [
      "g1"
    ]
  },
  "zeta": {
    "a": [
      2
    ],
    "b": 1
  }
})");
}

TEST_F(VantaProofConfig, WritingCommandsLeaveAFileThatIsNotAnObjectAlone) {
  store("openai", "sk-1");
  write_file("[1, 2]");
  EXPECT_EQ(call("load_vantaproof_ai_config"), std::make_pair(true, Json::array({1, 2})));
  EXPECT_EQ(call("sync_vantaproof_config", {{"provider", "openai"}, {"model", "gpt-4o"}}).second["code"],
            "vantaproof_config_error");
  EXPECT_EQ(file_text(), "[1, 2]");
  write_file("{\"provider\": ");
  const auto [ok, body] = call("load_vantaproof_ai_config");
  EXPECT_FALSE(ok);
  EXPECT_EQ(body["code"], "vantaproof_config_error");
  EXPECT_TRUE(body["message"].get<std::string>().starts_with("Invalid VantaProof configuration: ")) << body;
}

TEST_F(VantaProofConfig, LoadHidesTheKeyMembers) {
  write_file(R"({"apiKey": "k", "providerApiKeys": {"openai": "k"}, "providerApiKeyLists": {"openai": ["k"]},
                 "provider": "openai", "providerApiKeyNotes": {"openai": ["work"]}})");
  EXPECT_EQ(call("load_vantaproof_ai_config").second,
            (Json{{"provider", "openai"}, {"providerApiKeyNotes", {{"openai", {"work"}}}}}));
}

TEST_F(VantaProofConfig, ImportTakesTheActiveKeyOfTheProvider) {
  struct Case {
    std::string name;
    std::string file;
    Json result;                        // without configPath
    std::optional<std::string> stored;  // the gemini entry afterwards
    std::optional<std::string> slot = std::nullopt;  // the gemini slot entry that holds it too
  };
  const Json gemini = {{"provider", "gemini"}, {"model", "gemini-2.5-flash"}, {"baseUrl", nullptr}};
  const auto with = [&](bool imported) {
    Json out = gemini;
    out["importedApiKey"] = imported;
    return out;
  };
  const std::string lists = R"("providerApiKeyLists": {"gemini": ["k0", "k1", "k2"]}, "providerApiKeys": {"gemini": "single"}, "apiKey": "top")";
  const std::vector<Case> cases = {
      {"active index 2", R"({"model": "gemini-2.5-flash", )" + lists + R"(, "activeProviderApiKeyIndexes": {"gemini": 2}})",
       with(true), "k2", "gemini#2"},
      {"no index", R"({"model": "gemini-2.5-flash", )" + lists + "}", with(true), "k0", "gemini#0"},
      {"index -1", R"({"model": "gemini-2.5-flash", )" + lists + R"(, "activeProviderApiKeyIndexes": {"gemini": -1}})",
       with(true), "k0", "gemini#0"},
      {"index 1.5", R"({"model": "gemini-2.5-flash", )" + lists + R"(, "activeProviderApiKeyIndexes": {"gemini": 1.5}})",
       with(true), "k0", "gemini#0"},
      {"index past the list", R"({"model": "gemini-2.5-flash", )" + lists +
                                  R"(, "activeProviderApiKeyIndexes": {"gemini": 5}})",
       with(true), "single"},
      {"top-level key, trimmed", R"({"model": "gemini-2.5-flash", "apiKey": "  top \n"})", with(true), "top",
       "gemini#0"},
      {"another provider's list", R"({"model": "gemini-2.5-flash", "providerApiKeyLists": {"openai": ["o"]}})",
       with(false), std::nullopt},
      {"blank active entry", R"({"model": "gemini-2.5-flash", "providerApiKeyLists": {"gemini": ["  "]}, "apiKey": "top"})",
       with(false), std::nullopt},
      {"base URL untrimmed", R"({"provider": "custom", "model": "m", "baseUrl": " https://llm.example.com "})",
       Json{{"provider", "custom"}, {"model", "m"}, {"baseUrl", " https://llm.example.com "}, {"importedApiKey", false}},
       std::nullopt},
      {"blank base URL", R"({"provider": "openai", "model": " gpt-4o ", "baseUrl": "  "})",
       Json{{"provider", "openai"}, {"model", " gpt-4o "}, {"baseUrl", nullptr}, {"importedApiKey", false}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    credentials->entries.clear();
    write_file(c.file);
    Json expected = c.result;
    expected["configPath"] = config_path.string();
    EXPECT_EQ(call("import_vantaproof_config"), std::make_pair(true, expected));
    EXPECT_EQ(stored("gemini"), c.stored);
    if (c.slot) {
      EXPECT_EQ(stored(*c.slot), c.stored);
      EXPECT_EQ(credentials->entries.size(), 2u);
    } else {
      EXPECT_LE(credentials->entries.size(), 1u) << "no slot entry";
    }
    EXPECT_EQ(file_text(), c.file) << "import never writes the file";
  }
}

TEST_F(VantaProofConfig, ImportStoresTheFilesKeyOverOneAlreadyStored) {
  store("gemini", "mine");
  store("gemini#0", "mine");
  write_file(R"({"model": "gemini-2.5-flash", "apiKey": "theirs"})");
  EXPECT_EQ(call("import_vantaproof_config").second["importedApiKey"], true);
  EXPECT_EQ(stored("gemini"), "theirs");
  EXPECT_EQ(stored("gemini#0"), "theirs") << "the active slot holds the key the provider uses";

  // Without a key in the file the stored key stays.
  write_file(R"({"model": "gemini-2.5-flash"})");
  EXPECT_EQ(call("import_vantaproof_config").second["importedApiKey"], false);
  EXPECT_EQ(stored("gemini"), "theirs");
}

TEST_F(VantaProofConfig, ImportRefusals) {
  struct Case {
    std::string file;
    Json expected;
  };
  const std::vector<Case> cases = {
      {R"({"model": "  "})", error("vantaproof_config_error", "VantaProof model is empty.")},
      {R"({"provider": "openai"})", error("vantaproof_config_error", "VantaProof model is empty.")},
      {R"({"model": "gpt-4o"})", error("invalid_model", "Gemini model names must start with 'gemini-'.")},
      {R"({"provider": "claude", "model": "m"})", error("unsupported_provider", "Unsupported AI provider: claude")},
      {R"({"provider": "openai", "model": "gpt 4o", "apiKey": "k"})",
       error("invalid_model", "Model name contains unsupported characters.")},
      {R"({"provider": "openai", "model": "gpt-4o", "apiKey": ")" + std::string(8193, 'k') + R"("})",
       error("invalid_api_key", "API key must not be empty or longer than 8192 characters.")},
      {R"({"provider": "openai", "model": "gpt-4o", "apiKey": "sk-1\nsk-2"})",
       error("invalid_api_key", "API key must not contain line breaks or NUL characters.")},
      {R"({"provider": "openai", "model": "gpt-4o", "apiKey": "ab\u0000cd"})",
       error("invalid_api_key", "API key must not contain line breaks or NUL characters.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.substr(0, 60));
    write_file(c.file);
    EXPECT_EQ(call("import_vantaproof_config"), std::make_pair(false, c.expected));
    EXPECT_TRUE(credentials->entries.empty());
  }
}

TEST_F(VantaProofConfig, SaveWritesTheRecordAroundTheFilesKeys) {
  write_file(R"({"apiKey": "file-key", "providerApiKeyLists": {"gemini": ["f1", "f2"]}, "legacy": true})");
  const Json record = {{"provider", "gemini"},
                       {"model", "gemini-2.5-flash"},
                       {"baseUrl", ""},
                       {"providerApiKeys", {{"gemini", " record-key "}}},
                       {"providerApiKeyNotes", {{"gemini", {"home", "work"}}}},
                       {"activeProviderApiKeyIndexes", {{"gemini", 1}}}};
  EXPECT_EQ(call("save_vantaproof_ai_config", {{"config", record}}), std::make_pair(true, Json(config_path.string())));
  EXPECT_EQ(stored("gemini"), "record-key") << "the record's key goes to the credential store";
  EXPECT_EQ(Json::parse(file_text()),
            (Json{{"activeProviderApiKeyIndexes", {{"gemini", 1}}},
                  {"apiKey", "file-key"},
                  {"baseUrl", ""},
                  {"model", "gemini-2.5-flash"},
                  {"provider", "gemini"},
                  {"providerApiKeyLists", {{"gemini", {"f1", "f2"}}}},
                  {"providerApiKeyNotes", {{"gemini", {"home", "work"}}}}}))
      << "the file's key members stay, the record's key members are never written";
  EXPECT_FALSE(file_text().ends_with("\n"));
}

TEST_F(VantaProofConfig, SaveRefusalsLeaveFileAndStoreAlone) {
  const std::string original = R"({"provider": "openai", "model": "gpt-4o"})";
  struct Case {
    std::string name;
    Json config;
    std::function<void()> arrange;
    Json expected;
  };
  const std::vector<Case> cases = {
      {"no provider", {{"model", "gpt-4o"}}, [] {}, error("vantaproof_config_error", "Provider is required.")},
      {"not an object", Json::array(), [] {}, error("vantaproof_config_error", "Provider is required.")},
      {"provider not a text", {{"provider", 3}}, [] {}, error("vantaproof_config_error", "Provider is required.")},
      {"unknown provider", {{"provider", "claude"}}, [] {}, error("unsupported_provider", "Unsupported AI provider: claude")},
      {"bad model", {{"provider", "openai"}, {"model", "gpt 4o"}, {"apiKey", "k"}}, [] {},
       error("invalid_model", "Model name contains unsupported characters.")},
      {"store refuses the key", {{"provider", "openai"}, {"model", "gpt-4o"}, {"apiKey", "k"}},
       [this] { credentials->write_error = "locked"; },
       error("credential_store_error", "Unable to save the API key: locked")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(original);
    credentials->write_error.reset();
    c.arrange();
    EXPECT_EQ(call("save_vantaproof_ai_config", {{"config", c.config}}), std::make_pair(false, c.expected));
    EXPECT_EQ(file_text(), original);
    EXPECT_TRUE(credentials->entries.empty());
  }
}

TEST_F(VantaProofConfig, AFileThatCannotBeReadIsNeverWrittenOver) {
  const std::string broken = R"({"provider": "gemini", "providerApiKeyLists": {"gemini": ["k0", "k1"]},})";
  struct Case {
    std::string name;
    std::string file;
    std::string message_start;
  };
  const std::vector<Case> cases = {
      {"a trailing comma", broken, "Invalid VantaProof configuration: "},
      {"cut short", R"({"providerApiKeyLists": {"gemini": ["k0")", "Invalid VantaProof configuration: "},
      {"not UTF-8", "{\"apiKey\": \"k\xff\"}", "Invalid VantaProof configuration: "},
  };
  const std::vector<std::pair<std::string, Json>> commands = {
      {"save_vantaproof_ai_config",
       {{"config", {{"provider", "openai"}, {"model", "gpt-4o"}, {"providerApiKeys", {{"openai", "sk-new"}}}}}}},
      {"sync_vantaproof_config", {{"provider", "openai"}, {"model", "gpt-4o"}, {"baseUrl", nullptr}}},
  };
  for (const auto& c : cases) {
    for (const auto& [name, args] : commands) {
      SCOPED_TRACE(c.name + ", " + name);
      credentials->entries.clear();
      store("openai", "sk-old");
      write_file(c.file);
      const auto [ok, body] = call(name, args);
      EXPECT_FALSE(ok);
      EXPECT_EQ(body["code"], "vantaproof_config_error");
      EXPECT_TRUE(body["message"].get<std::string>().starts_with(c.message_start)) << body;
      EXPECT_EQ(file_text(), c.file) << "the predecessor's keys stay in its file";
      EXPECT_EQ(stored("openai"), "sk-old") << "a failed save changes nothing";
      EXPECT_EQ(std::distance(fs::directory_iterator(config_path.parent_path()), fs::directory_iterator()), 1)
          << "no file beside it";
    }
  }
}

TEST_F(VantaProofConfig, SaveReportsAFolderItCannotCreate) {
  std::ofstream(home / ".vantaproof") << "a file where the folder should be";
  const auto [ok, body] = call("save_vantaproof_ai_config", {{"config", {{"provider", "openai"}}}});
  EXPECT_FALSE(ok);
  EXPECT_EQ(body["code"], "vantaproof_config_error");
  EXPECT_TRUE(body["message"].get<std::string>().starts_with("Unable to write " + config_path.string() + ": ")) << body;
}

TEST(EnsureObjectMember, ReplacesWhatIsNotAnObject) {
  Json settings = {{"azureConfig", 3}, {"providerModels", {{"openai", "gpt-4o"}}}};
  ensure_object_member(settings, "azureConfig")["batchSize"] = 4;
  ensure_object_member(settings, "providerModels")["gemini"] = "gemini-2.5-flash";
  ensure_object_member(settings, "fresh");
  EXPECT_EQ(settings, (Json{{"azureConfig", {{"batchSize", 4}}},
                            {"fresh", Json::object()},
                            {"providerModels", {{"gemini", "gemini-2.5-flash"}, {"openai", "gpt-4o"}}}}));
}

}  // namespace
}  // namespace sorvantide::ai
