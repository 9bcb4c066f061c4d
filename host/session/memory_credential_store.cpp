// The in-memory credential store used by unit tests.
#include "session/memory_credential_store.hpp"

namespace velmo::host {
namespace {

// An entry keeps no secret of its own, only its key and a reference to the store. It therefore
// sees secrets and faults a test sets after opening it, and it must not outlive the store.
class MemoryEntry final : public CredentialEntry {
 public:
  MemoryEntry(MemoryCredentialStore& store, std::pair<std::string, std::string> key)
      : store_(store), key_(std::move(key)) {}

  StoreStatus write(std::span<const std::uint8_t> secret) override {
    // Checked before the map is touched, so a failed write leaves the earlier secret in place.
    if (store_.faults.fail_write) return StoreStatus::failed;
    // Creates the entry or replaces its bytes. An empty secret is still an entry: it reads back as
    // ok with no bytes.
    store_.secrets[key_].assign(secret.begin(), secret.end());
    return StoreStatus::ok;
  }

  StoreRead read() override {
    if (store_.faults.fail_read) return {StoreStatus::failed, {}};
    const auto found = store_.secrets.find(key_);
    if (found == store_.secrets.end()) return {StoreStatus::no_entry, {}};
    return {StoreStatus::ok, found->second};
  }

  StoreStatus remove() override {
    if (store_.faults.fail_remove) return StoreStatus::failed;
    // erase returns how many entries it removed, 0 or 1, so a second remove gives no_entry.
    return store_.secrets.erase(key_) ? StoreStatus::ok : StoreStatus::no_entry;
  }

 private:
  MemoryCredentialStore& store_;
  std::pair<std::string, std::string> key_;
};

}  // namespace

std::unique_ptr<CredentialEntry> MemoryCredentialStore::open_entry(std::string_view service,
                                                                   std::string_view account) {
  if (faults.refuse_open) return nullptr;
  // The names are copied because the entry may outlive the text behind the views.
  return std::make_unique<MemoryEntry>(*this, std::pair{std::string(service), std::string(account)});
}

}  // namespace velmo::host
