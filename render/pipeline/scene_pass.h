// The two pipeline stages that draw the frame's renderers.
//
// The main scene pass (stage 3001) clears its target and draws every
// renderer of the frame context's renderer list 1 into the pipeline's scene
// colour (or the screen); the late scene pass (stage 3010) runs after the
// post effects and draws renderer list 2 on top of the processed image. Both
// hand each renderer to the lit dispatch, which queues it directly or
// wrapped in a light-pass object. What each stage renders into comes from
// its frame target description, whose slots the frame targets fill.
#pragma once

#include <stdint.h>

#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/pipeline_frame_targets.h"

namespace vitrel {

template <class T>
class RefQueue;

class MainScenePass : public LightPassStage {
 public:
  static constexpr int32_t kPassTag = 2;

  MainScenePass();
  ~MainScenePass() override;

  void Run() override;

  // The frame target (owned by the frame targets; may be null: then the
  // stage draws into the bound target with a default viewport).
  void SetTargets(const PassTargetDesc* targets) { targets_ = targets; }
  const PassTargetDesc* GetTargets() const { return targets_; }
  void SetQuadClear(uint8_t value) { quad_clear_ = value; }
  uint8_t GetQuadClear() const { return quad_clear_; }

 protected:
  // The renderer list this stage draws (list 1), or null without a context.
  RefQueue<Renderer>* RendererList(int32_t n) const;
  void DispatchList(RefQueue<Renderer>* list);
  // List 1 with the render objects laid out into the scene, each where it
  // came among the renderers; a render-object group is expanded in place.
  void DispatchSceneList();
  void SubmitSceneObject(RenderObj* object);

  const PassTargetDesc* targets_ = nullptr;
  uint8_t quad_clear_ = 0;
  // The pass-state steps queued every frame.
  RenderObjPool<PassStateRenderObj> pass_states_;
};

class LateScenePass : public MainScenePass {
 public:
  static constexpr int32_t kLatePassTag = 13;

  LateScenePass();
  ~LateScenePass() override;

  void Run() override;

  // The textures it copies from and draws into (slots set by linking).
  void SetSource(const TextureSlot* source) { source_ = source; }
  void SetTarget(const TextureSlot* target) { target_ = target; }
  void SetOverlayClear(uint8_t value) { overlay_clear_ = value; }
  uint8_t GetOverlayClear() const { return overlay_clear_; }

 private:
  const TextureSlot* source_ = nullptr;
  const TextureSlot* target_ = nullptr;
  uint8_t overlay_clear_ = 0;
};

}  // namespace vitrel
