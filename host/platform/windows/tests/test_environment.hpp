// What the scripts and helper programs around a test under Wine hand it: environment
// variables, the Unix paths among them as this Wine process reaches them, the arguments
// the stand-in setup program recorded, and the requests the test server holds.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmo::host::testing {

// The variable's value, or "" when it is not set.
std::string environment_text(const char* name);

// A Unix path as a Windows path: the Unix root is drive Z: under Wine.
std::filesystem::path wine_path(std::string unix_path);

// The arguments velmo_argument_recorder wrote to `record`.
std::vector<std::string> recorded_arguments(const std::filesystem::path& record);

// Waits (at most a minute) until the server of with-https-server.sh holds a request to
// /hold, which is never answered.
bool wait_until_the_server_holds_a_request();

}  // namespace velmo::host::testing
