// The permission manifests of the built-in command groups, kept as compact literal
// data (each group's commands and the commands its default set allows) and expanded
// here into the allow-/deny- permissions and default sets.
#include "velmo/manifest/permissions.hpp"

#include <array>

namespace velmo::manifest {
namespace {

// Every name in defaults must also appear in commands. Otherwise its allow- permission does not
// exist, collect takes the entry for a set reference without a colon, and the whole default set
// fails to resolve.
struct GroupData {
  std::string_view key;
  std::string_view commands;  // space-separated command names
  std::string_view defaults;  // commands the default set allows, in the set's stored order
};

// Adjacent literals are joined without a separator, so a list continued on the next line needs a
// trailing space, or two command names would merge into one. The array size must follow the number
// of groups: a larger size would leave blank entries that build_manifest_map turns into a manifest
// with an empty key.
constexpr std::array<GroupData, 11> groups = {{
    {"core:app",
     "app_hide app_show bundle_type default_window_icon exit fetch_data_store_identifiers identifier name "
     "nuvik_version register_listener remove_data_store remove_listener set_app_theme set_dock_visibility "
     "supports_multiple_windows version",
     "version name nuvik_version identifier bundle_type register_listener remove_listener "
     "supports_multiple_windows"},
    {"core:event", "emit emit_to listen unlisten", "listen unlisten emit emit_to"},
    {"core:image", "from_bytes from_path new rgba size", "new from_bytes from_path rgba size"},
    {"core:menu",
     "append create_default get insert is_checked is_enabled items new popup prepend remove remove_at "
     "set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
     "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text",
     "new append prepend insert remove remove_at items get popup create_default set_as_app_menu "
     "set_as_window_menu text set_text is_enabled set_enabled set_accelerator set_as_windows_menu_for_nsapp "
     "set_as_help_menu_for_nsapp is_checked set_checked set_icon"},
    {"core:path", "basename dirname extname is_absolute join normalize resolve resolve_directory",
     "resolve_directory resolve normalize join dirname extname basename is_absolute"},
    {"core:resources", "close", "close"},
    {"core:tray",
     "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template set_menu "
     "set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip set_visible",
     "new get_by_id remove_by_id set_icon set_menu set_tooltip set_title set_visible set_temp_dir_path "
     "set_icon_as_template set_icon_with_as_template set_show_menu_on_left_click"},
    {"core:webview",
     "clear_all_browsing_data create_webview create_webview_window get_all_webviews internal_toggle_devtools "
     "print reparent set_webview_auto_resize set_webview_background_color set_webview_focus "
     "set_webview_position set_webview_size set_webview_zoom webview_close webview_hide webview_position "
     "webview_show webview_size",
     "get_all_webviews webview_position webview_size internal_toggle_devtools"},
    {"core:window",
     "activity_name available_monitors center close create current_monitor cursor_position destroy "
     "get_all_windows hide inner_position inner_size internal_toggle_maximize is_always_on_top is_closable "
     "is_decorated is_enabled is_focused is_fullscreen is_maximizable is_maximized is_minimizable "
     "is_minimized is_resizable is_visible maximize minimize monitor_from_point outer_position outer_size "
     "primary_monitor request_user_attention scale_factor scene_identifier set_always_on_bottom "
     "set_always_on_top set_background_color set_badge_count set_badge_label set_closable "
     "set_content_protected set_cursor_grab set_cursor_icon set_cursor_position set_cursor_visible "
     "set_decorations set_effects set_enabled set_focus set_focusable set_fullscreen "
     "set_fullscreen_on_monitor set_icon set_ignore_cursor_events set_max_size set_maximizable set_min_size "
     "set_minimizable set_overlay_icon set_position set_progress_bar set_resizable set_shadow "
     "set_simple_fullscreen set_size set_size_constraints set_skip_taskbar set_theme set_title "
     "set_title_bar_style set_visible_on_all_workspaces show start_dragging start_resize_dragging theme "
     "title toggle_maximize unmaximize unminimize",
     "get_all_windows scale_factor inner_position outer_position inner_size outer_size is_fullscreen "
     "is_minimized is_maximized is_focused is_decorated is_resizable is_maximizable is_minimizable "
     "is_closable is_visible is_enabled title current_monitor primary_monitor monitor_from_point "
     "available_monitors cursor_position theme is_always_on_top activity_name scene_identifier "
     "internal_toggle_maximize"},
    {"log", "log", "log"},
    {"updater", "check download download_and_install install", "check download install download_and_install"},
}};

// The manifest that only bundles the default sets of the core groups.
constexpr std::string_view core_key = "core";
// Each entry is a reference that collect follows into another manifest, so its part before the
// last colon must be a key in the group table. The log and updater groups are not listed, and
// their default sets have to be requested by name.
constexpr std::array<std::string_view, 9> core_default_references = {
    "core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
    "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"};

// collect compares set names with this word to pick a manifest's default_set member before it
// looks among the named sets.
constexpr std::string_view default_set_name = "default";
constexpr std::string_view core_prefix = "core:";

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    // When no further space exists, find gives npos and the minimum turns it into the end of the
    // text, so the last word is kept.
    const std::size_t end = std::min(text.find(' ', i), text.size());
    // Skips empty pieces, so repeated, leading or trailing spaces add no words.
    if (end > i) out.emplace_back(text.substr(i, end - i));
    i = end + 1;
  }
  return out;
}

// The identifier is hyphenated but the command keeps its own spelling: "app_hide" becomes
// "allow-app-hide", which allows "app_hide". Keys made by command_key rely on the unchanged
// spelling.
CommandPermission allow_permission(const std::string& command) {
  CommandPermission p;
  p.identifier = "allow-" + kebab_case(command);
  p.allow_commands = {command};
  return p;
}

// Mirrors allow_permission but fills deny_commands instead. The default sets built here refer only
// to allow- identifiers, so these permissions are available without being part of any default set.
CommandPermission deny_permission(const std::string& command) {
  CommandPermission p;
  p.identifier = "deny-" + kebab_case(command);
  p.deny_commands = {command};
  return p;
}

PermissionSet default_set(std::vector<std::string> permissions) {
  return PermissionSet{std::string(default_set_name), std::string(), std::move(permissions)};
}

// Resolves one set reference and appends its permissions to out in stored order, following nested
// sets depth first. Any entry that cannot be resolved makes the whole call fail, and out may then
// hold part of the result, so a caller must discard it.
bool collect(const ManifestMap& manifests, std::string_view reference, std::vector<ReachedPermission>& out,
             int depth) {
  if (depth > 8) return false;  // references here are one level deep; stop any cycle
  // Splits at the last colon because manifest keys contain colons themselves: "core:path:default"
  // means the set "default" of the manifest "core:path".
  const auto colon = reference.rfind(':');
  if (colon == std::string_view::npos) return false;
  const auto manifest = manifests.find(std::string(reference.substr(0, colon)));
  if (manifest == manifests.end()) return false;
  const std::string_view set_name = reference.substr(colon + 1);
  const PermissionSet* set = nullptr;
  // A manifest without a default set falls through to the named sets, where one called "default"
  // would still be found.
  if (set_name == default_set_name && manifest->second.default_set) {
    set = &*manifest->second.default_set;
  } else if (const auto named = manifest->second.permission_sets.find(std::string(set_name));
             named != manifest->second.permission_sets.end()) {
    set = &named->second;
  }
  if (!set) return false;
  for (const std::string& entry : set->permissions) {
    // An entry is first tried as a permission of this same manifest and only then as a reference
    // to another set. "allow-close" is found directly in "core:resources", while
    // "core:path:default" is no permission of "core" and leads to a nested call.
    if (const auto p = manifest->second.permissions.find(entry); p != manifest->second.permissions.end()) {
      // The stored pointer refers into the manifest map, so the results must not be used after
      // that map is gone or its permissions have changed.
      out.push_back({manifest->first, &p->second});
    } else if (!collect(manifests, entry, out, depth + 1)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string kebab_case(std::string_view command) {
  std::string out(command);
  for (char& c : out)
    if (c == '_') c = '-';
  return out;
}

ManifestMap build_manifest_map() {
  ManifestMap map;
  PermissionManifest core;
  core.default_set = default_set({core_default_references.begin(), core_default_references.end()});
  // This manifest holds no permissions of its own, so everything its default set reaches comes
  // from the other manifests. The order of insertion does not matter, as references are looked up
  // only on resolving.
  map.emplace(core_key, std::move(core));

  for (const GroupData& group : groups) {
    PermissionManifest manifest;
    for (const std::string& command : words(group.commands)) {
      CommandPermission allow = allow_permission(command);
      CommandPermission deny = deny_permission(command);
      // The identifier serves as key and is also part of the object being moved. This works
      // because emplace receives both by reference and the pair builds its key before its value,
      // so the identifier is copied before it is moved away.
      manifest.permissions.emplace(allow.identifier, std::move(allow));
      manifest.permissions.emplace(deny.identifier, std::move(deny));
    }
    std::vector<std::string> defaults;
    // These strings must be spelled exactly as allow_permission spells its identifiers, because
    // collect finds them by equality. A change to the prefix or the hyphen rule has to be made in
    // both places.
    for (const std::string& command : words(group.defaults)) defaults.push_back("allow-" + kebab_case(command));
    manifest.default_set = default_set(std::move(defaults));
    map.emplace(group.key, std::move(manifest));
  }
  return map;
}

std::optional<std::vector<ReachedPermission>> resolve_permission_set(const ManifestMap& manifests,
                                                                      std::string_view set_reference) {
  std::vector<ReachedPermission> reached;
  // Partial results are dropped on failure, so a caller gets the complete set or nothing. A
  // permission reached by two routes would appear twice.
  if (!collect(manifests, set_reference, reached, 0)) return std::nullopt;
  return reached;
}

// Builds the name under which a command is invoked and looked up. The "core:" prefix is dropped,
// so "core:window" and "close" give "plugin:window|close", while "log" and "log" give
// "plugin:log|log". The view is passed by value, so trimming it leaves the caller's key unchanged.
std::string command_key(std::string_view manifest_key, std::string_view command) {
  if (manifest_key.starts_with(core_prefix)) manifest_key.remove_prefix(core_prefix.size());
  std::string key = "plugin:";
  key.append(manifest_key).append("|").append(command);
  return key;
}

}  // namespace velmo::manifest
