// The post-effect stages of the render pipeline: colour-grading table
// (3002), bloom (3004), final composite (3005), raindrop (3006), FXAA
// (3007), FSR1 upscaling and sharpening (3008, 3009) and the final copy
// (3011).
//
// Logic thread: the pipeline links each stage's input and output slots and
// its settings record (PostStageSettings) and calls Run during layout; Run
// only queues render objects (post_effect_objects.h) around the targets it
// opens. Render thread: the queued objects draw.
#pragma once

#include <stdint.h>

#include <random>

#include "render/base/ref_counted.h"
#include "render/pipeline/pipeline_stage.h"
#include "render/pipeline/stages/post_effect_objects.h"
#include "render/pipeline/stages/post_effect_settings.h"
#include "render/system/render_system.h"

namespace vitrel {

// Pass tag of the bloom pyramid's targets.
inline constexpr int32_t kBloomPassTag = 4;
// Most levels of the bloom pyramid, and the fewest.
inline constexpr int32_t kBloomMaxLevels = 16;
inline constexpr int32_t kBloomMinLevels = 3;
// The bloom state controller's prefilter gain exponent.
inline constexpr float kBloomControllerGainExponent = 2.0f;

// The bloom stage's published output: tint (3), intensity factor, 0, 0,
// sample scale, 0, and the final bloom texture.
struct BloomResult {
  float values[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  SmartPtr<RenderTexture> texture;
};

// The pyramid of a w x h source (already halved) for a diffusion value.
struct BloomPyramidShape {
  int32_t levels = 0;
  float sample_scale = 0.0f;
  int32_t widths[kBloomMaxLevels] = {};
  int32_t heights[kBloomMaxLevels] = {};
};
BloomPyramidShape BloomShape(int32_t half_width, int32_t half_height, float diffusion);
// The threshold vector T of a gamma-space threshold and soft knee.
void BloomThresholdVector(float threshold, float soft_knee, float out[4]);

class BloomStage : public RenderToTargetStage {
 public:
  BloomStage();
  ~BloomStage() override;

  void SetSettings(BloomSettings* settings) { settings_ = settings; }
  // Scene colour, custom source and skip-byte slots (any may be null).
  void SetInputs(const TextureSlot* scene_color, const TextureSlot* custom_source, const uint8_t* skip) {
    scene_color_ = scene_color;
    custom_source_ = custom_source;
    skip_ = skip;
  }
  void RunPass() override;
  void OnEnable() override;
  void OnDisable() override;

  const BloomResult* GetResult() const { return result_.get(); }
  int32_t GetLevelCount() const { return level_count_; }
  RenderTexture* GetDown(int32_t i) const { return i >= 0 && i < kBloomMaxLevels ? down_[i].Get() : nullptr; }
  RenderTexture* GetUp(int32_t i) const { return i >= 0 && i < kBloomMaxLevels ? up_[i].Get() : nullptr; }
  float GetSampleScale() const { return sample_scale_; }

 private:
  void BloomPass();
  void ReleasePyramid();
  void QueueLevel(RenderTexture* target, RenderTexture* x, uint8_t x_flag, RenderTexture* y, uint8_t y_flag,
                  const float threshold[4], const float p[4], float gain);

  const TextureSlot* scene_color_ = nullptr;
  const TextureSlot* custom_source_ = nullptr;
  const uint8_t* skip_ = nullptr;
  std::unique_ptr<BloomResult> result_;
  BloomSettings* settings_ = nullptr;
  float color_intensity_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float reserved_[2] = {0.0f, 0.0f};
  float sample_scale_ = 0.0f;
  float zero_ = 0.0f;
  int8_t level_count_ = 0;
  uint16_t half_width_ = 0;
  uint16_t half_height_ = 0;
  SmartPtr<RenderTexture> down_[kBloomMaxLevels];
  SmartPtr<RenderTexture> up_[kBloomMaxLevels];
  SmartPtr<RenderObjAllocator> factory_;
};

// Pass tag of the grading table's target.
inline constexpr int32_t kGradingPassTag = 6;

// The bake record of the stage's settings (white balance through gain).
GradingBakeRecord ColorGradingBakeRecord(const ColorGradingSettings& settings, int32_t table_size);

class ColorGradingStage : public RenderToTargetStage {
 public:
  ColorGradingStage();
  ~ColorGradingStage() override;

  void SetSettings(ColorGradingSettings* settings) { settings_ = settings; }
  void RunPass() override;
  void OnDisable() override;

  // The table texture slot the composite reads.
  const TextureSlot* GetTableSlot() const { return &table_; }
  int32_t GetBakeCount() const { return bake_count_; }

 private:
  uint8_t cached_hdr_ = 0;
  int32_t table_size_ = kGradingTableSize;
  TextureSlot table_;
  ColorGradingSettings* settings_ = nullptr;
  SmartPtr<RenderObjAllocator> factory_;
  // The outcome of the bake in flight (null when none).
  SmartPtr<GradingBakeCell> pending_;
  int32_t bake_count_ = 0;
};

class CompositeStage : public RenderToTargetStage {
 public:
  CompositeStage();
  ~CompositeStage() override;

  void SetSettings(CompositeSettings* settings) { settings_ = settings; }
  void SetInputs(const TextureSlot* source, const TextureSlot* output) {
    source_ = source;
    output_ = output;
  }
  void SetBloom(const BloomStage* bloom) { bloom_ = bloom; }
  void SetColorTable(const TextureSlot* table) { color_table_ = table; }
  // The dithering offsets' generator.
  void SetSeed(uint32_t seed) { random_.seed(seed); }
  void RunPass() override;
  void OnDisable() override;

  // The record of the last RunPass (its references released).
  const CompositeParams& GetLastParams() const { return last_; }
  int32_t GetNoiseIndex() const { return noise_index_; }

 private:
  const TextureSlot* source_ = nullptr;
  const TextureSlot* output_ = nullptr;
  const BloomStage* bloom_ = nullptr;
  const TextureSlot* color_table_ = nullptr;
  CompositeSettings* settings_ = nullptr;
  int32_t noise_index_ = 0;
  std::minstd_rand random_;
  SmartPtr<RenderObjAllocator> factory_;
  CompositeParams last_;
};

// One input drawn into one output by a single post draw.
class SinglePostStage : public RenderToTargetStage {
 public:
  SinglePostStage();
  ~SinglePostStage() override;
  void SetInputs(const TextureSlot* input, const TextureSlot* output) {
    input_ = input;
    output_ = output;
  }

 protected:
  RenderTexture* Input() const { return input_ != nullptr ? input_->Get() : nullptr; }
  RenderTexture* Output() const { return output_ != nullptr ? output_->Get() : nullptr; }
  // Opens the output (the bound target when there is none), queues
  // `object`, closes it.
  void QueueAround(SmartPtr<RenderObj> object);

  const TextureSlot* input_ = nullptr;
  const TextureSlot* output_ = nullptr;
  SmartPtr<RenderObjAllocator> factory_;
};

class FxaaStage : public SinglePostStage {
 public:
  void RunPass() override;

 private:
  // The draw queued every frame.
  RenderObjPool<FxaaRenderObj> draws_;
};

class Fsr1Stage : public SinglePostStage {
 public:
  explicit Fsr1Stage(int32_t mode) : mode_(mode) {}
  void SetSettings(Fsr1StageSettings* settings) { settings_ = settings; }
  void RunPass() override;
  int32_t GetMode() const { return mode_; }

 private:
  int32_t mode_;
  Fsr1StageSettings* settings_ = nullptr;
};

// The raindrop animation wraps every this many seconds.
inline constexpr float kRaindropPeriodSeconds = 1000.0f;

class RaindropStage : public SinglePostStage {
 public:
  void SetSettings(RaindropSettings* settings) { settings_ = settings; }
  void SetClock(PostClockMs clock) { clock_ = clock; }
  void RunPass() override;
  uint64_t GetStartTime() const { return start_ms_; }

 private:
  RaindropSettings* settings_ = nullptr;
  float period_ = kRaindropPeriodSeconds;
  uint8_t first_frame_ = 1;
  uint64_t start_ms_ = 0;
  PostClockMs clock_ = nullptr;
};

// The copy region of the final colour for a w x h output viewport: left 0,
// top h, right w, bottom 2h.
void FinalCopyRegion(int32_t width, int32_t height, int32_t out[4]);

class FinalCopyStage : public PipelineStage {
 public:
  FinalCopyStage();
  ~FinalCopyStage() override;
  void SetInputs(const TextureSlot* final_color, const Viewport* viewport) {
    final_color_ = final_color;
    viewport_ = viewport;
  }
  void Run() override;

 private:
  const TextureSlot* final_color_ = nullptr;
  const Viewport* viewport_ = nullptr;
};

}  // namespace vitrel
