// Runs against a real Secret Service: with_secret_service.sh starts a private session
// bus and a fresh gnome-keyring in a temp folder, so the user's own keyring is never
// touched.
#include <gtest/gtest.h>

#include "ai/key_commands.hpp"
#include "ai/providers.hpp"
#include "ai_test_support.hpp"
#include "platform/secret_service_store.hpp"
#include "scoped_env.hpp"

namespace sorvantide::ai {
namespace {

TEST(SecretService, KeysRoundTripPerProvider) {
  testing::ScopedEnv env;
  for (const char* name : testing::kProviderKeyVariables) env.clear(name);
  const auto store = platform::secret_service_store();

  store_api_key(*store, "gemini", "  g-secret\n");
  store_api_key(*store, "openai", "o-secret");
  EXPECT_EQ(resolve_api_key(*store, "gemini"), "g-secret");
  EXPECT_EQ(resolve_api_key(*store, "openai"), "o-secret");
  store_api_key(*store, "gemini", "g-replaced");
  EXPECT_EQ(resolve_api_key(*store, "gemini"), "g-replaced") << "storing again replaces the one entry";

  delete_api_key(*store, "gemini");
  EXPECT_NO_THROW(delete_api_key(*store, "gemini")) << "a missing entry counts as deleted";
  EXPECT_FALSE(has_api_key(*store, "gemini"));
  EXPECT_EQ(testing::failure_of([&] { resolve_api_key(*store, "gemini"); })["code"], "missing_api_key");
  env.set("GEMINI_API_KEY", "g-env");
  EXPECT_EQ(resolve_api_key(*store, "gemini"), "g-env") << "without an entry the variable is used";
  EXPECT_EQ(resolve_api_key(*store, "openai"), "o-secret");
  delete_api_key(*store, "openai");
}

}  // namespace
}  // namespace sorvantide::ai
