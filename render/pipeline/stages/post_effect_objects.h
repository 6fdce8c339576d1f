// The full-screen draw objects of the post-effect stages.
//
// A stage makes one object per draw through its RenderObjAllocator on the
// logic thread, fills it and queues it; the render thread calls Render with
// the frame's render parameter and the queue's final release deletes it.
// Every object draws a two-triangle strip with the first pass of one
// built-in technique and writes that pass's pixel-stage block by member
// index; none binds a target or sets a viewport (the stages queue those
// around them), except where a comment says so.
#pragma once

#include <stdint.h>

#include <atomic>

#include "render/base/ref_counted.h"
#include "render/pipeline/pipeline_stage.h"
#include "render/scene/renderer.h"

namespace vitrel {

class RenderCommand;
class RenderManager;
class RenderSystem;
class RenderTexture;
class ShaderParameter;
class TechniquePass;
class Texture;

// --- base ------------------------------------------------------------------------------

// A render object that keeps its maker alive until its final release (a
// stage may keep it in a pool for the next frame).
class PostEffectRenderObj : public PooledRenderObj {
 public:
  explicit PostEffectRenderObj(RenderObjAllocator* allocator) : allocator_(allocator) {}
  ~PostEffectRenderObj() override = default;
  RenderObjAllocator* GetAllocator() const { return allocator_.Get(); }

 private:
  SmartPtr<RenderObjAllocator> allocator_;
};

// What a post draw sent, for tests and the benchmark's recording render
// system: the technique, the blend preset and the textures in slot order.
struct PostDrawRecord {
  uint64_t technique = 0;
  int32_t blend_preset = 0;
  int32_t texture_count = 0;
  Texture* textures[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  int32_t result = 0;
};

// One full-screen draw with the first pass of a built-in technique (render
// thread): blend preset as given, depth-stencil and rasterizer preset 0,
// two triangles from vertex 0. Ok() is false (and nothing draws) without a
// render system, technique, program or command.
class PostScreenDraw {
 public:
  PostScreenDraw(RenderDrawParameter* parameter, uint64_t technique_id, int32_t blend_preset, PostDrawRecord* record);
  ~PostScreenDraw();
  PostScreenDraw(const PostScreenDraw&) = delete;
  PostScreenDraw& operator=(const PostScreenDraw&) = delete;

  bool Ok() const { return command_ != nullptr; }
  // The pass's pixel-stage block.
  ShaderParameter* Table() const;
  RenderSystem* System() const { return render_system_; }
  // One sampler of the default render-state block for the first slot.
  void UseSamplerPreset(uint32_t preset);
  // Position and texture-coordinate streams of the screen quad, for
  // techniques whose vertex stage reads them.
  void UseQuadStreams();
  // Only a position stream: four vec3 corners (the bytes must outlive the
  // draw).
  void UsePositionStream(const float* positions);
  // The draw's result (-1 when it could not be made).
  int32_t Draw(Texture* const* textures, uint32_t count);

 private:
  PostDrawRecord* record_;
  RenderSystem* render_system_ = nullptr;
  RenderManager* manager_ = nullptr;
  TechniquePass* pass_ = nullptr;
  SmartPtr<RenderCommand> command_;
};

// The GPU texture of a render texture, created on first use (render
// thread); null when it cannot be made.
Texture* PostGpuTexture(RenderTexture* texture, RenderSystem* render_system);

// --- bloom-high blur (one direction of a separable blur) ----------------------------

class BloomHighBlurRenderObj : public PostEffectRenderObj {
 public:
  explicit BloomHighBlurRenderObj(RenderObjAllocator* allocator) : PostEffectRenderObj(allocator) {}
  ~BloomHighBlurRenderObj() override = default;

  void Set(RenderTexture* source, uint8_t direction, float offset_factor, float color_factor);
  void SetBlendFlag(uint8_t flag) { blend_flag_ = flag; }
  void SetMinAlpha(float value) { min_alpha_ = value; }
  void Render(RenderDrawParameter* parameter) override;

  RenderTexture* GetSource() const { return source_.Get(); }
  uint8_t GetDirection() const { return direction_; }
  float GetOffsetFactor() const { return offset_factor_; }
  const PostDrawRecord& GetRecord() const { return record_; }

 private:
  SmartPtr<RenderTexture> source_;
  uint8_t direction_ = 1;
  float offset_factor_ = 1.0f;
  float color_factor_ = 1.0f;
  uint8_t blend_flag_ = 1;
  float min_alpha_ = 1.0f;
  PostDrawRecord record_;
};

// --- dual blur (one level of the bloom pyramid) -------------------------------------

class DualBlurRenderObj : public PostEffectRenderObj {
 public:
  explicit DualBlurRenderObj(RenderObjAllocator* allocator) : PostEffectRenderObj(allocator) {}
  ~DualBlurRenderObj() override = default;

  void Set(RenderTexture* first, uint8_t first_flag, RenderTexture* second, uint8_t second_flag,
           const float threshold[4], const float bloom_settings[4], uint8_t variant, float gain);
  void Render(RenderDrawParameter* parameter) override;

  RenderTexture* GetFirst() const { return first_.Get(); }
  RenderTexture* GetSecond() const { return second_.Get(); }
  uint8_t GetFirstFlag() const { return first_flag_; }
  uint8_t GetSecondFlag() const { return second_flag_; }
  const float* GetThreshold() const { return threshold_; }
  // After Render: components 0 and 1 hold the first texture's texel size.
  const float* GetBloomSettings() const { return bloom_settings_; }
  float GetGain() const { return gain_; }
  uint8_t GetVariant() const { return variant_; }
  const PostDrawRecord& GetRecord() const { return record_; }

 private:
  SmartPtr<RenderTexture> first_;
  SmartPtr<RenderTexture> second_;
  uint8_t first_flag_ = 0;
  uint8_t second_flag_ = 0;
  float threshold_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float bloom_settings_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t variant_ = 0;
  float gain_ = 0.0f;
  PostDrawRecord record_;
};

// --- FXAA ---------------------------------------------------------------------------

// FXAA 3.11 quality constants the draw sends.
inline constexpr float kFxaaSubpix = 0.0f;
inline constexpr float kFxaaEdgeThreshold = 0.063f;
inline constexpr float kFxaaEdgeThresholdMin = 0.0312f;

class FxaaRenderObj : public PostEffectRenderObj {
 public:
  explicit FxaaRenderObj(RenderObjAllocator* allocator) : PostEffectRenderObj(allocator) {}
  ~FxaaRenderObj() override = default;

  void SetSource(RenderTexture* source);
  void Render(RenderDrawParameter* parameter) override;
  RenderTexture* GetSource() const { return source_.Get(); }
  const PostDrawRecord& GetRecord() const { return record_; }

 protected:
  void DropHeld() override { source_.Reset(); }

 private:
  SmartPtr<RenderTexture> source_;
  PostDrawRecord record_;
};

// --- final composite ----------------------------------------------------------------

// Everything the composite draw applies in one pass.
struct CompositeParams {
  CompositeParams();
  ~CompositeParams();
  CompositeParams(const CompositeParams& other);
  CompositeParams& operator=(const CompositeParams& other);

  void Init();
  // References shared (a reference taken, the old ones released), values
  // copied; onto itself: nothing.
  void Copy(const CompositeParams& other);
  // Drops the five texture references.
  void Release();

  SmartPtr<RenderTexture> source_color;
  SmartPtr<RenderTexture> bloom_texture;
  float bloom_settings[4];
  float bloom_color[4];
  SmartPtr<Texture> custom_table;
  float custom_table_contribution;
  uint8_t high_dynamic_range;
  float spare_factor;  // never sent
  uint8_t linear_space;
  uint8_t third_flag;
  SmartPtr<RenderTexture> color_table;
  float table_parameters[3];
  float spare;  // never sent
  float post_exposure_factor;
  float dithering_coords[4];
  SmartPtr<Texture> noise_texture;
};

// The technique the composite draw uses for `params`.
uint64_t UberTechniqueFor(const CompositeParams& params);

class UberRenderObj : public PostEffectRenderObj {
 public:
  explicit UberRenderObj(RenderObjAllocator* allocator) : PostEffectRenderObj(allocator) {}
  ~UberRenderObj() override = default;

  void SetParameters(const CompositeParams& params) { params_.Copy(params); }
  const CompositeParams& GetParameters() const { return params_; }
  void Render(RenderDrawParameter* parameter) override;
  const PostDrawRecord& GetRecord() const { return record_; }

 private:
  CompositeParams params_;
  PostDrawRecord record_;
};

// --- colour-grading table bake ------------------------------------------------------

// Slices per axis of a grading table; the texture is n * n x n.
inline constexpr int32_t kGradingTableSize = 32;
// Values of a bake after the table size and the two flags.
inline constexpr int32_t kGradingBakeValueCount = 37;

// What a table bake sends: the table size, the high-dynamic-range and
// linear flags and 37 values in the order white balance (4), colour filter
// (4), hue-saturation-contrast (4), brightness (1), the three mixer rows
// (4 each), lift (4), inverse gamma (4), gain (4).
struct GradingBakeRecord {
  int32_t table_size = kGradingTableSize;
  uint8_t high_dynamic_range = 0;
  uint8_t linear_space = 0;
  float values[kGradingBakeValueCount] = {};
};

// The white-balance coefficients of (temperature, tint), both nominally
// -100 .. 100; `x` receives the chromaticity x it computed.
void GradingWhiteBalance(float temperature, float tint, float out[3], float* x = nullptr);
// Lift, inverse gamma and gain of a (r, g, b, offset) record into (r, g, b, 1).
void GradingLift(const float lift[4], float out[4]);
void GradingInverseGamma(const float gamma[4], float out[4]);
void GradingGain(const float gain[4], float out[4]);
// The bake values both grading paths fill alike: white balance and colour
// filter (0-7), hue, saturation and contrast (8-10), the channel mixer's
// rows in percent (13-24) and lift, inverse gamma and gain (25-36). Values
// 11 and 12 are each path's own.
struct GradingBakeInputs {
  float temperature;
  float tint;
  const float* color_filter;   // 3
  const float* hue_sat_con;    // hue, saturation, contrast
  const float* mixer_rows[3];  // 3 each
  const float* lift;           // 4
  const float* inverse_gamma;  // 4
  const float* gain;           // 4
};
void GradingBakeShared(const GradingBakeInputs& in, float* values);
// The (n, 0.5 / n^2, 0.5 / n, n / (n - 1)) record of a table size.
void GradingTableParams(int32_t n, float out[4]);

// The outcome of one queued bake, shared by the stage (logic thread) and the
// bake object (render thread): 0 in flight, 1 drawn, -1 failed or dropped
// before it was drawn.
struct GradingBakeCell : public RefCounted {
  static constexpr int32_t kInFlight = 0;
  static constexpr int32_t kDrawn = 1;
  static constexpr int32_t kFailed = -1;
  std::atomic<int32_t> state{kInFlight};
};

// Draws the bake into the bound target (its stage opens and closes the
// target). The cell (optional) receives the outcome: the stage bakes again
// when the draw failed or never ran.
class Lut2DBakerObj : public PostEffectRenderObj {
 public:
  explicit Lut2DBakerObj(RenderObjAllocator* allocator) : PostEffectRenderObj(allocator) {}
  // Logs "Lut2DBakerObj Not Complete" when never drawn.
  ~Lut2DBakerObj() override;

  void SetRecord(const GradingBakeRecord& record) { record_ = record; }
  const GradingBakeRecord& GetRecord() const { return record_; }
  void SetCell(GradingBakeCell* cell) { cell_ = cell; }
  void Render(RenderDrawParameter* parameter) override;
  bool IsComplete() const { return complete_ != 0; }
  int32_t GetResult() const { return result_; }

 private:
  GradingBakeRecord record_;
  SmartPtr<GradingBakeCell> cell_;
  uint8_t complete_ = 0;
  int32_t result_ = 0;
};

// --- FSR1 ---------------------------------------------------------------------------

inline constexpr int32_t kFsr1ModeUpscale = 0;
inline constexpr int32_t kFsr1ModeSharpen = 1;

// The four EASU constants for an input viewport of s*w x s*h inside a w x h
// texture, output w x h.
void Fsr1EasuConstants(float width, float height, float scale, float out[4][4]);

class Fsr1RenderObj : public PostEffectRenderObj {
 public:
  explicit Fsr1RenderObj(RenderObjAllocator* allocator) : PostEffectRenderObj(allocator) {}
  ~Fsr1RenderObj() override = default;

  void SetSource(RenderTexture* source);
  void SetMode(int32_t mode) { mode_ = mode; }
  void SetRenderScale(float scale) { render_scale_ = scale; }
  int32_t GetMode() const { return mode_; }
  float GetRenderScale() const { return render_scale_; }
  RenderTexture* GetSource() const { return source_.Get(); }
  void Render(RenderDrawParameter* parameter) override;
  const PostDrawRecord& GetRecord() const { return record_; }

 private:
  SmartPtr<RenderTexture> source_;
  int32_t mode_ = kFsr1ModeUpscale;
  float render_scale_ = 1.0f;
  PostDrawRecord record_;
};

// --- raindrop -----------------------------------------------------------------------

// Sampler presets of the raindrop's input: with and without mipmaps.
inline constexpr uint32_t kRaindropMipSamplerPreset = 2;
inline constexpr uint32_t kPostSamplerPreset = 7;

// Wall clock in milliseconds (injectable for tests).
typedef int64_t (*PostClockMs)();

class RaindropRenderObj : public PostEffectRenderObj {
 public:
  explicit RaindropRenderObj(RenderObjAllocator* allocator) : PostEffectRenderObj(allocator) {}
  ~RaindropRenderObj() override = default;

  void SetInput(RenderTexture* input);
  void SetPeriodMs(float period) { period_ms_ = period; }
  void SetStartTime(uint64_t start) { start_ms_ = start; }
  void SetValues(const float values[6]);
  void SetClock(PostClockMs clock) { clock_ = clock; }
  const float* GetAspect() const { return aspect_; }
  // The time parameter at `now_ms`.
  float TimeAt(int64_t now_ms) const;
  void Render(RenderDrawParameter* parameter) override;
  const PostDrawRecord& GetRecord() const { return record_; }
  uint32_t GetSamplerPreset() const { return sampler_preset_; }

 private:
  SmartPtr<RenderTexture> input_;
  float aspect_[2] = {1.0f, 1.0f};
  float period_ms_ = 1000000.0f;
  uint64_t start_ms_ = 0;
  float values_[6] = {};
  PostClockMs clock_ = nullptr;
  uint32_t sampler_preset_ = kPostSamplerPreset;
  PostDrawRecord record_;
};

}  // namespace vitrel
