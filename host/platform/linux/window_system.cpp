// The window system on GTK 3 and WebKitGTK 4.1: the window runtime and the web context
// the windows share, the compositing choice, the backend's certificate, and GTK's loop.
#include "framework/window_system.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <future>

#include "platform/linux/app_window.hpp"
#include "platform/linux/asset_scheme.hpp"
#include "platform/linux/automation.hpp"
#include "platform/linux/backend_trust.hpp"
#include "platform/linux/compositing.hpp"

namespace velmo::host {
namespace {

// Brings up GTK and one web context shared by all windows, opens windows in it and runs the main
// loop. start must succeed first, as it creates the context; it also launches two background
// reads. Their results are collected later: open_window waits for the renderer name and
// windows_opened for the certificate. The manifest and the window list are held by reference, so
// both must outlive this object.
class GtkWindowSystem final : public WindowSystem {
 public:
  GtkWindowSystem(const manifest::ApplicationManifest& manifest,
                  const std::vector<std::unique_ptr<HostWindow>>& windows)
      : manifest_(manifest), windows_(windows) {}
  ~GtkWindowSystem() override {
    if (web_context_) g_object_unref(web_context_);
  }

  Status start(std::string_view asset_origin) {
    // Both reads start before GTK does, so that their loading time overlaps the set-up below.
    gl_renderer_ = probe_gl_renderer();
    backend_certificate_ = read_backend_certificate();
    g_set_prgname(std::string(manifest_.package_info.package_name).c_str());
    g_set_application_name(manifest_.configuration.product_name.c_str());
    // Unlike gtk_init, this check returns when no display opens, so the failure can be reported.
    // The context is still null then, which the destructor allows for.
    if (!gtk_init_check(nullptr, nullptr)) return fail("the window runtime could not open a display");
    web_context_ = create_web_context(asset_origin);
    return Status::success();
  }

  Result<std::unique_ptr<HostWindow>> open_window(const manifest::WindowDefinition& definition,
                                                  WindowContext context) override {
    const auto& icon = manifest_.default_window_icon;
    // The first get() waits for the probe and later windows receive the stored name at once. The
    // icon is passed as a pointer into the manifest, null when there is none.
    const WindowServices services{web_context_, context.router, context.asset_origin, std::move(context.on_closed),
                                  icon ? &*icon : nullptr, acceleration_policy_for(gl_renderer_.get())};
    auto window = AppWindow::create(definition, services);
    if (!window) return Failure{window.error()};
    return std::unique_ptr<HostWindow>(std::move(window).value());
  }

  // The page reaches the backend only after this returns to the loop.
  void windows_opened() override { trust_backend_certificate(web_context_, backend_certificate_.get()); }

  void run_loop() override { gtk_main(); }
  // Ends the innermost running gtk_main, so the loop must already have been entered.
  void quit_loop() override { gtk_main_quit(); }

 private:
  WebKitWebContext* create_web_context(std::string_view asset_origin) {
    // Site data (local storage and the like) lives under the application's identifier.
    const std::string& id = manifest_.configuration.identifier;
    // With the identifier "com.example.app" and the usual XDG defaults, data goes to
    // ~/.local/share/com.example.app and cache to ~/.cache/com.example.app.
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr);
    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    g_free(data_dir);
    g_free(cache_dir);

    // The scheme is registered before any view exists, so the first page load can already use it.
    register_asset_scheme(context, *manifest_.assets, asset_origin);
    // The list is read when automation asks, not now: it is still possible for it to be empty, and
    // null then makes the caller keep waiting. The callback uses `this`, so it must not run after
    // this object is gone.
    allow_automation(context, [this]() -> WebKitWebView* {
      // Every window here is one of this system's.
      return windows_.empty() ? nullptr : static_cast<const AppWindow&>(*windows_.front()).web_view();
    });
    return context;
  }

  const manifest::ApplicationManifest& manifest_;
  const std::vector<std::unique_ptr<HostWindow>>& windows_;
  WebKitWebContext* web_context_ = nullptr;
  // Shared because every opened window calls get() on it.
  std::shared_future<std::string> gl_renderer_;
  // A plain future gives its value once, so windows_opened may be called only once.
  std::future<GTlsCertificate*> backend_certificate_;
};

}  // namespace

Result<std::unique_ptr<WindowSystem>> open_window_system(const manifest::ApplicationManifest& manifest,
                                                         std::string_view asset_origin,
                                                         const std::vector<std::unique_ptr<HostWindow>>& windows) {
  // Kept as the concrete type until start has succeeded. On failure the object goes here, and its
  // futures first wait for their threads.
  auto system = std::make_unique<GtkWindowSystem>(manifest, windows);
  if (Status started = system->start(asset_origin); !started) return Failure{started.error()};
  return std::unique_ptr<WindowSystem>(std::move(system));
}

}  // namespace velmo::host
