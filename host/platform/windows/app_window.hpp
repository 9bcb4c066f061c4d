// One configured window on Windows: a top-level window made from the manifest's window
// definition (title, size, minimum and maximum size, centring, icon) holding a web view
// that shows its app page under the asset origin.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "core/result.hpp"
#include "framework/command_router.hpp"
#include "framework/web_view.hpp"
#include "velmo/manifest/application_manifest.hpp"

namespace velmo::host {

struct WindowServices {
  CommandRouter* router = nullptr;
  const manifest::AssetProvider* assets = nullptr;
  std::string asset_origin;
  // Called when the user asks to close the window.
  std::function<void()> on_closed;
  // The window's icon (the manifest's default window icon), when there is one.
  const manifest::RgbaImage* icon = nullptr;
};

class AppWindow {
 public:
  // Fails when the definition names no page of the asset origin or an unusable size,
  // or when the window or its web view cannot be made.
  static Result<std::unique_ptr<AppWindow>> create(const manifest::WindowDefinition& definition,
                                                   const WindowServices& services);
  ~AppWindow();
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  const std::string& label() const { return label_; }
  std::string title() const;

 private:
  AppWindow() = default;
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  std::string label_;
  HWND window_ = nullptr;
  HICON icon_ = nullptr;
  SIZE min_track_{};
  SIZE max_track_{};
  std::function<void()> on_closed_;
  std::shared_ptr<WebView> web_view_;
};

// An icon made from RGBA pixels; null when it cannot be made. The caller destroys it.
HICON icon_from_rgba(const manifest::RgbaImage& image);

}  // namespace velmo::host
