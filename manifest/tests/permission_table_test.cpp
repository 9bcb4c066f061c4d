// The resolved table of the main window and the command bridge's decisions, with the
// exact texts the page receives.
#include "velmo/manifest/permission_table.hpp"

#include <gtest/gtest.h>

#include <set>

namespace velmo::manifest {
namespace {

// Built on first use and then shared read-only. A test that needs other entries copies it into a
// local PermissionTable first, so its changes never reach another test.
const PermissionTable& table() {
  static const PermissionTable t = build_main_window_permission_table();
  return t;
}

// Has to be a bare origin without a trailing slash, since the CallerOrigin test appends
// "/beta/index.html" to it.
const std::string asset_origin = VELMO_ASSET_ORIGIN_FOR_TESTS;

// The groups the host registers; "updater" only once its setup hook has run.
GroupLookup lookup(std::string_view group, std::string_view command, bool updater_registered) {
  // The views point at string literals, which live as long as the program, so the static set
  // cannot dangle. "tray" is absent although the table grants plugin:tray keys; that gap is what
  // produces the "plugin tray not found" case.
  static const std::set<std::string_view> core = {"path", "event", "window", "webview", "app",
                                                  "resources", "image", "menu", "__CHANNEL__"};
  const bool registered = core.contains(group) || (group == "updater" && updater_registered);
  // The group is judged before the command, so an unknown group with an unknown command still
  // reports no_such_group.
  if (!registered) return GroupLookup::no_such_group;
  // The command is empty when the key had no bar, as in "plugin:window". Apart from that and the
  // one reserved name, every command of a registered group counts as handled.
  if (command.empty() || command == "no_such_command") return GroupLookup::no_such_command;
  return GroupLookup::handled;
}

// The whole bridge: the table's decision, then the group lookup; returns the page's
// rejection text or "" when the call is handed on.
std::string dispatch(std::string_view name, std::string_view window = "main", CallerOrigin origin = {},
                     bool updater_registered = true) {
  // The one label fills both label members, so dispatch never tests a call where they differ. The
  // default-constructed origin has to count as local, or dispatch("plugin:window|title") would be
  // refused.
  const BridgeDecision d = decide_command_call(table(), CommandCall{name, window, window, std::move(origin)});
  if (d.route == BridgeDecision::Route::rejected) return d.rejection;
  // Host commands leave before the group lookup, so neither d.group nor d.command is used for
  // them.
  if (d.route == BridgeDecision::Route::host_command) return "";
  // An empty optional means the group handles the command; value_or turns that into the "" that
  // stands for a call handed on.
  return group_dispatch_rejection(lookup(d.group, d.command, updater_registered), d.group, d.command).value_or("");
}

// The keys divide into 8 app, 4 event, 5 image, 22 menu, 8 path, 1 resources, 12 tray, 4 webview,
// 28 window and 4 updater, which makes 96. The list is written out in full so that a newly granted
// or dropped command fails the test until it is changed here too. The order of the lines does not
// matter, because the set sorts them.
const std::set<std::string> expected_keys = {
    "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name", "plugin:app|nuvik_version",
    "plugin:app|register_listener", "plugin:app|remove_listener", "plugin:app|supports_multiple_windows",
    "plugin:app|version", "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen",
    "plugin:event|unlisten", "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new",
    "plugin:image|rgba", "plugin:image|size", "plugin:menu|append", "plugin:menu|create_default",
    "plugin:menu|get", "plugin:menu|insert", "plugin:menu|is_checked", "plugin:menu|is_enabled",
    "plugin:menu|items", "plugin:menu|new", "plugin:menu|popup", "plugin:menu|prepend", "plugin:menu|remove",
    "plugin:menu|remove_at", "plugin:menu|set_accelerator", "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp", "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked", "plugin:menu|set_enabled",
    "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text", "plugin:path|basename",
    "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute", "plugin:path|join",
    "plugin:path|normalize", "plugin:path|resolve", "plugin:path|resolve_directory", "plugin:resources|close",
    "plugin:tray|get_by_id", "plugin:tray|new", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template", "plugin:tray|set_icon_with_as_template", "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click", "plugin:tray|set_temp_dir_path", "plugin:tray|set_title",
    "plugin:tray|set_tooltip", "plugin:tray|set_visible", "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools", "plugin:webview|webview_position", "plugin:webview|webview_size",
    "plugin:window|activity_name", "plugin:window|available_monitors", "plugin:window|current_monitor",
    "plugin:window|cursor_position", "plugin:window|get_all_windows", "plugin:window|inner_position",
    "plugin:window|inner_size", "plugin:window|internal_toggle_maximize", "plugin:window|is_always_on_top",
    "plugin:window|is_closable", "plugin:window|is_decorated", "plugin:window|is_enabled",
    "plugin:window|is_focused", "plugin:window|is_fullscreen", "plugin:window|is_maximizable",
    "plugin:window|is_maximized", "plugin:window|is_minimizable", "plugin:window|is_minimized",
    "plugin:window|is_resizable", "plugin:window|is_visible", "plugin:window|monitor_from_point",
    "plugin:window|outer_position", "plugin:window|outer_size", "plugin:window|primary_monitor",
    "plugin:window|scale_factor", "plugin:window|scene_identifier", "plugin:window|theme", "plugin:window|title",
    "plugin:updater|check", "plugin:updater|download", "plugin:updater|download_and_install",
    "plugin:updater|install"};

TEST(PermissionTable, Grants96KeysAllEqual) {
  std::set<std::string> keys;
  // Comparing whole objects against this one grant also proves that no key has an extra window
  // pattern or a wider origin than local.
  const ResolvedCommand grant{std::nullopt, {"main"}, {}, OriginRule{OriginKind::local, ""}};
  for (const auto& [key, grants] : table().granted_commands) {
    keys.insert(key);
    // This must be an ASSERT, because front() on an empty list in the next line would be undefined
    // behaviour.
    ASSERT_EQ(grants.size(), 1u) << key;
    EXPECT_EQ(grants.front(), grant) << key;
  }
  // Set equality catches both a missing key and an unexpected one.
  EXPECT_EQ(keys, expected_keys);
  // With no refused entries and no scopes, granted_commands alone settles the table lookups made
  // on this unmodified table.
  EXPECT_TRUE(table().refused_commands.empty());
  EXPECT_TRUE(table().scopes_by_id.empty());
  EXPECT_TRUE(table().scopes_by_group.empty());
  EXPECT_TRUE(table().scope_states_by_id.empty());
  EXPECT_FALSE(table().app_permissions_defined);
  // Twelve manifests are kept although only ten groups appear in the keys: "core" holds no
  // commands of its own, and nothing of "log" is granted.
  EXPECT_EQ(table().manifests.size(), 12u);
}

TEST(ResolveCommandAccess, GrantsMainOnTheLocalOrigin) {
  const auto grants = resolve_command_access(table(), "plugin:window|title", "main", "main", CallerOrigin::local());
  // A grant comes back as a value holding the matching entries; a refusal is the empty optional.
  // The ASSERT guards the dereference below.
  ASSERT_TRUE(grants);
  EXPECT_EQ(grants->size(), 1u);
}

TEST(ResolveCommandAccess, RefusesOtherLabelsEvenByCase) {
  // The granted pattern "main" has no wildcard, so only the exact text matches. "main2" and "mai"
  // show that a shared prefix is not enough in either direction, and the empty label matches
  // nothing.
  for (const char* label : {"Main", "MAIN", "main2", "", "mai"})
    EXPECT_FALSE(resolve_command_access(table(), "plugin:window|title", label, label, CallerOrigin::local())) << label;
}

TEST(ResolveCommandAccess, RefusesRemotePages) {
  // The label is right here; the call fails only because the key's single grant carries a local
  // origin rule.
  EXPECT_FALSE(resolve_command_access(table(), "plugin:window|title", "main", "main",
                                      CallerOrigin::remote("https://example.com/")));
}

TEST(ResolveCommandAccess, RefusesUngrantedKeys) {
  // Each key fails as a whole text. "plugin:core:window|title" keeps the "core:" that real keys
  // drop, and "plugin:window|title|x" is not shortened to the granted "plugin:window|title". The
  // session command has no entry either; decide_command_call lets it through by a separate route.
  for (const char* key : {"plugin:window|close", "plugin:app|exit", "plugin:webview|print", "plugin:log|log",
                          "plugin:core:window|title", "plugin:window|title|x", "velmo_session_get"})
    EXPECT_FALSE(resolve_command_access(table(), key, "main", "main", CallerOrigin::local())) << key;
}

TEST(ResolveCommandAccess, RefusedEntriesWinOverGrantsForTheirOrigin) {
  PermissionTable t = table();
  // The refused entry names the window "other", yet it stops a call from "main": for refusals the
  // origin decides and the label is not compared. The default OriginRule has to match a local
  // caller for this to hold.
  t.refused_commands["plugin:window|title"] = {ResolvedCommand{std::nullopt, {"other"}, {}, OriginRule{}}};
  EXPECT_FALSE(resolve_command_access(t, "plugin:window|title", "main", "main", CallerOrigin::local()));
}

TEST(CommandBridge, WindowTitleFromMainIsPassedToTheWindowGroup) {
  const BridgeDecision d =
      decide_command_call(table(), CommandCall{"plugin:window|title", "main", "main", CallerOrigin::local()});
  EXPECT_EQ(d.route, BridgeDecision::Route::group_command);
  EXPECT_EQ(d.group, "window");
  EXPECT_EQ(d.command, "title");
  // The decision carries the matching grants along with the split name, so whoever handles the
  // call can see what allowed it.
  EXPECT_EQ(d.grants.size(), 1u);
  EXPECT_EQ(dispatch("plugin:window|title"), "");
}

TEST(CommandBridge, RejectionTexts) {
  // "window" is a registered group, but the table refuses the key before any lookup, so the page
  // gets the ACL text and not a "not found" one.
  EXPECT_EQ(dispatch("plugin:window|close"), "Command plugin:window|close not allowed by ACL");
  EXPECT_EQ(dispatch("plugin:log|log"), "Command plugin:log|log not allowed by ACL");
  // Both "not found" cases are granted by the table and fail only in the group lookup: "tray" is
  // never registered here, and "updater" is missing until its setup hook has run.
  EXPECT_EQ(dispatch("plugin:tray|new"), "plugin tray not found");
  EXPECT_EQ(dispatch("plugin:updater|check", "main", {}, false), "plugin updater not found");
  EXPECT_EQ(dispatch("plugin:updater|check", "main", {}, true), "");
  EXPECT_EQ(dispatch("plugin:window|title", "Main"), "Command plugin:window|title not allowed by ACL");
  EXPECT_EQ(dispatch("plugin:window|title", "main", CallerOrigin::remote("https://evil.example/")),
            "Command plugin:window|title not allowed by ACL");
}

TEST(CommandBridge, CommandNotFoundNamesThePartAfterTheBar) {
  PermissionTable t = table();
  // The copied grant lets the made-up command past the table; without it the answer would be the
  // ACL text and the group lookup would never be reached.
  t.granted_commands["plugin:window|no_such_command"] = t.granted_commands.at("plugin:window|title");
  const BridgeDecision d = decide_command_call(
      t, CommandCall{"plugin:window|no_such_command", "main", "main", CallerOrigin::local()});
  ASSERT_EQ(d.route, BridgeDecision::Route::group_command);
  // This text names only the command, while the ACL text names the full key with its "plugin:"
  // prefix and group.
  EXPECT_EQ(group_dispatch_rejection(lookup(d.group, d.command, true), d.group, d.command),
            "Command no_such_command not found");
}

TEST(CommandBridge, SessionCommandsSkipTheTableLocallyOnly) {
  // The table holds no such key, so this empty answer can only come from the host command route.
  EXPECT_EQ(dispatch("velmo_session_get"), "");
  const BridgeDecision local =
      decide_command_call(table(), CommandCall{"velmo_session_get", "main", "main", CallerOrigin::local()});
  EXPECT_EQ(local.route, BridgeDecision::Route::host_command);
  // From a remote page the same name loses its exemption and is answered like an ungranted key.
  EXPECT_EQ(dispatch("velmo_session_get", "main", CallerOrigin::remote("https://evil.example/")),
            "Command velmo_session_get not allowed by ACL");
}

TEST(CommandBridge, ChannelFetchPassesWithoutAGrant) {
  const BridgeDecision d =
      decide_command_call(table(), CommandCall{channel_fetch_command, "main", "main", CallerOrigin::local()});
  // The channel key is not among the 96 granted ones, so reaching the group route shows that it is
  // exempt from the table lookup.
  EXPECT_EQ(d.route, BridgeDecision::Route::group_command);
  EXPECT_EQ(d.group, "__CHANNEL__");
  EXPECT_EQ(d.command, "fetch");
}

TEST(CommandBridge, GroupAndCommandSplitAtTheBars) {
  PermissionTable t = table();
  // Both odd keys need a grant of their own, since the table is searched by the whole key and the
  // split into group and command matters only afterwards.
  t.granted_commands["plugin:window|title|extra"] = t.granted_commands.at("plugin:window|title");
  t.granted_commands["plugin:window"] = t.granted_commands.at("plugin:window|title");
  const BridgeDecision extra =
      decide_command_call(t, CommandCall{"plugin:window|title|extra", "main", "main", CallerOrigin::local()});
  EXPECT_EQ(extra.group, "window");
  // "plugin:window|title|extra" splits into "window", "title" and "extra", and the third part is
  // dropped.
  EXPECT_EQ(extra.command, "title");
  const BridgeDecision bare = decide_command_call(t, CommandCall{"plugin:window", "main", "main", CallerOrigin::local()});
  EXPECT_EQ(bare.group, "window");
  // Without a bar the whole rest of the key is the group and the command stays empty, which this
  // file's lookup answers with no_such_command.
  EXPECT_EQ(bare.command, "");
}

TEST(CallerOrigin, LocalExactlyOnTheAssetOrigin) {
  EXPECT_EQ(caller_origin_for(asset_origin + "/beta/index.html", asset_origin).kind, OriginKind::local);
  // Scheme and host are compared without regard to case, and the next line shows that a URL with
  // no path at all still counts.
  EXPECT_EQ(caller_origin_for("VELMO://LOCALHOST/beta/", "velmo://localhost").kind, OriginKind::local);
  EXPECT_EQ(caller_origin_for("velmo://localhost", "velmo://localhost").kind, OriginKind::local);
  // Each entry misses in one way or another: a different scheme, a longer host, a user name before
  // the host, an added port, a missing "//", or no URL at all.
  for (const char* remote : {"https://localhost/beta/", "http://localhost/", "velmo://localhost.evil/",
                             "velmo://evil@localhost/", "velmo://localhost:8080/", "https://example.com/",
                             "about:blank", "", "velmo:localhost/", "file:///beta/index.html"}) {
    const CallerOrigin o = caller_origin_for(remote, "velmo://localhost");
    EXPECT_EQ(o.kind, OriginKind::remote) << remote;
    // The URL is kept exactly as given, even when it is empty or cannot be parsed.
    EXPECT_EQ(o.url, remote);
  }
}

TEST(CallerOrigin, AnHttpAssetOriginAcceptsEitherWebScheme) {
  EXPECT_EQ(caller_origin_for("http://velmo.localhost/", "http://velmo.localhost").kind, OriginKind::local);
  // An http asset origin also accepts https on the same host. same_origin refuses this very
  // pairing below, so the two functions cannot stand in for each other.
  EXPECT_EQ(caller_origin_for("https://velmo.localhost/x", "http://velmo.localhost").kind, OriginKind::local);
  EXPECT_EQ(caller_origin_for("ftp://velmo.localhost/", "http://velmo.localhost").kind, OriginKind::remote);
}

TEST(SameOrigin, SchemeHostAndPortMustAllMatch) {
  // The host ends at "/", "?", "#" or the end of the text, so none of these suffixes changes the
  // origin.
  for (const char* same : {"http://velmo.localhost/beta/index.html", "HTTP://Velmo.Localhost/", "http://velmo.localhost",
                           "http://velmo.localhost?x", "http://velmo.localhost#top"}) {
    EXPECT_TRUE(same_origin(same, "http://velmo.localhost")) << same;
  }
  for (const char* other : {"https://velmo.localhost/", "http://velmo.localhost:80/", "http://velmo.localhost.evil/",
                            "http://evil@velmo.localhost/", "http://velmo.localhost@evil/", "ftp://velmo.localhost/",
                            "about:blank", "", "http:velmo.localhost/", "http:///beta/"}) {
    EXPECT_FALSE(same_origin(other, "http://velmo.localhost")) << other;
  }
  EXPECT_TRUE(same_origin("velmo://localhost/beta/", "velmo://localhost"));
  // A second argument that is not an origin matches nothing.
  EXPECT_FALSE(same_origin("velmo://localhost/", "not an origin"));
}

TEST(GlobPatterns, LiteralsAndWildcards) {
  EXPECT_TRUE(glob_matches("main", "main"));
  EXPECT_FALSE(glob_matches("main", "Main"));
  EXPECT_FALSE(glob_matches("main", "main "));
  EXPECT_TRUE(glob_matches("m*", "main"));
  // A star may stand for no characters at all, whereas a question mark needs exactly one: in "man"
  // it takes the "n" and leaves nothing for the pattern's last letter.
  EXPECT_TRUE(glob_matches("*", ""));
  EXPECT_TRUE(glob_matches("ma?n", "main"));
  EXPECT_FALSE(glob_matches("ma?n", "man"));
  EXPECT_TRUE(glob_matches("https://*.example/*", "https://a.example/b"));
}

}  // namespace
}  // namespace velmo::manifest
