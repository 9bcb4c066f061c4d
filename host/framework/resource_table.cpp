// Numbered host-side objects held for the page.
#include "framework/resource_table.hpp"

namespace velmo::host {

// Numbers start at 1 and closing one does not free it for the next add, so a stale number finds
// nothing instead of a later object.
ResourceTable::Id ResourceTable::add(std::shared_ptr<Resource> resource) {
  const Id id = next_++;
  open_.emplace(id, std::move(resource));
  return id;
}

std::shared_ptr<Resource> ResourceTable::get(Id id) const {
  const auto found = open_.find(id);
  return found == open_.end() ? nullptr : found->second;
}

bool ResourceTable::close(Id id) { return open_.erase(id) > 0; }

}  // namespace velmo::host
