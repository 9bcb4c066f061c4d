// The resolved permission table of the main window and the command bridge's decision
// for one page call: which built-in group commands the page may call, and the exact
// rejection texts the page receives.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmo/manifest/permissions.hpp"

namespace velmo::manifest {

enum class OriginKind : std::uint8_t { local, remote };

// Where a grant applies: the application's own origin, or remote pages matching a pattern.
struct OriginRule {
  OriginKind kind = OriginKind::local;
  std::string url_pattern;  // remote only; '*' and '?' are wildcards
  friend bool operator==(const OriginRule&, const OriginRule&) = default;
};

// Where a call comes from.
struct CallerOrigin {
  OriginKind kind = OriginKind::local;
  std::string url;  // the calling page's address when remote
  static CallerOrigin local() { return {}; }
  static CallerOrigin remote(std::string page_url) { return {OriginKind::remote, std::move(page_url)}; }
};

// Local exactly when the page was loaded from the asset origin: same host (and port).
// The scheme must be the asset origin's; for an http(s) asset origin either of the two.
CallerOrigin caller_origin_for(std::string_view page_url, std::string_view asset_origin);

// Whether `url` lies under exactly `origin`: the same scheme and the same host and port,
// letter case aside. What a window shows and serves is held to this, not to the
// permission check's folding of http and https.
bool same_origin(std::string_view url, std::string_view origin);

struct ResolvedCommand {
  std::optional<std::uint64_t> scope_ref;
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  OriginRule origin;
  friend bool operator==(const ResolvedCommand&, const ResolvedCommand&) = default;
};

struct ResolvedScope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct ScopeState {
  std::map<std::string, nlohmann::json> values;
};

using CommandGrantMap = std::map<std::string, std::vector<ResolvedCommand>>;

// What build_permission_table takes over besides the manifest map.
struct ResolvedGrants {
  CommandGrantMap granted_commands;
  CommandGrantMap refused_commands;
  std::map<std::uint64_t, ResolvedScope> scopes_by_id;
  std::map<std::string, ResolvedScope> scopes_by_group;
  bool app_permissions_defined = false;
};

struct PermissionTable {
  ManifestMap manifests;
  CommandGrantMap granted_commands;   // 96 keys, one grant each
  CommandGrantMap refused_commands;   // empty
  std::map<std::uint64_t, ResolvedScope> scopes_by_id;
  std::map<std::string, ResolvedScope> scopes_by_group;
  std::map<std::uint64_t, ScopeState> scope_states_by_id;
  ScopeState group_scope_state;
  bool app_permissions_defined = false;
};

// The grants of the main window: the expansion of core:default and updater:default,
// each key allowed to window "main" on the local origin.
ResolvedGrants resolve_main_window_grants(const ManifestMap& manifests);

PermissionTable build_permission_table(ManifestMap manifests, ResolvedGrants grants);

// The table of the application manifest: the manifest map with the main window's grants.
PermissionTable build_main_window_permission_table();

// The grants that apply to this call, or nothing (refused).
std::optional<std::vector<ResolvedCommand>> resolve_command_access(const PermissionTable& table,
                                                                   std::string_view command_key,
                                                                   std::string_view window_label,
                                                                   std::string_view webview_label,
                                                                   const CallerOrigin& origin);

// Literal labels match exactly; '*' matches any run of characters, '?' any one.
bool glob_matches(std::string_view pattern, std::string_view text) noexcept;

// The page bridge's channel-data fetch command, which passes without a grant.
inline constexpr std::string_view channel_fetch_command = "plugin:__CHANNEL__|fetch";

// Rejection texts the page receives.
std::string not_allowed_by_acl_text(std::string_view invoked_name);  // "Command X not allowed by ACL"
std::string plugin_not_found_text(std::string_view group);           // "plugin G not found"
std::string command_not_found_text(std::string_view command);        // "Command C not found"

// The command bridge's decision for one call of the page, before the group is looked up.
struct CommandCall {
  std::string_view name;           // as invoked: "plugin:window|title" or "velmo_session_get"
  std::string_view window_label;
  std::string_view webview_label;
  CallerOrigin origin;
};

struct BridgeDecision {
  enum class Route : std::uint8_t { group_command, host_command, rejected };
  Route route = Route::rejected;
  std::string group;                      // group_command: text between "plugin:" and the first "|"
  std::string command;                    // group_command: text after that "|" up to a further "|"
  std::vector<ResolvedCommand> grants;    // the grants that travel with the call
  std::string rejection;                  // rejected: the text for the page
};

BridgeDecision decide_command_call(const PermissionTable& table, const CommandCall& call);

// The bridge's view of the registered groups, for the texts after the ACL passed.
enum class GroupLookup : std::uint8_t { handled, no_such_group, no_such_command };

// The rejection text for a group command that passed the table, or nothing when handled.
std::optional<std::string> group_dispatch_rejection(GroupLookup lookup, std::string_view group,
                                                    std::string_view command);

}  // namespace velmo::manifest
