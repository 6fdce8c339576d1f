#include "map_base/core/grid/tile_group.h"

#include <algorithm>

namespace maco {

TileGroup::TileGroup() = default;

TileGroup::TileGroup(bool locked) : lock_(locked ? std::make_unique<qtk::Mutex>() : nullptr) {}

TileGroup::~TileGroup() {
  // The grids go before the lock that guards them.
  Clear();
}

size_t TileGroup::Count() const {
  Guard guard(lock_.get());
  return grids_.size();
}

vitrel::SmartPtr<GridBase> TileGroup::GetAt(size_t index) const {
  Guard guard(lock_.get());
  return index < grids_.size() ? grids_[index] : nullptr;
}

void TileGroup::Append(GridBase* grid) {
  if (grid == nullptr) return;
  Guard guard(lock_.get());
  grids_.emplace_back(grid);
}

void TileGroup::Clear() {
  Grids released;
  {
    Guard guard(lock_.get());
    released.swap(grids_);
  }
  // Released outside the lock: a grid's destructor may reach other locks.
}

size_t TileGroup::RemoveIf(const std::function<bool(GridBase*)>& predicate) {
  if (!predicate) return 0;
  Grids removed;
  {
    Guard guard(lock_.get());
    auto keep_end = std::stable_partition(grids_.begin(), grids_.end(),
                                          [&](const vitrel::SmartPtr<GridBase>& g) { return !predicate(g.Get()); });
    for (auto it = keep_end; it != grids_.end(); ++it) removed.push_back(std::move(*it));
    grids_.erase(keep_end, grids_.end());
  }
  return removed.size();
}

void TileGroup::WithLock(const std::function<void(Grids& grids)>& fn) {
  if (!fn) return;
  Guard guard(lock_.get());
  fn(grids_);
}

}  // namespace maco
