// The recycle pools of the GL object kinds of the OpenGL ES render system:
// render targets (capacity 32) and vertex, index, uniform, storage and
// texture buffers, image textures, textures and shared textures (128 each).
// The pooled factories take an object of the kind's pool, else make one and
// attach it to the pool.
#pragma once

#include <stdint.h>

#include "render/base/recycle_object.h"
#include "render/base/ref_counted.h"

namespace vitrel {

class OGLObjectPools {
 public:
  enum Kind : int32_t {
    kRenderTargets = 0,
    kVertexBuffers,
    kIndexBuffers,
    kUniformBuffers,
    kStorageBuffers,
    kTextureBuffers,
    kImageTextures,
    kTextures,
    kSharedTextures,
    kKindCount,
  };

  OGLObjectPools();
  OGLObjectPools(const OGLObjectPools&) = delete;
  OGLObjectPools& operator=(const OGLObjectPools&) = delete;

  // An object of the pool of `kind` with the caller's reference, else a new
  // T made with `args` and attached to the pool.
  template <class T, class... Args>
  T* Acquire(Kind kind, Args&&... args) {
    RecycleObjectPool* pool = pools_[kind].Get();
    if (RecycleObject* object = pool->Acquire()) return static_cast<T*>(object);
    SmartPtr<T> made = MakeSmart<T>(static_cast<Args&&>(args)...);
    made->SetPool(pool);
    return made.Detach();
  }

  // The reclaim step of every pool with `budget_ms`: render targets, vertex,
  // index, uniform, storage and texture buffers, textures, shared textures,
  // image textures.
  void Reclaim(int32_t budget_ms);
  // Shutdown of every pool, in kind order.
  void Clear();

 private:
  SmartPtr<RecycleObjectPool> pools_[kKindCount];
};

}  // namespace vitrel
