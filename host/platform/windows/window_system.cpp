// The window system on Win32: the main thread's queue, the message loop, and windows whose
// web view comes from create_web_view (web_view_client.hpp).
#include "framework/window_system.hpp"

#include <windows.h>
#include <shlobj.h>

#include "host_build_settings.hpp"
#include "platform/windows/app_window.hpp"
#include "platform/windows/main_thread.hpp"
#include "platform/windows/wide_text.hpp"
#include "velmo/manifest/build_settings.hpp"

namespace velmo::host {
namespace {

// %LOCALAPPDATA%\<identifier>: the site data stays on this machine, like the sign-in.
Result<std::wstring> site_data_folder(const std::string& identifier) {
  auto name = to_wide(identifier);
  // Text that is not valid UTF-8 gives no name. An empty one is refused as well, because the path
  // would then be the shared local data folder itself.
  if (!name || name->empty()) return fail("the application's identifier cannot name a folder");
  wchar_t* local = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local);
  // `local` is read only on success; an empty `folder` carries the failure past the release of the
  // buffer to the check below.
  std::wstring folder = SUCCEEDED(found) ? std::wstring(local) + L"\\" + *name : std::wstring();
  // The buffer is the caller's to free whether or not the lookup succeeded, and freeing null does
  // nothing.
  CoTaskMemFree(local);
  if (folder.empty()) return fail("the local application data folder could not be found: " + system_error_text(found));
  return folder;
}

class Win32WindowSystem final : public WindowSystem {
 public:
  // Keeps a reference, so the manifest must outlive the window system.
  explicit Win32WindowSystem(const manifest::ApplicationManifest& manifest) : manifest_(manifest) {}

  Result<std::unique_ptr<HostWindow>> open_window(const manifest::WindowDefinition& definition,
                                                  WindowContext context) override {
    auto data_folder = site_data_folder(manifest_.configuration.identifier);
    // Without a data folder no window is attempted; the caller gets the folder's error.
    if (!data_folder) return Failure{data_folder.error()};
    const auto& icon = manifest_.default_window_icon;
    // The two callbacks are moved out of `context`, so it must not be used for them afterwards.
    // The assets and the icon go in as pointers to what the manifest holds, not as copies, and the
    // icon is null when the manifest has none. Developer tools stay off unless the definition
    // turns them on.
    WindowServices services{
        context.router,
        manifest_.assets.get(),
        context.asset_origin,
        std::move(context.on_closed),
        std::move(context.on_failed),
        icon ? &*icon : nullptr,
        WebViewSettings{std::move(data_folder).value(), definition.devtools.value_or(false),
                        !definition.javascript_disabled},
        BackendTrust{std::string(manifest::build_settings::backend_url),
                     std::string(build_settings::backend_certificate_pem)}};
    auto window = AppWindow::create(definition, services);
    if (!window) return Failure{window.error()};
    return std::unique_ptr<HostWindow>(std::move(window).value());
  }

  void run_loop() override {
    MSG message{};
    // GetMessageW returns 0 for WM_QUIT and -1 for an error. Comparing with > 0 ends the loop on
    // both, where a plain truth test would go on dispatching after an error.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
      // Tasks run between messages, on the loop's own thread. GetMessageW blocks while the queue
      // is empty, so a task is reached here only after some message has come through.
      run_main_thread_tasks();
    }
  }

  // WM_QUIT goes to the queue of the calling thread, so this must be called on the thread that is
  // in run_loop.
  void quit_loop() override { PostQuitMessage(0); }

 private:
  const manifest::ApplicationManifest& manifest_;
};

}  // namespace

Result<std::unique_ptr<WindowSystem>> open_window_system(const manifest::ApplicationManifest& manifest,
                                                         std::string_view,
                                                         const std::vector<std::unique_ptr<HostWindow>>&) {
  // The queue is opened before a window system is handed out, so a caller that has one can count
  // on the queue. Its failure is passed on as this function's result.
  if (Status queue = open_main_thread_queue(); !queue) return Failure{queue.error()};
  return std::unique_ptr<WindowSystem>(std::make_unique<Win32WindowSystem>(manifest));
}

}  // namespace velmo::host
