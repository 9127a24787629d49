/*
 * Keeps secrets in the desktop's keyring through libsecret's blocking calls. The store hands out
 * entries that hold just a service and an account name; each operation of an entry finds its item
 * again by these two attributes, so creating an entry neither reads nor writes a secret. Failures
 * arrive as a GError, which take_error turns into a StoreError, while a missing item arrives
 * without one; that is how NoEntry is kept apart from a failure.
 */
#include "platform/secret_service_store.hpp"

#include <libsecret/secret.h>

#include <string>

namespace sorvantide::platform {
namespace {

// Entries are items of the default collection with two attributes, the service and the
// account, under a schema of our own so other applications' items never match.
const SecretSchema* credential_schema() {
  // Static, so the pointer handed to libsecret stays valid for the whole run. The entry with the
  // null name ends the attribute list.
  static const SecretSchema schema = {
      "com.sorvantide.Credential",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Takes ownership of the error: its message is copied into the result before g_error_free releases
// it. The fallback serves when there is no error object or it has no message.
StoreError take_error(GError* error, const char* fallback) {
  StoreError out{error != nullptr && error->message != nullptr ? error->message : fallback};
  if (error != nullptr) g_error_free(error);
  return out;
}

class SecretServiceEntry : public CredentialEntry {
 public:
  SecretServiceEntry(std::string service, std::string account)
      : service_(std::move(service)), account_(std::move(account)) {}

  std::variant<std::string, NoEntry, StoreError> get_secret() override {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(credential_schema(), nullptr, &error, "service", service_.c_str(),
                                                "account", account_.c_str(), nullptr);
    // A null result can mean a failed lookup as well as no match, so the error has to be looked at
    // first.
    if (error != nullptr) return take_error(error, "the secret could not be read");
    if (secret == nullptr) return NoEntry{};
    std::string out(secret);
    secret_password_free(secret);  // wipes the copy libsecret made
    return out;
  }

  std::optional<StoreError> set_secret(std::string_view secret) override {
    // The label is for people who browse their keyring; lookups go by the two attributes alone.
    const std::string label = service_ + " (" + account_ + ")";
    // A string_view need not end in a NUL byte, which the C call relies on.
    const std::string text(secret);
    GError* error = nullptr;
    const gboolean stored =
        secret_password_store_sync(credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(),
                                   nullptr, &error, "service", service_.c_str(), "account", account_.c_str(), nullptr);
    if (!stored || error != nullptr) return take_error(error, "the secret could not be stored");
    return std::nullopt;
  }

  std::variant<Deleted, NoEntry, StoreError> delete_entry() override {
    GError* error = nullptr;
    const gboolean removed = secret_password_clear_sync(credential_schema(), nullptr, &error, "service",
                                                        service_.c_str(), "account", account_.c_str(), nullptr);
    if (error != nullptr) return take_error(error, "the secret could not be deleted");
    // False without an error means that no item matched.
    if (!removed) return NoEntry{};
    return Deleted{};
  }

 private:
  std::string service_;
  std::string account_;
};

class SecretServiceStore : public CredentialStore {
 public:
  std::variant<std::unique_ptr<CredentialEntry>, StoreError> open_entry(std::string_view service,
                                                                        std::string_view account) override {
    // Reaching the service first tells "no store in this session" apart from "no entry".
    GError* error = nullptr;
    SecretService* reached = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (reached == nullptr || error != nullptr) return take_error(error, "the Secret Service is unavailable");
    g_object_unref(reached);
    return std::make_unique<SecretServiceEntry>(std::string(service), std::string(account));
  }
};

}  // namespace

std::shared_ptr<CredentialStore> secret_service_store() { return std::make_shared<SecretServiceStore>(); }

}  // namespace sorvantide::platform
