// build_application_manifest: the whole record from constants, in a fixed order.
#include "velmo/manifest/application_manifest.hpp"

#include <stdexcept>

#include "velmo/manifest/build_settings.hpp"

namespace velmo::manifest {
namespace {

// Builds the whole application manifest in memory from the constants below and the build settings.
// build_application_manifest drives it: helpers fill the window, bundle and updater parts of a
// configuration, which is moved into the manifest before the asset provider, icon, parsed version
// and permission table are added. The JSON functions turn window and updater values into objects,
// writing absent optional values as null instead of leaving them out. A failed icon load leaves
// the icon unset and the build goes on, while a version text that does not parse ends it with an
// exception.
constexpr std::string_view product_name = "Velmo";
constexpr std::string_view version_text = "0.3.5";
constexpr std::string_view identifier = "com.velmo.client";
constexpr std::string_view start_page = "beta/index.html";
constexpr std::string_view frontend_dist = "../.tools/desktop-dist";
constexpr std::string_view update_path = "/v1/desktop/update";
// Ends in ": " because the loader's error text is appended to it directly.
constexpr std::string_view icon_warning = "failed to load the default window icon from the application icon resource: ";

// The program's logging facility: its level stays off (nothing switches it on), so a
// warning is dropped unseen.
void log_warning(std::string_view) {}

// Members not assigned here keep the defaults of WindowDefinition. The starting size of 1240 by
// 800 must stay at or above the minimum of 830 by 600.
WindowDefinition main_window() {
  WindowDefinition w;
  w.label = "main";
  w.url = WindowUrl{WindowUrl::Kind::app, std::string(start_page)};
  w.title = std::string(product_name);
  w.width = 1240;
  w.height = 800;
  w.min_width = 830;
  w.min_height = 600;
  return w;
}

BundleSection bundle_section() {
  BundleSection b;
  b.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
  b.windows.webview_install_mode = WebviewInstallMode::download_bootstrapper;
  b.windows.webview_install_silent = true;
  return b;
}

std::string update_endpoint() {
  // Trailing slashes are cut because update_path brings its own leading one; a base ending in "/"
  // would otherwise put "//v1" in the address. Only the view shrinks, the setting itself is
  // untouched.
  std::string_view base = build_settings::backend_url;
  while (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base) + std::string(update_path);
}

// The visible case leaves the switch for the shared return, so a value outside the enumerators
// also gives "Visible".
const char* json_name(TitleBarStyle s) {
  switch (s) {
    case TitleBarStyle::transparent: return "Transparent";
    case TitleBarStyle::overlay: return "Overlay";
    case TitleBarStyle::visible: break;
  }
  return "Visible";
}

template <typename T>
nlohmann::json or_null(const std::optional<T>& v) {
  // The test is for presence, not truth: an optional holding 0 or false is written as that value.
  // Both arms are spelled as json because the conditional operator needs one common type.
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

}  // namespace

// Gives the rooted form that table keys use: "beta/index.html" becomes "/beta/index.html", and a
// value already starting with "/" is returned unchanged. Other kinds of address have no place in
// the table and give an empty string.
std::string WindowUrl::asset_path() const {
  if (kind != Kind::app) return {};
  return value.starts_with('/') ? value : "/" + value;
}

nlohmann::json WindowDefinition::to_json() const {
  // nlohmann::json keeps object keys sorted, so the order of the assignments below does not show
  // in the output.
  nlohmann::json j = nlohmann::json::object();
  j["label"] = label;
  j["create"] = create;
  // Only the text is written; the kind of address is not part of the JSON.
  j["url"] = url.value;
  j["title"] = title;
  j["parent"] = or_null(parent);
  j["userAgent"] = or_null(user_agent);
  j["x"] = or_null(x);
  j["y"] = or_null(y);
  j["center"] = center;
  j["preventOverflow"] = or_null(prevent_overflow);
  j["width"] = width;
  j["height"] = height;
  j["minWidth"] = or_null(min_width);
  j["minHeight"] = or_null(min_height);
  j["maxWidth"] = or_null(max_width);
  j["maxHeight"] = or_null(max_height);
  j["resizable"] = resizable;
  j["maximizable"] = maximizable;
  j["minimizable"] = minimizable;
  j["closable"] = closable;
  j["maximized"] = maximized;
  j["fullscreen"] = fullscreen;
  j["focus"] = focus;
  j["focusable"] = focusable;
  j["visible"] = visible;
  j["decorations"] = decorations;
  j["shadow"] = shadow;
  j["transparent"] = transparent;
  j["alwaysOnTop"] = always_on_top;
  j["alwaysOnBottom"] = always_on_bottom;
  j["visibleOnAllWorkspaces"] = visible_on_all_workspaces;
  j["contentProtected"] = content_protected;
  j["skipTaskbar"] = skip_taskbar;
  j["noRedirectionBitmap"] = no_redirection_bitmap;
  j["hiddenTitle"] = hidden_title;
  j["acceptFirstMouse"] = accept_first_mouse;
  // An unset theme stays null, so it remains distinct from an explicit "Light".
  j["theme"] = theme ? nlohmann::json(*theme == WindowTheme::dark ? "Dark" : "Light") : nlohmann::json(nullptr);
  j["titleBarStyle"] = json_name(title_bar_style);
  j["trafficLightPosition"] = or_null(traffic_light_position);
  j["tabbingIdentifier"] = or_null(tabbing_identifier);
  j["windowClassname"] = or_null(window_classname);
  j["windowEffects"] = or_null(window_effects);
  j["backgroundColor"] = or_null(background_color);
  j["scrollBarStyle"] = scroll_bar_style == ScrollBarStyle::fluent_overlay ? "fluentOverlay" : "default";
  j["dragDropEnabled"] = drag_drop_enabled;
  j["allowLinkPreview"] = allow_link_preview;
  j["generalAutofillEnabled"] = general_autofill_enabled;
  j["incognito"] = incognito;
  j["zoomHotkeysEnabled"] = zoom_hotkeys_enabled;
  j["browserExtensionsEnabled"] = browser_extensions_enabled;
  j["javascriptDisabled"] = javascript_disabled;
  j["disableInputAccessoryView"] = disable_input_accessory_view;
  j["limitNavigationsToAppBoundDomains"] = limit_navigations_to_app_bound_domains;
  j["useHttpsScheme"] = use_https_scheme;
  j["devtools"] = or_null(devtools);
  j["backgroundThrottling"] = or_null(background_throttling);
  j["proxyUrl"] = or_null(proxy_url);
  j["additionalBrowserArgs"] = or_null(additional_browser_args);
  j["dataDirectory"] = or_null(data_directory);
  j["dataStoreIdentifier"] = or_null(data_store_identifier);
  j["activityName"] = or_null(activity_name);
  j["createdByActivityName"] = or_null(created_by_activity_name);
  j["requestedBySceneIdentifier"] = or_null(requested_by_scene_identifier);
  return j;
}

nlohmann::json updater_settings() {
  nlohmann::json windows = nlohmann::json::object();
  windows["installMode"] = "passive";
  nlohmann::json updater = nlohmann::json::object();
  // json::array keeps this member a list even though it holds a single address.
  updater["endpoints"] = nlohmann::json::array({update_endpoint()});
  updater["pubkey"] = std::string(build_settings::updater_pubkey);
  updater["requireSignedVersion"] = true;
  updater["windows"] = std::move(windows);
  return updater;
}

ApplicationManifest build_application_manifest(AssetTable assets) {
  ManifestConfiguration config;
  config.product_name = product_name;
  config.version = version_text;
  config.identifier = identifier;
  config.app.windows.push_back(main_window());
  config.build.frontend_dist = frontend_dist;
  config.bundle = bundle_section();
  config.plugins.emplace("updater", updater_settings());

  ApplicationManifest manifest;
  manifest.configuration = std::move(config);
  // The provider copies the table value, but that value holds only views, so the data behind it
  // must outlive the manifest.
  manifest.assets = std::make_unique<EmbeddedAssetProvider>(assets);

  auto icon = load_default_window_icon();
  // get_if gives null when the variant holds the error text, so std::get in the other branch
  // cannot throw.
  if (auto* image = std::get_if<RgbaImage>(&icon)) {
    manifest.default_window_icon = std::move(*image);
  } else {
    log_warning(std::string(icon_warning) + std::get<std::string>(icon));
  }

  auto version = parse_semver(version_text);
  // The text is a constant of this program, so a parse failure is a programming error and not a
  // run-time condition to report.
  if (!version) throw std::logic_error("the package version text is not a semantic version");
  // The same constant also fills config.version, which keeps the two in step; "0.3.5" parses to
  // major 0, minor 3, patch 5.
  manifest.package_info = PackageInformation{std::string(product_name), std::move(*version), "Velmo",
                                             "Velmo desktop communications client", "velmo"};

  manifest.permissions = build_main_window_permission_table();
  return manifest;
}

}  // namespace velmo::manifest
