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
  // Kept for the next publication: a cull clears a grid's keys and adds the
  // same ones again every frame.
  if (old) cleared_ = std::move(old);
}

void GridDisplayKeys::Publish() {
  vitrel::SmartPtr<const DisplayKeyList> fresh;
  if (!keys_.empty()) {
    // The keys of the list in place or of the list the last clear took away
    // are published again as that list, without a new one.
    vitrel::SmartPtr<const DisplayKeyList> current;
    {
      std::shared_lock<std::shared_mutex> hold(lock_);
      current = published_;
    }
    if (current && current->Keys() == keys_) {
      dirty_ = false;
      return;
    }
    if (cleared_ && cleared_->Keys() == keys_) {
      fresh = std::move(cleared_);
    } else {
      fresh = vitrel::MakeSmart<const DisplayKeyList>(keys_);
    }
  }
  cleared_.Reset();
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
