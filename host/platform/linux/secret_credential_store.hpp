// The credential store on Linux: the Secret Service over D-Bus (libsecret). One item
// per entry, found by the attributes service and account; the secret is kept as raw
// bytes so its encoding is the same as on every other platform.
#pragma once

#include "session/credential_store.hpp"

namespace velmo::host {

class SecretServiceCredentialStore final : public CredentialStore {
 public:
  // Nothing when no Secret Service can be reached on the session bus.
  std::unique_ptr<CredentialEntry> open_entry(std::string_view service, std::string_view account) override;
};

}  // namespace velmo::host
