// The drawable overlay base of the SDK overlay engine: one object per
// overlay an options object describes. It holds what every kind shares (its
// options, its map context, the hidden flag, the opacity and a state word of
// change bits) and the interface through which containers bind, draw and
// release overlays.
#pragma once

#include <stdint.h>

#include <atomic>

class GLOverlayOptions;
class GLOverlayMapContext;
class GLAnimationEventQueue;

class GLOverlay {
 public:
  GLOverlay() = default;
  virtual ~GLOverlay() = default;
  GLOverlay(const GLOverlay&) = delete;
  GLOverlay& operator=(const GLOverlay&) = delete;

  // The options the overlay draws from (not owned), or null.
  void SetOptions(GLOverlayOptions* options) { options_ = options; }
  virtual GLOverlayOptions* GetOptions() const { return options_; }
  // Whoever made the overlay for itself (not owned), or null.
  void SetOwner(void* owner) { owner_ = owner; }
  void* GetOwner() const { return owner_; }

  // Requests a redraw when the value changes.
  virtual void SetHidden(bool hidden);
  bool IsHidden() const { return hidden_; }
  // Clamped into 0..1 (NaN is ignored); requests a redraw when the clamped
  // value differs from the stored one.
  virtual void SetAlpha(float alpha);
  float GetAlpha() const { return alpha_; }

  // The map the overlay belongs to, set by the container that adds it.
  virtual void SetMapContext(GLOverlayMapContext* context) { mapContext_ = context; }
  GLOverlayMapContext* GetMapContext() const { return mapContext_; }

  // The state word: a flag byte (low half) and the kind's 32-bit change
  // bits (high half), read and written as one 8-byte value.
  void SetDirtyState(uint64_t state) { dirtyState_ = state; }
  uint64_t GetDirtyState() const { return dirtyState_; }
  // Sets every bit of the state word.
  void MarkAllDirty();

  // Called by the container on the render thread, in the pass of the
  // options' level, with a current GL context.
  virtual void Draw() {}
  // Asks the map context for a redraw (nothing without one). Every redraw
  // request of every kind goes through here.
  void RequestRedraw();
  // How many redraws the overlay asked for.
  int64_t RedrawRequests() const { return redrawRequests_.load(std::memory_order_relaxed); }
  // Called when the overlay leaves a container: frees what it holds on the
  // GPU; its creator deletes it later.
  virtual void Release() {}

  // Whether the overlay covers the level-20 world point (x, y, z). The
  // kinds with a shape answer it (the polygon and circle by their fill, the
  // polyline and arc within their width, the multi-point kind by its
  // icons); kinds without one, and the base, answer no hit.
  virtual bool HitTest(double x, double y, double z) const {
    (void)x;
    (void)y;
    (void)z;
    return false;
  }

  // Where an overlay that animates leaves the animations whose listener is
  // due (set by the container when it adds the overlay; null: the overlay
  // calls the listener itself).
  void SetAnimationEvents(GLAnimationEventQueue* events) { animationEvents_ = events; }
  GLAnimationEventQueue* AnimationEvents() const { return animationEvents_; }

 protected:
  // The kind's change bits (high half of the state word).
  uint32_t ChangeBits() const { return static_cast<uint32_t>(dirtyState_ >> 32); }
  void SetChangeBits(uint32_t bits) { dirtyState_ |= static_cast<uint64_t>(bits) << 32; }
  void ClearChangeBits(uint32_t bits) { dirtyState_ &= ~(static_cast<uint64_t>(bits) << 32); }

 private:
  GLOverlayOptions* options_ = nullptr;
  void* owner_ = nullptr;
  GLOverlayMapContext* mapContext_ = nullptr;
  GLAnimationEventQueue* animationEvents_ = nullptr;
  bool hidden_ = false;
  float alpha_ = 1.0f;
  uint64_t dirtyState_ = 0;
  std::atomic<int64_t> redrawRequests_{0};
};
