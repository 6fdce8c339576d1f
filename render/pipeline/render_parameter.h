// The per-pipeline draw context: the argument of every Render call of the
// pipeline's render objects. It carries the camera from the logic thread to
// the render thread (three-slot hand-off of camera clones), owns the
// view-projection ("PipelineVPMatrix") and viewport ("PipelineViewport")
// blocks and the per-draw state that render objects use while drawing.
//
// Render objects receive it as a RenderDrawParameter*; those that need the
// pipeline fields cast it (every Render call made by a pipeline passes one).
#pragma once

#include <stdint.h>

#include <memory>

#include "render/handoff/frame_buffers.h"
#include "render/math/math.h"
#include "render/pipeline/pipeline_blocks.h"
#include "render/scene/renderer.h"

namespace vitrel {

class Camera;
class Framework;

class RenderParameter : public RenderDrawParameter {
 public:
  // Pass kinds.
  static constexpr int32_t kPassNormal = 1;
  static constexpr int32_t kPassShadowOrReflection = 2;
  // The frame block's time wraps every 1000 seconds.
  static constexpr int64_t kTimeWrapMs = 1000000;

  // With a framework the parameter has a camera hand-off: locked when
  // `threaded` (logic and render on two threads), else without a lock.
  explicit RenderParameter(Framework* framework = nullptr, bool threaded = true);
  // Deletes the camera clones and releases the block buffers.
  ~RenderParameter();
  RenderParameter(const RenderParameter&) = delete;
  RenderParameter& operator=(const RenderParameter&) = delete;

  // Logic thread: a clone of `camera` goes into the write slot (reusing the
  // slot's clone), which is published. Null or no hand-off: nothing.
  void PublishCamera(Camera* camera);
  // Render thread: takes the newest camera (or keeps the last one; the
  // framework's camera without a hand-off), stores the render system, fills
  // and uploads the view-projection and viewport blocks, resets the per-draw
  // state. False without a camera.
  bool AcquireFrame();

  // The clock the frame block's time is read from (milliseconds, any
  // monotonic origin) and the time the pipeline started on that clock.
  void SetClock(int64_t (*clock_ms)());
  int64_t GetStartTime() const { return start_ms_; }
  // Seconds since the start, wrapped every 1000 s.
  float ComputeFrameTime(int64_t now_ms) const;

  BlockHolder& GetViewportBlock() { return viewport_block_; }
  BlockHolder& GetVPMatrixBlock() { return vp_block_; }
  const ViewportBlockData& GetViewportData() const;
  const VPMatrixBlockData& GetVPMatrixData() const;

  // --- per-draw state (render thread; reset by AcquireFrame) ---
  uint64_t draw_words[3] = {0, 0, 0};
  uint16_t draw_state = 0;
  // The stage-queue index to draw (set by the stage registry's Acquire).
  uint16_t render_index = 0;
  Framework* framework = nullptr;
  // The camera clone drawn this frame (owned by the hand-off).
  Camera* camera = nullptr;
  void* frame_pointer = nullptr;
  int32_t frame_word = 0;
  int32_t frame_value = 1;
  // 2 while the shadow or the planar reflection stage draws, else 1.
  int32_t pass_kind = kPassNormal;
  int32_t draw_value = 0;
  float viewport_width = 1.0f;
  float viewport_height = 1.0f;
  float inv_viewport_width = 1.0f;
  float inv_viewport_height = 1.0f;
  Matrix4x4f view_matrix = Matrix4x4f::Identity();
  Matrix4x4f projection_matrix = Matrix4x4f::Identity();
  Matrix4x4f view_projection_matrix = Matrix4x4f::Identity();
  Matrix4x4f inverse_view_matrix = Matrix4x4f::Identity();
  // The scene's shared pipeline textures (set by the frame context).
  void* shared_textures = nullptr;

 private:
  using CameraSlot = SmartPtr<Camera>;

  BlockHolder viewport_block_;
  BlockHolder vp_block_;
  std::unique_ptr<FrameBuffers<CameraSlot>> cameras_;
  int64_t (*clock_ms_)();
  int64_t start_ms_;
};

}  // namespace vitrel
