/*
 * Checks the commands that store, look for and delete a provider's API key, using an in-memory
 * credential store in place of the system's. The fixture registers the commands with a store it
 * also holds itself, so a test can plant entries or faults, call a command through the dispatcher,
 * and then look at the entries directly. Success is compared with a null or boolean body, failure
 * with a complete error object. Environment variables come into play when the store has no entry
 * for a provider.
 */
#include "ai/key_commands.hpp"

#include <gtest/gtest.h>

#include "ai/providers.hpp"
#include "lib/dispatcher.hpp"
#include "lib/invoke.hpp"
#include "lib/fake_app.hpp"
#include "lib/startup.hpp"
#include "memory_credential_store.hpp"
#include "scoped_env.hpp"

namespace sorvantide::ai {
namespace {

class KeyCommands : public ::testing::Test {
 protected:
  // The store is shared with the registered commands, so entries and error fields changed by a
  // test take effect on the next call. Provider variables are cleared because has_provider_api_key
  // would otherwise answer from the machine's own environment.
  KeyCommands() : credentials(std::make_shared<testing::MemoryCredentialStore>()), app(lib::default_window_configs()) {
    for (const char* name : testing::kProviderKeyVariables) env.clear(name);
    register_key_commands(table, credentials);
  }

  // {ok, body as JSON}
  std::pair<bool, Json> call(const std::string& name, Json args) {
    lib::Dispatcher dispatcher(table, app);
    const lib::CommandOutcome outcome = lib::invoke_and_wait(dispatcher, name, std::move(args));
    EXPECT_TRUE(outcome.handled) << name;
    return {outcome.ok, Json::parse(outcome.body())};
  }
  // Reads the entries without going through a command, so it works even while a fault is planted.
  // No entry gives nullopt, which keeps it apart from an entry that is present but blank.
  std::optional<std::string> stored(const std::string& provider) const {
    const auto found = credentials->entries.find({std::string(kCredentialService), provider});
    if (found == credentials->entries.end()) return std::nullopt;
    return found->second;
  }
  // Builds the complete error object. Comparing whole objects also fixes status as null and
  // retryable as false, and an extra field would fail the test.
  static Json error(const std::string& code, const std::string& message) {
    return Json{{"code", code}, {"message", message}, {"status", nullptr}, {"retryable", false}};
  }

  testing::ScopedEnv env;
  std::shared_ptr<testing::MemoryCredentialStore> credentials;
  lib::CommandTable table;
  testing::FakeApp app;
};

TEST_F(KeyCommands, KeysAreStoredTrimmedWithinTheByteLimit) {
  const std::string too_long = "API key must not be empty or longer than 8192 characters.";
  const std::string broken = "API key must not contain line breaks or NUL characters.";
  struct Case {
    std::string name;
    std::string key;
    std::optional<std::string> stored;  // nullopt: refused with invalid_api_key and `refusal`
    std::string refusal = "";
  };
  // Counted in characters this key would fit under 8192, so it is refused just because the limit
  // counts bytes.
  std::string chinese;
  for (int i = 0; i < 3000; ++i) chinese += "\xE5\xAF\x86";  // 3,000 characters, 9,000 bytes
  // Trimming comes before the checks: 8192 bytes with two spaces on either side are 8196 on
  // arrival and still accepted, and line breaks around a key do no harm. The bytes E3 80 80 are
  // the ideographic space, so trimming covers Unicode white space. NUL is not white space and is
  // refused even at the end. Those strings are given their length of 5, since a plain literal
  // would stop at the NUL.
  const std::vector<Case> cases = {
      {"plain", "sk-1", "sk-1"},
      {"surrounding white space", " \tsk-2\n\xE3\x80\x80", "sk-2"},
      {"line breaks around the key are trimmed", "\r\nsk-3\r\n", "sk-3"},
      {"a tab inside is kept", "sk\t4", "sk\t4"},
      {"8192 bytes", std::string(8192, 'k'), std::string(8192, 'k')},
      {"8192 bytes once trimmed", "  " + std::string(8192, 'k') + "  ", std::string(8192, 'k')},
      {"8193 bytes", std::string(8193, 'k'), std::nullopt, too_long},
      {"3000 Chinese characters", chinese, std::nullopt, too_long},
      {"spaces only", "   ", std::nullopt, too_long},
      {"empty", "", std::nullopt, too_long},
      {"a NUL inside", std::string("ab\0cd", 5), std::nullopt, broken},
      {"a NUL at the end", std::string("abcd\0", 5), std::nullopt, broken},
      {"a line feed inside", "ab\ncd", std::nullopt, broken},
      {"a carriage return inside", "ab\rcd", std::nullopt, broken},
      {"two keys pasted on two lines", "sk-one\r\nsk-two", std::nullopt, broken},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a key stored by an earlier case would break the check that a refused key
    // leaves the store empty.
    credentials->entries.clear();
    const auto [ok, body] = call("set_provider_api_key", {{"provider", "openai"}, {"apiKey", c.key}});
    if (c.stored) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(body, nullptr);
      EXPECT_EQ(stored("openai"), c.stored);
      EXPECT_EQ(call("has_provider_api_key", {{"provider", "openai"}}), std::make_pair(true, Json(true)));
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(body, error("invalid_api_key", c.refusal));
      EXPECT_TRUE(credentials->entries.empty());
    }
  }
}

TEST_F(KeyCommands, AnswersNeverCarryTheKey) {
  ASSERT_TRUE(call("set_provider_api_key", {{"provider", "gemini"}, {"apiKey", "secret-gemini-key"}}).first);
  // Set after the key is stored, so the key is in the store for the lookup, while the repeated
  // write fails with the key among its arguments. Neither the error nor the answers may repeat it.
  credentials->write_error = "collection locked";
  for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
           {"set_provider_api_key", {{"provider", "gemini"}, {"apiKey", "secret-gemini-key"}}},
           {"has_provider_api_key", {{"provider", "gemini"}}},
           {"delete_provider_api_key", {{"provider", "Gemini"}}}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call(name, args).second.dump().find("secret-gemini-key"), std::string::npos);
  }
}

TEST_F(KeyCommands, HasKeyLooksAtTheStoreThenTheEnvironment) {
  env.set("GEMINI_API_KEY", "g-env");
  EXPECT_EQ(call("has_provider_api_key", {{"provider", "gemini"}}).second, true);
  EXPECT_EQ(call("has_provider_api_key", {{"provider", "openai"}}).second, false);
  // Planted directly, because the set command refuses a blank key. The variable is then set as
  // well, to show that it does not stand in for the entry.
  credentials->entries[{std::string(kCredentialService), "openai"}] = "  ";
  env.set("OPENAI_API_KEY", "o-env");
  EXPECT_EQ(call("has_provider_api_key", {{"provider", "openai"}}).second, false)
      << "a blank entry is what the store holds; the variable counts only without an entry";
}

TEST_F(KeyCommands, DeleteTwiceSucceeds) {
  ASSERT_TRUE(call("set_provider_api_key", {{"provider", "azure"}, {"apiKey", "a-1"}}).first);
  EXPECT_EQ(call("delete_provider_api_key", {{"provider", "azure"}}), std::make_pair(true, Json(nullptr)));
  EXPECT_EQ(stored("azure"), std::nullopt);
  // The entry is already gone here, and the answer must be the same as for the first delete.
  EXPECT_EQ(call("delete_provider_api_key", {{"provider", "azure"}}), std::make_pair(true, Json(nullptr)));
}

TEST_F(KeyCommands, FailuresAreCommandErrorsAndChangeNothing) {
  // An entry that exists beforehand lets each case show that a failed write or delete left it
  // alone.
  credentials->entries[{std::string(kCredentialService), "openai"}] = "kept";
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string command;
    Json args;
    Json expected;
  };
  // An unknown provider is refused by the three commands with the same error. Store faults share
  // one code, but the message names the step: opening the store, saving, inspecting or deleting.
  const std::vector<Case> cases = {
      {"unknown provider", [] {}, "set_provider_api_key", {{"provider", "claude"}, {"apiKey", "k"}},
       error("unsupported_provider", "Unsupported AI provider: claude")},
      {"unknown provider", [] {}, "has_provider_api_key", {{"provider", "claude"}},
       error("unsupported_provider", "Unsupported AI provider: claude")},
      {"unknown provider", [] {}, "delete_provider_api_key", {{"provider", "claude"}},
       error("unsupported_provider", "Unsupported AI provider: claude")},
      {"store unreachable", [this] { credentials->open_error = "no session bus"; }, "set_provider_api_key",
       {{"provider", "openai"}, {"apiKey", "k"}},
       error("credential_store_error", "Unable to access the system credential store: no session bus")},
      {"write refused", [this] { credentials->write_error = "locked"; }, "set_provider_api_key",
       {{"provider", "openai"}, {"apiKey", "k"}}, error("credential_store_error", "Unable to save the API key: locked")},
      {"read refused", [this] { credentials->read_error = "locked"; }, "has_provider_api_key",
       {{"provider", "openai"}}, error("credential_store_error", "Unable to inspect the API key: locked")},
      {"delete refused", [this] { credentials->delete_error = "locked"; }, "delete_provider_api_key",
       {{"provider", "openai"}}, error("credential_store_error", "Unable to delete the API key: locked")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.command);
    // Faults stay in the store until cleared, so they are reset before arrange plants the one this
    // case needs.
    credentials->open_error = credentials->read_error = credentials->write_error = credentials->delete_error =
        std::nullopt;
    c.arrange();
    EXPECT_EQ(call(c.command, c.args), std::make_pair(false, c.expected));
    EXPECT_EQ(stored("openai"), "kept");
    // The count catches an entry added under another name, such as "claude", which looking up
    // "openai" would miss.
    EXPECT_EQ(credentials->entries.size(), 1u);
  }
}

}  // namespace
}  // namespace sorvantide::ai
