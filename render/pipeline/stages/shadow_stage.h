// The cascaded shadow-map stage (stage 1006): for every visible directional
// light with shadow factor 1 it splits the camera's viewing range into 1, 2
// or 4 cascades, fits an orthographic light camera around each, snaps it to
// whole shadow-map texels, stores the cascades in the light's shadow data
// and queues one shadow-caster draw per casting renderer and cascade into a
// depth atlas.
//
// Logic thread: Run (during the pipeline's layout) only computes cascades
// and queues render objects. Render thread: the queued objects draw; each
// caster uploads its cascade's three pipeline blocks first. The settings
// record belongs to the pipeline (PipelineStageSettings) and is linked at
// build time.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/math/math.h"
#include "render/pipeline/pipeline_blocks.h"
#include "render/pipeline/pipeline_frame_targets.h"
#include "render/pipeline/pipeline_stage.h"
#include "render/scene/renderer.h"

namespace vitrel {

class Camera;
class DirectionalLightObj;
class RenderParameter;
class Renderer;
template <class T>
class RefQueue;
struct ShadowSettings;

// Pass tag of the shadow atlas's begin and end objects.
inline constexpr int32_t kShadowPassTag = 1;
// Atlas rectangles (x0, y0, x1, y1) by cascade count; any other count uses
// the whole atlas for every cascade.
extern const float kShadowAtlasTwo[2][4];
extern const float kShadowAtlasFour[4][4];

// The three pipeline blocks of one cascade ("PipelineVPMatrix",
// "PipelineDepthMapParam", "PipelineViewport"). Render thread after
// construction.
class CascadeBlocks : public RefCounted {
 public:
  CascadeBlocks();
  ~CascadeBlocks() override;
  BlockHolder& VPMatrix() { return vp_; }
  BlockHolder& DepthMap() { return depth_; }
  BlockHolder& Viewport() { return viewport_; }

 private:
  BlockHolder vp_;
  BlockHolder depth_;
  BlockHolder viewport_;
};

// The matrices, biases and viewport of one cascade in one frame.
class CascadeParameters : public RefCounted {
 public:
  CascadeParameters(CascadeBlocks* blocks, uint16_t width, uint16_t height, const Matrix4x4f& view,
                    const Matrix4x4f& projection, float depth_bias, float normal_bias);
  ~CascadeParameters() override;

  // Setting a matrix stores its inverse too and marks the matrices dirty.
  void SetView(const Matrix4x4f& view);
  void SetProjection(const Matrix4x4f& projection);
  // Render thread: uploads what is dirty (the frame time in seconds since
  // the pipeline started, wrapped, from `parameter`).
  void Upload(RenderParameter* parameter);
  CascadeBlocks* GetBlocks() const { return blocks_.Get(); }
  const Matrix4x4f& GetView() const { return view_; }
  const Matrix4x4f& GetProjection() const { return projection_; }
  const float* GetDepthValues() const { return depth_values_; }

 private:
  SmartPtr<CascadeBlocks> blocks_;
  int32_t matrices_dirty_ = 1;
  Matrix4x4f projection_ = Matrix4x4f::Identity();
  Matrix4x4f inverse_projection_ = Matrix4x4f::Identity();
  Matrix4x4f view_ = Matrix4x4f::Identity();
  Matrix4x4f inverse_view_ = Matrix4x4f::Identity();
  uint8_t bias_dirty_ = 1;
  float depth_values_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t viewport_dirty_ = 1;
  uint16_t width_ = 0;
  uint16_t height_ = 0;
};

// Draws one casting renderer into one cascade with the shadow pass variant
// of its technique (`pass_selector`; the depth pre-pass uses the pre-pass
// variant with the same object).
class ShadowCasterRenderObj : public PooledRenderObj {
 public:
  ShadowCasterRenderObj(Renderer* renderer, CascadeParameters* parameters, RenderParameter* frame,
                        uint32_t pass_selector, int32_t stage_id);
  ~ShadowCasterRenderObj() override;
  void Render(RenderDrawParameter* parameter) override;

  Renderer* GetRenderer() const { return renderer_.Get(); }
  CascadeParameters* GetParameters() const { return parameters_.Get(); }

 protected:
  void DropHeld() override {
    renderer_.Reset();
    parameters_.Reset();
  }

 private:
  SmartPtr<Renderer> renderer_;
  SmartPtr<CascadeParameters> parameters_;
  RenderParameter* frame_;
  uint32_t pass_selector_;
  int32_t stage_id_;
};

// One cascade of a frame as Run computed it (kept for inspection).
struct ShadowCascadeResult {
  float atlas[4] = {0, 0, 1, 1};
  int32_t viewport[4] = {0, 0, 0, 0};
  double snapped_centre[3] = {0, 0, 0};
  float radius = 0.0f;
  float split = 0.0f;
  int32_t casters = 0;
};

class CascadedShadowStage : public PipelineStage {
 public:
  CascadedShadowStage();
  ~CascadedShadowStage() override;

  void SetSettings(ShadowSettings* settings) { settings_ = settings; }
  ShadowSettings* GetSettings() const { return settings_; }
  // The pipeline's frame targets (null: none): while they are on a frame
  // target pool, the first casting light's atlas goes on the pool's storage,
  // taking turns with the atlases of the other pipelines drawing through it
  // (the atlas is cleared and drawn anew every frame before it is read).
  void SetFrameTargets(PipelineFrameTargets* targets) { targets_ = targets; }

  void OnDisable() override;
  void Run() override;

  int32_t GetCascadeCount() const { return result_count_; }
  const ShadowCascadeResult& GetCascade(int32_t i) const { return results_[i & 3]; }

 private:
  // The steps of Run: the cascades of one shadow-casting light (its atlas
  // target, light cameras, shadow data and casters), and the casters of one
  // cascade.
  void RenderLightCascades(DirectionalLightObj* directional, Camera* camera, RenderParameter* frame,
                           RefQueue<Renderer>* list, bool first);
  int32_t SubmitCasters(RefQueue<Renderer>* list, const double planes[6][4], const Vector3d& origin,
                        CascadeParameters* parameters, RenderParameter* frame);

  ShadowSettings* settings_ = nullptr;
  PipelineFrameTargets* targets_ = nullptr;
  SmartPtr<CascadeBlocks> blocks_[4];
  ShadowCascadeResult results_[4];
  // The casters and the cascades' parameters made every frame.
  RenderObjPool<ShadowCasterRenderObj> casters_;
  RenderObjPool<CascadeParameters> cascade_parameters_;
  int32_t result_count_ = 0;
};

}  // namespace vitrel
