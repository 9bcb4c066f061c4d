// The host's own command handler: the three commands with which the page keeps the
// signed-in session token in the OS credential store across restarts. It keeps no
// state: every call opens the entry anew, does one thing, answers and drops it.
#pragma once

#include <memory>
#include <string_view>

#include "bridge/page_call.hpp"
#include "session/credential_store.hpp"

namespace velmo::host {

inline constexpr std::string_view session_service = "Velmo.Desktop";
inline constexpr std::string_view session_account = "current-session";

// 40 to 256 bytes, each an ASCII letter, digit, '-' or '_'; nothing is trimmed first.
bool is_acceptable_session_token(std::string_view token) noexcept;

// The saved sign-in's entry, or the page's text when the store cannot open it.
Result<std::unique_ptr<CredentialEntry>> open_session_entry(CredentialStore& store);

// Answers velmo_session_save, velmo_session_get and velmo_session_clear against
// `store` and returns true; any other name (compared byte for byte) is left
// unanswered and gives false, so the bridge can answer that it does not exist.
bool answer_session_command(PageCall& call, CredentialStore& store);

// The application's command handler: the same against the platform's store.
bool handle_session_command(PageCall& call);

// The OS credential store of this platform.
CredentialStore& platform_credential_store();

}  // namespace velmo::host
