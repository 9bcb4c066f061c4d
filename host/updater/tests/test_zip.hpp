// Test-only ZIP writer: stored or deflated entries, enough to pack a setup program.
#pragma once

#include <string>
#include <vector>

namespace velmo::updater::testing {

struct ZipEntry {
  std::string name;
  std::string data;
  bool deflate = true;
};

std::string make_zip(const std::vector<ZipEntry>& entries);

}  // namespace velmo::updater::testing
