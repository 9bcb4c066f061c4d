// The seam between a window on Windows and its web view. The window makes the web view
// with create_web_view, passes on its own changes (size, position, visibility, focus),
// and the web view asks the WebViewClient everything the host decides: its settings,
// the page's bridge script, the asset origin's files, every navigation and new window,
// the page's bridge messages, the backend's certificate, and a failure that arrives
// after creation. These answers run under the main thread's guard (framework/fatal.hpp):
// an exception in one ends the program with 101 and never reaches the web view.
// The shipped program's web view is the WebView2 adapter, which needs the runtime's SDK
// and is the one file not in this tree (web_view_webview2.cpp, linked when the build is
// configured with VELMO_WEBVIEW2_SDK); create_web_view is linked from
// web_view_unavailable.cpp instead, and from a scripted stand-in in the tests.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/web_view.hpp"

namespace velmo::host {

// A window's web view: the page calls of WebView, and the window's changes, which a
// child web view does not follow by itself.
class WindowWebView : public WebView {
 public:
  // The parent's client area is now `bounds` (at creation, on every resize).
  virtual void set_bounds(const RECT& bounds) = 0;
  // The parent window moved; pop-ups of the page follow it.
  virtual void parent_moved() = 0;
  // The window was shown, hidden or minimised (false) or restored (true).
  virtual void set_visible(bool visible) = 0;
  // The window got the keyboard focus; the page takes it.
  virtual void focus() = 0;
};

// How the web view is set up, from the manifest's window definition.
struct WebViewSettings {
  // Site data (local storage and the like): %LOCALAPPDATA%\<the application's identifier>.
  std::wstring data_folder;
  bool devtools = false;
  bool scripts = true;
};

// The backend whose own certificate the window trusts (a loopback development backend);
// empty for a build that trusts only the system's authorities.
struct BackendTrust {
  std::string origin;
  std::string certificate_pem;
};

class WebViewClient {
 public:
  WebViewClient(BridgeEndpoint endpoint, const manifest::AssetProvider& assets, WebViewSettings settings,
                BackendTrust backend, std::function<void(std::string error)> on_failed);

  const WebViewSettings& settings() const { return settings_; }
  const std::string& asset_origin() const { return endpoint_.asset_origin; }
  // To add to every document before its own scripts: window.VelmoBridge on WebView2's
  // transport, messages "<number>:<message>" and replies "<number>:<reply>".
  const char* bridge_script() const;

  std::optional<manifest::AssetResponse> asset_request(std::string_view url) const;
  bool navigation_allowed(std::string_view url, NavigationTarget target) const;
  // One web message of the page at `page_url`, as the bridge script sends it; `send`
  // gets the web message to post back, once, on the main thread. A message without a
  // number gets no answer: nothing could match it.
  void page_message(std::string page_url, std::string_view message, std::function<void(std::string)> send) const;
  // Whether to accept a server certificate the system refused, for a request to `url`:
  // only the build's backend certificate, and only over https or wss to the backend's
  // host and port.
  bool accepts_certificate(std::string_view url, std::string_view certificate_pem) const;
  // The web view could not start after create_web_view returned: a start-up failure.
  void report_failure(std::string error) const;

  // The web view that channel messages go to (held weakly); set once it exists.
  void attach(const std::shared_ptr<WebView>& web_view);

 private:
  BridgeEndpoint endpoint_;
  const manifest::AssetProvider& assets_;
  WebViewSettings settings_;
  BackendTrust backend_;
  std::function<void(std::string)> on_failed_;
  std::shared_ptr<WebViewChannels> channels_;
};

// Creates the web view filling `parent`, answering through `client`; it may finish
// starting later and then report a failure through the client. It does not navigate yet.
Result<std::shared_ptr<WindowWebView>> create_web_view(HWND parent, std::shared_ptr<const WebViewClient> client);

}  // namespace velmo::host
