// Shared dispatch-test helpers.
#include "test_commands.hpp"

#include "session/session_commands.hpp"

namespace velmo::host::testing {

// Builds the main window's real permission table from the manifest, and binds the session commands
// to one in-memory store.
manifest::PermissionTable main_window_permission_table() {
  return manifest::build_permission_table(manifest::build_manifest_map(),
                                          manifest::resolve_main_window_grants(manifest::build_manifest_map()));
}

MemoryCredentialStore& test_credential_store() {
  // One static instance for the whole process, so its contents outlast a test unless reset.
  static MemoryCredentialStore store;
  return store;
}

bool test_session_handler(PageCall& call) { return answer_session_command(call, test_credential_store()); }

}  // namespace velmo::host::testing
