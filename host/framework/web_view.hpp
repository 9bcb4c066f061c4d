// A web view as the host's windows use it, and what the host answers it. A web view
// shows pages of the asset origin, asks the host for every address it loads there and
// for every navigation, hands the page's bridge messages to the host, and runs the
// scripts that carry the host's replies and channel messages back to the page. One
// adapter per system implements WebView (WebKitGTK on Linux, web_view_client.hpp on
// Windows); the answers, the page's bridge script and the hand-over of replies and
// channel messages to the main thread are shared by both.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/page_call.hpp"
#include "framework/command_router.hpp"
#include "velmo/manifest/application_manifest.hpp"
#include "velmo/manifest/asset_request.hpp"

namespace velmo::host {

class WebView {
 public:
  virtual ~WebView() = default;
  // Loads `url`; main thread only.
  virtual void navigate(const std::string& url) = 0;
  // Runs `script` in the top frame's page; main thread only.
  virtual void run_page_script(const std::string& script) = 0;
};

// Who a web view's bridge messages come from and where they go.
struct BridgeEndpoint {
  std::string window_label;
  std::string webview_label;
  std::string asset_origin;
  CommandRouter* router = nullptr;
};

// The window's start page: the definition's app page under the asset origin.
std::string start_page_address(const manifest::WindowDefinition& definition, std::string_view asset_origin);

enum class NavigationTarget { this_view, new_window };

// Whether the web view may show `url`: in the view (the page or any frame) an address of
// exactly the asset origin, or a blank or srcdoc frame, which inherits its parent's
// origin; a new window never. Everything else is refused, so no other page can reach the
// bridge.
bool navigation_allowed(std::string_view url, std::string_view asset_origin, NavigationTarget target);

// The answer to a request the web view makes for `url`, from the embedded asset table;
// nothing when `url` is not an address of exactly the asset origin.
std::optional<manifest::AssetResponse> answer_asset_request(const manifest::AssetProvider& assets,
                                                            std::string_view asset_origin, std::string_view url);

// One bridge message (JSON text) from the page at `page_url`: parsed, then handed to
// the router with the caller's labels and origin. `responder` gets the one answer;
// `channels` carries the page's channel messages.
void carry_page_message(const BridgeEndpoint& endpoint, std::string page_url, std::string_view text,
                        Responder responder, std::shared_ptr<ChannelSink> channels);

// The page script that hands a channel message to the page's bridge.
std::string channel_delivery_script(std::uint64_t channel_id, const nlohmann::json& message);

// A responder that hands the encoded reply to `answer` on the main thread, whichever
// thread the command answers on.
Responder main_thread_responder(std::function<void(std::string reply)> answer);

// A web view's channels: each message runs as a delivery script in the attached web
// view, on the main thread, in the order sent; dropped once the web view is gone.
class WebViewChannels final : public ChannelSink {
 public:
  // Held weakly; set once the web view exists.
  void attach(const std::shared_ptr<WebView>& web_view);
  void deliver(std::uint64_t channel_id, const nlohmann::json& message) override;

 private:
  std::mutex mutex_;
  std::weak_ptr<WebView> web_view_;
};

// The page side of the bridge, to inject into the top frame before any page script runs:
// window.VelmoBridge (bridge_page.js) on this system's transport
// (platform/<system>/bridge_transport.js).
const char* bridge_page_script();

}  // namespace velmo::host
