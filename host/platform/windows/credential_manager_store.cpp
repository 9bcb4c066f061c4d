// CredWriteW, CredReadW and CredDeleteW behind the credential-store interface. Errors are
// reduced to the store's three outcomes.
#include "platform/windows/credential_manager_store.hpp"

#include <windows.h>
#include <wincred.h>

#include <string>

#include "platform/windows/wide_text.hpp"
#include "session/session_commands.hpp"

namespace velmo::host {
namespace {

// Keeps one secret per entry as a generic credential. open_entry turns account and service into
// wide names once, and write, read and remove of the returned entry use the same stored target
// name, so they reach the same credential. Reading and removing tell a missing credential
// (no_entry) from other failures.
class CredentialManagerEntry final : public CredentialEntry {
 public:
  CredentialManagerEntry(std::wstring target, std::wstring user) : target_(std::move(target)), user_(std::move(user)) {}

  StoreStatus write(std::span<const std::uint8_t> secret) override {
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    // The structure's pointers are not const, hence the casts below; CredWriteW only reads through
    // them. An existing generic credential with this target name is replaced.
    credential.TargetName = target_.data();
    credential.Comment = const_cast<wchar_t*>(L"Velmo saved sign-in");
    credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
    credential.CredentialBlob = const_cast<BYTE*>(secret.data());
    // Enterprise: the sign-in follows the user's roaming profile.
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    credential.UserName = user_.data();
    return CredWriteW(&credential, 0) ? StoreStatus::ok : StoreStatus::failed;
  }

  StoreRead read() override {
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(target_.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
      // The error code is read at once, before another call can change it.
      return {GetLastError() == ERROR_NOT_FOUND ? StoreStatus::no_entry : StoreStatus::failed, {}};
    }
    const std::uint8_t* bytes = credential->CredentialBlob;
    StoreRead read{StoreStatus::ok, std::vector<std::uint8_t>(bytes, bytes + credential->CredentialBlobSize)};
    // The vector has its own copy by now. The system's buffer is wiped before CredFree gives it
    // back, so the secret does not linger in freed memory.
    SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    CredFree(credential);
    return read;
  }

  StoreStatus remove() override {
    if (CredDeleteW(target_.c_str(), CRED_TYPE_GENERIC, 0)) return StoreStatus::ok;
    return GetLastError() == ERROR_NOT_FOUND ? StoreStatus::no_entry : StoreStatus::failed;
  }

 private:
  std::wstring target_;
  std::wstring user_;
};

}  // namespace

std::unique_ptr<CredentialEntry> CredentialManagerStore::open_entry(std::string_view service,
                                                                    std::string_view account) {
  if (service.empty() || account.empty()) return nullptr;
  // Account "current-session" and service "Velmo.Desktop" give "current-session.Velmo.Desktop".
  // With another form, credentials saved before would no longer be found.
  auto target = to_wide(std::string(account) + "." + std::string(service));
  auto user = to_wide(account);
  if (!target || !user) return nullptr;
  return std::make_unique<CredentialManagerEntry>(std::move(*target), std::move(*user));
}

CredentialStore& platform_credential_store() {
  static CredentialManagerStore store;
  return store;
}

}  // namespace velmo::host
