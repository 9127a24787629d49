#pragma once
// A credential store in memory, behind the same interface as the Secret Service, with
// failures a test can switch on per operation.
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/credential_store.hpp"

namespace sorvantide::testing {

class MemoryCredentialStore : public platform::CredentialStore {
 public:
  using Key = std::pair<std::string, std::string>;  // service, account

  std::map<Key, std::string> entries;
  std::optional<std::string> open_error;
  std::optional<std::string> read_error;
  std::optional<std::string> write_error;
  std::optional<std::string> delete_error;

  std::variant<std::unique_ptr<platform::CredentialEntry>, platform::StoreError> open_entry(
      std::string_view service, std::string_view account) override {
    if (open_error) return platform::StoreError{*open_error};
    return std::make_unique<Entry>(*this, Key{std::string(service), std::string(account)});
  }

 private:
  class Entry : public platform::CredentialEntry {
   public:
    Entry(MemoryCredentialStore& store, Key key) : store_(store), key_(std::move(key)) {}
    std::variant<std::string, platform::NoEntry, platform::StoreError> get_secret() override {
      if (store_.read_error) return platform::StoreError{*store_.read_error};
      const auto found = store_.entries.find(key_);
      if (found == store_.entries.end()) return platform::NoEntry{};
      return found->second;
    }
    std::optional<platform::StoreError> set_secret(std::string_view secret) override {
      if (store_.write_error) return platform::StoreError{*store_.write_error};
      store_.entries[key_] = std::string(secret);
      return std::nullopt;
    }
    std::variant<platform::Deleted, platform::NoEntry, platform::StoreError> delete_entry() override {
      if (store_.delete_error) return platform::StoreError{*store_.delete_error};
      if (store_.entries.erase(key_) == 0) return platform::NoEntry{};
      return platform::Deleted{};
    }

   private:
    MemoryCredentialStore& store_;
    Key key_;
  };
};

}  // namespace sorvantide::testing
