#pragma once
// The AI providers on loopback: one HTTPS stand-in that answers under the providers'
// published names (the client's connect-to seam sends those names to 127.0.0.1, while
// TLS still checks the names against a certificate of the test CA), and the gateway
// services wired to it. Back-off waits are recorded instead of slept.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ai/ai_client.hpp"
#include "ai/gateway.hpp"
#include "memory_credential_store.hpp"
#include "support/https_stand_in.hpp"

namespace sorvantide::testing {

inline const std::vector<std::string> kProviderHosts = {"api.openai.com", "openrouter.ai", "api.deepseek.com",
                                                        "generativelanguage.googleapis.com",
                                                        "myres.openai.azure.com"};

// One CA for the whole test program: making keys is the slow part.
inline const TestCertificateAuthority& provider_ca() {
  static const TestCertificateAuthority ca(
      std::filesystem::temp_directory_path() / ("sorvantide-ai-ca-" + std::to_string(::getpid())), kProviderHosts);
  return ca;
}

class ProviderStandIn {
 public:
  explicit ProviderStandIn(HttpsStandIn::Handler handler,
                           util::HttpClientOptions options = ai::ai_client_options())
      : credentials(std::make_shared<MemoryCredentialStore>()), server(provider_ca(), std::move(handler)) {
    options.ca_file = provider_ca().ca_file();
    options.use_system_proxy = false;
    for (const auto& host : kProviderHosts) {
      options.connect_to.push_back(host + ":443:127.0.0.1:" + std::to_string(server.port()));
    }
    client = std::make_shared<util::HttpClient>(options);
  }

  // The gateway's services: this store, this client, and waits that are only counted.
  ai::AiServices services() {
    return ai::AiServices{credentials, [client = client] { return client; },
                          [this](std::chrono::milliseconds delay) {
                            std::lock_guard lock(mutex);
                            waits.push_back(delay);
                          }};
  }
  void set_key(const std::string& provider, const std::string& key) {
    credentials->entries[{"com.sorvantide.translator", provider}] = key;
  }
  // A base URL of the custom provider that reaches the stand-in directly.
  std::string loopback_url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(server.port()) + path;
  }
  std::vector<std::chrono::milliseconds> recorded_waits() {
    std::lock_guard lock(mutex);
    return waits;
  }

  std::shared_ptr<MemoryCredentialStore> credentials;
  HttpsStandIn server;
  std::shared_ptr<util::HttpClient> client;

 private:
  std::mutex mutex;
  std::vector<std::chrono::milliseconds> waits;
};

}  // namespace sorvantide::testing
