// The host's answers to a web view, the same on every platform.
#include "framework/web_view.hpp"

#include "bridge/bridge_message.hpp"
#include "velmo/manifest/permission_table.hpp"

namespace velmo::host {

std::string start_page_address(const manifest::WindowDefinition& definition, std::string_view asset_origin) {
  return std::string(asset_origin) + definition.url.asset_path();
}

bool navigation_allowed(std::string_view url, std::string_view asset_origin) {
  if (url == "about:blank" || url == "about:srcdoc") return true;
  return manifest::caller_origin_for(url, asset_origin).kind == manifest::OriginKind::local;
}

std::optional<manifest::AssetResponse> answer_asset_request(const manifest::AssetProvider& assets,
                                                            std::string_view asset_origin, std::string_view url) {
  // A web view may ask for any host of the origin's scheme; only the asset origin is served.
  if (manifest::caller_origin_for(url, asset_origin).kind != manifest::OriginKind::local) return std::nullopt;
  return manifest::resolve_asset_request(assets, url);
}

void carry_page_message(const BridgeEndpoint& endpoint, std::string page_url, std::string_view text,
                        Responder responder, std::shared_ptr<ChannelSink> channels) {
  auto parsed = parse_bridge_message(text);
  if (!parsed) {
    responder.reject(parsed.error());
    return;
  }
  auto origin = manifest::caller_origin_for(page_url, endpoint.asset_origin);
  endpoint.router->dispatch(PageCall{
      std::move(parsed.value().command), std::move(parsed.value().args), std::move(responder),
      Caller{endpoint.window_label, endpoint.webview_label, std::move(page_url), std::move(origin)},
      std::move(channels)});
}

std::string channel_delivery_script(std::uint64_t channel_id, const nlohmann::json& message) {
  return "window.VelmoBridge&&window.VelmoBridge.receive(" + std::to_string(channel_id) + "," +
         message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")";
}

}  // namespace velmo::host
