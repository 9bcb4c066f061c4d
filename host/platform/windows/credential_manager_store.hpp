// The credential store on Windows: the Credential Manager. One generic credential of the
// current user per entry, its target name the account, a full stop and the service; the
// secret is kept as the raw bytes it is given (the session commands hand it UTF-16LE).
#pragma once

#include "session/credential_store.hpp"

namespace velmo::host {

class CredentialManagerStore final : public CredentialStore {
 public:
  // Nothing for an empty name or one that is not valid UTF-8.
  std::unique_ptr<CredentialEntry> open_entry(std::string_view service, std::string_view account) override;
};

}  // namespace velmo::host
