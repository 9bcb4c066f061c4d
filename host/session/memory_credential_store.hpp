// An in-memory credential store for unit tests: entries keyed by service and account,
// secrets planted as raw bytes, and switches that make each operation fail the way
// an OS store can.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "session/credential_store.hpp"

namespace velmo::host {

class MemoryCredentialStore final : public CredentialStore {
 public:
  struct Faults {
    bool refuse_open = false;
    bool fail_write = false;
    bool fail_read = false;
    bool fail_remove = false;
  };

  std::unique_ptr<CredentialEntry> open_entry(std::string_view service, std::string_view account) override;

  Faults faults;
  // What is saved, by (service, account); tests read and plant secrets here.
  std::map<std::pair<std::string, std::string>, std::vector<std::uint8_t>> secrets;
};

}  // namespace velmo::host
