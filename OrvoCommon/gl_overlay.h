// The drawable overlay base of the SDK overlay engine.
#pragma once

#include <stdint.h>

class GLOverlayOptions;
class GLAnimationEventQueue;

// Placeholder: keeps its options, hidden flag, alpha and a count of redraw
// requests; Draw draws nothing (the kinds' renderers are not in this build).
class GLOverlay {
 public:
  GLOverlay() = default;
  virtual ~GLOverlay() = default;
  GLOverlay(const GLOverlay&) = delete;
  GLOverlay& operator=(const GLOverlay&) = delete;

  // The options the overlay draws from (not owned), or null.
  virtual GLOverlayOptions* GetOptions() const { return options_; }
  void SetOptions(GLOverlayOptions* options) { options_ = options; }

  virtual void SetHidden(bool hidden);
  virtual bool IsHidden() const { return hidden_; }
  // Clamped into 0..1.
  virtual void SetAlpha(float alpha);
  virtual float GetAlpha() const { return alpha_; }

  void RequestRedraw() { ++redrawRequests_; }
  int64_t RedrawRequests() const { return redrawRequests_; }

  // Called by the container in the pass of the options' level.
  virtual void Draw() {}

  // Whether the overlay covers the level-20 world point (x, y, z).
  // Placeholder: the kinds' shape tests are not in this build; the base
  // answers no hit.
  virtual bool HitTest(double x, double y, double z) const {
    (void)x;
    (void)y;
    (void)z;
    return false;
  }

  // The map the overlay belongs to, set by the container when it files it.
  void SetMapContext(void* context) { mapContext_ = context; }
  void* MapContext() const { return mapContext_; }

  // Where an overlay that animates leaves the animations whose listener is
  // due (set by the container when it files the overlay; null: the overlay
  // calls the listener itself).
  void SetAnimationEvents(GLAnimationEventQueue* events) { animationEvents_ = events; }
  GLAnimationEventQueue* AnimationEvents() const { return animationEvents_; }

 private:
  GLOverlayOptions* options_ = nullptr;
  void* mapContext_ = nullptr;
  GLAnimationEventQueue* animationEvents_ = nullptr;
  bool hidden_ = false;
  float alpha_ = 1.0f;
  int64_t redrawRequests_ = 0;
};
