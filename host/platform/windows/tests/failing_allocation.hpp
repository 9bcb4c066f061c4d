// For the test programs: an allocation that fails as it does when memory runs out, the
// one exception the host's everyday code can meet almost anywhere.
#pragma once

namespace velmo::host::testing {

// While it lives, the next allocation on this thread throws std::bad_alloc.
class FailingAllocation {
 public:
  FailingAllocation();
  ~FailingAllocation();
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
};

}  // namespace velmo::host::testing
