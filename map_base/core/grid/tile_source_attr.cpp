/*
 * Keeps one version per data type in a hash map. Lookups share a reader lock, while updates and
 * the final clearing hold it alone.
 */
#include "map_base/core/grid/tile_source_attr.h"

namespace maco {

namespace {
// Maximum load factor of the version map.
constexpr float kVersionsMaxLoadFactor = 1.0f;
}  // namespace

TileSourceAttr::TileSourceAttr() {
  qtk::RWLockInit(&versions_lock_);
  versions_.max_load_factor(kVersionsMaxLoadFactor);
}

TileSourceAttr::~TileSourceAttr() {
  {
    // The inner block releases the guard before the lock itself is destroyed.
    qtk::RWLockWriteGuard guard(&versions_lock_);
    versions_.clear();
  }
  qtk::RWLockDestroy(&versions_lock_);
}

uint32_t TileSourceAttr::GetDataVersion(int32_t data_type) {
  qtk::RWLockReadGuard guard(&versions_lock_);
  auto it = versions_.find(data_type);
  return it == versions_.end() ? kNoDataVersion : it->second;
}

void TileSourceAttr::SetDataVersion(int32_t data_type, uint32_t version) {
  qtk::RWLockWriteGuard guard(&versions_lock_);
  versions_[data_type] = version;
}

bool TileSourceAttr::RaiseDataVersion(int32_t data_type, uint32_t version) {
  // Zero equals kNoDataVersion, the answer for an absent type.
  if (version == 0) return false;
  qtk::RWLockWriteGuard guard(&versions_lock_);
  auto found = versions_.find(data_type);
  // Test and store share one write lock, so racing raises leave the highest version. With 5
  // stored, 5 is refused and 6 replaces it.
  if (found != versions_.end() && found->second >= version) return false;
  versions_[data_type] = version;
  return true;
}

}  // namespace maco
