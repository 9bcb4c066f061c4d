// The application's command handler, bound to the OS credential store. Kept apart so
// unit tests link the commands without any OS store.
#include "session/session_commands.hpp"

namespace velmo::host {

bool handle_session_command(PageCall& call) { return answer_session_command(call, platform_credential_store()); }

}  // namespace velmo::host
