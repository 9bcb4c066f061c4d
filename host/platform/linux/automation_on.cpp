// The test build: when WebKitWebDriver starts the program (it sets the inspector
// server address in the environment), the window's web view is created under the
// control of automation and handed to the WebDriver session.
#include <cstdlib>

#include "platform/linux/automation.hpp"

namespace velmo::host {
namespace {

bool started_by_webdriver() noexcept { return std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr; }

// WebDriver may ask for its browsing context before the loop has run the set-up
// phase; the loop then runs on here until the window exists.
WebKitWebView* hand_over_main_view(WebKitAutomationSession*, gpointer main_view) {
  const auto& view = *static_cast<std::function<WebKitWebView*()>*>(main_view);
  while (!view()) g_main_context_iteration(nullptr, TRUE);
  return view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer main_view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "velmo-automation");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(hand_over_main_view), main_view);
}

}  // namespace

bool web_views_controlled_by_automation() noexcept { return started_by_webdriver(); }

void allow_automation(WebKitWebContext* context, std::function<WebKitWebView*()> main_view) {
  if (!started_by_webdriver()) return;
  webkit_web_context_set_automation_allowed(context, TRUE);
  auto* boxed = new std::function<WebKitWebView*()>(std::move(main_view));
  g_signal_connect_data(context, "automation-started", G_CALLBACK(on_automation_started), boxed,
                        [](gpointer data, GClosure*) { delete static_cast<std::function<WebKitWebView*()>*>(data); },
                        GConnectFlags{});
}

}  // namespace velmo::host
