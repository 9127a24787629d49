#include "ai/providers.hpp"

#include <gtest/gtest.h>

#include "ai_test_support.hpp"
#include "memory_credential_store.hpp"
#include "scoped_env.hpp"

namespace sorvantide::ai {
namespace {

using testing::failure_of;

TEST(Providers, OnlyTheSixIdsWrittenExactlyAreAccepted) {
  for (const std::string id : {"azure", "gemini", "openai", "custom", "deepseek", "openrouter"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(validate_provider(id), id);
  }
  for (const std::string id : {"Gemini", "gemini ", " openai", "OPENAI", "claude", "", "open ai"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(failure_of([&] { validate_provider(id); }),
              (Json{{"code", "unsupported_provider"},
                    {"message", "Unsupported AI provider: " + id},
                    {"status", nullptr},
                    {"retryable", false}}));
  }
}

TEST(Providers, ModelNames) {
  const std::string chars = "Model name contains unsupported characters.";
  const std::string gemini = "Gemini model names must start with 'gemini-'.";
  struct Case {
    std::string provider;
    std::string model;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"openai", "gpt-4o", ""},
      {"openai", "a+b-c.d/e:f@g_h~i", ""},
      {"openai", "  gpt-4o \t", ""},
      {"openai", std::string(128, 'a'), ""},
      {"openai", " " + std::string(128, 'a') + "\n", ""},
      {"openai", std::string(129, 'a'), chars},
      {"openai", "", chars},
      {"openai", "   ", chars},
      {"openai", "gpt 4o", chars},
      {"openai", "gpt-4o\"", chars},
      {"openai", "mod\xC3\xA8le", chars},
      {"openai", "gpt-4o\xE3\x80\x80x", chars},
      {"gemini", "gemini-", ""},
      {"gemini", " gemini-2.5-flash ", ""},
      {"gemini", "Gemini-2.5-flash", gemini},
      {"gemini", "gpt-4o", gemini},
      {"gemini", "gemini 2", chars},
      {"azure", "my-deployment", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider + " '" + c.model + "'");
    if (c.error.empty()) {
      EXPECT_NO_THROW(validate_model(c.provider, c.model));
    } else {
      const Json error = failure_of([&] { validate_model(c.provider, c.model); });
      EXPECT_EQ(error["code"], "invalid_model");
      EXPECT_EQ(error["message"], c.error);
    }
  }
}

// A URL builder's answer: the address, or "error: <message>" for an invalid_base_url failure.
std::string outcome(const std::function<std::string()>& build) {
  try {
    return build();
  } catch (const lib::CommandFailure& failure) {
    const auto& reply = failure.reply();
    if (reply.is_object() && reply["code"] == "invalid_base_url") return "error: " + reply["message"].get<std::string>();
    return "unexpected failure: " + reply.dump();
  }
}

struct UrlCase {
  std::string provider;
  std::optional<std::string> base_url;
  std::string expected;
};

TEST(Providers, CompatibleChatAddresses) {
  const std::string openai = "error: OpenAI must use the official https://api.openai.com endpoint.";
  const std::string openrouter = "error: OpenRouter must use the official https://openrouter.ai/api/v1 endpoint.";
  const std::string custom =
      "error: Custom providers require an HTTPS Base URL without credentials or query parameters.";
  const std::vector<UrlCase> cases = {
      {"openai", std::nullopt, "https://api.openai.com/v1/chat/completions"},
      {"openai", "  ", "https://api.openai.com/v1/chat/completions"},
      {"openai", "https://api.openai.com/v1/", "https://api.openai.com/v1/chat/completions"},
      {"openai", " https://API.OpenAI.com:443/v1 ", "https://api.openai.com/v1/chat/completions"},
      {"openai", "https://api.openai.com/v1/chat/completions", "https://api.openai.com/v1/chat/completions"},
      {"openai", "https://llm.example.com/v1", openai},
      {"openai", "https://api.openai.com.example.com/v1", openai},
      {"openai", "https://api.openai.com:8443/v1", openai},
      {"openai", "http://api.openai.com/v1", openai},
      {"openai", "https://key@api.openai.com/v1", openai},
      {"openai", "https://api.openai.com/v1?x=1", openai},
      {"openrouter", std::nullopt, "https://openrouter.ai/api/v1/chat/completions"},
      {"openrouter", "https://openrouter.ai/api/v1/", "https://openrouter.ai/api/v1/chat/completions"},
      {"openrouter", "https://api.openai.com/v1", openrouter},
      {"custom", std::nullopt, "error: Base URL is required."},
      {"custom", " \t", "error: Base URL is required."},
      {"custom", "not a url", "error: Base URL is not a valid URL."},
      {"custom", "https://llm.example.com", "https://llm.example.com/chat/completions"},
      {"custom", "https://llm.example.com/v1/", "https://llm.example.com/v1/chat/completions"},
      {"custom", "https://llm.example.com/v1//", "https://llm.example.com/v1/chat/completions"},
      {"custom", "https://llm.example.com/v1/chat/completions/", "https://llm.example.com/v1/chat/completions/"},
      {"custom", "https://llm.example.com:8443/v1", "https://llm.example.com:8443/v1/chat/completions"},
      {"custom", "http://llm.example.com/v1", custom},
      {"custom", "https://user@llm.example.com/v1", custom},
      {"custom", "https://user:secret@llm.example.com/v1", custom},
      {"custom", "https://llm.example.com/v1?key=1", custom},
      {"custom", "https://llm.example.com/v1?", custom},
      {"custom", "https://llm.example.com/v1#part", custom},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider + " " + c.base_url.value_or("(none)"));
    EXPECT_EQ(outcome([&] { return compatible_chat_url(c.provider, c.base_url); }), c.expected);
  }
}

TEST(Providers, DeepSeekAddress) {
  const std::string refused = "error: Only the official https://api.deepseek.com endpoint is allowed.";
  const std::vector<UrlCase> cases = {
      {"deepseek", std::nullopt, "https://api.deepseek.com/chat/completions"},
      {"deepseek", "", "https://api.deepseek.com/chat/completions"},
      {"deepseek", "https://api.deepseek.com", "https://api.deepseek.com/chat/completions"},
      {"deepseek", "https://api.deepseek.com/v1", "https://api.deepseek.com/chat/completions"},
      {"deepseek", "https://API.deepseek.com/v1/", "https://api.deepseek.com/chat/completions"},
      {"deepseek", "https://api.deepseek.com/v2", refused},
      {"deepseek", "https://api.deepseek.com/chat/completions", refused},
      {"deepseek", "https://api.deepseek.com/?a=1", refused},
      {"deepseek", "https://api.deepseek.com/#top", refused},
      {"deepseek", "https://api.deepseek.com:8443", refused},
      {"deepseek", "https://u:p@api.deepseek.com", refused},
      {"deepseek", "http://api.deepseek.com", refused},
      {"deepseek", "https://llm.example.com/v1", refused},
      {"deepseek", "::", "error: DeepSeek Base URL is not a valid URL."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base_url.value_or("(none)"));
    EXPECT_EQ(outcome([&] { return deepseek_chat_url(c.base_url); }), c.expected);
  }
}

TEST(Providers, AzureAddress) {
  const std::string form = "error: Azure endpoint must be an https://<resource>.openai.azure.com URL.";
  struct Case {
    std::optional<std::string> endpoint;
    std::string model;
    std::optional<std::string> version;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"https://MyRes.OpenAI.Azure.com/some/path?x=1#frag", "gpt-4o", std::nullopt,
       "https://myres.openai.azure.com/openai/deployments/gpt-4o/chat/completions?api-version=2024-02-15-preview"},
      {" https://res.openai.azure.com ", " team/dep ", " 2024-06-01 ",
       "https://res.openai.azure.com/openai/deployments/team%2Fdep/chat/completions?api-version=2024-06-01"},
      {"https://res.openai.azure.com:443", "d", "  ",
       "https://res.openai.azure.com/openai/deployments/d/chat/completions?api-version=2024-02-15-preview"},
      {"https://res.openai.azure.com", "d", "a b&c",
       "https://res.openai.azure.com/openai/deployments/d/chat/completions?api-version=a+b%26c"},
      {std::nullopt, "d", std::nullopt, "error: Azure endpoint URL is required."},
      {"  ", "d", std::nullopt, "error: Azure endpoint URL is required."},
      {"res.openai.azure.com", "d", std::nullopt, "error: Azure endpoint is not a valid URL."},
      {"https://openai.azure.com", "d", std::nullopt, form},
      {"https://.openai.azure.com", "d", std::nullopt, form},
      {"https://res.openai.azure.com.example.com", "d", std::nullopt, form},
      {"https://resopenai.azure.com", "d", std::nullopt, form},
      {"http://res.openai.azure.com", "d", std::nullopt, form},
      {"https://res.openai.azure.com:8443", "d", std::nullopt, form},
      {"https://user@res.openai.azure.com", "d", std::nullopt, form},
      {"https://user:pw@res.openai.azure.com", "d", std::nullopt, form},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint.value_or("(none)"));
    EXPECT_EQ(outcome([&] { return azure_chat_url(c.endpoint, c.model, c.version); }), c.expected);
  }
}

TEST(Providers, GeminiAddressCarriesTheModelAsGiven) {
  EXPECT_EQ(gemini_generate_url("gemini-2.5-flash"),
            "https://generativelanguage.googleapis.com/v1beta/models/gemini-2.5-flash:generateContent");
}

class KeyLookup : public ::testing::Test {
 protected:
  KeyLookup() {
    for (const char* name : testing::kProviderKeyVariables) env.clear(name);
  }
  void store(const std::string& provider, const std::string& key) {
    credentials.entries[{std::string(kCredentialService), provider}] = key;
  }
  testing::ScopedEnv env;
  testing::MemoryCredentialStore credentials;
};

TEST_F(KeyLookup, StoreFirstThenTheProvidersOwnVariable) {
  struct Case {
    std::string name;
    std::optional<std::string> stored;
    std::optional<std::string> variable;  // OPENAI_API_KEY
    std::string expected;                 // the key, or "code: message"
  };
  const std::string missing = "missing_api_key: API key for openai is not configured.";
  const std::vector<Case> cases = {
      {"stored key", "sk-stored", "sk-env", "sk-stored"},
      {"stored key untrimmed", "  sk-stored \n", std::nullopt, "  sk-stored \n"},
      {"blank stored key falls back", "   ", "sk-env", "sk-env"},
      {"blank stored key, no variable", " \t", std::nullopt, missing},
      {"no entry, variable untrimmed", std::nullopt, " sk-env ", " sk-env "},
      {"no entry, blank variable", std::nullopt, "  ", missing},
      {"no entry, variable not UTF-8", std::nullopt, "sk-\xFF", missing},
      {"no entry, empty variable", std::nullopt, "", missing},
      {"nothing", std::nullopt, std::nullopt, missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    credentials.entries.clear();
    if (c.stored) store("openai", *c.stored);
    if (c.variable) {
      env.set("OPENAI_API_KEY", *c.variable);
    } else {
      env.clear("OPENAI_API_KEY");
    }
    std::string got;
    try {
      got = resolve_api_key(credentials, "openai");
    } catch (const lib::CommandFailure& failure) {
      got = failure.reply()["code"].get<std::string>() + ": " + failure.reply()["message"].get<std::string>();
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(KeyLookup, EntriesAndVariablesBelongToOneProvider) {
  env.set("GEMINI_API_KEY", "g-env");
  credentials.entries[{"some.other.service", "openai"}] = "not-ours";
  store("deepseek", "d-stored");
  EXPECT_EQ(resolve_api_key(credentials, "gemini"), "g-env");
  EXPECT_EQ(resolve_api_key(credentials, "deepseek"), "d-stored");
  EXPECT_EQ(failure_of([&] { resolve_api_key(credentials, "openai"); })["code"], "missing_api_key");
  for (const auto& [provider, variable] : std::vector<std::pair<std::string, std::string>>{
           {"azure", "AZURE_OPENAI_API_KEY"}, {"custom", "CUSTOM_API_KEY"}, {"openrouter", "OPENROUTER_API_KEY"}}) {
    SCOPED_TRACE(provider);
    env.set(variable, provider + "-env");
    EXPECT_EQ(resolve_api_key(credentials, provider), provider + "-env");
  }
}

TEST_F(KeyLookup, StoreFailuresEndTheLookupWithoutFallback) {
  env.set("OPENAI_API_KEY", "sk-env");
  credentials.read_error = "the collection is locked";
  EXPECT_EQ(failure_of([&] { resolve_api_key(credentials, "openai"); }),
            (Json{{"code", "credential_store_error"},
                  {"message", "Unable to read the API key: the collection is locked"},
                  {"status", nullptr},
                  {"retryable", false}}));
  credentials.open_error = "no session bus";
  EXPECT_EQ(failure_of([&] { resolve_api_key(credentials, "openai"); })["message"],
            "Unable to access the system credential store: no session bus");
  EXPECT_EQ(failure_of([&] { resolve_api_key(credentials, "OpenAI"); })["code"], "unsupported_provider");
}

TEST(Providers, TrimKnowsUnicodeWhiteSpace) {
  EXPECT_EQ(trim("\xE3\x80\x80 key\xC2\xA0\n"), "key");
  EXPECT_EQ(trim("\xFF key "), "\xFF key") << "an invalid byte is not white space";
  EXPECT_TRUE(is_blank("\xE2\x80\x83\t"));
}

}  // namespace
}  // namespace sorvantide::ai
