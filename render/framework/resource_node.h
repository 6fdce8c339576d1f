// Base of the objects that stand for one tile key over time: grids, grid data
// records and world tile nodes. A node carries the key (guid), a time stamp of
// its last use with a lifetime, and the resource that currently holds its
// data. Nodes leave their owners through the framework's reclaim list, whose
// queued word keeps a node from being queued twice.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/framework/framework_services.h"
#include "render/framework/graphics_resource.h"

namespace vitrel {

class ResourceNode : public ReclaimObject {
 public:
  static constexpr int32_t kDefaultLifetimeMs = 1000;
  // Guid of a node whose key is not set yet.
  static constexpr uint64_t kNoGuid = 0x00000000FFFFFFFFULL;

  // Lifetime 1,000 ms, time stamp the engine wall clock, no resource.
  ResourceNode();
  // Releases the current resource.
  ~ResourceNode() override;
  ResourceNode(const ResourceNode&) = delete;
  ResourceNode& operator=(const ResourceNode&) = delete;

  virtual void SetGuid(uint64_t guid) { guid_ = guid; }
  virtual uint64_t GetGuid() const { return guid_; }
  // True when the node is not queued for release and its resource is
  // complete (state 9).
  virtual bool IsReady() const;
  virtual void SetTime(int64_t ms) { time_stamp_ms_ = ms; }
  virtual void SetLifetime(int32_t ms) { lifetime_ms_ = ms; }
  // (now - time stamp) x factor > lifetime, computed in float.
  virtual bool IsExpired(int64_t now_ms, float factor);
  // A new reference to the current resource, or null.
  virtual SmartPtr<GraphicsResource> GetResource() const { return resource_; }

  int64_t GetTime() const { return time_stamp_ms_; }
  int32_t GetLifetime() const { return lifetime_ms_; }

 protected:
  // The node's own rule, for subclasses that add conditions to IsExpired.
  bool IsTimeExpired(int64_t now_ms, float factor) const;
  // The current resource without a new reference (logic thread).
  GraphicsResource* CurrentResource() const { return resource_.Get(); }
  // Takes a reference to `resource` and releases the previous one.
  void SetResource(GraphicsResource* resource) { resource_ = resource; }

 private:
  int32_t lifetime_ms_ = kDefaultLifetimeMs;
  int64_t time_stamp_ms_;
  uint64_t guid_ = kNoGuid;
  SmartPtr<GraphicsResource> resource_;
};

}  // namespace vitrel
