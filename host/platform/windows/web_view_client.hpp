// What a window on Windows gives its web view: the host's answers (framework/web_view.hpp)
// for one web view, with replies and channel messages brought to the main thread. The
// shipped program's web view is the WebView2 adapter, which needs the runtime's SDK and
// is not part of this tree; create_web_view is linked from web_view_unavailable.cpp
// there, and from a scripted stand-in in the tests.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/web_view.hpp"

namespace velmo::host {

class WebViewClient {
 public:
  WebViewClient(BridgeEndpoint endpoint, const manifest::AssetProvider& assets);

  const std::string& asset_origin() const { return endpoint_.asset_origin; }
  std::optional<manifest::AssetResponse> asset_request(std::string_view url) const;
  bool navigation_allowed(std::string_view url) const;
  // One bridge message of the page at `page_url`; `answer` gets the encoded reply once,
  // on the main thread, whichever thread the command answers on.
  void page_message(std::string page_url, std::string_view text, std::function<void(std::string)> answer) const;
  // The web view that channel messages go to (held weakly); set once it exists.
  void attach(const std::shared_ptr<WebView>& web_view);

 private:
  class Channels;
  BridgeEndpoint endpoint_;
  const manifest::AssetProvider& assets_;
  std::shared_ptr<Channels> channels_;
};

// Creates the web view filling `parent`, answering through `client`. It does not
// navigate yet.
Result<std::shared_ptr<WebView>> create_web_view(HWND parent, std::shared_ptr<const WebViewClient> client);

}  // namespace velmo::host
