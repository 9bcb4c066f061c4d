// The page-to-host command bridge on WebKitGTK: a reply-capable script message handler
// named "velmo", the injected page script that wraps it, and channel messages back
// to the page. Each call is handed to the router with the caller's window and web-view
// labels and the caller origin taken from the web view's address.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "framework/web_view.hpp"

namespace velmo::host {

// A content manager with the bridge installed; give it to exactly one web view and
// then call bind_bridge_view with that view.
WebKitUserContentManager* make_bridge_content_manager(BridgeEndpoint endpoint);
void bind_bridge_view(WebKitUserContentManager* content, WebKitWebView* view);

// The bound view as the host's WebView (it holds the view weakly).
std::shared_ptr<WebView> bridge_web_view(WebKitUserContentManager* content);

}  // namespace velmo::host
