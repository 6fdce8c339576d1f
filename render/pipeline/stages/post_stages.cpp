/*
 * Queues the draws of the post effects: a bloom pyramid, a baked colour-grading table, the
 * composite that merges both with the scene, the single-draw stages and the final copy. Stages
 * read their textures through pointers to slots at run time and queue nothing when a required
 * input is missing. Bloom publishes a BloomResult and grading fills a table texture; the composite
 * picks up both, so it belongs after them in a frame. Passes that draw into a target are queued in
 * a fixed order: begin target, draw, end target.
 */
#include "render/pipeline/stages/post_stages.h"

#include <math.h>
#include <string.h>

#include "qtk/clock.h"
#include "render/pipeline/render_targets.h"
#include "render/system/render_manager.h"
#include "render/system/texture.h"

namespace vitrel {

namespace {

// Gamma-to-linear conversion of the bloom threshold.
constexpr float kBloomLinearKnee = 0.04045f;
constexpr float kBloomLinearSlope = 12.92f;
// Keeps the knee above zero when the threshold or soft knee is 0, since BloomThresholdVector
// divides by it.
constexpr float kBloomSoftKneeEpsilon = 0.00001f;
constexpr float kBloomMaxDiffusion = 10.0f;
// A pyramid dimension of at most this many texels becomes 2 at the next level.
constexpr int32_t kBloomSmallDimension = 5;
constexpr int32_t kBloomSmallestDimension = 2;
// Work textures: sampler preset 7 (linear, clamped), usage 4.
constexpr uint32_t kPostTextureUsage = 4;
// The grading table clears to opaque black before a bake.
const Vector4f kGradingClear{0.0f, 0.0f, 0.0f, 1.0f};
constexpr int32_t kGradingClearMask = 1;
// Dithering offsets: a 31-bit draw scaled into [0, 1).
constexpr float kDitherScale = 1.0f / 2147483648.0f;

// Linear near black, the 2.4 power curve up to 1, and a plain 2.2 power from 1 upwards for HDR
// thresholds. The last two branches both give 1 at x = 1, so the curve has no jump there.
float BloomGammaToLinear(float x) {
  if (x <= kBloomLinearKnee) return x / kBloomLinearSlope;
  if (x < 1.0f) return powf((x + 0.055f) / 1.055f, 2.4f);
  return powf(x, 2.2f);
}

SmartPtr<RenderTexture> PostWorkTexture(uint32_t format, int32_t width, int32_t height) {
  const SamplerDesc& sampler = GetDefaultRenderStateDesc().sampler[kPostSamplerPreset];
  return MakeSmart<RenderTexture>(false, format, static_cast<uint16_t>(width), static_cast<uint16_t>(height), sampler,
                                  false, kPostTextureUsage);
}

}  // namespace

// --- bloom --------------------------------------------------------------------------

BloomPyramidShape BloomShape(int32_t w, int32_t h, float diffusion) {
  BloomPyramidShape shape;
  const int32_t largest = w > h ? w : h;
  const float d = diffusion < kBloomMaxDiffusion ? diffusion : kBloomMaxDiffusion;
  // Each step of diffusion below 10 takes one level off the pyramid. For 960x540 and diffusion 7,
  // log2(960) is about 9.91, so l is about 6.91. An empty size skips the logarithm, which would be
  // minus infinity at 0.
  const float l = (largest > 0 ? log2f(static_cast<float>(largest)) : 0.0f) + d - kBloomMaxDiffusion;
  const float lp = l > static_cast<float>(kBloomMinLevels) ? l : static_cast<float>(kBloomMinLevels);
  int32_t n = static_cast<int32_t>(lp);
  if (n < 1) n = 1;
  // The level arrays hold kBloomMaxLevels entries, so the count must not pass it.
  if (n > kBloomMaxLevels) n = kBloomMaxLevels;
  shape.levels = n;
  // Carries the fraction that the whole level count drops, so the blur widens smoothly between
  // counts. It lies in [0.5, 1.5): an lp of 6.91 gives 6 levels and a scale of about 1.41.
  shape.sample_scale = lp + 0.5f - truncf(lp);
  int32_t cw = w;
  int32_t ch = h;
  for (int32_t i = 0; i < n; ++i) {
    shape.widths[i] = cw;
    shape.heights[i] = ch;
    // Halves with truncation and never goes below 2: 135 becomes 67, while 5 becomes 2. Width and
    // height shrink independently, so a long, thin source keeps halving its long side after the
    // short one has reached 2.
    cw = cw > kBloomSmallDimension ? cw / 2 : kBloomSmallestDimension;
    ch = ch > kBloomSmallDimension ? ch / 2 : kBloomSmallestDimension;
  }
  return shape;
}

// Packs the linear threshold t and knee k as t, t - k, 2k and 0.25 / k. Threshold 1 with soft knee
// 0.5 gives k = 0.50001, hence about 1, 0.5, 1 and 0.5.
void BloomThresholdVector(float threshold, float soft_knee, float out[4]) {
  const float t = BloomGammaToLinear(threshold);
  const float k = t * soft_knee + kBloomSoftKneeEpsilon;
  out[0] = t;
  out[1] = t - k;
  out[2] = 2.0f * k;
  out[3] = 0.25f / k;
}

BloomStage::BloomStage()
    : result_(std::make_unique<BloomResult>()),
      factory_(MakeSmart<RenderObjAllocator>(RenderObjAllocator::kPostEffectCapacity)) {}

BloomStage::~BloomStage() = default;

// Starts from a fresh result, so the composite finds no texture until RunPass has published one.
void BloomStage::OnEnable() { result_ = std::make_unique<BloomResult>(); }

void BloomStage::OnDisable() {
  scene_color_ = nullptr;
  custom_source_ = nullptr;
  result_.reset();
  ReleasePyramid();
}

void BloomStage::ReleasePyramid() {
  // Walks every possible level rather than level_count_, so it works whatever the count says. The
  // zero count and empty down_[0] make the next BloomPass build the pyramid again.
  for (int32_t i = 0; i < kBloomMaxLevels; ++i) {
    down_[i].Reset();
    up_[i].Reset();
  }
  level_count_ = 0;
}

void BloomStage::RunPass() {
  // With the skip byte set no blur is queued, but the result below is still published from the
  // last computed values and the existing up_[0].
  if (skip_ == nullptr || *skip_ == 0) BloomPass();
  if (result_ == nullptr) result_ = std::make_unique<BloomResult>();
  // Layout shared with CompositeStage: tint and intensity come first, and the settings start at
  // index 4 with the sample scale at 6.
  memcpy(result_->values, color_intensity_, sizeof color_intensity_);
  result_->values[4] = reserved_[0];
  result_->values[5] = reserved_[1];
  result_->values[6] = sample_scale_;
  result_->values[7] = zero_;
  result_->texture = up_[0];
}

// Queues one blur draw from x and y into target, enclosed by its own begin and end. Later levels
// sample earlier targets, so the order of calls is the order of dependence.
void BloomStage::QueueLevel(RenderTexture* target, RenderTexture* x, uint8_t x_flag, RenderTexture* y, uint8_t y_flag,
                            const float threshold[4], const float p[4], float gain) {
  RenderFrameBuffer* frame_buffer = frame_buffer_ != nullptr ? frame_buffer_->Get() : nullptr;
  AttachmentSet set;
  set.Set(0, target, 0);
  SubmitBeginTarget(frame_buffer, set, kBloomPassTag, 0);
  SmartPtr<DualBlurRenderObj> blur = factory_->Create<DualBlurRenderObj>();
  blur->Set(x, x_flag, y, y_flag, threshold, p, 0, gain);
  SubmitCreated(std::move(blur));
  SubmitPooled(end_targets_, frame_buffer, kBloomPassTag);
}

void BloomStage::BloomPass() {
  if (settings_ == nullptr) return;
  RenderTexture* a = scene_color_ != nullptr ? scene_color_->Get() : nullptr;
  RenderTexture* b = custom_source_ != nullptr ? custom_source_->Get() : nullptr;
  if (a == nullptr && b == nullptr) return;
  // The custom source wins when both exist. It sets the pyramid size and stands in for whichever
  // input is missing or switched off.
  RenderTexture* s = b != nullptr ? b : a;
  const BloomSettings& st = *settings_;
  // The gain applies only without HDR. Its exponent counts in powers of two, so the range -4 to 4
  // spans 1/16 to 16 and the default 0 leaves colours unchanged.
  const float gain = st.high_dynamic_range != 0 ? 1.0f : exp2f(st.prefilter_gain_exponent.value);
  const int32_t w = static_cast<int32_t>(s->GetWidth() * 0.5f);
  const int32_t h = static_cast<int32_t>(s->GetHeight() * 0.5f);
  const BloomPyramidShape shape = BloomShape(w, h, st.diffusion.value);
  const int32_t n = shape.levels;
  sample_scale_ = shape.sample_scale;
  zero_ = 0.0f;
  float threshold[4];
  BloomThresholdVector(st.threshold.value, st.soft_knee.value, threshold);
  // Only three tint channels are used; the fourth slot carries the intensity.
  for (int c = 0; c < 3; ++c) color_intensity_[c] = st.tint[c];
  // Exponential response that is exactly 0 at intensity 0. The default 2 gives 2^0.2 - 1, about
  // 0.149, and 10 gives 1.
  color_intensity_[3] = exp2f(st.intensity.value / 10.0f) - 1.0f;

  // The textures are reused from frame to frame and rebuilt only when the half size or level count
  // changes.
  if (down_[0] == nullptr || w != half_width_ || h != half_height_ || n != level_count_) {
    half_width_ = static_cast<uint16_t>(w);
    half_height_ = static_cast<uint16_t>(h);
    ReleasePyramid();
    // Has to follow ReleasePyramid, which sets the count to 0; otherwise the next frame would see
    // a mismatch and rebuild everything.
    level_count_ = static_cast<int8_t>(n);
    for (int32_t i = 0; i < n; ++i) {
      down_[i] = PostWorkTexture(kGraphicsFormatRGBA16F, shape.widths[i], shape.heights[i]);
      up_[i] = PostWorkTexture(kGraphicsFormatRGBA16F, shape.widths[i], shape.heights[i]);
    }
  }

  // The third value is the blur's sample scale; the last is 1 on the way down and 0 on the way up.
  float p[4] = {0.0f, 0.0f, sample_scale_, 1.0f};
  // Level 0 reads the scene (or the fallback source when scene bloom is
  // on without a scene colour) and the custom source.
  RenderTexture* x0 = st.scene_bloom != 0 && a != nullptr ? a : s;
  RenderTexture* y0 = st.custom_bloom != 0 && b != nullptr ? b : s;
  QueueLevel(down_[0].Get(), x0, st.scene_bloom, y0, st.custom_bloom, threshold, p, gain);
  for (int32_t i = 1; i < n; ++i) QueueLevel(down_[i].Get(), down_[i - 1].Get(), 0, s, 0, threshold, p, gain);
  p[3] = 0.0f;
  // Climbs from the smallest level, pairing the result so far with the down level of the target's
  // size. With 4 levels, up_[2] reads down_[3] and down_[2], up_[1] reads up_[2] and down_[1], and
  // up_[0] ends as the bloom texture.
  for (int32_t k = n - 2; k >= 0; --k) {
    RenderTexture* x = k == n - 2 ? down_[n - 1].Get() : up_[k + 1].Get();
    QueueLevel(up_[k].Get(), x, 0, down_[k].Get(), 0, threshold, p, 1.0f);
  }
}

// --- colour-grading table -----------------------------------------------------------

GradingBakeRecord ColorGradingBakeRecord(const ColorGradingSettings& g, int32_t table_size) {
  GradingBakeRecord r;
  r.table_size = table_size;
  r.high_dynamic_range = g.high_dynamic_range;
  r.linear_space = g.linear_space;
  float* v = r.values;
  GradingBakeShared(
      {g.temperature, g.tint, g.color_filter, g.hue_sat_con, {g.red, g.green, g.blue}, g.lift, g.gamma, g.gain}, v);
  v[11] = 1.0f;
  // Maps brightness to a factor: -100 gives 0, 0 gives 1 and 100 gives 2.
  v[12] = (g.brightness + 100.0f) / 100.0f;
  return r;
}

ColorGradingStage::ColorGradingStage()
    : factory_(MakeSmart<RenderObjAllocator>(RenderObjAllocator::kPostEffectCapacity)) {}

ColorGradingStage::~ColorGradingStage() = default;

// Without a table the next RunPass creates and bakes one even if the dirty byte is 0.
void ColorGradingStage::OnDisable() {
  table_.Reset();
  pending_.Reset();
}

void ColorGradingStage::RunPass() {
  if (settings_ == nullptr) return;
  ColorGradingSettings& g = *settings_;
  const uint8_t hdr = g.high_dynamic_range != 0 ? 1 : 0;
  // The outcome of the last bake: a failed or dropped one bakes again.
  if (pending_ != nullptr) {
    const int32_t state = pending_->state.load();
    if (state == GradingBakeCell::kFailed) {
      g.dirty = 1;
      // Dropping the cell makes each outcome count once. A cell in any other state is kept and
      // looked at again on the next run.
      pending_.Reset();
    } else if (state == GradingBakeCell::kDrawn) {
      pending_.Reset();
    }
  }
  // The texture format depends on HDR, so switching it invalidates the table even when no grading
  // value changed.
  const bool table_ok = table_ != nullptr && hdr == cached_hdr_;
  if (g.dirty == 0 && table_ok) return;
  if (!table_ok) {
    const int32_t n = table_size_;
    // A cube of n slices laid side by side, n * n wide and n high: a size of 32 makes a 1024x32
    // texture.
    table_ = PostWorkTexture(hdr != 0 ? kGraphicsFormatRGBA16F : kGraphicsFormatRGBA8, n * n, n);
    cached_hdr_ = hdr;
  }
  const GradingBakeRecord record = ColorGradingBakeRecord(g, table_size_);
  RenderFrameBuffer* frame_buffer = frame_buffer_ != nullptr ? frame_buffer_->Get() : nullptr;
  AttachmentSet set;
  set.Set(0, table_.Get(), 0);
  SubmitBeginTarget(frame_buffer, set, kGradingPassTag, 0);
  SubmitPooled(clears_, kGradingClearMask, kGradingClear, 0, 0, 1.0f);
  SmartPtr<Lut2DBakerObj> baker = factory_->Create<Lut2DBakerObj>();
  baker->SetRecord(record);
  // A new cell for each bake, so the outcome read later belongs to this bake and not to an earlier
  // one.
  pending_ = MakeSmart<GradingBakeCell>();
  baker->SetCell(pending_.Get());
  SubmitCreated(std::move(baker));
  SubmitPooled(end_targets_, frame_buffer, kGradingPassTag);
  // A bake that fails or never runs sets the byte again (above).
  g.dirty = 0;
  ++bake_count_;
}

// --- composite ----------------------------------------------------------------------

CompositeStage::CompositeStage() : factory_(MakeSmart<RenderObjAllocator>(RenderObjAllocator::kPostEffectCapacity)) {}

CompositeStage::~CompositeStage() = default;

// Drops the borrowed links; RunPass does nothing until a source is linked again.
void CompositeStage::OnDisable() {
  source_ = nullptr;
  output_ = nullptr;
  bloom_ = nullptr;
  color_table_ = nullptr;
}

void CompositeStage::RunPass() {
  RenderTexture* source = source_ != nullptr ? source_->Get() : nullptr;
  if (source == nullptr || settings_ == nullptr) return;
  AttachmentSet set;
  if (output_ != nullptr && output_->Get() != nullptr) set.Set(0, output_->Get(), 0);
  BeginTarget(set);
  CompositeParams params;
  params.source_color = source;
  // A disabled bloom stage is ignored even if its pointer is still linked, which leaves the bloom
  // parameters at their defaults.
  const BloomResult* bloom = bloom_ != nullptr && bloom_->IsEnabled() ? bloom_->GetResult() : nullptr;
  if (bloom != nullptr && bloom->texture != nullptr) {
    params.bloom_texture = bloom->texture;
    memcpy(params.bloom_settings, bloom->values + 4, sizeof params.bloom_settings);
    memcpy(params.bloom_color, bloom->values, sizeof params.bloom_color);
  }
  const CompositeSettings& c = *settings_;
  if (c.custom_table != nullptr) {
    params.custom_table = c.custom_table;
    const float k = c.custom_table_contribution;
    params.custom_table_contribution = k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
  }
  params.high_dynamic_range = c.high_dynamic_range;
  params.linear_space = c.linear_space;
  // Exposure is in stops: 1 doubles the factor, -1 halves it and 0 gives 1.
  params.post_exposure_factor = exp2f(c.post_exposure);
  RenderTexture* table = color_table_ != nullptr ? color_table_->Get() : nullptr;
  if (table != nullptr) {
    params.color_table = table;
    // Texel width, texel height and last slice index. The table height equals the slice count, so
    // a 1024x32 table gives 1/1024, 1/32 and 31.
    params.table_parameters[0] = 1.0f / static_cast<float>(table->GetWidth());
    params.table_parameters[1] = 1.0f / static_cast<float>(table->GetHeight());
    params.table_parameters[2] = static_cast<float>(table->GetHeight()) - 1.0f;
  }
  if (c.dithering_enabled != 0 && c.noise_texture_count > 0) {
    // Steps to another noise texture each frame. With three textures, index 0 is followed by 1, 2
    // and 0 again. The comparison also wraps an index left too high after the list became shorter.
    noise_index_ = noise_index_ + 1 >= c.noise_texture_count ? 0 : noise_index_ + 1;
    Texture* noise = c.noise_textures[noise_index_].Get();
    if (noise != nullptr && noise->GetDesc().width > 0 && noise->GetDesc().height > 0) {
      const float r1 = static_cast<float>(random_() & 0x7FFFFFFFu) * kDitherScale;
      const float r2 = static_cast<float>(random_() & 0x7FFFFFFFu) * kDitherScale;
      params.noise_texture = noise;
      // The number of noise tiles across the source: 1920 pixels over a 64 texel texture gives 30,
      // which keeps noise texels at pixel size.
      params.dithering_coords[0] = static_cast<float>(source->GetWidth()) / noise->GetDesc().width;
      params.dithering_coords[1] = static_cast<float>(source->GetHeight()) / noise->GetDesc().height;
      // The largest 31-bit draws round up to 2^31 as floats and scale to exactly 1. They become 0
      // so that the offset stays below 1.
      params.dithering_coords[2] = r1 < 1.0f ? r1 : 0.0f;
      params.dithering_coords[3] = r2 < 1.0f ? r2 : 0.0f;
    }
  }
  SmartPtr<UberRenderObj> uber = factory_->Create<UberRenderObj>();
  uber->SetParameters(params);
  SubmitCreated(std::move(uber));
  EndTarget(set);
  last_.Copy(params);
  last_.Release();
}

// --- single-draw stages -------------------------------------------------------------

SinglePostStage::SinglePostStage() : factory_(MakeSmart<RenderObjAllocator>(RenderObjAllocator::kPostEffectCapacity)) {}

SinglePostStage::~SinglePostStage() = default;

// Shared by the single-draw stages to enclose their one object. Without an output the attachment
// set stays empty.
void SinglePostStage::QueueAround(SmartPtr<RenderObj> object) {
  AttachmentSet set;
  if (RenderTexture* output = Output()) set.Set(0, output, 0);
  BeginTarget(set);
  SubmitCreated(std::move(object));
  EndTarget(set);
}

void FxaaStage::RunPass() {
  RenderTexture* input = Input();
  if (input == nullptr) return;
  SmartPtr<FxaaRenderObj> fxaa = draws_.Make(factory_->MarkUsed());
  fxaa->SetSource(input);
  QueueAround(std::move(fxaa));
}

// Serves both upscaling and sharpening; mode_ selects which one the draw object performs.
void Fsr1Stage::RunPass() {
  RenderTexture* input = Input();
  if (input == nullptr) return;
  SmartPtr<Fsr1RenderObj> fsr = factory_->Create<Fsr1RenderObj>();
  fsr->SetSource(input);
  fsr->SetMode(mode_);
  fsr->SetRenderScale(settings_ != nullptr ? settings_->render_scale : kFsr1DefaultRenderScale);
  QueueAround(std::move(fsr));
}

void RaindropStage::RunPass() {
  RenderTexture* input = Input();
  if (input == nullptr) return;
  SmartPtr<RaindropRenderObj> drop = factory_->Create<RaindropRenderObj>();
  // The period is held in seconds, so 2.5 is passed on as 2500 milliseconds.
  drop->SetPeriodMs(period_ * 1000.0f);
  drop->SetClock(clock_);
  if (first_frame_ != 0) {
    // Taken once and then reused on later frames, so the animation runs on instead of restarting
    // with each draw. A supplied clock takes precedence over the wall clock and is also handed to
    // the draw object.
    start_ms_ = static_cast<uint64_t>(clock_ != nullptr ? clock_() : qtk::WallClockMillis());
    first_frame_ = 0;
  }
  drop->SetInput(input);
  drop->SetStartTime(start_ms_);
  const RaindropSettings defaults;
  drop->SetValues(settings_ != nullptr ? settings_->values : defaults.values);
  QueueAround(std::move(drop));
}

// --- final copy ---------------------------------------------------------------------

void FinalCopyRegion(int32_t width, int32_t height, int32_t out[4]) {
  out[0] = 0;
  out[1] = height;
  out[2] = width;
  out[3] = 2 * height;
}

FinalCopyStage::FinalCopyStage() = default;

FinalCopyStage::~FinalCopyStage() {
  final_color_ = nullptr;
  viewport_ = nullptr;
}

void FinalCopyStage::Run() {
  RenderTexture* color = final_color_ != nullptr ? final_color_->Get() : nullptr;
  // Both the colour texture and the viewport are required, as the viewport supplies the size of
  // the copied region.
  if (color == nullptr || viewport_ == nullptr) return;
  int32_t r[4];
  FinalCopyRegion(viewport_->width, viewport_->height, r);
  SmartPtr<RenderTextureRegion> region = MakeSmart<RenderTextureRegion>(r[0], r[1], r[2], r[3], nullptr, color);
  SubmitCreated(MakeSmart<CopyTextureRenderObj>(region.Get(), *viewport_, 0));
}

}  // namespace vitrel
