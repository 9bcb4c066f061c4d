// The built-in groups as tables of command name -> handler.
#include "framework/builtin_groups.hpp"

#include <functional>
#include <map>

namespace velmo::host {
namespace {

using CommandBody = std::function<void(PageCall&)>;

// One class serves all the built-in groups; they differ only in name and table, and the table does
// not change after construction.
class TableGroup final : public CommandGroup {
 public:
  TableGroup(std::string name, std::map<std::string, CommandBody, std::less<>> commands)
      : name_(std::move(name)), commands_(std::move(commands)) {}

  std::string_view name() const override { return name_; }

  bool handle(std::string_view command, PageCall& call) override {
    // The transparent comparator std::less<> lets the map be searched with a string_view, without
    // building a string for each call.
    const auto found = commands_.find(command);
    if (found == commands_.end()) return false;
    found->second(call);
    // True means the command exists and was run, even when its body rejected the call. The false
    // above leaves the call unanswered so that the router can reject it.
    return true;
  }

 private:
  std::string name_;
  std::map<std::string, CommandBody, std::less<>> commands_;
};

// The empty default table makes a group that is known by name but has no commands, so a call to it
// fails for the command and not for the group.
std::unique_ptr<CommandGroup> group(std::string name, std::map<std::string, CommandBody, std::less<>> commands = {}) {
  return std::make_unique<TableGroup>(std::move(name), std::move(commands));
}

void window_title(const WindowDirectory& windows, PageCall& call) {
  // The label comes from the caller and not from the arguments, so a page gets the title of its
  // own window. A window that has already been closed gives no title.
  if (auto title = windows.window_title(call.caller.window_label)) return call.responder.resolve(*title);
  call.responder.reject("window not found");
}

void close_resource(ResourceTable& resources, PageCall& call) {
  auto id = unsigned_argument(call, "rid");
  if (!id) return call.responder.reject(id.error());
  // The range is tested before the cast, so 4294967296 is refused without reaching the table,
  // while 4294967295 is still looked up. An id that is not open gets the same error.
  if (id.value() > UINT32_MAX || !resources.close(static_cast<ResourceTable::Id>(id.value()))) {
    return call.responder.reject("resource id " + std::to_string(id.value()) + " is not open");
  }
  call.responder.resolve(nullptr);
}

}  // namespace

// The handlers capture both parameters by reference, so the directory and the table must outlive
// the groups returned here.
std::vector<std::unique_ptr<CommandGroup>> make_builtin_groups(const WindowDirectory& windows,
                                                               ResourceTable& resources) {
  std::vector<std::unique_ptr<CommandGroup>> groups;
  groups.push_back(group("path"));
  groups.push_back(group("event"));
  groups.push_back(group("window", {{"title", [&windows](PageCall& call) { window_title(windows, call); }}}));
  groups.push_back(group("webview"));
  groups.push_back(group("app"));
  groups.push_back(group("resources", {{"close", [&resources](PageCall& call) { close_resource(resources, call); }}}));
  groups.push_back(group("image"));
  groups.push_back(group("menu"));
  return groups;
}

}  // namespace velmo::host
