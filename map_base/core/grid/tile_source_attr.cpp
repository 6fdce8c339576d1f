#include "map_base/core/grid/tile_source_attr.h"

namespace maco {

namespace {
// Maximum load factor of the version map.
constexpr float kVersionsMaxLoadFactor = 1.0f;

// Holds a read or write lock of a qtk::RWLock for a scope.
class RWGuard {
 public:
  RWGuard(qtk::RWLock* lock, bool write) : lock_(lock) {
    if (write) {
      qtk::RWLockWriteLock(lock_);
    } else {
      qtk::RWLockReadLock(lock_);
    }
  }
  ~RWGuard() { qtk::RWLockUnlock(lock_); }
  RWGuard(const RWGuard&) = delete;
  RWGuard& operator=(const RWGuard&) = delete;

 private:
  qtk::RWLock* lock_;
};
}  // namespace

TileSourceAttr::TileSourceAttr() {
  qtk::RWLockInit(&versions_lock_);
  versions_.max_load_factor(kVersionsMaxLoadFactor);
}

TileSourceAttr::~TileSourceAttr() {
  {
    RWGuard guard(&versions_lock_, true);
    versions_.clear();
  }
  qtk::RWLockDestroy(&versions_lock_);
}

uint32_t TileSourceAttr::GetDataVersion(int32_t data_type) {
  RWGuard guard(&versions_lock_, false);
  auto it = versions_.find(data_type);
  return it == versions_.end() ? kNoDataVersion : it->second;
}

void TileSourceAttr::SetDataVersion(int32_t data_type, uint32_t version) {
  RWGuard guard(&versions_lock_, true);
  versions_[data_type] = version;
}

bool TileSourceAttr::RaiseDataVersion(int32_t data_type, uint32_t version) {
  if (version == 0) return false;
  RWGuard guard(&versions_lock_, true);
  auto found = versions_.find(data_type);
  if (found != versions_.end() && found->second >= version) return false;
  versions_[data_type] = version;
  return true;
}

}  // namespace maco
