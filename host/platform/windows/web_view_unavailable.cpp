// The shipped program's web view on Windows: the WebView2 adapter needs the runtime's
// SDK, which this tree does not build with. Without a runtime the user is told first,
// as the adapter would; either way no web view is made.
#include "platform/windows/web_view_client.hpp"
#include "platform/windows/web_view_runtime.hpp"

namespace velmo::host {

Result<std::shared_ptr<WebView>> create_web_view(HWND, std::shared_ptr<const WebViewClient>) {
  if (!installed_web_view_runtime()) {
    show_missing_web_view_runtime();
    return fail("Could not find the WebView2 Runtime");
  }
  return fail("the window on the WebView2 web view is not part of this build");
}

}  // namespace velmo::host
