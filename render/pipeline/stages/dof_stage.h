// The depth-of-field stage (3003): blurs the scene colour outside a band of
// focus distances. A mask pass turns the pre-pass depth into a focus mask,
// a setup pass writes two quarter-size images, each is blurred in two
// directions through an eighth-size image, and a recombine pass mixes the
// scene colour with the blurred images by the mask.
//
// The pipeline enables the stage only while the settings' enable byte is
// set. Logic thread: RunPass queues the passes. Render thread: the draw
// objects below draw.
#pragma once

#include <stdint.h>

#include "render/pipeline/pipeline_stage.h"
#include "render/pipeline/stages/post_effect_objects.h"
#include "render/pipeline/stages/post_effect_settings.h"

namespace vitrel {

// Pass tag of the stage's own targets.
inline constexpr int32_t kDofPassTag = 11;
// Largest blur radius of either chain.
inline constexpr float kDofMaxBlurRadius = 2.0f;

// (focus distance, focus range, far transition, near transition).
void DofFocusValues(const DepthOfFieldSettings& settings, float out[4]);

class DofMaskRenderObj : public PostEffectRenderObj {
 public:
  explicit DofMaskRenderObj(RenderObjAllocator* allocator) : PostEffectRenderObj(allocator) {}
  void Set(RenderTexture* depth, const float focus[4]);
  void Render(RenderDrawParameter* parameter) override;

 private:
  SmartPtr<RenderTexture> depth_;
  float focus_[4] = {};
  PostDrawRecord record_;
};

class DofSetupRenderObj : public PostEffectRenderObj {
 public:
  explicit DofSetupRenderObj(RenderObjAllocator* allocator) : PostEffectRenderObj(allocator) {}
  void Set(RenderTexture* color, RenderTexture* mask, const float focus[4], float blur_amount, float maximum_distance);
  void Render(RenderDrawParameter* parameter) override;

 private:
  SmartPtr<RenderTexture> color_;
  SmartPtr<RenderTexture> mask_;
  float focus_[4] = {};
  float blur_amount_ = 1.0f;
  float maximum_distance_ = 0.0f;
  PostDrawRecord record_;
};

class DofRecombineRenderObj : public PostEffectRenderObj {
 public:
  explicit DofRecombineRenderObj(RenderObjAllocator* allocator) : PostEffectRenderObj(allocator) {}
  void Set(RenderTexture* color, RenderTexture* mask, RenderTexture* blur_f, RenderTexture* blur_e,
           const float focus[4], float blur_amount);
  void Render(RenderDrawParameter* parameter) override;

 private:
  SmartPtr<RenderTexture> color_;
  SmartPtr<RenderTexture> mask_;
  SmartPtr<RenderTexture> blur_f_;
  SmartPtr<RenderTexture> blur_e_;
  float focus_[4] = {};
  float blur_amount_ = 1.0f;
  PostDrawRecord record_;
};

class DofStage : public RenderToTargetStage {
 public:
  // Work textures, in order: eighth-size A and B, full-size mask,
  // quarter-size C, D, E, F.
  enum Work : int32_t { kEighthA = 0, kEighthB, kMask, kQuarterC, kQuarterD, kQuarterE, kQuarterF, kWorkCount };

  DofStage();
  ~DofStage() override;

  void SetSettings(DepthOfFieldSettings* settings) { settings_ = settings; }
  void SetInputs(const TextureSlot* scene_color, const TextureSlot* depth, const TextureSlot* output) {
    scene_color_ = scene_color;
    depth_ = depth;
    output_ = output;
  }
  void RunPass() override;
  void OnDisable() override;

  RenderTexture* GetWork(int32_t i) const { return i >= 0 && i < kWorkCount ? work_[i].Get() : nullptr; }

 private:
  void KeepTargets(int32_t width, int32_t height);
  void QueueBlur(RenderTexture* from, RenderTexture* to, uint8_t direction, float radius);

  const TextureSlot* scene_color_ = nullptr;
  const TextureSlot* depth_ = nullptr;
  const TextureSlot* output_ = nullptr;
  DepthOfFieldSettings* settings_ = nullptr;
  SmartPtr<RenderTexture> work_[kWorkCount];
  SmartPtr<RenderObjAllocator> mask_factory_;
  SmartPtr<RenderObjAllocator> setup_factory_;
  SmartPtr<RenderObjAllocator> blur_factory_;
  SmartPtr<RenderObjAllocator> recombine_factory_;
};

}  // namespace vitrel
