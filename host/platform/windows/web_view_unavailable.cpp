// The shipped program's web view on Windows while the WebView2 adapter is not part of the
// tree (web_view_client.hpp): without a runtime the user is told first, as the adapter
// would; either way no web view is made.
#include "platform/windows/web_view_client.hpp"
#include "platform/windows/web_view_runtime.hpp"

namespace velmo::host {

Result<std::shared_ptr<WindowWebView>> create_web_view(HWND, std::shared_ptr<const WebViewClient>) {
  if (!installed_web_view_runtime()) {
    show_missing_web_view_runtime();
    return fail("Could not find the WebView2 Runtime");
  }
  return fail("the window on the WebView2 web view is not part of this build");
}

}  // namespace velmo::host
