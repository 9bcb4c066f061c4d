// Host-side objects the page refers to by number (an update handle, for instance) until
// it releases them with plugin:resources|close. Used on the main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace velmo::host {

class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  using Id = std::uint32_t;

  Id add(std::shared_ptr<Resource> resource);
  std::shared_ptr<Resource> get(Id id) const;
  template <class T>
  std::shared_ptr<T> get_as(Id id) const {
    return std::dynamic_pointer_cast<T>(get(id));
  }
  // False when nothing is open under `id`.
  bool close(Id id);

 private:
  std::map<Id, std::shared_ptr<Resource>> open_;
  Id next_ = 1;
};

}  // namespace velmo::host
