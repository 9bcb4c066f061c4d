// Test helpers for code that needs GTK and a real web view: running the main loop
// until something happened, and running page script to completion.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace velmo::host::testing {

// Runs the default main loop until `done` holds; false when it did not within the
// guard (a stuck web view fails the test instead of hanging it).
bool spin_until(const std::function<bool()>& done, int guard_ms = 30000);

// Waits for the view's current load to finish.
bool wait_for_load(WebKitWebView* view);

// Runs `body` as an async function in the page and returns its result as JSON; a
// thrown error comes back as {"thrown": "<message>"}.
nlohmann::json run_page_script(WebKitWebView* view, const std::string& body);

}  // namespace velmo::host::testing
