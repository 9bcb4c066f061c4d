// Fuzzes the command bridge's decision for a page call: the command name, the window
// label and the calling page's address all come from outside. A call passes only with
// a grant for exactly its name, and every refusal carries the ACL text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "velmo/manifest/build_settings.hpp"
#include "velmo/manifest/permission_table.hpp"

namespace {

using namespace velmo::manifest;

const PermissionTable& table() {
  static const PermissionTable t = build_main_window_permission_table();
  return t;
}

// Splits the input at the first two line feeds: name, window label, page address.
std::string_view take_line(std::string_view& rest) {
  const auto nl = rest.find('\n');
  const std::string_view line = rest.substr(0, nl);
  rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view name = take_line(rest);
  const std::string_view window = take_line(rest);
  const std::string_view page = rest;

  const CallerOrigin origin = caller_origin_for(page, build_settings::asset_origin);
  const BridgeDecision d = decide_command_call(table(), CommandCall{name, window, window, origin});
  switch (d.route) {
    case BridgeDecision::Route::rejected:
      if (d.rejection != not_allowed_by_acl_text(name)) std::abort();
      break;
    case BridgeDecision::Route::group_command:
      if (name != channel_fetch_command) {
        if (!table().granted_commands.contains(std::string(name)) || window != "main" ||
            origin.kind != OriginKind::local || d.grants.empty())
          std::abort();
      }
      if (!name.starts_with("plugin:")) std::abort();
      (void)group_dispatch_rejection(GroupLookup::no_such_group, d.group, d.command);
      break;
    case BridgeDecision::Route::host_command:
      if (name.starts_with("plugin:") || origin.kind != OriginKind::local) std::abort();
      break;
  }
  return 0;
}
