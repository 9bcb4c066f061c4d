// libsecret behind the credential-store interface. Errors are reduced to the store's
// three outcomes; their messages are dropped because they can carry item contents.
#include "platform/linux/secret_credential_store.hpp"

#include <libsecret/secret.h>

#include <string>

#include "session/session_commands.hpp"

namespace velmo::host {
namespace {

// Items are found by service and account alone (not by schema name), the way a
// credential target name identifies a saved sign-in whoever wrote it.
const SecretSchema& entry_schema() {
  // One static instance serves every call, since libsecret is handed its address. The attribute
  // with a null name ends the list.
  static const SecretSchema schema = {
      "com.velmo.client.Credential",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return schema;
}

// A handle on one service and account pair. Each operation builds the same attribute table and
// makes a blocking libsecret call, so the calling thread waits for the D-Bus answer.
class SecretServiceEntry final : public CredentialEntry {
 public:
  // Takes over the caller's reference to `service`; the destructor gives it up.
  SecretServiceEntry(SecretService* service, std::string_view name, std::string_view account)
      : service_(service), name_(name), account_(account) {}
  ~SecretServiceEntry() override { g_object_unref(service_); }
  // A copy would release the same service reference twice.
  SecretServiceEntry(const SecretServiceEntry&) = delete;
  SecretServiceEntry& operator=(const SecretServiceEntry&) = delete;

  // Storing under attributes that already match an item in the collection updates that item, so a
  // second write replaces the secret rather than adding another.
  StoreStatus write(std::span<const std::uint8_t> secret) override {
    GHashTable* attributes = make_attributes();
    // The length is passed explicitly, so the secret may contain zero bytes.
    SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(secret.data()),
                                          static_cast<gssize>(secret.size()), "application/octet-stream");
    // The label shows in keyring managers; it is the target name a credential has elsewhere.
    const std::string label = account_ + "." + name_;
    GError* error = nullptr;
    const gboolean stored = secret_service_store_sync(service_, &entry_schema(), attributes, SECRET_COLLECTION_DEFAULT,
                                                      label.c_str(), value, nullptr, &error);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    g_clear_error(&error);
    return stored ? StoreStatus::ok : StoreStatus::failed;
  }

  StoreRead read() override {
    GHashTable* attributes = make_attributes();
    GError* error = nullptr;
    SecretValue* value = secret_service_lookup_sync(service_, &entry_schema(), attributes, nullptr, &error);
    g_hash_table_unref(attributes);
    // A null value alone is ambiguous: with an error set the lookup failed, without one there is
    // no such item. The error therefore has to be tested first.
    if (error) {
      g_clear_error(&error);
      return {StoreStatus::failed, {}};
    }
    if (!value) return {StoreStatus::no_entry, {}};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // The bytes belong to `value`, so they are copied out before it is released.
    StoreRead read{StoreStatus::ok, std::vector<std::uint8_t>(bytes, bytes + length)};
    secret_value_unref(value);
    return read;
  }

  StoreStatus remove() override {
    GHashTable* attributes = make_attributes();
    GError* error = nullptr;
    const gboolean removed = secret_service_clear_sync(service_, &entry_schema(), attributes, nullptr, &error);
    g_hash_table_unref(attributes);
    // The clear call returns FALSE both on an error and when nothing matched; only the error tells
    // `failed` from `no_entry`.
    if (error) {
      g_clear_error(&error);
      return StoreStatus::failed;
    }
    return removed ? StoreStatus::ok : StoreStatus::no_entry;
  }

 private:
  // The table has no destroy functions and borrows its strings: the keys are literals and the
  // values point into name_ and account_. It must not outlive this entry, and each caller drops it
  // before returning.
  GHashTable* make_attributes() const {
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(name_.c_str()));
    g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account_.c_str()));
    return attributes;
  }

  SecretService* service_;
  std::string name_;
  std::string account_;
};

}  // namespace

std::unique_ptr<CredentialEntry> SecretServiceCredentialStore::open_entry(std::string_view service,
                                                                          std::string_view account) {
  // Empty names are refused before the service is contacted, so an entry always has both
  // attributes to search by.
  if (service.empty() || account.empty()) return nullptr;
  GError* error = nullptr;
  SecretService* secret_service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  g_clear_error(&error);
  if (!secret_service) return nullptr;
  // The reference obtained above passes to the entry, so it is not released here.
  return std::make_unique<SecretServiceEntry>(secret_service, service, account);
}

// The store is built on the first call and shared by all callers; it has no state of its own, as
// each entry holds its own service reference.
CredentialStore& platform_credential_store() {
  static SecretServiceCredentialStore store;
  return store;
}

}  // namespace velmo::host
