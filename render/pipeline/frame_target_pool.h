// The per-frame render targets that the pipelines of one render system
// share.
//
// The views of one render device draw one after another on its GL thread,
// each view's pipeline writing and reading its per-frame targets (the
// pre-pass colours, the occlusion result, the depth and stencil the pre-pass
// and the scene pass share, the post chain's second colour, the shadow atlas
// and the screen-space shadow, which the shadow stages draw anew each frame
// before the scene pass reads them) within its own frame: no content of such a
// target outlives the pipeline's render. So pipelines whose targets have
// one description take turns on one storage, each through texture objects
// of its own (with their own samplers): one set per device instead of one
// per view. Targets of other sizes or formats get storage of their own.
//
// Render devices whose GL contexts share objects and that draw on one thread
// draw their frames one after another too: their pipelines use one pool,
// keyed by the share group and the thread (render/system/render_share_group.h),
// so two maps hold one set of per-frame targets. A render system in no
// group, or whose thread is not known yet, has a pool of its own.
//
// Pipelines ask for storage on the logic thread only when a target of
// theirs changes (one lock, never taken on a steady frame); the storage
// makes its GPU texture on the render thread at its first bind.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <vector>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/pipeline/render_targets.h"
#include "render/system/render_share_group.h"
#include "render/system/render_system.h"

namespace vitrel {

// What a pooled storage is used for: storages of one role and description
// are one storage. A pipeline never holds two of one role.
enum FrameTargetRole : int32_t {
  kFrameTargetPrePassColor = 1,  // the pre-pass colour (and the scene colour taking turns with it)
  kFrameTargetPrePassSecond = 2,
  kFrameTargetOcclusion = 3,
  kFrameTargetDepthStencil = 4,
  kFrameTargetFog = 5,
  kFrameTargetSecondColor = 6,   // the post chain's second colour (single-level only)
  kFrameTargetShadowAtlas = 7,   // the sun's shadow depth atlas (the first casting light's)
  kFrameTargetScreenShadow = 8,  // the screen-space shadow the lit scene passes read
};

class FrameTargetPool : public RefCounted {
 public:
  // Pipelines take their pool through Join. `group` (may be null) and
  // `thread` key the pool of a share group's thread.
  FrameTargetPool(RenderSystem* render_system, RenderShareGroup* group, uint64_t thread);
  ~FrameTargetPool() override;
  FrameTargetPool(const FrameTargetPool&) = delete;
  FrameTargetPool& operator=(const FrameTargetPool&) = delete;

  // The pool of the pipelines that draw through `render_system`, or through
  // a render system of its share group on its thread, which the caller now
  // uses: the one they share, else a new one. Null for null.
  // Every Join is matched by one Leave, at the latest when the caller lets
  // go of the render system (before the render system goes).
  static SmartPtr<FrameTargetPool> Join(RenderSystem* render_system);
  // The caller no longer uses `pool` (null: nothing); the last user takes
  // the pool out of the process's list.
  static void Leave(FrameTargetPool* pool);

  // The storage of `role` for a single-level 2-D texture of the
  // description: the one some pipeline holds, else a new one. Storages that
  // only the pool still holds go first. Logic threads.
  SmartPtr<RenderTextureStorage> Take(FrameTargetRole role, uint32_t format, uint16_t width, uint16_t height,
                                      uint32_t usage);
  // The storages some pipeline holds.
  size_t HeldCount() const;
  // The pipelines that use the pool; their targets go on its storages
  // while there are two or more (on a share group's pool: always). Any
  // thread.
  int32_t Users() const { return users_.load(std::memory_order_acquire); }
  // The render system of the first pipeline that joined (the pool of a
  // share group outlives it: compare with Serves).
  RenderSystem* GetRenderSystem() const { return render_system_; }
  // Whether the pipelines drawing through `render_system` join this pool.
  bool Serves(RenderSystem* render_system) const;
  // The share group the pool serves (null: one render system's).
  RenderShareGroup* GetShareGroup() const { return group_.Get(); }

 private:
  struct Entry {
    FrameTargetRole role;
    SmartPtr<RenderTextureStorage> storage;
  };
  void DropUnheld();  // under lock_

  RenderSystem* const render_system_;
  // Held, so that no later group gets its address while the pool lives.
  const SmartPtr<RenderShareGroup> group_;
  const uint64_t thread_;
  mutable qtk::Mutex lock_;
  std::vector<Entry> entries_;  // guarded by lock_
  // Changed under the process's pool list lock.
  std::atomic<int32_t> users_{0};
};

}  // namespace vitrel
