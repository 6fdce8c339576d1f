// The half-resolution pass of a model batch effect: the effect's batches are
// drawn into an offscreen colour target of half the view's width and height,
// cleared to (0.5, 0.5, 0.5, 0.5), and the target is then composited back
// over the view's rectangle.
//
// Each frame the owner records into a frame object of its own (the offscreen
// commands with the owner's renderers, then the composite commands), so that
// the render thread draws one frame while the logic thread records the next.
// A frame object is recorded again once the pipeline has let it go; the
// target commands are kept until the target, the clear colour, the view's
// rectangle or the composite's blending change, so a steady frame allocates
// nothing.
// The frame goes to the view's pipeline the pass was registered with.
//
// The owner may choose another clear colour and a blended composite (the
// map's model effects draw their reflections this way: a target cleared to
// a transparent colour, blended over the view so that only the reflection
// shows).
//
// The pass belongs to the thread that created it (the owner's layout
// thread). Unregistering it from another thread is logged and left to the
// owner's thread, which finishes it at its next recording; the pass's
// destruction also finishes it.
#pragma once

#include <stdint.h>

#include <atomic>
#include <thread>
#include <vector>

#include "render/base/ref_counted.h"
#include "render/scene/renderer.h"

namespace vitrel {
class Framework;
class LayoutParameter;
class RenderFrameBuffer;
class RenderPipelineBase;
class RenderTexture;
}  // namespace vitrel

namespace renderer {

class GLTFEntity;
class ModelHalfResolutionPass;

// Draw order of the composite.
inline constexpr int64_t kHalfResolutionCompositeOrder = 402029;
// Clear colour of the offscreen target.
inline constexpr float kHalfResolutionClear = 0.5f;

// The commands of one frame of the pass, played in order on the render
// thread (the view's main scene pass dispatches its renderers in place, lit
// ones through the light passes).
class HalfResolutionFrame : public vitrel::RenderObjGroup {
 public:
  HalfResolutionFrame() = default;
  ~HalfResolutionFrame() override = default;
  size_t CommandCount() const { return Count(); }
};

// What draws into the pass while it records (the batch effect that made it):
// lays `entity` out into `pass`.
class HalfResolutionPassOwner {
 public:
  virtual void LayoutIntoPass(vitrel::LayoutParameter* parameter, GLTFEntity* entity,
                              ModelHalfResolutionPass* pass) = 0;

 protected:
  ~HalfResolutionPassOwner() = default;
};

class ModelHalfResolutionPass : public vitrel::RefCounted {
 public:
  // `registry`: the pipeline the frames go to (null: kept for the caller,
  // GetLastFrame).
  ModelHalfResolutionPass(int32_t value, vitrel::RenderPipelineBase* registry);
  ~ModelHalfResolutionPass() override;

  // The effect that draws into the pass (not counted).
  void SetOwner(HalfResolutionPassOwner* owner) { owner_ = owner; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  // The target's clear colour (default: kHalfResolutionClear in every
  // channel) and whether the composite blends by the target's alpha
  // (default: a plain copy).
  void SetClearColor(const float rgba[4]);
  const float* GetClearColor() const { return clear_; }
  void SetCompositeBlend(bool blend) { composite_blend_ = blend; }
  bool GetCompositeBlend() const { return composite_blend_; }
  bool IsEnabled() const { return enabled_; }
  int32_t GetValue() const { return value_; }

  // The offscreen recording of a new frame: bind the half-size target,
  // clear it, let the owner lay `entity` out into the pass, unbind. Nothing
  // without an owner or a camera.
  void Record(vitrel::LayoutParameter* parameter, GLTFEntity* entity);
  // The composite of the target over the camera's viewport, appended to the
  // recorded frame, which then goes to the registry. Nothing before a
  // recording made a target.
  void Composite(vitrel::LayoutParameter* parameter);
  // A renderer the owner queues while the pass records.
  void Queue(vitrel::Renderer* renderer);
  // Leaves the registry: on the creating thread at once; from another thread
  // logged and finished by the creating thread's next recording.
  void Unregister();

  bool IsRegistered() const { return registry_.Get() != nullptr; }
  bool IsUnregisterDeferred() const { return unregister_deferred_.load(std::memory_order_acquire); }
  HalfResolutionFrame* GetLastFrame() const { return frame_.Get(); }
  vitrel::RenderTexture* GetColorTarget() const { return color_target_.Get(); }
  vitrel::Framework* GetFramework() const { return framework_; }

 private:
  void FinishUnregister();
  // A frame object that no one but the pass holds, emptied; a new one when
  // every kept one is still held.
  vitrel::SmartPtr<HalfResolutionFrame> NextFrame();

  static constexpr size_t kFrameGenerations = 3;

  int32_t value_;
  bool enabled_ = false;
  bool composite_blend_ = false;
  float clear_[4] = {kHalfResolutionClear, kHalfResolutionClear, kHalfResolutionClear, kHalfResolutionClear};
  vitrel::Framework* framework_ = nullptr;
  HalfResolutionPassOwner* owner_ = nullptr;
  vitrel::SmartPtr<vitrel::RenderFrameBuffer> frame_buffer_;
  vitrel::SmartPtr<vitrel::RenderTexture> color_target_;
  std::thread::id owner_thread_;
  vitrel::SmartPtr<vitrel::RenderPipelineBase> registry_;
  std::atomic<bool> unregister_deferred_{false};
  vitrel::SmartPtr<HalfResolutionFrame> frame_;
  vitrel::SmartPtr<HalfResolutionFrame> frames_[kFrameGenerations];
  // The kept commands and what they were made for.
  vitrel::SmartPtr<vitrel::RenderObj> begin_command_;
  vitrel::SmartPtr<vitrel::RenderObj> target_viewport_command_;
  vitrel::SmartPtr<vitrel::RenderObj> clear_command_;
  vitrel::SmartPtr<vitrel::RenderObj> end_command_;
  vitrel::SmartPtr<vitrel::RenderObj> composite_viewport_command_;
  vitrel::SmartPtr<vitrel::RenderObj> copy_command_;
  float made_clear_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int16_t made_rect_[4] = {0, 0, 0, 0};
  bool made_blend_ = false;
};

}  // namespace renderer
