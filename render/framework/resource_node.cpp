/*
 * Decides whether a tile node is ready and whether it has outlived its lifetime.
 */
#include "render/framework/resource_node.h"

#include "render/framework/framework.h"

namespace vitrel {

ResourceNode::ResourceNode() : time_stamp_ms_(EngineTimeMillis()) {}

ResourceNode::~ResourceNode() = default;

bool ResourceNode::IsReady() const { return !IsQueued() && resource_ && resource_->GetState() == kResourceCreated; }

bool ResourceNode::IsExpired(int64_t now_ms, float factor) { return IsTimeExpired(now_ms, factor); }

bool ResourceNode::IsTimeExpired(int64_t now_ms, float factor) const {
  // At lifetime 1000 and factor 0.5, an age of 2000 gives 1000 and is kept; 2002 gives 1001 and
  // expires.
  return static_cast<float>(now_ms - time_stamp_ms_) * factor > static_cast<float>(lifetime_ms_);
}

}  // namespace vitrel
