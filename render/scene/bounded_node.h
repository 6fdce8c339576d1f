// A counted object with a double-precision bounding box: the base of the
// batches that map-core parsers make from a tile's geometry.
#pragma once

#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace vitrel {

// Placeholder: only the count and the bounding box, empty at construction
// (AABBox3d); the node's virtual hooks are not there yet.
class BoundedNode : public RefCounted {
 public:
  BoundedNode() = default;
  ~BoundedNode() override = default;
  BoundedNode(const BoundedNode&) = delete;
  BoundedNode& operator=(const BoundedNode&) = delete;

  AABBox3d& Box() { return box_; }
  const AABBox3d& Box() const { return box_; }

 private:
  AABBox3d box_;
};

}  // namespace vitrel
