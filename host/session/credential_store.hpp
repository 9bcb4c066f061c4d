// The credential store behind the saved sign-in: one entry named by service and account,
// holding a secret of raw bytes. Each platform gives one implementation; unit tests use
// the in-memory one. Byte-level on purpose: the text encoding is shared (secret_text).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace velmo::host {

// The store tells "nothing saved" apart from every other failure; the detail of a
// failure is never passed on (it could echo the secret).
enum class StoreStatus : std::uint8_t { ok, no_entry, failed };

struct StoreRead {
  StoreStatus status = StoreStatus::failed;
  std::vector<std::uint8_t> bytes;  // only with ok
};

class CredentialEntry {
 public:
  virtual ~CredentialEntry() = default;
  // Writes the secret, replacing one already saved under the same entry.
  virtual StoreStatus write(std::span<const std::uint8_t> secret) = 0;
  virtual StoreRead read() = 0;
  virtual StoreStatus remove() = 0;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Nothing when the store cannot be reached or refuses the names.
  virtual std::unique_ptr<CredentialEntry> open_entry(std::string_view service, std::string_view account) = 0;
};

}  // namespace velmo::host
