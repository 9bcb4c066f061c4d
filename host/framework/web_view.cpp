// The host's answers to a web view, the same on every platform.
#include "framework/web_view.hpp"

#include "bridge/bridge_message.hpp"
#include "framework/main_thread.hpp"
#include "velmo/manifest/permission_table.hpp"

namespace velmo::host {

// Decides what a web view may load and carries traffic between the page and the router.
// Navigations and asset requests are both measured against the asset origin. A page message is
// parsed and dispatched with a responder, whose reply is posted to the main thread; channel
// messages take the same route as scripts.
std::string start_page_address(const manifest::WindowDefinition& definition, std::string_view asset_origin) {
  return std::string(asset_origin) + definition.url.asset_path();
}

bool navigation_allowed(std::string_view url, std::string_view asset_origin, NavigationTarget target) {
  // Pages never open windows: a second window would be one the host does not manage.
  if (target == NavigationTarget::new_window) return false;
  if (url == "about:blank" || url == "about:srcdoc") return true;
  return manifest::same_origin(url, asset_origin);
}

std::optional<manifest::AssetResponse> answer_asset_request(const manifest::AssetProvider& assets,
                                                            std::string_view asset_origin, std::string_view url) {
  // A web view may ask for any host of the origin's scheme; only the asset origin is served.
  if (!manifest::same_origin(url, asset_origin)) return std::nullopt;
  return manifest::resolve_asset_request(assets, url);
}

void carry_page_message(const BridgeEndpoint& endpoint, std::string page_url, std::string_view text,
                        Responder responder, std::shared_ptr<ChannelSink> channels) {
  // A message that does not parse is answered here with the parser's error and does not reach the
  // router.
  auto parsed = parse_bridge_message(text);
  if (!parsed) {
    responder.reject(parsed.error());
    return;
  }
  // Worked out before page_url is moved into the Caller below.
  auto origin = manifest::caller_origin_for(page_url, endpoint.asset_origin);
  endpoint.router->dispatch(PageCall{
      std::move(parsed.value().command), std::move(parsed.value().args), std::move(responder),
      Caller{endpoint.window_label, endpoint.webview_label, std::move(page_url), std::move(origin)},
      std::move(channels)});
}

// Channel 7 with {"a":1} gives window.VelmoBridge&&window.VelmoBridge.receive(7,{"a":1}), which
// does nothing on a page without the bridge. Invalid UTF-8 is replaced, where dump would otherwise
// throw.
std::string channel_delivery_script(std::uint64_t channel_id, const nlohmann::json& message) {
  return "window.VelmoBridge&&window.VelmoBridge.receive(" + std::to_string(channel_id) + "," +
         message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")";
}

Responder main_thread_responder(std::function<void(std::string reply)> answer) {
  // The reply is encoded on the answering thread, so the posted task owns its text and needs
  // nothing from the command.
  return Responder([answer = std::move(answer)](Reply reply) {
    post_to_main_thread([answer, text = encode_bridge_reply(reply)] { answer(text); });
  });
}

void WebViewChannels::attach(const std::shared_ptr<WebView>& web_view) {
  std::lock_guard lock(mutex_);
  web_view_ = web_view;
}

void WebViewChannels::deliver(std::uint64_t channel_id, const nlohmann::json& message) {
  // The lock covers only the copy of the weak pointer. Whether the view still exists is tested
  // later, on the main thread, where it is used.
  std::weak_ptr<WebView> target;
  {
    std::lock_guard lock(mutex_);
    target = web_view_;
  }
  post_to_main_thread([target, script = channel_delivery_script(channel_id, message)] {
    if (auto web_view = target.lock()) web_view->run_page_script(script);
  });
}

}  // namespace velmo::host
