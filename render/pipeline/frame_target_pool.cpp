/*
 * Keeps a process-wide list of pools and lets pipelines with the same key share the textures of
 * one pool. Join finds or adds a pool and counts the user; Leave takes the count back and unlists
 * the pool with its last user. In between, Take hands out storage by role and description. The
 * list lock guards the list and changes to the user counts, the pool's own lock guards its
 * entries, and neither is taken while the other is held.
 */
#include "render/pipeline/frame_target_pool.h"

#include <algorithm>

namespace vitrel {

namespace {

// The pools some pipeline uses, one a render system.
qtk::Mutex& FrameTargetPoolsLock() {
  // Never deleted, so a pipeline that leaves during process exit still finds a working lock.
  static qtk::Mutex* lock = new qtk::Mutex();  // lives with the process
  return *lock;
}

std::vector<SmartPtr<FrameTargetPool>>& FrameTargetPools() {
  static auto* pools = new std::vector<SmartPtr<FrameTargetPool>>();  // lives with the process
  return *pools;
}

}  // namespace

FrameTargetPool::FrameTargetPool(RenderSystem* render_system, RenderShareGroup* group, uint64_t thread)
    : render_system_(render_system), group_(group), thread_(thread) {}

FrameTargetPool::~FrameTargetPool() = default;

// Has to follow the same key rule as Join. It reads only members fixed at construction, so it
// takes no lock.
bool FrameTargetPool::Serves(RenderSystem* render_system) const {
  if (render_system == nullptr) return false;
  SmartPtr<RenderShareGroup> group;
  uint64_t thread = 0;
  if (!RenderShareGroup::Of(render_system, &group, &thread))
    return group_ == nullptr && render_system_ == render_system;
  return group_.Get() == group.Get() && thread_ == thread;
}

SmartPtr<FrameTargetPool> FrameTargetPool::Join(RenderSystem* render_system) {
  if (render_system == nullptr) return nullptr;
  SmartPtr<RenderShareGroup> group;
  uint64_t thread = 0;
  RenderShareGroup::Of(render_system, &group, &thread);
  qtk::AutoLock lock(FrameTargetPoolsLock());
  std::vector<SmartPtr<FrameTargetPool>>& pools = FrameTargetPools();
  for (const SmartPtr<FrameTargetPool>& pool : pools) {
    const bool same = group != nullptr ? pool->group_.Get() == group.Get() && pool->thread_ == thread
                                       : pool->group_ == nullptr && pool->render_system_ == render_system;
    if (!same) continue;
    // Counted under the list lock, so that Leave cannot unlist the pool between the match and the
    // count.
    pool->users_.fetch_add(1, std::memory_order_acq_rel);
    return pool;
  }
  SmartPtr<FrameTargetPool> pool = MakeSmart<FrameTargetPool>(render_system, group.Get(), thread);
  pool->users_.store(1, std::memory_order_release);
  pools.push_back(pool);
  return pool;
}

void FrameTargetPool::Leave(FrameTargetPool* pool) {
  if (pool == nullptr) return;
  // Locals are destroyed in reverse order: declared before the lock, this reference is released
  // after the unlock.
  SmartPtr<FrameTargetPool> last;  // let go outside the lock
  qtk::AutoLock lock(FrameTargetPoolsLock());
  if (pool->users_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  std::vector<SmartPtr<FrameTargetPool>>& pools = FrameTargetPools();
  const auto found =
      std::find_if(pools.begin(), pools.end(), [pool](const SmartPtr<FrameTargetPool>& p) { return p.Get() == pool; });
  if (found == pools.end()) return;
  last = *found;
  pools.erase(found);
}

// A count at or below kRefCountBias means that the entry's own reference is the only one left.
void FrameTargetPool::DropUnheld() {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [](const Entry& e) { return e.storage->GetRefCount() <= kRefCountBias; }),
                 entries_.end());
}

SmartPtr<RenderTextureStorage> FrameTargetPool::Take(FrameTargetRole role, uint32_t format, uint16_t width,
                                                     uint16_t height, uint32_t usage) {
  qtk::AutoLock lock(lock_);
  // Runs before the search, so even a matching storage is dropped and made anew unless a pipeline
  // still holds it during the call.
  DropUnheld();
  for (const Entry& entry : entries_) {
    const TextureDesc& desc = entry.storage->GetDesc();
    if (entry.role == role && desc.format == format && desc.width == width && desc.height == height &&
        desc.role == usage) {
      return entry.storage;
    }
  }
  Entry entry{role, MakeSmart<RenderTextureStorage>(format, width, height, usage)};
  entries_.push_back(entry);
  return entry.storage;
}

size_t FrameTargetPool::HeldCount() const {
  qtk::AutoLock lock(lock_);
  size_t held = 0;
  for (const Entry& entry : entries_) held += entry.storage->GetRefCount() > kRefCountBias ? 1 : 0;
  return held;
}

}  // namespace vitrel
