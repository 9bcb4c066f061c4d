// What each system gives the application core (framework/application.cpp): its windows
// with their web views, and its event loop. One implementation per system
// (platform/<system>/window_system.cpp); everything else about the application is shared.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "framework/command_router.hpp"
#include "velmo/manifest/application_manifest.hpp"

namespace velmo::host {

// A configured window as the application keeps it.
class HostWindow {
 public:
  virtual ~HostWindow() = default;
  virtual const std::string& label() const = 0;
  virtual std::string title() const = 0;
};

// What a window is opened with.
struct WindowContext {
  CommandRouter* router = nullptr;
  std::string asset_origin;
  // The user asked to close the window; the application decides when it goes.
  std::function<void()> on_closed;
  // The window failed after it was opened (a web view that starts asynchronously): a
  // start-up failure, which ends the process with code 101.
  std::function<void(std::string error)> on_failed;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // Opens a window from its checked definition, with its web view showing the start page.
  virtual Result<std::unique_ptr<HostWindow>> open_window(const manifest::WindowDefinition& definition,
                                                          WindowContext context) = 0;
  // Once the configured windows exist, before the setup hook.
  virtual void windows_opened() {}
  // Runs the event loop on the main thread until quit_loop.
  virtual void run_loop() = 0;
  virtual void quit_loop() = 0;
};

// Starts the system's window runtime on the calling thread for this application's
// manifest and its list of open windows. Fails when the runtime cannot start (no display).
Result<std::unique_ptr<WindowSystem>> open_window_system(const manifest::ApplicationManifest& manifest,
                                                         std::string_view asset_origin,
                                                         const std::vector<std::unique_ptr<HostWindow>>& windows);

}  // namespace velmo::host
