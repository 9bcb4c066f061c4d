// The host's answers to a web view on Windows.
#include "platform/windows/web_view_client.hpp"

#include <algorithm>
#include <cctype>

#include "framework/fatal.hpp"
#include "framework/main_thread.hpp"
#include "velmo/manifest/permission_table.hpp"

namespace velmo::host {
namespace {

// The message's number and text, split at the first ':'.
std::optional<std::pair<std::string_view, std::string_view>> split_numbered(std::string_view message) {
  const auto colon = message.find(':');
  // The number must be 1 to 15 characters long. A colon at position 0 is refused here because
  // all_of below would accept an empty number.
  if (colon == std::string_view::npos || colon == 0 || colon > 15) return std::nullopt;
  const std::string_view number = message.substr(0, colon);
  if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  // Only the first colon splits, so "7:a:b" gives "7" and "a:b", and the text may be empty. Both
  // parts are views into `message` and are valid only as long as it is.
  return std::pair{number, message.substr(colon + 1)};
}

// PEM text without its line breaks: the same certificate whatever the line ends.
std::string without_spaces(std::string_view pem) {
  std::string text;
  std::copy_if(pem.begin(), pem.end(), std::back_inserter(text),
               [](char c) { return !std::isspace(static_cast<unsigned char>(c)); });
  return text;
}

// Whether `url` begins with `prefix` (lower case), letter case aside.
bool begins_with_folded(std::string_view url, std::string_view prefix) {
  // The size test has to come first: std::equal reads prefix.size() characters from `url` without
  // checking where it ends. The cast to unsigned char keeps bytes above 0x7F from reaching
  // std::tolower as negative values.
  return url.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), url.begin(), [](char wanted, char c) {
           return wanted == std::tolower(static_cast<unsigned char>(c));
         });
}

// The page's requests (https) and its live connection (wss) to the backend's own host and
// port; no other scheme, host or port.
bool reaches_backend(std::string_view url, std::string_view backend_origin) {
  constexpr std::string_view socket_scheme = "wss:";
  if (!begins_with_folded(url, socket_scheme)) return manifest::same_origin(url, backend_origin);
  return manifest::same_origin("https:" + std::string(url.substr(socket_scheme.size())), backend_origin);
}

}  // namespace

// `assets` is kept as a reference and must outlive the client. The channels object is made here,
// before any web view exists, so that page_message can hand it on and attach can fill it in later.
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
  return guard_main_thread([&] { return answer_asset_request(assets_, endpoint_.asset_origin, url); });
}

bool WebViewClient::navigation_allowed(std::string_view url, NavigationTarget target) const {
  return guard_main_thread([&] { return host::navigation_allowed(url, endpoint_.asset_origin, target); });
}

void WebViewClient::page_message(std::string page_url, std::string_view message,
                                 std::function<void(std::string)> send) const {
  guard_main_thread([&] {
    const auto numbered = split_numbered(message);
    if (!numbered) return;
    // The number is copied into the responder because the reply may come after `message` is gone.
    // Request "12:..." is answered as "12:" plus the reply, which is how the page matches the two.
    auto responder = main_thread_responder([number = std::string(numbered->first), send = std::move(send)](
                                               std::string reply) { send(number + ":" + reply); });
    carry_page_message(endpoint_, std::move(page_url), numbered->second, std::move(responder), channels_);
  });
}

bool WebViewClient::accepts_certificate(std::string_view url, std::string_view certificate_pem) const {
  return guard_main_thread([&] {
    // The test for an empty certificate comes first: in a build without one, an empty certificate
    // from the caller would otherwise compare equal below. The URL is then checked, so a matching
    // certificate counts for the backend's origin alone.
    if (backend_.certificate_pem.empty() || !reaches_backend(url, backend_.origin)) return false;
    // Both sides lose their white space, so "AB\r\nCD" and "AB\nCD" compare equal as "ABCD". What
    // remains must match exactly, letter case included.
    return without_spaces(certificate_pem) == without_spaces(backend_.certificate_pem);
  });
}

void WebViewClient::report_failure(std::string error) const {
  // The callback is posted instead of being called inside the web view's own call. The task holds
  // copies of the callback and the text, so it does not depend on this client still existing when
  // it runs.
  guard_main_thread(
      [&] { post_to_main_thread([on_failed = on_failed_, error = std::move(error)] { on_failed(error); }); });
}

void WebViewClient::attach(const std::shared_ptr<WebView>& web_view) { channels_->attach(web_view); }

}  // namespace velmo::host
