// Test helpers shared by the dispatch tests: the main window's permission table and a
// session command handler bound to one in-memory credential store.
#pragma once

#include "bridge/page_call.hpp"
#include "session/memory_credential_store.hpp"
#include "velmo/manifest/permission_table.hpp"

namespace velmo::host::testing {

manifest::PermissionTable main_window_permission_table();

// The store behind test_session_handler; tests reset and inspect it.
MemoryCredentialStore& test_credential_store();
bool test_session_handler(PageCall& call);

}  // namespace velmo::host::testing
