/*
 * Checks the commands that keep several numbered API keys per provider next to the one in active
 * use. A slot is stored under the provider's name, "#" and its number, as in "gemini#1", and the
 * active key under the plain name "gemini". Storing or activating a slot copies its key to the
 * plain name, so the two are separate entries that can differ. The fixture shares an in-memory
 * store with the commands, and tests arrange and inspect entries there directly.
 */
#include "ai/key_slots.hpp"

#include <gtest/gtest.h>

#include "ai/providers.hpp"
#include "lib/dispatcher.hpp"
#include "lib/fake_app.hpp"
#include "lib/invoke.hpp"
#include "lib/startup.hpp"
#include "memory_credential_store.hpp"
#include "scoped_env.hpp"

namespace sorvantide::ai {
namespace {

class KeySlots : public ::testing::Test {
 protected:
  // Holds on to the store it registers, so tests can see the slot entries and the active entry
  // separately. The provider variables are cleared to keep the machine's own keys out of the
  // results.
  KeySlots() : credentials(std::make_shared<testing::MemoryCredentialStore>()), app(lib::default_window_configs()) {
    for (const char* name : testing::kProviderKeyVariables) env.clear(name);
    register_key_slot_commands(table, credentials);
  }

  std::pair<bool, Json> call(const std::string& name, Json args) {
    lib::Dispatcher dispatcher(table, app);
    const lib::CommandOutcome outcome = lib::invoke_and_wait(dispatcher, name, std::move(args));
    EXPECT_TRUE(outcome.handled) << name;
    return {outcome.ok, Json::parse(outcome.body())};
  }
  std::optional<std::string> stored(const std::string& account) const {
    const auto found = credentials->entries.find({std::string(kCredentialService), account});
    if (found == credentials->entries.end()) return std::nullopt;
    return found->second;
  }
  // Writes past the commands: nothing is trimmed or checked, and filling a slot this way does not
  // touch the active key.
  void put(const std::string& account, const std::string& key) {
    credentials->entries[{std::string(kCredentialService), account}] = key;
  }

  testing::ScopedEnv env;
  std::shared_ptr<testing::MemoryCredentialStore> credentials;
  lib::CommandTable table;
  testing::FakeApp app;
};

TEST_F(KeySlots, StoringASlotSetsTheActiveKeyOnlyForTheActiveSlot) {
  auto [ok, body] = call("set_provider_api_key_slot", {{"provider", "gemini"}, {"slot", 1}, {"key", "  k-one "},
                                                       {"active", false}});
  ASSERT_TRUE(ok) << body;
  EXPECT_EQ(body, nullptr);
  EXPECT_EQ(stored("gemini#1"), "k-one");
  // With active false the trimmed key goes to its slot and the plain entry is not created.
  EXPECT_EQ(stored("gemini"), std::nullopt);

  std::tie(ok, body) = call("set_provider_api_key_slot", {{"provider", "gemini"}, {"slot", 0}, {"key", "k-zero"},
                                                          {"active", true}});
  ASSERT_TRUE(ok) << body;
  EXPECT_EQ(stored("gemini#0"), "k-zero");
  EXPECT_EQ(stored("gemini"), "k-zero");

  // Slot 2 was not filled. Asking about it is still a successful call, and the answer is false.
  for (const auto& [slot, expected] : std::vector<std::pair<int, bool>>{{0, true}, {1, true}, {2, false}}) {
    SCOPED_TRACE(slot);
    std::tie(ok, body) = call("has_provider_api_key_slot", {{"provider", "gemini"}, {"slot", slot}});
    ASSERT_TRUE(ok) << body;
    EXPECT_EQ(body, expected);
  }
}

TEST_F(KeySlots, ABlankOrBrokenKeyIsRefusedAndNothingIsStored) {
  // The length of 4 keeps the NUL and the x after it; built from the literal alone, the string
  // would end at "sk" and be a valid key.
  for (const std::string& key : {std::string("   "), std::string("sk-1\nsk-2"), std::string("sk\0x", 4)}) {
    SCOPED_TRACE(Json(key).dump());
    // Put back on each round because the loop clears the store at its end. The call asks for the
    // slot to be active, so a check made too late would overwrite this entry.
    put("openai", "earlier");
    auto [ok, body] = call("set_provider_api_key_slot", {{"provider", "openai"}, {"slot", 1}, {"key", key},
                                                         {"active", true}});
    EXPECT_FALSE(ok);
    EXPECT_EQ(body["code"], "invalid_api_key");
    EXPECT_EQ(stored("openai"), "earlier") << "the active key stays";
    EXPECT_EQ(stored("openai#1"), std::nullopt) << "the slot stays empty";
    credentials->entries.clear();
  }
}

TEST_F(KeySlots, ActivatingASlotCopiesItsKeyOrClearsTheActiveKey) {
  put("deepseek#0", "first");
  put("deepseek#2", "third");
  // The active key starts as a copy of slot 0, so the change to "third" can come just from
  // activating slot 2.
  put("deepseek", "first");

  auto [ok, body] = call("activate_provider_api_key_slot", {{"provider", "deepseek"}, {"slot", 2}});
  ASSERT_TRUE(ok) << body;
  EXPECT_EQ(body, true);
  EXPECT_EQ(stored("deepseek"), "third");

  std::tie(ok, body) = call("activate_provider_api_key_slot", {{"provider", "deepseek"}, {"slot", 1}});
  ASSERT_TRUE(ok) << body;
  // Slot 1 is empty. The command succeeds with false and removes the active key, so "third" does
  // not stay in use for a slot that has no key. The filled slots are left as they were.
  EXPECT_EQ(body, false);
  EXPECT_EQ(stored("deepseek"), std::nullopt);
  EXPECT_EQ(stored("deepseek#0"), "first");
  EXPECT_EQ(stored("deepseek#2"), "third");
}

TEST_F(KeySlots, DeletingASlotMovesTheHigherSlotsDown) {
  // Slots 0 to 3, slot 2 empty; the active key stays as it is.
  put("azure#0", "a");
  put("azure#1", "b");
  put("azure#3", "d");
  put("azure", "a");
  // With slot 1 of 4 removed, slot 2 moves to 1 and slot 3 to 2. Slot 2 was empty, so slot 1 ends
  // empty, "d" is now in slot 2, and slot 3 is cleared. A gap moves down like a key and is not
  // closed up.
  auto [ok, body] = call("delete_provider_api_key_slot", {{"provider", "azure"}, {"slot", 1}, {"slotCount", 4}});
  ASSERT_TRUE(ok) << body;
  EXPECT_EQ(body, nullptr);
  EXPECT_EQ(stored("azure#0"), "a");
  EXPECT_EQ(stored("azure#1"), std::nullopt);
  EXPECT_EQ(stored("azure#2"), "d");
  EXPECT_EQ(stored("azure#3"), std::nullopt);
  EXPECT_EQ(stored("azure"), "a");

  // The last slot alone, and a slot that holds nothing: both succeed.
  std::tie(ok, body) = call("delete_provider_api_key_slot", {{"provider", "azure"}, {"slot", 2}, {"slotCount", 3}});
  ASSERT_TRUE(ok) << body;
  EXPECT_EQ(stored("azure#2"), std::nullopt);
  // Slot 1 has been empty since the first delete, and it is the last of 2, so there is nothing to
  // remove or move.
  std::tie(ok, body) = call("delete_provider_api_key_slot", {{"provider", "azure"}, {"slot", 1}, {"slotCount", 2}});
  ASSERT_TRUE(ok) << body;
  EXPECT_EQ(stored("azure#0"), "a");
}

TEST_F(KeySlots, BadArgumentsAndStoreFailuresChangeNothing) {
  // The key's text is distinctive, so the search in the error reply below cannot match by chance.
  put("custom#0", "secret-zero");
  struct Case {
    std::string name;
    std::string command;
    Json args;
    std::string failure;  // the code, or the start of a rejection message
  };
  // Provider names are case-sensitive, so "Custom" is unknown. Slots are refused at 256 and below
  // 0, and counts at 257. A slot must also be below the count given: slot 2 of 2 is refused, since
  // the last one is slot 1.
  const std::vector<Case> cases = {
      {"unknown provider", "has_provider_api_key_slot", {{"provider", "Custom"}, {"slot", 0}}, "unsupported_provider"},
      {"slot beyond the limit", "has_provider_api_key_slot", {{"provider", "custom"}, {"slot", 256}},
       "invalid args `slot`"},
      {"negative slot", "activate_provider_api_key_slot", {{"provider", "custom"}, {"slot", -1}}, "invalid args `slot`"},
      {"slot not below the count", "delete_provider_api_key_slot",
       {{"provider", "custom"}, {"slot", 2}, {"slotCount", 2}}, "invalid args `slot`"},
      {"count beyond the limit", "delete_provider_api_key_slot",
       {{"provider", "custom"}, {"slot", 0}, {"slotCount", 257}}, "invalid args `slotCount`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [ok, body] = call(c.command, c.args);
    EXPECT_FALSE(ok);
    // A bad provider gives an error object with a code, while bad numbers give a plain text that
    // names the argument.
    if (body.is_object()) {
      EXPECT_EQ(body["code"], c.failure);
    } else {
      EXPECT_TRUE(body.get<std::string>().starts_with(c.failure)) << body;
    }
  }

  // Set after the loop, so that the cases above fail by their arguments and not by the store.
  credentials->read_error = "locked";
  const auto [ok, body] = call("activate_provider_api_key_slot", {{"provider", "custom"}, {"slot", 0}});
  EXPECT_FALSE(ok);
  EXPECT_EQ(body["code"], "credential_store_error");
  EXPECT_EQ(body["message"], "Unable to read the API key: locked");
  EXPECT_EQ(body.dump().find("secret-zero"), std::string::npos);
  EXPECT_EQ(stored("custom#0"), "secret-zero");
  // Activation has to read the slot before it can write the active key, so a failed read leaves no
  // active entry behind.
  EXPECT_EQ(stored("custom"), std::nullopt);
}

}  // namespace
}  // namespace sorvantide::ai
