// The program's allocation functions, which fail once on a thread when asked to.
#include "failing_allocation.hpp"

#include <cstdlib>
#include <new>

namespace velmo::host::testing {
namespace {

thread_local bool fail_next = false;

}  // namespace

FailingAllocation::FailingAllocation() { fail_next = true; }
FailingAllocation::~FailingAllocation() { fail_next = false; }

}  // namespace velmo::host::testing

void* operator new(std::size_t size) {
  if (velmo::host::testing::fail_next) {
    velmo::host::testing::fail_next = false;
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
