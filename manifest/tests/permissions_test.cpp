// The twelve permission manifests and their expansion.
#include "velmo/manifest/permissions.hpp"

#include <gtest/gtest.h>

#include <set>

namespace velmo::manifest {
namespace {

// Built once and never changed, so references and addresses taken from it stay valid for the whole
// run; the address comparison in AllowNewDiffersPerGroup relies on this.
const ManifestMap& manifests() {
  static const ManifestMap m = build_manifest_map();
  return m;
}

// Counts the allow side only. Each command also has a deny permission, so adding deny_commands
// would count every command twice.
std::size_t count_commands(const PermissionManifest& m) {
  std::size_t n = 0;
  for (const auto& [id, p] : m.permissions) n += p.allow_commands.size();
  return n;
}

TEST(PermissionManifests, TwelveInKeyOrder) {
  std::vector<std::string> keys;
  // The keys are collected in iteration order without sorting, so this checks the map's own order,
  // in which "core" precedes the longer names that begin with it.
  for (const auto& [key, m] : manifests()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                            "core:resources", "core:tray", "core:webview", "core:window", "log",
                                            "updater"}));
}

TEST(PermissionManifests, CommandPermissionAndDefaultSetSizes) {
  struct Size {
    const char* key;
    std::size_t commands, permissions, defaults;
  };
  // The permission count is twice the command count, one allow and one deny each, as in 79 and 158
  // for "core:window". "core" has no commands; its nine defaults refer to the default sets of
  // other manifests.
  const Size sizes[] = {{"core", 0, 0, 9},          {"core:app", 16, 32, 8},     {"core:event", 4, 8, 4},
                        {"core:image", 5, 10, 5},    {"core:menu", 22, 44, 22},   {"core:path", 8, 16, 8},
                        {"core:resources", 1, 2, 1}, {"core:tray", 12, 24, 12},   {"core:webview", 18, 36, 4},
                        {"core:window", 79, 158, 28}, {"log", 1, 2, 1},           {"updater", 4, 8, 4}};
  std::size_t commands = 0, permissions = 0, defaults = 0;
  for (const Size& s : sizes) {
    const PermissionManifest& m = manifests().at(s.key);
    EXPECT_EQ(count_commands(m), s.commands) << s.key;
    EXPECT_EQ(m.permissions.size(), s.permissions) << s.key;
    // Stops the test before the dereference below if a manifest has no default set.
    ASSERT_TRUE(m.default_set) << s.key;
    EXPECT_EQ(m.default_set->permissions.size(), s.defaults) << s.key;
    commands += count_commands(m);
    permissions += m.permissions.size();
    defaults += m.default_set->permissions.size();
  }
  // The totals are checked separately from the rows, so an edit to a row above has to be matched
  // here.
  EXPECT_EQ(commands, 170u);
  EXPECT_EQ(permissions, 340u);
  EXPECT_EQ(defaults, 106u);
}

TEST(PermissionManifests, EveryCommandHasOneAllowAndOneDenyPermission) {
  std::set<std::string> names;
  for (const auto& [key, m] : manifests()) {
    EXPECT_FALSE(m.global_scope_schema) << key;
    EXPECT_TRUE(m.permission_sets.empty()) << key;
    for (const auto& [id, p] : m.permissions) {
      EXPECT_EQ(id, p.identifier);
      EXPECT_FALSE(p.description) << id;  // absent, which is not the same as empty
      // All four optional members must be absent; one that is present but empty would fail as
      // well.
      EXPECT_FALSE(p.scope_allow || p.scope_deny || p.platforms || p.version) << id;
      if (id.starts_with("allow-")) {
        ASSERT_EQ(p.allow_commands.size(), 1u);
        EXPECT_TRUE(p.deny_commands.empty());
        // The identifier is derived from the command, so "emit_to" must be stored under
        // "allow-emit-to".
        EXPECT_EQ(id, "allow-" + kebab_case(p.allow_commands[0]));
        // Looks for the deny twin of each allow entry. The branch below checks the deny entries by
        // themselves, without looking back for the allow twin.
        ASSERT_TRUE(m.permissions.contains("deny-" + kebab_case(p.allow_commands[0])));
        names.insert(p.allow_commands[0]);
      } else {
        ASSERT_TRUE(id.starts_with("deny-")) << id;
        ASSERT_EQ(p.deny_commands.size(), 1u);
        EXPECT_TRUE(p.allow_commands.empty());
        EXPECT_EQ(id, "deny-" + kebab_case(p.deny_commands[0]));
      }
    }
  }
  // The set keeps a shared name once: "new" exists for image, menu and tray, and "close" for
  // window and resources. Such repeats account for the difference of eight.
  EXPECT_EQ(names.size(), 162u);  // 170 commands, some names shared between groups
}

TEST(PermissionManifests, EmitAndEmitToAreDistinct) {
  const auto& event = manifests().at("core:event").permissions;
  ASSERT_TRUE(event.contains("allow-emit"));
  ASSERT_TRUE(event.contains("allow-emit-to"));
  EXPECT_EQ(event.at("allow-emit").allow_commands, std::vector<std::string>{"emit"});
  EXPECT_EQ(event.at("allow-emit-to").allow_commands, std::vector<std::string>{"emit_to"});
  // "allow-emit" is a prefix of "allow-emit-to", so it sorts first, and every "allow-" identifier
  // sorts before the "deny-" ones.
  EXPECT_EQ(event.begin()->first, "allow-emit");  // the shorter identifier first
}

TEST(PermissionManifests, EveryUnderscoreBecomesADash) {
  EXPECT_EQ(kebab_case("set_icon_with_as_template"), "set-icon-with-as-template");
  const auto& tray = manifests().at("core:tray").permissions;
  ASSERT_TRUE(tray.contains("allow-set-icon-with-as-template"));
  EXPECT_EQ(tray.at("allow-set-icon-with-as-template").allow_commands,
            std::vector<std::string>{"set_icon_with_as_template"});
  const auto& menu = manifests().at("core:menu").permissions;
  EXPECT_TRUE(menu.contains("deny-set-as-windows-menu-for-nsapp"));
  std::size_t longest = 0;
  for (const auto& [key, m] : manifests())
    for (const auto& [id, p] : m.permissions) {
      longest = std::max(longest, id.size());
      EXPECT_EQ(id.find('_'), std::string::npos) << id;
    }
  // The longest identifier has 35 characters. Its deny twin is one shorter, so a cut-off
  // identifier or a longer new command shows up here.
  EXPECT_EQ(longest, std::string("allow-set-as-windows-menu-for-nsapp").size());
}

TEST(PermissionManifests, AllowNewDiffersPerGroup) {
  for (const char* key : {"core:image", "core:menu", "core:tray"}) {
    // An identifier is unique only within its manifest, so a lookup always needs the manifest key
    // as well.
    const auto& p = manifests().at(key).permissions.at("allow-new");
    EXPECT_EQ(p.allow_commands, std::vector<std::string>{"new"}) << key;
  }
  EXPECT_NE(&manifests().at("core:image").permissions.at("allow-new"),
            &manifests().at("core:menu").permissions.at("allow-new"));
  EXPECT_TRUE(manifests().at("core:window").permissions.contains("allow-close"));
  EXPECT_TRUE(manifests().at("core:resources").permissions.contains("allow-close"));
}

TEST(PermissionManifests, DefaultSetsInStoredOrder) {
  const PermissionSet& core = *manifests().at("core").default_set;
  EXPECT_EQ(core.identifier, "default");
  EXPECT_EQ(core.description, "");
  // Compared as a vector, so the stored order counts; it is not alphabetical, since path comes
  // before event.
  EXPECT_EQ(core.permissions,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
  EXPECT_EQ(manifests().at("core:event").default_set->permissions,
            (std::vector<std::string>{"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}));
  EXPECT_EQ(manifests().at("updater").default_set->permissions,
            (std::vector<std::string>{"allow-check", "allow-download", "allow-install", "allow-download-and-install"}));
  // Only the two ends of this 28-entry list are pinned here.
  EXPECT_EQ(manifests().at("core:window").default_set->permissions.front(), "allow-get-all-windows");
  EXPECT_EQ(manifests().at("core:window").default_set->permissions.back(), "allow-internal-toggle-maximize");
}

TEST(PermissionManifests, DefaultSetsNameOnlyAllowPermissionsOfTheirOwnManifest) {
  for (const auto& [key, m] : manifests()) {
    // The "core" set names whole default sets such as "core:path:default", which are neither
    // "allow-" identifiers nor entries of its own permissions.
    if (key == "core") continue;
    for (const std::string& id : m.default_set->permissions) {
      EXPECT_TRUE(id.starts_with("allow-")) << key << " " << id;
      EXPECT_TRUE(m.permissions.contains(id)) << key << " " << id;
    }
  }
}

TEST(PermissionSets, CoreDefaultReaches92AndUpdaterDefault4) {
  const auto core = resolve_permission_set(manifests(), "core:default");
  ASSERT_TRUE(core);
  // Nested sets are flattened to single permissions: 8 + 4 + 5 + 22 + 8 + 1 + 12 + 4 + 28 = 92.
  // The nine references themselves are not counted.
  EXPECT_EQ(core->size(), 92u);
  for (const ReachedPermission& r : *core) {
    EXPECT_TRUE(r.permission->identifier.starts_with("allow-"));
    // "log" has a default set too, but "core" does not refer to it.
    EXPECT_NE(r.manifest_key, "log");
  }
  const auto updater = resolve_permission_set(manifests(), "updater:default");
  ASSERT_TRUE(updater);
  EXPECT_EQ(updater->size(), 4u);
  EXPECT_EQ(resolve_permission_set(manifests(), "core:app:default")->size(), 8u);
}

TEST(PermissionSets, UnknownReferencesResolveToNothing) {
  // The four cases are an unknown manifest, an unknown set in a known manifest, a set name without
  // a manifest, and empty text.
  EXPECT_FALSE(resolve_permission_set(manifests(), "core:nothing:default"));
  EXPECT_FALSE(resolve_permission_set(manifests(), "core:app:other"));
  EXPECT_FALSE(resolve_permission_set(manifests(), "default"));
  EXPECT_FALSE(resolve_permission_set(manifests(), ""));
}

TEST(CommandKeys, GroupNameWithoutTheCorePrefix) {
  EXPECT_EQ(command_key("core:window", "title"), "plugin:window|title");
  // A manifest key without the "core:" prefix is used unchanged as the group.
  EXPECT_EQ(command_key("updater", "download_and_install"), "plugin:updater|download_and_install");
}

}  // namespace
}  // namespace velmo::manifest
