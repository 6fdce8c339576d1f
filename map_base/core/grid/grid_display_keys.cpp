#include "map_base/core/grid/grid_display_keys.h"

#include <algorithm>
#include <mutex>

namespace maco {

GridDisplayKeys::GridDisplayKeys() = default;

GridDisplayKeys::~GridDisplayKeys() = default;

bool GridDisplayKeys::Has(uint64_t key) const { return std::find(keys_.begin(), keys_.end(), key) != keys_.end(); }

bool GridDisplayKeys::Add(uint64_t key) {
  if (keys_.size() >= kMaxDisplayKeys || Has(key)) return false;
  keys_.push_back(key);
  dirty_ = true;
  return true;
}

void GridDisplayKeys::Clear() {
  keys_.clear();
  dirty_ = false;
  vitrel::SmartPtr<const DisplayKeyList> old;
  {
    std::unique_lock<std::shared_mutex> hold(lock_);
    old.Swap(published_);
  }
}

void GridDisplayKeys::Publish() {
  vitrel::SmartPtr<const DisplayKeyList> fresh;
  if (!keys_.empty()) fresh = vitrel::MakeSmart<const DisplayKeyList>(keys_);
  {
    std::unique_lock<std::shared_mutex> hold(lock_);
    fresh.Swap(published_);
  }
  dirty_ = false;
}

vitrel::SmartPtr<const DisplayKeyList> GridDisplayKeys::Published() const {
  std::shared_lock<std::shared_mutex> hold(lock_);
  return published_;
}

void GridDisplayKeys::FrameStep() {
  if (keys_.size() != count_) {
    count_ = static_cast<uint16_t>(keys_.size());
    changed_ = true;
  }
  if (dirty_) Publish();
}

}  // namespace maco
