// A counted object with a double-precision bounding box and a render
// geometry: the base of the batches that map-core parsers make from a tile's
// geometry. The box starts empty (minimum +FLT_MAX, maximum -FLT_MAX on every
// axis); subclasses override the hooks they serve.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/math/math.h"
#include "render/system/render_geometry.h"

namespace vitrel {

class BoundedNode : public RefCounted {
 public:
  BoundedNode() = default;
  // Releases the geometry.
  ~BoundedNode() override = default;
  BoundedNode(const BoundedNode&) = delete;
  BoundedNode& operator=(const BoundedNode&) = delete;

  // Resource hooks (creation and release of the node's GPU data), the
  // geometry-building hook and a further query hook: null in the base.
  virtual void* OnCreateResource(void* parameter) {
    (void)parameter;
    return nullptr;
  }
  virtual void* OnReleaseResource(void* parameter) {
    (void)parameter;
    return nullptr;
  }
  virtual void* OnBuildGeometry(void* parameter) {
    (void)parameter;
    return nullptr;
  }
  virtual void* OnQuery(void* parameter) {
    (void)parameter;
    return nullptr;
  }
  // The node's vertex and index bytes; 0 and 0 in the base (null outputs
  // are skipped).
  virtual void GetMemoryUsage(int32_t* vertex_bytes, int32_t* index_bytes) const {
    if (vertex_bytes != nullptr) *vertex_bytes = 0;
    if (index_bytes != nullptr) *index_bytes = 0;
  }

  AABBox3d& Box() { return box_; }
  const AABBox3d& Box() const { return box_; }
  // The render geometry slot (counted; none at construction).
  RenderGeometry* GetGeometry() const { return geometry_.Get(); }
  void SetGeometry(RenderGeometry* geometry) { geometry_ = geometry; }

 private:
  SmartPtr<RenderGeometry> geometry_;
  AABBox3d box_;
};

}  // namespace vitrel
