// Permission check and routing of one page call.
#include "framework/command_router.hpp"

namespace velmo::host {

Status CommandRouter::add_group(std::unique_ptr<CommandGroup> group) {
  const std::string name(group->name());
  // Emplace would leave an existing entry in place and drop the new group without a word, so a
  // duplicate has to be reported first.
  if (has_group(name)) return fail("plugin " + name + " is already registered");
  groups_.emplace(name, std::move(group));
  return Status::success();
}

// The call is owned here and destroyed on return. A handler that answers later must keep its own
// copy of the responder; otherwise the last copy goes with the call and the page gets a rejection.
void CommandRouter::dispatch(PageCall call) {
  const manifest::BridgeDecision decision = manifest::decide_command_call(
      table_, {call.name, call.caller.window_label, call.caller.webview_label, call.caller.origin});
  switch (decision.route) {
    case manifest::BridgeDecision::Route::rejected:
      call.responder.reject(decision.rejection);
      return;
    case manifest::BridgeDecision::Route::host_command:
      if (!handler_(call)) call.responder.reject(manifest::command_not_found_text(call.name));
      return;
    case manifest::BridgeDecision::Route::group_command: {
      const auto group = groups_.find(decision.group);
      // The group runs while the outcome is being worked out, and only if it was found. A call to
      // the built-in path group finds the group but no command, giving no_such_command.
      const auto lookup = group == groups_.end() ? manifest::GroupLookup::no_such_group
                          : group->second->handle(decision.command, call) ? manifest::GroupLookup::handled
                                                                           : manifest::GroupLookup::no_such_command;
      // An empty result sends nothing, which leaves the answer to the group, now or later.
      if (auto rejection = manifest::group_dispatch_rejection(lookup, decision.group, decision.command)) {
        call.responder.reject(*rejection);
      }
      return;
    }
  }
}

}  // namespace velmo::host
