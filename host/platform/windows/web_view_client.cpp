// The host's answers to a web view on Windows.
#include "platform/windows/web_view_client.hpp"

#include <algorithm>
#include <cctype>

#include "framework/main_thread.hpp"
#include "velmo/manifest/permission_table.hpp"

namespace velmo::host {
namespace {

// The message's number and text, split at the first ':'.
std::optional<std::pair<std::string_view, std::string_view>> split_numbered(std::string_view message) {
  const auto colon = message.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 15) return std::nullopt;
  const std::string_view number = message.substr(0, colon);
  if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  return std::pair{number, message.substr(colon + 1)};
}

// PEM text without its line breaks: the same certificate whatever the line ends.
std::string without_spaces(std::string_view pem) {
  std::string text;
  std::copy_if(pem.begin(), pem.end(), std::back_inserter(text),
               [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
  return text;
}

}  // namespace

WebViewClient::WebViewClient(BridgeEndpoint endpoint, const manifest::AssetProvider& assets, WebViewSettings settings,
                             BackendTrust backend, std::function<void(std::string error)> on_failed)
    : endpoint_(std::move(endpoint)),
      assets_(assets),
      settings_(std::move(settings)),
      backend_(std::move(backend)),
      on_failed_(std::move(on_failed)),
      channels_(std::make_shared<WebViewChannels>()) {}

const char* WebViewClient::bridge_script() const { return bridge_page_script(); }

std::optional<manifest::AssetResponse> WebViewClient::asset_request(std::string_view url) const {
  return answer_asset_request(assets_, endpoint_.asset_origin, url);
}

bool WebViewClient::navigation_allowed(std::string_view url, NavigationTarget target) const {
  return host::navigation_allowed(url, endpoint_.asset_origin, target);
}

void WebViewClient::page_message(std::string page_url, std::string_view message,
                                 std::function<void(std::string)> send) const {
  const auto numbered = split_numbered(message);
  if (!numbered) return;
  auto responder = main_thread_responder([number = std::string(numbered->first), send = std::move(send)](
                                             std::string reply) { send(number + ":" + reply); });
  carry_page_message(endpoint_, std::move(page_url), numbered->second, std::move(responder), channels_);
}

bool WebViewClient::accepts_certificate(std::string_view url, std::string_view certificate_pem) const {
  if (backend_.certificate_pem.empty() || !manifest::same_origin(url, backend_.origin)) return false;
  return without_spaces(certificate_pem) == without_spaces(backend_.certificate_pem);
}

void WebViewClient::report_failure(std::string error) const {
  post_to_main_thread([on_failed = on_failed_, error = std::move(error)] { on_failed(error); });
}

void WebViewClient::attach(const std::shared_ptr<WebView>& web_view) { channels_->attach(web_view); }

}  // namespace velmo::host
