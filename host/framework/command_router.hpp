// The command bridge's dispatch: every page call is checked against the resolved
// permission table, then goes to a registered group ("plugin:<group>|<command>") or
// to the application's own command handler, and every refusal gets its exact text.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "framework/command_group.hpp"
#include "velmo/manifest/permission_table.hpp"

namespace velmo::host {

// The application's own handler: takes a call and answers it, or returns false
// without answering. A plain function: it can capture nothing.
using CommandHandler = bool (*)(PageCall& call);

class CommandRouter {
 public:
  CommandRouter(const manifest::PermissionTable& table, CommandHandler handler)
      : table_(table), handler_(handler) {}

  // Fails when a group of that name is already registered.
  Status add_group(std::unique_ptr<CommandGroup> group);
  bool has_group(std::string_view name) const { return groups_.find(name) != groups_.end(); }

  // Answers the call exactly once, now or (for a group that works in the background) later.
  void dispatch(PageCall call);

 private:
  const manifest::PermissionTable& table_;
  CommandHandler handler_;
  std::map<std::string, std::unique_ptr<CommandGroup>, std::less<>> groups_;
};

}  // namespace velmo::host
