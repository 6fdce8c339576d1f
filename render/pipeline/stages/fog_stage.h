// The fog stage (stage 1009): turns the pre-pass depth into the
// screen-space fog texture (fog colour times amount in rgb, 1 - amount in
// alpha) with the frame's "PipelineFogParam" block and the main light's
// direction; the lit passes read the texture.
//
// Logic thread: Run queues the target, clear and draw objects. Render
// thread: FogRenderObj draws one full-screen quad with TECH_PRE_FOG.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/pipeline/pipeline_stage.h"
#include "render/scene/renderer.h"

namespace vitrel {

class FogParameters;
struct PassTargetDesc;

// Pass tag of the fog target.
inline constexpr int32_t kFogPassTag = 8;

class FogRenderObj : public PooledRenderObj {
 public:
  FogRenderObj(RenderTexture* scene_depth, FogParameters* fog, const float light[4]);
  ~FogRenderObj() override;
  // Draws with the camera of the parameter when it is the pipeline's
  // render parameter (else the identity inverse projection).
  void Render(RenderDrawParameter* parameter) override;

  const float* GetLightVector() const { return light_; }

 protected:
  void DropHeld() override {
    scene_depth_.Reset();
    fog_.Reset();
  }

 private:
  SmartPtr<RenderTexture> scene_depth_;
  SmartPtr<FogParameters> fog_;
  float light_[4];
};

class FogStage : public PipelineStage {
 public:
  FogStage();
  ~FogStage() override;

  // The fog record of the frame targets and the pre-pass depth slot.
  void SetTargets(const PassTargetDesc* targets) { targets_ = targets; }
  void SetSceneDepth(const TextureSlot* depth) { scene_depth_ = depth; }

  void Run() override;

 private:
  const PassTargetDesc* targets_ = nullptr;
  const TextureSlot* scene_depth_ = nullptr;
  RenderObjPool<FogRenderObj> fogs_;
};

}  // namespace vitrel
