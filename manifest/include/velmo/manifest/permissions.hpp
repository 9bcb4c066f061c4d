// Permission manifests of the built-in command groups: for each group, an allow- and a
// deny- permission per command, and the group's default set. A manifest grants nothing
// by itself; the resolved table is the expansion of two sets named here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace velmo::manifest {

struct PermissionSet {
  std::string identifier;                // "default" for every set here
  std::string description;               // always present, possibly empty
  std::vector<std::string> permissions;  // identifiers of this manifest, or "group:set" references
};

struct CommandPermission {
  std::string identifier;                   // "allow-<kebab>" or "deny-<kebab>"
  std::vector<std::string> allow_commands;  // command names keep their underscores
  std::vector<std::string> deny_commands;
  std::optional<std::string> description;   // absent (not empty) everywhere
  std::optional<std::vector<nlohmann::json>> scope_allow;
  std::optional<std::vector<nlohmann::json>> scope_deny;
  std::optional<std::vector<std::uint8_t>> platforms;
  std::optional<std::uint64_t> version;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::optional<nlohmann::json> global_scope_schema;
  std::map<std::string, CommandPermission> permissions;  // ascending identifier
  std::map<std::string, PermissionSet> permission_sets;
};

// Group key ("core:window", "updater", ...) -> manifest, ascending byte order.
using ManifestMap = std::map<std::string, PermissionManifest>;

// The twelve manifests, expanded from their compact command lists.
ManifestMap build_manifest_map();

// "set_icon_with_as_template" -> "set-icon-with-as-template".
std::string kebab_case(std::string_view command);

// One allow- permission reached by resolving a set, with the manifest that holds it.
struct ReachedPermission {
  std::string manifest_key;
  const CommandPermission* permission = nullptr;
};

// Resolves "manifest:set" (split at the last colon; "default" names the default set)
// into the permissions it stands for, following nested references. Nothing when the
// reference names no manifest or set.
std::optional<std::vector<ReachedPermission>> resolve_permission_set(const ManifestMap& manifests,
                                                                      std::string_view set_reference);

// "core:window" + "title" -> "plugin:window|title"; "updater" + "check" -> "plugin:updater|check".
std::string command_key(std::string_view manifest_key, std::string_view command);

}  // namespace velmo::manifest
