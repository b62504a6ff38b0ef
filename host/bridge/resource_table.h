#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/result.h"

namespace palvix::bridge {

// Number by which the page names a host-side object.
using ResourceId = std::uint32_t;

// A host-side object handed to the page by id (for example the update found by a check).
class Resource {
 public:
  virtual ~Resource() = default;
};

// "The resource id <rid> is invalid."
Error invalid_resource_error(ResourceId rid);

// One table of resources; every lookup, insertion and removal holds its lock.
class ResourceTable {
 public:
  // Ids come from `next_id`, shared by the tables of one bridge so that an id names one object.
  explicit ResourceTable(std::atomic<ResourceId>& next_id) : next_id_(&next_id) {}

  ResourceId add(std::shared_ptr<Resource> resource);

  // The object under `rid` if it is a T; otherwise the invalid-id error.
  template <typename T>
  Result<std::shared_ptr<T>> get(ResourceId rid) const {
    std::lock_guard lock(mutex_);
    auto found = resources_.find(rid);
    if (found == resources_.end()) return invalid_resource_error(rid);
    auto typed = std::dynamic_pointer_cast<T>(found->second);
    if (!typed) return invalid_resource_error(rid);
    return typed;
  }

  // Removes and returns the object under `rid` if it is a T.
  template <typename T>
  Result<std::shared_ptr<T>> take(ResourceId rid) {
    std::lock_guard lock(mutex_);
    auto found = resources_.find(rid);
    if (found == resources_.end()) return invalid_resource_error(rid);
    auto typed = std::dynamic_pointer_cast<T>(found->second);
    if (!typed) return invalid_resource_error(rid);
    resources_.erase(found);
    return typed;
  }

  // Removes the object under `rid`, whatever its kind.
  Status close(ResourceId rid);
  bool contains(ResourceId rid) const;

 private:
  std::atomic<ResourceId>* next_id_;
  mutable std::mutex mutex_;
  std::map<ResourceId, std::shared_ptr<Resource>> resources_;
};

// The resource tables of the main web view, its window and the application.
class ResourceTables {
 public:
  ResourceTables() : webview_(next_id_), window_(next_id_), app_(next_id_) {}
  ResourceTables(const ResourceTables&) = delete;
  ResourceTables& operator=(const ResourceTables&) = delete;

  ResourceTable& webview() { return webview_; }
  ResourceTable& window() { return window_; }
  ResourceTable& app() { return app_; }

  // Removes `rid` from the web view's table, else the window's, else the application's.
  Status close(ResourceId rid);

 private:
  std::atomic<ResourceId> next_id_{1};
  ResourceTable webview_;
  ResourceTable window_;
  ResourceTable app_;
};

}  // namespace palvix::bridge
