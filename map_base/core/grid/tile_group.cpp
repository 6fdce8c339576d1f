#include "map_base/core/grid/tile_group.h"

#include <algorithm>
#include <deque>

namespace maco {

TileGroup::TileGroup() = default;

TileGroup::TileGroup(bool locked) : lock_(locked ? std::make_unique<qtk::Mutex>() : nullptr) {}

TileGroup::~TileGroup() {
  // The grids go before the lock that guards them.
  Clear();
}

size_t TileGroup::Count() const {
  qtk::OptionalAutoLock guard(lock_.get());
  return grids_.size();
}

vitrel::SmartPtr<GridBase> TileGroup::GetAt(size_t index) const {
  qtk::OptionalAutoLock guard(lock_.get());
  return index < grids_.size() ? grids_[index] : nullptr;
}

void TileGroup::Append(GridBase* grid) {
  if (grid == nullptr) return;
  qtk::OptionalAutoLock guard(lock_.get());
  grids_.emplace_back(grid);
}

void TileGroup::Clear() {
  Grids released;
  {
    qtk::OptionalAutoLock guard(lock_.get());
    released.swap(grids_);
    // The group goes on in the spare array's storage, so that a group
    // filled again every frame does not grow its array again.
    grids_.swap(spare_);
  }
  // Released outside the lock: a grid's destructor may reach other locks.
  released.clear();
  qtk::OptionalAutoLock guard(lock_.get());
  if (released.capacity() > spare_.capacity()) spare_.swap(released);
}

size_t TileGroup::RemoveIf(const std::function<bool(GridBase*)>& predicate) {
  if (!predicate) return 0;
  Grids removed;
  {
    qtk::OptionalAutoLock guard(lock_.get());
    auto keep_end = std::stable_partition(grids_.begin(), grids_.end(),
                                          [&](const vitrel::SmartPtr<GridBase>& g) { return !predicate(g.Get()); });
    for (auto it = keep_end; it != grids_.end(); ++it) removed.push_back(std::move(*it));
    grids_.erase(keep_end, grids_.end());
  }
  return removed.size();
}

void TileGroup::WithLock(const std::function<void(Grids& grids)>& fn) {
  if (!fn) return;
  qtk::OptionalAutoLock guard(lock_.get());
  fn(grids_);
}

namespace {

// A slot's arrays of this thread, one per nesting depth (a copy made while
// another of the same slot is alive takes the next one); a deque, so that
// the arrays in use stay where they are when another is added.
struct GroupCopyArrays {
  std::deque<std::vector<vitrel::SmartPtr<GridBase>>> arrays;
  size_t inUse = 0;
};

GroupCopyArrays& GroupCopyStorage(GroupCopySlot slot) {
  thread_local GroupCopyArrays storage[static_cast<size_t>(GroupCopySlot::kCount)];
  return storage[static_cast<size_t>(slot)];
}

std::vector<vitrel::SmartPtr<GridBase>>& TakeGroupCopyArray(GroupCopySlot slot) {
  GroupCopyArrays& storage = GroupCopyStorage(slot);
  if (storage.inUse == storage.arrays.size()) storage.arrays.emplace_back();
  return storage.arrays[storage.inUse++];
}

}  // namespace

ScopedGroupCopy::ScopedGroupCopy(TileGroup& group, GroupCopySlot slot) : slot_(slot), grids_(TakeGroupCopyArray(slot)) {
  grids_.clear();
  group.WithLock([this](TileGroup::Grids& grids) { grids_.assign(grids.begin(), grids.end()); });
}

ScopedGroupCopy::~ScopedGroupCopy() {
  grids_.clear();
  --GroupCopyStorage(slot_).inUse;
}

}  // namespace maco
