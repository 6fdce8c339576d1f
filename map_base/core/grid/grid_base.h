// The grid of one grid key of a tile source. A grid owns the resource that
// currently holds its tile, drives it every frame (asks the loader for data
// while it has none, commits it to the render side when its data is ready)
// and tells its grid table when it may go.
#pragma once

#include <stdint.h>

#include <atomic>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/framework/resource_node.h"

namespace vitrel {
class GraphicsResource;
class VisitorParameter;
}  // namespace vitrel

namespace maco {

class TileSource;

class GridBase : public vitrel::ResourceNode {
 public:
  // `source` created the grid and outlives it (the source's grid table holds
  // the grid). Lifetime 1,000 ms, time stamp the wall clock.
  explicit GridBase(TileSource* source);
  ~GridBase() override;

  // Keeps a visible grid alive: stamps it with the frame time; true when its
  // resource is complete. A grid without resource creates one (false).
  virtual bool Touch();
  // True only while nobody but the owner holds the grid, its time has run out
  // and its resource (if any) is held by the grid alone.
  bool IsExpired(int64_t now_ms, float factor) override;
  // Appends the resource, with a reference, when it is complete.
  virtual void CollectIfComplete(std::vector<vitrel::SmartPtr<vitrel::GraphicsResource>>* list);
  // The current resource when complete, else null; no reference is taken.
  virtual vitrel::GraphicsResource* GetCompleteResource() const;
  // Drives the current resource one step (UpdateImp).
  virtual void Update(vitrel::VisitorParameter* param);
  // Unless `skip`, lets `resource` wait in the loader's data cache of the
  // source's data type (its pending-request table sets the state) and
  // answers false; true, with the resource untouched, when skipped or when
  // the source has no loader or the loader no such data cache.
  virtual bool RequestFromCache(bool skip, vitrel::GraphicsResource* resource);
  // Subclasses create their grid resource; the base has none.
  virtual vitrel::SmartPtr<vitrel::GraphicsResource> CreateResource();

  TileSource* GetSource() const { return source_; }

 protected:
  // States 0 and 3: request, while the source still wants the grid
  // (TileSource::IsWanted); state 7: commit to the resource queue.
  virtual void UpdateImp(vitrel::VisitorParameter* param, vitrel::GraphicsResource* resource);
  // The framework's frame time, or the wall clock without a framework.
  int64_t FrameTime() const;

  TileSource* source_;
  // The grid's data version (load tasks write it on a pool thread).
  std::atomic<int32_t> extra_{0};
};

}  // namespace maco
