// The depth-normal pre-pass (stage 1003): before the lit scene, every
// qualifying renderer of the frame draws once more with the pre-pass
// variant of its technique into the packed depth texture (attachment 0) and
// the view-space normal texture (attachment 1, when the frame has one) that
// the occlusion, screen-space shadow and fog stages read.
//
// Logic thread: Run queues the target, clear and draw objects into the
// stage's node. Render thread: they draw; callbacks registered before and
// after this stage run inside its target (two marker objects of its queue
// invoke them, the node itself does not).
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/pipeline/pipeline_stage.h"
#include "render/pipeline/stages/shadow_stage.h"
#include "render/scene/renderer.h"

namespace vitrel {

class PipelineContext;
struct PassTargetDesc;

// Pass tag of the pre-pass target.
inline constexpr int32_t kDepthNormalPassTag = 9;
// The normal target's alpha for a renderer: (128 with 0x10, plus 64 with
// 0x10000) / 255.
float DepthNormalFlagValue(uint32_t renderer_flags);

// Runs the stage node's lists before or after the pre-pass draws (defined
// with the node).
class DepthNormalMarkerRenderObj;

// Draws one renderer into the pre-pass with the pre-pass variant of its
// technique. Kinds: plain (an unlit renderer: its own parameters only), fake
// lit (the render parameter's matrices and viewport in both pipeline
// tables, and for a program with the distance fade the renderer's fade
// entry) and full (the cascade blocks as the shadow caster binds them); the
// lit kinds add the flag value.
class DepthPrepassRenderObj : public PooledRenderObj {
 public:
  enum Kind : int32_t { kPlain = 0, kFakeLit = 1, kFull = 2 };

  DepthPrepassRenderObj(Kind kind, Renderer* renderer, CascadeParameters* parameters, RenderParameter* frame,
                        float flag_value, int32_t fade_index);
  ~DepthPrepassRenderObj() override;
  void Render(RenderDrawParameter* parameter) override;

  // The frame context whose distance-fade list the fake-lit binding reads
  // (its default entry without one).
  void SetFrameContext(PipelineContext* context);

  Kind GetKind() const { return kind_; }
  float GetFlagValue() const { return flag_value_; }
  Renderer* GetRenderer() const { return renderer_.Get(); }

 protected:
  void DropHeld() override {
    renderer_.Reset();
    parameters_.Reset();
    context_.Reset();
  }

 private:
  Kind kind_;
  SmartPtr<Renderer> renderer_;
  SmartPtr<CascadeParameters> parameters_;
  RenderParameter* frame_;
  float flag_value_;
  int32_t fade_index_;
  SmartPtr<PipelineContext> context_;
};

class DepthNormalStage : public PipelineStage {
 public:
  DepthNormalStage();
  ~DepthNormalStage() override;

  // The pre-pass record of the frame targets (frame buffer, depth and
  // normal textures, viewport); null: the bound target.
  void SetTargets(const PassTargetDesc* targets) { targets_ = targets; }
  void SetClearFlag(uint8_t flag) { clear_flag_ = flag; }

  void Run() override;

 private:
  const PassTargetDesc* targets_ = nullptr;
  SmartPtr<CascadeBlocks> blocks_;
  uint8_t clear_flag_ = 0;
  // What the stage queues every frame: the markers around the pass, its
  // parameters and one draw per renderer.
  RenderObjPool<DepthNormalMarkerRenderObj> markers_;
  RenderObjPool<CascadeParameters> parameters_;
  RenderObjPool<DepthPrepassRenderObj> prepasses_;
};

}  // namespace vitrel
