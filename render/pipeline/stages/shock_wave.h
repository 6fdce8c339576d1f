// The shock-wave screen effect: an expanding, glitching wave over the
// rendered map for a set duration (1.2 s by default).
//
// The per-framework ShockWaveController (kShockWaveService) owns a
// ShockWaveNode, a custom target pass of order 4001 that reads the frame's
// colour and the pre-pass depth and draws the wave into the next colour of
// the chain with TECH_SHOCK_WAVE_EFFECT. The node switches itself off at
// the first frame past the duration; a disabled node stays in the pipeline
// and a later Update restarts the wave from time 0.
//
// Logic thread: the controller, the node's Update and Process. Render
// thread: ShockWaveRenderObj.
#pragma once

#include <stdint.h>

#include "render/framework/scenes/shock_wave_control.h"
#include "render/pipeline/stage_registry.h"
#include "render/pipeline/stages/post_effect_objects.h"
#include "render/system/render_system.h"

namespace vitrel {

class RenderPipeline;
class TextureResource;

// Order key of the node.
inline constexpr int32_t kShockWaveOrder = 4001;
// Pass tag of the node's target.
inline constexpr int32_t kShockWavePassTag = 12;
// Side of the node's own noise texture (white noise), used while the
// texture provider has none.
inline constexpr int32_t kShockWaveNoiseSize = 64;

// The values a draw sends at `elapsed_ms`: time in seconds (wrapped at
// 100 s, times the time scale) and, with a fade time F > 1 and
// k = F - duration + elapsed > 0, the faded colour, dark and offset
// intensities.
struct ShockWaveFrameValues {
  float time = 0.0f;
  float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float dark = 0.0f;
  float offset = 0.0f;
};
ShockWaveFrameValues ShockWaveValuesAt(const ShockWaveParams& params, int64_t elapsed_ms);

class ShockWaveRenderObj : public RenderObj {
 public:
  ShockWaveRenderObj(RenderTexture* color, RenderTexture* pre_z, Texture* noise, const ShockWaveParams& params,
                     int64_t elapsed_ms);
  ~ShockWaveRenderObj() override;
  void Render(RenderDrawParameter* parameter) override;
  int64_t GetElapsed() const { return elapsed_ms_; }
  const PostDrawRecord& GetRecord() const { return record_; }

 private:
  SmartPtr<RenderTexture> color_;
  SmartPtr<RenderTexture> pre_z_;
  SmartPtr<Texture> noise_;
  ShockWaveParams params_;
  int64_t elapsed_ms_;
  PostDrawRecord record_;
};

class ShockWaveNode : public CustomPass {
 public:
  explicit ShockWaveNode(Framework* framework);
  ~ShockWaveNode() override;

  bool Update() override;
  void Process(void* input_slot, void* output, void* frame_arguments) override;

  // Takes the record and the viewport and restarts the wave at the next
  // frame.
  void Restart(const ShockWaveParams& params, const Viewport& viewport);
  // The noise texture's resource (its texture is used once made).
  void SetNoise(TextureResource* noise);
  // A noise texture used as it is (instead of the resource's).
  void SetNoiseTexture(Texture* noise);
  // Clock in milliseconds (null: the wall clock).
  void SetClock(int64_t (*clock_ms)()) { clock_ = clock_ms; }

  int64_t GetStartTime() const { return start_ms_; }
  int64_t GetLastElapsed() const { return last_elapsed_ms_; }
  bool DrewWave() const { return drew_wave_; }
  const ShockWaveParams& GetParams() const { return params_; }

 private:
  int64_t Now() const;
  void QueueCopy(RenderTexture* input, RenderTexture* output);

  int64_t start_ms_ = 0;
  uint8_t dirty_ = 1;
  ShockWaveParams params_;
  Viewport viewport_;
  SmartPtr<TextureResource> noise_;
  SmartPtr<Texture> noise_texture_;
  SmartPtr<RenderFrameBuffer> frame_buffer_;
  int64_t (*clock_)() = nullptr;
  int64_t last_elapsed_ms_ = 0;
  bool drew_wave_ = false;
};

class ShockWaveController : public ShockWaveControl {
 public:
  explicit ShockWaveController(Framework* framework);
  // Takes the node out of the pipeline.
  ~ShockWaveController() override;

  void Enable(int32_t resource_id, int32_t category) override;
  void SetParameters(const ShockWaveParams& params) override { params_ = params; }
  void Update() override;
  void Disable() override;

  ShockWaveNode* GetNode() const { return node_.Get(); }
  // The clock handed to the node (tests).
  void SetClock(int64_t (*clock_ms)());
  // The pipeline the node goes into: the render view's main pipeline
  // unless set.
  void SetPipeline(RenderPipeline* pipeline) { pipeline_ = pipeline; }

  static SmartPtr<ShockWaveControl> Create(Framework* framework);

 private:
  RenderPipeline* Pipeline() const;

  Framework* framework_;
  RenderPipeline* pipeline_ = nullptr;
  SmartPtr<ShockWaveNode> node_;
  ShockWaveParams params_;
  int64_t (*clock_)() = nullptr;
  int32_t values_[2] = {-1, 0};
};

}  // namespace vitrel
