// The host's answers to a web view on Windows.
#include "platform/windows/web_view_client.hpp"

#include <mutex>

#include "bridge/bridge_message.hpp"
#include "platform/windows/main_thread.hpp"

namespace velmo::host {

class WebViewClient::Channels final : public ChannelSink {
 public:
  void attach(const std::shared_ptr<WebView>& web_view) {
    std::lock_guard lock(mutex_);
    web_view_ = web_view;
  }

  void deliver(std::uint64_t channel_id, const nlohmann::json& message) override {
    std::weak_ptr<WebView> target;
    {
      std::lock_guard lock(mutex_);
      target = web_view_;
    }
    post_to_main_thread([target, script = channel_delivery_script(channel_id, message)] {
      if (auto web_view = target.lock()) web_view->run_page_script(script);
    });
  }

 private:
  std::mutex mutex_;
  std::weak_ptr<WebView> web_view_;
};

WebViewClient::WebViewClient(BridgeEndpoint endpoint, const manifest::AssetProvider& assets)
    : endpoint_(std::move(endpoint)), assets_(assets), channels_(std::make_shared<Channels>()) {}

std::optional<manifest::AssetResponse> WebViewClient::asset_request(std::string_view url) const {
  return answer_asset_request(assets_, endpoint_.asset_origin, url);
}

bool WebViewClient::navigation_allowed(std::string_view url) const {
  return host::navigation_allowed(url, endpoint_.asset_origin);
}

void WebViewClient::page_message(std::string page_url, std::string_view text,
                                 std::function<void(std::string)> answer) const {
  Responder responder([answer = std::move(answer)](Reply reply) {
    post_to_main_thread([answer, text = encode_bridge_reply(reply)] { answer(text); });
  });
  carry_page_message(endpoint_, std::move(page_url), text, std::move(responder), channels_);
}

void WebViewClient::attach(const std::shared_ptr<WebView>& web_view) { channels_->attach(web_view); }

}  // namespace velmo::host
