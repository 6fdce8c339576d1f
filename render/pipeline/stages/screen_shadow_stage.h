// The screen-space shadow stage (stage 1007): resolves the main
// shadow-casting light's cascaded shadow map for every screen pixel, from
// the pre-pass depth, into a single-channel texture (1 lit, 0 shadowed)
// that the lit passes sample instead of the shadow map. The texture is the
// light's shadow data's shadow texture.
//
// Logic thread: Run picks the light, sizes the texture and queues the
// target, clear and draw objects. Render thread: ScreenShadowRenderObj
// draws one full-screen quad with the technique of the light's shadow type
// and the data's cascade count.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/pipeline/pipeline_stage.h"
#include "render/scene/renderer.h"

namespace vitrel {

class DirectionalLightObj;
class PipelineFrameTargets;
struct ScreenShadowSettings;

// Pass tag of the screen-space shadow target.
inline constexpr int32_t kScreenShadowPassTag = 7;
// Shadow types with a technique (any other type draws nothing).
inline constexpr int32_t kShadowTypePcf = 0;
inline constexpr int32_t kShadowTypePcss = 1;
inline constexpr int32_t kShadowTypeDpcf = 2;

// The technique of a shadow type and cascade count; 0 when the type has
// none.
uint64_t ScreenShadowTechnique(int32_t shadow_type, int32_t cascade_count);

class ScreenShadowRenderObj : public PooledRenderObj {
 public:
  // `distance`: fade start and fade end in view units.
  ScreenShadowRenderObj(RenderTexture* shadow_map, RenderTexture* scene_depth, DirectionalLightObj* light,
                        int32_t shadow_type, int32_t cascade_count, const float distance[2]);
  ~ScreenShadowRenderObj() override;
  // Draws with the camera of the parameter when it is the pipeline's
  // render parameter (else the identity inverse projection).
  void Render(RenderDrawParameter* parameter) override;

  int32_t GetShadowType() const { return shadow_type_; }
  int32_t GetCascadeCount() const { return cascade_count_; }
  const float* GetDistanceParameter() const { return distance_; }
  DirectionalLightObj* GetLight() const { return light_.Get(); }

 protected:
  void DropHeld() override {
    shadow_map_.Reset();
    scene_depth_.Reset();
    light_.Reset();
  }

 private:
  SmartPtr<RenderTexture> shadow_map_;
  SmartPtr<RenderTexture> scene_depth_;
  SmartPtr<DirectionalLightObj> light_;
  int32_t shadow_type_;
  int32_t cascade_count_;
  float distance_[2];
};

class ScreenShadowStage : public PipelineStage {
 public:
  ScreenShadowStage();
  ~ScreenShadowStage() override;

  // The pre-pass depth slot, the viewport the texture is sized to and the
  // settings record (distance scale); the pipeline links them.
  void SetSceneDepth(const TextureSlot* depth) { scene_depth_ = depth; }
  void SetViewport(const Viewport* viewport) { viewport_ = viewport; }
  void SetSettings(const ScreenShadowSettings* settings) { settings_ = settings; }
  // The pipeline's frame targets (null: none): while they are on a frame
  // target pool, the shadow texture goes on the pool's storage, taking turns
  // with those of the other pipelines drawing through it (it is drawn anew
  // every frame before the scene pass reads it).
  void SetFrameTargets(PipelineFrameTargets* targets) { targets_ = targets; }

  void OnEnable() override;
  void OnDisable() override;
  void Run() override;

  RenderFrameBuffer* GetFrameBuffer() const { return frame_buffer_.Get(); }

 private:
  SmartPtr<RenderFrameBuffer> frame_buffer_;
  const TextureSlot* scene_depth_ = nullptr;
  const Viewport* viewport_ = nullptr;
  const ScreenShadowSettings* settings_ = nullptr;
  PipelineFrameTargets* targets_ = nullptr;
  RenderObjPool<ScreenShadowRenderObj> shadows_;
};

}  // namespace vitrel
