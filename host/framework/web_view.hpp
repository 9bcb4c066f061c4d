// A web view as the host's windows use it, and what the host answers it. A web view
// shows pages of the asset origin, asks the host for every address it loads there and
// for every navigation, hands the page's bridge messages to the host, and runs the
// scripts that carry the host's channel messages back to the page. One adapter per
// platform implements WebView (WebKitGTK on Linux); the answers are shared by all.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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

// Whether the web view may show `url`: an address of the asset origin, or a blank or
// srcdoc frame, which inherits its parent's origin. Everything else is refused, so no
// other page can reach the bridge.
bool navigation_allowed(std::string_view url, std::string_view asset_origin);

// The answer to a request the web view makes for `url`, from the embedded asset table;
// nothing when `url` is not an address of the asset origin.
std::optional<manifest::AssetResponse> answer_asset_request(const manifest::AssetProvider& assets,
                                                            std::string_view asset_origin, std::string_view url);

// One bridge message (JSON text) from the page at `page_url`: parsed, then handed to
// the router with the caller's labels and origin. `responder` gets the one answer;
// `channels` carries the page's channel messages.
void carry_page_message(const BridgeEndpoint& endpoint, std::string page_url, std::string_view text,
                        Responder responder, std::shared_ptr<ChannelSink> channels);

// The page script that hands a channel message to the page's bridge.
std::string channel_delivery_script(std::uint64_t channel_id, const nlohmann::json& message);

}  // namespace velmo::host
