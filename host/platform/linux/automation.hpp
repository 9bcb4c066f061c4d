// Remote automation (WebDriver) of the window. The shipped executable links
// automation_off.cpp, where none of this exists; only the test build of the host links
// automation_on.cpp. Nothing read at run time switches between them.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

namespace velmo::host {

// Whether web views are created under the control of automation.
bool web_views_controlled_by_automation() noexcept;

// Lets a WebDriver session drive the window whose web view `main_view` returns.
void allow_automation(WebKitWebContext* context, std::function<WebKitWebView*()> main_view);

}  // namespace velmo::host
