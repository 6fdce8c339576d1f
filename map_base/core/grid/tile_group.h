// The grids that one culling of a tile source found visible. Filters fill it
// every frame; the scene's layers and other subsystems walk it. A group may
// carry a lock; then every operation below holds it, and callers that walk
// or reorder the grids in several steps do so inside WithLock.
#pragma once

#include <stddef.h>

#include <functional>
#include <memory>
#include <vector>

#include "map_base/core/grid/grid_base.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace maco {

// Storage for copies of a group's grids, one per use and thread, kept from
// frame to frame so that copying a group every frame allocates nothing once
// the storage is big enough.
enum class GroupCopySlot { kQuadChildren, kPreloadVisible, kPreloadAncestors, kPreloadParents, kSourceStyles, kCount };

class TileGroup;

// The grids of `group` copied into the slot's storage of this thread; the
// references are dropped when the copy goes. Copies of one slot nest (each
// has an array of its own); they go in the reverse order of their making,
// as scoped objects do.
class ScopedGroupCopy {
 public:
  ScopedGroupCopy(TileGroup& group, GroupCopySlot slot);
  ~ScopedGroupCopy();
  ScopedGroupCopy(const ScopedGroupCopy&) = delete;
  ScopedGroupCopy& operator=(const ScopedGroupCopy&) = delete;

  const std::vector<vitrel::SmartPtr<GridBase>>& Grids() const { return grids_; }

 private:
  GroupCopySlot slot_;
  std::vector<vitrel::SmartPtr<GridBase>>& grids_;
};

class TileGroup : public vitrel::RefCounted {
 public:
  using Grids = std::vector<vitrel::SmartPtr<GridBase>>;

  // Without a lock (what tile sources use).
  TileGroup();
  // With a lock when `locked` (a group shared across threads).
  explicit TileGroup(bool locked);
  ~TileGroup() override;
  TileGroup(const TileGroup&) = delete;
  TileGroup& operator=(const TileGroup&) = delete;

  size_t Count() const;
  // A new reference to the grid at `index`; null when out of range.
  vitrel::SmartPtr<GridBase> GetAt(size_t index) const;
  // Appends with a reference; null is ignored.
  void Append(GridBase* grid);
  // Releases every grid.
  void Clear();
  // Removes, in order, every grid for which `predicate` holds; returns how
  // many were removed.
  size_t RemoveIf(const std::function<bool(GridBase*)>& predicate);
  // Runs `fn` with the grid array under the lock (for walks and sorts that
  // must see one consistent group).
  void WithLock(const std::function<void(Grids& grids)>& fn);

  bool HasLock() const { return lock_ != nullptr; }

 private:
  std::unique_ptr<qtk::Mutex> lock_;
  Grids grids_;
  // Empty storage that Clear hands to the group (guarded as grids_).
  Grids spare_;
};

}  // namespace maco
