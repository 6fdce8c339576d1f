// Render objects: everything the render pipeline draws. A render object is
// reference counted (biased count, see ref_counted.h), carries a flag byte,
// a depth value and a double-precision bounding box. Renderers are the render
// objects that layout objects hand to the layout parameter each frame.
//
// This header holds the part of render objects that layout and queueing use:
// counting, the blending flag, the depth stamped by the default queue set
// and the bounding box read by the distance sort.
#pragma once

#include <stdint.h>

#include <atomic>

#include "render/log.h"
#include "render/math.h"
#include "render/ref_counted.h"

namespace vitrel {

class RenderObj {
 public:
  // Bit of the render-flag byte that marks a blended renderer.
  static constexpr uint8_t kFlagBlended = 0x08;
  // Depth of a new render object (overwritten when it is queued).
  static constexpr float kDefaultDepth = 1000.0f;

  // Count at the bias (the creator's reference), an empty box, depth 1000.
  RenderObj() : ref_count_(kRefCountBias) {}
  // Leaves the count at 0, so late uses of a destroyed object trap.
  virtual ~RenderObj() { ref_count_.store(0, std::memory_order_relaxed); }
  RenderObj(const RenderObj&) = delete;
  RenderObj& operator=(const RenderObj&) = delete;

  // Adds a reference; a count at or below 16,010,910 stops the process.
  virtual void AddRef() {
    int32_t count = ref_count_.load(std::memory_order_relaxed);
    if (count < kRefCountBias) {
      VITREL_FATAL(kLogTagCore, "AddRef on a released render object %p (count %d)", static_cast<void*>(this), count);
    }
    ref_count_.fetch_add(1, std::memory_order_acq_rel);
  }
  // Drops a reference; the one that finds the count at 16,010,911 deletes the
  // object. A count below 16,010,911 stops the process.
  virtual void Release() {
    int32_t count = ref_count_.load(std::memory_order_relaxed);
    if (count < kRefCountBias) {
      VITREL_FATAL(kLogTagCore, "Release on a released render object %p (count %d)", static_cast<void*>(this), count);
    }
    if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == kRefCountBias) delete this;
  }
  virtual void SetBoundingBox(const AABBox3d& box) { box_ = box; }
  virtual const AABBox3d& GetBoundingBox() const { return box_; }

  int32_t GetRefCount() const { return ref_count_.load(std::memory_order_acquire); }

  uint8_t GetRenderFlags() const { return render_flags_; }
  void SetRenderFlags(uint8_t flags) { render_flags_ = flags; }
  bool IsBlended() const { return (render_flags_ & kFlagBlended) != 0; }
  void SetBlended(bool blended) {
    render_flags_ = static_cast<uint8_t>(blended ? (render_flags_ | kFlagBlended) : (render_flags_ & ~kFlagBlended));
  }

  float GetDepth() const { return depth_; }
  void SetDepth(float depth) { depth_ = depth; }

 private:
  std::atomic<int32_t> ref_count_;
  uint8_t render_flags_ = 0;
  float depth_ = kDefaultDepth;
  AABBox3d box_;
};

// A render object drawn with one render command and a technique. Layout
// objects create renderers, and the layout pass routes them into render
// queues.
class Renderer : public RenderObj {
 public:
  Renderer() = default;
  ~Renderer() override = default;
};

}  // namespace vitrel
