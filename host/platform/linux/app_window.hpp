// One configured window on GTK 3: a top-level window holding a web view with the
// command bridge, showing its app page under the asset origin and refusing every
// navigation (of the page or of any frame) away from that origin.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "framework/command_router.hpp"
#include "framework/web_view.hpp"
#include "framework/window_system.hpp"
#include "velmo/manifest/application_manifest.hpp"

namespace velmo::host {

struct WindowServices {
  WebKitWebContext* web_context = nullptr;
  CommandRouter* router = nullptr;
  std::string asset_origin;
  // Called when the user has closed the window.
  std::function<void()> on_closed;
  // The window's icon (the manifest's default window icon), when there is one.
  const manifest::RgbaImage* icon = nullptr;
  // The web view's hardware acceleration policy; WebKit's own when absent.
  std::optional<WebKitHardwareAccelerationPolicy> acceleration;
};

class AppWindow final : public HostWindow {
 public:
  // From a checked definition (framework/application.cpp).
  static Result<std::unique_ptr<AppWindow>> create(const manifest::WindowDefinition& definition,
                                                   const WindowServices& services);
  ~AppWindow() override;
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  const std::string& label() const override { return label_; }
  std::string title() const override;
  WebKitWebView* web_view() const { return web_view_; }

 private:
  AppWindow() = default;
  std::string label_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  std::unique_ptr<std::function<void()>> on_closed_;
};

}  // namespace velmo::host
