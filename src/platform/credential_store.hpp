#pragma once
// The operating system's store of secrets (the stand-in for the Windows Credential
// Manager). An entry is named by a service and an account; its secret is a text.
// The core talks to this interface only: the desktop build uses the Secret Service
// (secret_service_store.hpp), tests an in-memory store of their own.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace sorvantide::platform {

// The store's own description of a failure. Never holds a secret.
struct StoreError {
  std::string text;
};
// The entry does not exist.
struct NoEntry {};
struct Deleted {};

class CredentialEntry {
 public:
  virtual ~CredentialEntry() = default;
  virtual std::variant<std::string, NoEntry, StoreError> get_secret() = 0;
  // Creates the entry or replaces its secret.
  virtual std::optional<StoreError> set_secret(std::string_view secret) = 0;
  virtual std::variant<Deleted, NoEntry, StoreError> delete_entry() = 0;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Fails when the store cannot be reached; an entry that does not exist yet opens.
  virtual std::variant<std::unique_ptr<CredentialEntry>, StoreError> open_entry(std::string_view service,
                                                                                std::string_view account) = 0;
};

}  // namespace sorvantide::platform
