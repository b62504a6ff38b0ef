/*
 * Stores shared objects under numeric ids, with a mutex for each table and an id counter the
 * tables can share.
 */
#include "host/bridge/resource_table.h"

#include <utility>

namespace palvix::bridge {

Error invalid_resource_error(ResourceId rid) {
  return Error{"The resource id " + std::to_string(rid) + " is invalid."};
}

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
  // The counter is atomic, so the id can be drawn before locking; the table's mutex would not
  // protect a counter used by other tables.
  ResourceId rid = next_id_->fetch_add(1);
  std::lock_guard lock(mutex_);
  resources_[rid] = std::move(resource);
  return rid;
}

Status ResourceTable::close(ResourceId rid) {
  std::shared_ptr<Resource> closed;
  {
    std::lock_guard lock(mutex_);
    auto found = resources_.find(rid);
    if (found == resources_.end()) return invalid_resource_error(rid);
    closed = std::move(found->second);
    resources_.erase(found);
  }
  // `closed` is released here, outside the lock, in case its destructor touches the table.
  return ok_status();
}

bool ResourceTable::contains(ResourceId rid) const {
  std::lock_guard lock(mutex_);
  return resources_.count(rid) != 0;
}

Status ResourceTables::close(ResourceId rid) {
  // The tables draw ids from one counter, so trying them in turn does not confuse two objects with
  // the same number.
  for (ResourceTable* table : {&webview_, &window_, &app_}) {
    if (table->close(rid)) return ok_status();
  }
  return invalid_resource_error(rid);
}

}  // namespace palvix::bridge
