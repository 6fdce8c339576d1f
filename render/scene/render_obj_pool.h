// RenderObjPool keeps the render objects a stage makes anew every frame, so
// that a steady frame takes none from the heap.
//
// The pool holds one reference to each object it made. A frame's objects are
// held by the render queues until they are drawn or the frame is cleared;
// the holder that drops the last reference but the pool's has the object
// release what it holds (T::DropHeld, on the releasing thread, before the
// count falls) and leaves it to the pool. Make (logic thread only) takes an
// object whose count shows the pool's reference alone, destroys it and makes
// it again in place, a fresh object in the same memory; it makes a new one
// only when every pooled object is still held.
//
// T derives from PooledRenderObj, or is another reference-counted object
// (a per-frame parameter record) whose references only its holders' pooled
// objects hold: it is made again in place once they have let it go.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/scene/renderer.h"

namespace vitrel {

// A render object a RenderObjPool can keep.
class PooledRenderObj : public RenderObj {
 public:
  // The caller and the pool hold the last two references: nobody else can
  // reach the object, and the pool makes it again only once the count has
  // fallen, so what it holds goes now, on the releasing thread.
  void Release() override {
    if (IsPoolHeld() && GetRefCount() == kRefCountBias + 1) DropHeld();
    RenderObj::Release();
  }

  // Whether a pool holds the object (set by the pool).
  bool IsPoolHeld() const { return pool_held_.load(std::memory_order_relaxed) != 0; }
  void SetPoolHeld(bool held) { pool_held_.store(held ? 1 : 0, std::memory_order_relaxed); }

 protected:
  // Releases the references the object holds, as its destruction would.
  virtual void DropHeld() {}

 private:
  std::atomic<uint8_t> pool_held_{0};
};

template <class T>
class RenderObjPool {
 public:
  RenderObjPool() = default;
  ~RenderObjPool() { Clear(); }
  RenderObjPool(const RenderObjPool&) = delete;
  RenderObjPool& operator=(const RenderObjPool&) = delete;

  // A fresh T(args...) held by the pool and by the returned pointer.
  template <class... Args>
  SmartPtr<T> Make(Args&&... args) {
    const size_t count = objects_.size();
    for (size_t i = 0; i < count; ++i) {
      size_t at = next_ + i;
      if (at >= count) at -= count;
      T* held = objects_[at];
      if (held->GetRefCount() != kRefCountBias) continue;
      next_ = at + 1 < count ? at + 1 : 0;
      // Only the pool holds it: no other thread can reach it any more.
      held->~T();
      T* made = new (held) T(std::forward<Args>(args)...);
      MarkPoolHeld(made, true);
      return SmartPtr<T>(made);
    }
    SmartPtr<T> made = MakeSmart<T>(std::forward<Args>(args)...);
    MarkPoolHeld(made.Get(), true);
    made->AddRef();  // the pool's
    objects_.push_back(made.Get());
    return made;
  }

  // Gives up the pool's references: objects still held by others go when
  // their last holder releases them.
  void Clear() {
    for (T* held : objects_) {
      MarkPoolHeld(held, false);
      held->Release();
    }
    objects_.clear();
    next_ = 0;
  }

  size_t Size() const { return objects_.size(); }

 private:
  static void MarkPoolHeld(T* object, bool held) {
    if constexpr (std::is_base_of<PooledRenderObj, T>::value) object->SetPoolHeld(held);
  }

  std::vector<T*> objects_;
  size_t next_ = 0;
};

}  // namespace vitrel
