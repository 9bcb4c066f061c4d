// UTF-8 repair shared by request decoding and page serving: invalid sequences become
// U+FFFD, one replacement per maximal invalid subpart.
#pragma once

#include <string>
#include <string_view>

namespace velmo::manifest::detail {

std::string utf8_lossy(std::string_view bytes);

}  // namespace velmo::manifest::detail
