// The resolved permission table of the main window and the command bridge's checks.
#include "velmo/manifest/permission_table.hpp"

#include <array>
#include <cctype>

namespace velmo::manifest {
namespace {

constexpr std::string_view main_window_label = "main";
// Each entry is a set reference that resolve_permission_set splits at its last colon, so it must
// name a manifest and a set that build_manifest_map creates.
constexpr std::array<std::string_view, 2> main_window_sets = {"core:default", "updater:default"};
constexpr std::string_view plugin_prefix = "plugin:";

struct OriginParts {
  std::string scheme;     // lower case
  std::string authority;  // lower case; empty when the address has none
};

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is required, since std::tolower is undefined for negative values
  // other than EOF.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<OriginParts> origin_parts(std::string_view url) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  const std::string_view rest = url.substr(sep + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty()) return std::nullopt;
  return OriginParts{lower(url.substr(0, sep)), lower(authority)};
}

bool is_web_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

bool origin_matches(const OriginRule& rule, const CallerOrigin& caller) {
  if (rule.kind != caller.kind) return false;
  // A local rule needs only the matching kind; the URL pattern is consulted for remote callers
  // alone.
  return rule.kind == OriginKind::local || glob_matches(rule.url_pattern, caller.url);
}

// An empty pattern list matches no label.
bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  for (const std::string& p : patterns)
    if (glob_matches(p, label)) return true;
  return false;
}

}  // namespace

CallerOrigin caller_origin_for(std::string_view page_url, std::string_view asset_origin) {
  const auto page = origin_parts(page_url);
  const auto asset = origin_parts(asset_origin);
  if (page && asset && page->authority == asset->authority) {
    const bool same_scheme = page->scheme == asset->scheme ||
                             (is_web_scheme(page->scheme) && is_web_scheme(asset->scheme));
    if (same_scheme) return CallerOrigin::local();
  }
  return CallerOrigin::remote(std::string(page_url));
}

bool same_origin(std::string_view url, std::string_view origin) {
  const auto page = origin_parts(url);
  const auto wanted = origin_parts(origin);
  return page && wanted && page->scheme == wanted->scheme && page->authority == wanted->authority;
}

bool glob_matches(std::string_view pattern, std::string_view text) noexcept {
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // Remembers the star and the text position, and first lets the star stand for no text at
      // all.
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the latest star takes one more byte and matching restarts behind it. For
      // "a*c" against "abcc" the star grows from nothing to "b" and then to "bc", after which the
      // final "c" matches.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The whole pattern must be used up as well as the whole text, so a pattern that fits only a
  // prefix fails.
  return p == pattern.size();
}

ResolvedGrants resolve_main_window_grants(const ManifestMap& manifests) {
  const ResolvedCommand grant{std::nullopt, {std::string(main_window_label)}, {}, OriginRule{}};
  ResolvedGrants grants;
  for (std::string_view set : main_window_sets) {
    const auto reached = resolve_permission_set(manifests, set);
    // A set that does not resolve adds no grants, while the other sets still count.
    if (!reached) continue;
    for (const ReachedPermission& r : *reached)
      for (const std::string& command : r.permission->allow_commands)
        grants.granted_commands.insert_or_assign(command_key(r.manifest_key, command),
                                                 std::vector<ResolvedCommand>{grant});
  }
  return grants;
}

PermissionTable build_permission_table(ManifestMap manifests, ResolvedGrants grants) {
  PermissionTable table;
  table.manifests = std::move(manifests);
  table.granted_commands = std::move(grants.granted_commands);
  table.refused_commands = std::move(grants.refused_commands);
  table.scopes_by_id = std::move(grants.scopes_by_id);
  table.scopes_by_group = std::move(grants.scopes_by_group);
  // Every scope id gets its own fresh state. The loop must read the table's copy, since the one in
  // grants has already been moved from.
  for (const auto& [id, scope] : table.scopes_by_id) table.scope_states_by_id.emplace(id, ScopeState{});
  table.app_permissions_defined = grants.app_permissions_defined;
  return table;
}

PermissionTable build_main_window_permission_table() {
  ManifestMap manifests = build_manifest_map();
  // Grants must be resolved before the manifests are moved into the table, because resolving reads
  // them.
  ResolvedGrants grants = resolve_main_window_grants(manifests);
  return build_permission_table(std::move(manifests), std::move(grants));
}

std::optional<std::vector<ResolvedCommand>> resolve_command_access(const PermissionTable& table,
                                                                   std::string_view command_key,
                                                                   std::string_view window_label,
                                                                   std::string_view webview_label,
                                                                   const CallerOrigin& origin) {
  const std::string key(command_key);
  // Refusals come first and win over any grant. One refusal with a matching origin is enough,
  // whatever the window or webview label is.
  if (const auto refused = table.refused_commands.find(key); refused != table.refused_commands.end()) {
    for (const ResolvedCommand& r : refused->second)
      if (origin_matches(r.origin, origin)) return std::nullopt;
  }
  const auto granted = table.granted_commands.find(key);
  if (granted == table.granted_commands.end()) return std::nullopt;
  std::vector<ResolvedCommand> applying;
  for (const ResolvedCommand& r : granted->second) {
    if (!origin_matches(r.origin, origin)) continue;
    // A match on either label is enough. The returned list is never empty: when no grant applies,
    // the result is nullopt.
    if (any_matches(r.webview_patterns, webview_label) || any_matches(r.window_patterns, window_label))
      applying.push_back(r);
  }
  if (applying.empty()) return std::nullopt;
  return applying;
}

std::string not_allowed_by_acl_text(std::string_view invoked_name) {
  return "Command " + std::string(invoked_name) + " not allowed by ACL";
}

std::string plugin_not_found_text(std::string_view group) { return "plugin " + std::string(group) + " not found"; }

std::string command_not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

BridgeDecision decide_command_call(const PermissionTable& table, const CommandCall& call) {
  BridgeDecision decision;
  // The lookup uses the complete invoked name, prefix included, which is the form command_key
  // produces. The result is then used by both routes below.
  auto access = resolve_command_access(table, call.name, call.window_label, call.webview_label, call.origin);
  const auto reject = [&] {
    decision.route = BridgeDecision::Route::rejected;
    decision.rejection = not_allowed_by_acl_text(call.name);
    return decision;
  };

  if (call.name.starts_with(plugin_prefix)) {
    const std::string_view rest = call.name.substr(plugin_prefix.size());
    // Splits at the first bar: "plugin:window|close" gives group "window" and command "close".
    // Text from a second bar on is left out of the command. With no bar the whole rest is the
    // group and the command is empty.
    const auto bar = rest.find('|');
    const std::string_view group = rest.substr(0, bar);
    const std::string_view command =
        bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1, rest.find('|', bar + 1) - bar - 1);
    // The channel fetch command goes through without a grant; every other group command needs one.
    if (call.name != channel_fetch_command && !access) return reject();
    decision.route = BridgeDecision::Route::group_command;
    decision.group = group;
    decision.command = command;
    if (access) decision.grants = std::move(*access);
    return decision;
  }

  // A host command from a local caller is checked only when the application defines permissions of
  // its own. A remote caller is always checked.
  const bool checked = table.app_permissions_defined || call.origin.kind == OriginKind::remote;
  if (checked && !access) return reject();
  decision.route = BridgeDecision::Route::host_command;
  if (access) decision.grants = std::move(*access);
  return decision;
}

// Turns the outcome of a group lookup into the error text for the caller; nullopt means the call
// was handled and there is nothing to reject.
std::optional<std::string> group_dispatch_rejection(GroupLookup lookup, std::string_view group,
                                                    std::string_view command) {
  switch (lookup) {
    case GroupLookup::no_such_group:
      return plugin_not_found_text(group);
    case GroupLookup::no_such_command:
      return command_not_found_text(command);
    case GroupLookup::handled:
      break;
  }
  return std::nullopt;
}

}  // namespace velmo::manifest
