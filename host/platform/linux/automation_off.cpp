// The shipped executable: the window cannot be driven remotely.
#include "platform/linux/automation.hpp"

namespace velmo::host {

bool web_views_controlled_by_automation() noexcept { return false; }

void allow_automation(WebKitWebContext*, std::function<WebKitWebView*()>) {}

}  // namespace velmo::host
