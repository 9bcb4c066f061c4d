// The application manifest: everything the desktop host must know before it opens a
// window, built once at start-up from constants (no file is read at run time).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velmo/manifest/asset_table.hpp"
#include "velmo/manifest/permission_table.hpp"
#include "velmo/manifest/semver.hpp"
#include "velmo/manifest/window_icon.hpp"

namespace velmo::manifest {

// A window's page: a path inside the asset table ("beta/index.html") or an external URL.
struct WindowUrl {
  enum class Kind : std::uint8_t { app, external };
  Kind kind = Kind::app;
  std::string value;
  // The asset-table key an app page names: "beta/index.html" -> "/beta/index.html".
  std::string asset_path() const;
};

enum class WindowTheme : std::uint8_t { light, dark };
enum class TitleBarStyle : std::uint8_t { visible, transparent, overlay };  // plain style first
enum class ScrollBarStyle : std::uint8_t { default_style, fluent_overlay };

// The one window, with every setting of the host's window layer.
struct WindowDefinition {
  // identity, page and placement
  std::string label = "main";
  bool create = true;
  WindowUrl url{WindowUrl::Kind::app, "index.html"};
  std::string title = "Velmo";
  std::optional<std::string> parent;
  std::optional<std::string> user_agent;
  std::optional<double> x;
  std::optional<double> y;
  bool center = false;
  std::optional<nlohmann::json> prevent_overflow;
  // size and window controls
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool maximized = false;
  bool fullscreen = false;
  // appearance and behaviour
  bool focus = true;
  bool focusable = true;
  bool visible = true;
  bool decorations = true;
  bool shadow = true;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool no_redirection_bitmap = false;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<WindowTheme> theme;
  TitleBarStyle title_bar_style = TitleBarStyle::visible;
  std::optional<nlohmann::json> traffic_light_position;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> window_classname;
  std::optional<nlohmann::json> window_effects;
  std::optional<std::string> background_color;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::default_style;
  // web view
  bool drag_drop_enabled = true;
  bool allow_link_preview = true;
  bool general_autofill_enabled = true;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool javascript_disabled = false;
  bool disable_input_accessory_view = false;
  bool limit_navigations_to_app_bound_domains = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<nlohmann::json> background_throttling;
  std::optional<std::string> proxy_url;
  std::optional<std::string> additional_browser_args;
  std::optional<std::string> data_directory;
  std::optional<std::string> data_store_identifier;
  std::optional<std::string> activity_name;
  std::optional<std::string> created_by_activity_name;
  std::optional<std::string> requested_by_scene_identifier;

  // All 63 settings under their camel-case keys (absent values as null).
  nlohmann::json to_json() const;
};

struct SecuritySettings {
  std::optional<std::string> content_security_policy;       // none: pages carry no policy
  std::optional<std::string> dev_content_security_policy;
  bool freeze_prototype = false;
  bool dangerous_disable_asset_csp_modification = false;
  std::vector<std::string> capabilities;
};

struct ApplicationSection {
  std::vector<WindowDefinition> windows;
  SecuritySettings security;
  bool with_global_bridge = false;
};

struct BuildSection {
  std::string frontend_dist;  // folder of the web files when the program is built
  bool switch_a = false;      // packaging switches whose roles the packager decides
  bool switch_b = true;
};

enum class WebviewInstallMode : std::uint8_t {
  download_bootstrapper,
  embed_bootstrapper,
  offline_installer,
  fixed_runtime,
  skip,
};

struct WindowsBundle {
  WebviewInstallMode webview_install_mode = WebviewInstallMode::download_bootstrapper;
  bool webview_install_silent = true;
  std::optional<std::string> webview_fixed_runtime_path;  // none: no browser folder of our own
  bool switch_a = false;
  bool switch_b = true;
  bool switch_c = false;
};

struct BundleSection {
  std::uint8_t selector = 0;
  std::vector<std::string> icons;
  WindowsBundle windows;
};

struct ManifestConfiguration {
  std::string product_name;
  std::string version;
  std::string identifier;
  ApplicationSection app;
  BuildSection build;
  BundleSection bundle;
  std::map<std::string, nlohmann::json> plugins;  // exactly one entry: "updater"
};

struct PackageInformation {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

struct ApplicationManifest {
  ManifestConfiguration configuration;
  std::unique_ptr<AssetProvider> assets;
  std::optional<RgbaImage> default_window_icon;
  PackageInformation package_info;
  PermissionTable permissions;
};

// The updater plugin's settings object: endpoints, pubkey, requireSignedVersion,
// windows.installMode, in ascending key order.
nlohmann::json updater_settings();

// Builds the whole record; takes over the embedded-asset value. Failures are fatal
// (std::bad_alloc, or std::logic_error for an unparsable version constant).
ApplicationManifest build_application_manifest(AssetTable assets);

}  // namespace velmo::manifest
