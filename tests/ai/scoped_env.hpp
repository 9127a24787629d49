#pragma once
// Sets or clears environment variables for one test and restores them afterwards.
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace sorvantide::testing {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  void set(const std::string& name, const std::string& value) {
    save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void clear(const std::string& name) {
    save(name);
    ::unsetenv(name.c_str());
  }

 private:
  void save(const std::string& name) {
    if (saved_.count(name) > 0) return;
    const char* value = std::getenv(name.c_str());
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

// The variables the providers' keys can come from.
inline constexpr const char* kProviderKeyVariables[] = {"GEMINI_API_KEY",   "OPENAI_API_KEY",       "OPENROUTER_API_KEY",
                                                        "DEEPSEEK_API_KEY", "AZURE_OPENAI_API_KEY", "CUSTOM_API_KEY"};

}  // namespace sorvantide::testing
