// Validation of RFC 3339 date-time texts, the form of a release's publication date.
#pragma once

#include <string_view>

namespace velmo::updater {

// "2024-05-01T12:30:00Z", "2024-05-01t12:30:00.25+02:00", ...; calendar checked
// (no 30 February), leap second 60 allowed, offset required.
bool is_rfc3339_date_time(std::string_view text);

}  // namespace velmo::updater
