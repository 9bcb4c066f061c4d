// One configured window on Windows: a top-level window made from the manifest's window
// definition (title, size, minimum and maximum size, centring, icon), sized for the
// display it is on and following it to displays of another scale, holding a web view
// that shows its app page under the asset origin.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "core/result.hpp"
#include "framework/command_router.hpp"
#include "framework/web_view.hpp"
#include "framework/window_system.hpp"
#include "platform/windows/web_view_client.hpp"
#include "velmo/manifest/application_manifest.hpp"

namespace velmo::host {

struct WindowServices {
  CommandRouter* router = nullptr;
  const manifest::AssetProvider* assets = nullptr;
  std::string asset_origin;
  // Called when the user asks to close the window.
  std::function<void()> on_closed;
  // Called when the web view fails after the window was made.
  std::function<void(std::string error)> on_failed;
  // The window's icon (the manifest's default window icon), when there is one.
  const manifest::RgbaImage* icon = nullptr;
  WebViewSettings web_view;
  BackendTrust backend;
};

class AppWindow final : public HostWindow {
 public:
  // From a checked definition (framework/application.cpp). Fails when the window or its
  // web view cannot be made.
  static Result<std::unique_ptr<AppWindow>> create(const manifest::WindowDefinition& definition,
                                                   const WindowServices& services);
  ~AppWindow() override;
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  const std::string& label() const override { return label_; }
  std::string title() const override;

 private:
  AppWindow() = default;
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  // A length in 96-dpi units at the window's dpi.
  LONG scaled(double length) const;
  // The outer size around a client area of `width` x `height` 96-dpi units, at the window's dpi.
  SIZE outer_size(double width, double height) const;
  // Size and place from the definition, at the window's dpi.
  void place(const manifest::WindowDefinition& definition);
  // Gives the web view the client area.
  void follow_client_area();

  std::string label_;
  HWND window_ = nullptr;
  HICON icon_ = nullptr;
  DWORD style_ = 0;
  DWORD ex_style_ = 0;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  // The definition's limits of the client area, in 96-dpi units; 0 where there is none.
  double min_width_ = 0, min_height_ = 0, max_width_ = 0, max_height_ = 0;
  std::function<void()> on_closed_;
  std::shared_ptr<WindowWebView> web_view_;
};

// An icon made from RGBA pixels; null when it cannot be made. The caller destroys it.
HICON icon_from_rgba(const manifest::RgbaImage& image);

}  // namespace velmo::host
