/*
 * Turns stored effect parameters into full-screen draws on the render thread. A Render method
 * builds a PostScreenDraw, which looks up technique, pass and command, then resolves its textures,
 * gives up if something it needs is absent, writes the pixel-stage block member by member and ends
 * with Draw. The block is written without names, so the order of the writer calls is the contract
 * with the shader. The grading functions turn settings into the value layout that Lut2DBakerObj
 * sends, and that object reports its outcome through an atomic cell, from its destructor if it
 * never ran.
 */
#include "render/pipeline/stages/post_effect_objects.h"

#include <math.h>
#include <string.h>

#include "qtk/clock.h"
#include "render/base/log.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/render_targets.h"
#include "render/shading/builtin_technique_library.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/shader.h"
#include "render/system/technique.h"
#include "render/system/texture.h"

namespace vitrel {

namespace {

constexpr char kPostLogTag[] = "pipeline";
// Blend preset of a blended bloom-high pass (times the flag byte).
constexpr int32_t kPostBlendAdditivePreset = 2;
// Luminance weights of the grading functions.
constexpr float kPostLumaR = 0.2126f;
constexpr float kPostLumaG = 0.7152f;
constexpr float kPostLumaB = 0.0722f;
// Scales of lift (0.2) and of gamma and gain (0.8) before the grading math.
constexpr float kPostLiftScale = 0.2f;
constexpr float kPostGammaGainScale = 0.8f;
// Floor of the sum that GradingInverseGamma inverts; it caps the inverse at 1000 and keeps zero or
// negative sums from reaching the division.
constexpr float kPostMinInverseGamma = 0.001f;

// Vertex streams of the drawers whose technique reads positions and
// texture coordinates (raindrop).
const float kPostQuadPositions[12] = {-1.0f, -1.0f, 0.0f, -1.0f, 1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 0.0f};
// Same corner order as the positions, with -1 mapped to 0 and 1 to 1; reordering one array without
// the other would twist or mirror the image.
const float kPostQuadTexcoords[8] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f};

float PostFlag(bool on) { return on ? 1.0f : 0.0f; }

}  // namespace

// --- screen draw --------------------------------------------------------------------

PostScreenDraw::PostScreenDraw(RenderDrawParameter* parameter, uint64_t technique_id, int32_t blend_preset,
                               PostDrawRecord* record)
    : record_(record) {
  // The record is filled before the early returns, so it names the requested technique even when
  // nothing can be drawn. It belongs to the caller and must outlive this object, because Draw
  // writes to it again.
  record_->technique = technique_id;
  record_->blend_preset = blend_preset;
  record_->texture_count = 0;
  record_->result = 0;
  render_system_ = parameter != nullptr ? parameter->render_system : nullptr;
  if (render_system_ == nullptr) return;
  manager_ = render_system_->GetRenderManager();
  if (manager_ == nullptr) return;
  Technique* technique = manager_->FindTechnique(technique_id);
  pass_ = technique != nullptr ? technique->GetPass(0) : nullptr;
  // Every return from here up leaves command_ null, which is what Ok() tests. pass_ can already be
  // set at this point, so a non-null Table() does not prove that the draw can go ahead.
  if (pass_ == nullptr || pass_->GetProgram() == nullptr) return;
  command_ = SmartPtr<RenderCommand>::Adopt(render_system_->CreateRenderObject());
  if (command_ == nullptr) return;
  ShaderParameterSet* set = command_->GetShaderParameterSet();
  set->technique = technique;
  set->blend = manager_->GetBlendStateByIndex(static_cast<uint32_t>(blend_preset));
  set->depth_stencil = manager_->GetDepthStencilStateByIndex(0);
  set->rasterizer = manager_->GetRasterizerStateByIndex(0);
  command_->SetMode(RenderCommand::kModeTechnique);
}

// Defaulted here because the header only forward-declares RenderCommand, whose reference is
// dropped with command_.
PostScreenDraw::~PostScreenDraw() = default;

ShaderParameter* PostScreenDraw::Table() const {
  return pass_ != nullptr ? pass_->GetStageParameter(kPixelStage) : nullptr;
}

void PostScreenDraw::UseSamplerPreset(uint32_t preset) {
  if (command_ == nullptr) return;
  std::vector<SamplerState*>& list = command_->GetShaderParameterSet()->samplers;
  // Clearing first makes a second call replace the sampler instead of adding one for the next
  // slot. manager_ needs no check of its own: a non-null command_ implies it was found.
  list.clear();
  list.push_back(manager_->GetSamplerStateByIndex(preset));
}

void PostScreenDraw::UseQuadStreams() {
  if (command_ == nullptr) return;
  RenderGeometry* geometry = command_->GetOrCreateRenderGeometry();
  const void* data[2] = {kPostQuadPositions, kPostQuadTexcoords};
  const uint32_t sizes[2] = {sizeof kPostQuadPositions, sizeof kPostQuadTexcoords};
  // Strides are in bytes: three floats per position and two per texture coordinate, so the sizes
  // of 48 and 32 bytes both describe four vertices.
  const uint32_t strides[2] = {12, 8};
  geometry->SetVertexStreams(data, sizes, strides, nullptr, 2);
}

void PostScreenDraw::UsePositionStream(const float* positions) {
  if (command_ == nullptr) return;
  RenderGeometry* geometry = command_->GetOrCreateRenderGeometry();
  const void* data[1] = {positions};
  const uint32_t sizes[1] = {12 * sizeof(float)};
  const uint32_t strides[1] = {12};
  geometry->SetVertexStreams(data, sizes, strides, nullptr, 1);
}

// Must come last, after the block, samplers and streams are set, since it submits the command.
// With a count of 0 the texture array may be null, as in the table bake.
int32_t PostScreenDraw::Draw(Texture* const* textures, uint32_t count) {
  record_->texture_count = static_cast<int32_t>(count);
  // The record has room for five textures; the bound limits what is recorded, while the full count
  // still goes to the geometry below.
  for (uint32_t i = 0; i < count && i < 5; ++i) record_->textures[i] = textures[i];
  if (command_ == nullptr) return -1;
  RenderGeometry* geometry = command_->GetOrCreateRenderGeometry();
  geometry->SetArrayRange(kPrimitiveTriangleStrip, 0, 2, 0);
  geometry->SetPartTextures(textures, count, 0);
  record_->result = render_system_->Render(command_.Get());
  return record_->result;
}

Texture* PostGpuTexture(RenderTexture* texture, RenderSystem* render_system) {
  // Accepting a null render system lets the drawers pass draw.System() before they check Ok().
  if (texture == nullptr || render_system == nullptr) return nullptr;
  // EnsureCreated runs only while there is no GPU texture yet, so later frames reuse the one made
  // first.
  if (texture->GetTexture() == nullptr && !texture->EnsureCreated(render_system)) return nullptr;
  return texture->GetTexture();
}

// --- bloom-high ---------------------------------------------------------------------

void BloomHighBlurRenderObj::Set(RenderTexture* source, uint8_t direction, float offset_factor, float color_factor) {
  source_ = source;
  direction_ = direction;
  offset_factor_ = offset_factor;
  color_factor_ = color_factor;
}

void BloomHighBlurRenderObj::Render(RenderDrawParameter* parameter) {
  // The flag is a factor, not a truth value: 0 gives preset 0, 1 gives preset 2, and 3 would give
  // preset 6. Callers should therefore pass 0 or 1.
  PostScreenDraw draw(parameter, builtin::TECH_POST_BlOOM_HIGH_EFFECT, kPostBlendAdditivePreset * blend_flag_,
                      &record_);
  Texture* source = PostGpuTexture(source_.Get(), draw.System());
  if (!draw.Ok() || source == nullptr) return;
  PipelineTableWriter s(draw.Table());
  // The direction byte becomes a sign: 0 sends -1 and any other value sends 1.
  s.Float(direction_ != 0 ? 1.0f : -1.0f);
  s.Vec2(source_->GetWidth(), source_->GetHeight());
  s.Float(offset_factor_);
  s.Float(color_factor_);
  s.Float(min_alpha_);
  draw.Draw(&source, 1);
}

// --- dual blur ----------------------------------------------------------------------

void DualBlurRenderObj::Set(RenderTexture* first, uint8_t first_flag, RenderTexture* second, uint8_t second_flag,
                            const float threshold[4], const float bloom_settings[4], uint8_t variant, float gain) {
  first_ = first;
  first_flag_ = first_flag;
  second_ = second;
  second_flag_ = second_flag;
  // Both arrays are copied in full, so each pointer must lead to four readable floats, but they
  // need not live on until Render.
  memcpy(threshold_, threshold, sizeof threshold_);
  memcpy(bloom_settings_, bloom_settings, sizeof bloom_settings_);
  variant_ = variant;
  gain_ = gain;
}

void DualBlurRenderObj::Render(RenderDrawParameter* parameter) {
  PostScreenDraw draw(parameter, variant_ != 0 ? builtin::TECH_POST_DUAL_BLUR : builtin::TECH_POST_DUAL_BLUR_LOW, 0,
                      &record_);
  // The texel size replaces whatever Set stored in components 0 and 1; a 512 x 256 texture gives
  // 1/512 and 1/256. It is taken at draw time and before the checks below, so GetBloomSettings
  // shows it even if the draw is then skipped. Components 2 and 3 stay as the caller gave them.
  if (first_ != nullptr) {
    bloom_settings_[0] = 1.0f / static_cast<float>(first_->GetWidth());
    bloom_settings_[1] = 1.0f / static_cast<float>(first_->GetHeight());
  }
  Texture* textures[2] = {PostGpuTexture(first_.Get(), draw.System()), PostGpuTexture(second_.Get(), draw.System())};
  // Both textures are required whatever the two flags say; a zero flag is merely passed to the
  // shader and does not make its texture optional.
  if (!draw.Ok() || textures[0] == nullptr || textures[1] == nullptr) return;
  PipelineTableWriter s(draw.Table());
  s.Float(PostFlag(first_flag_ != 0));
  s.Float(PostFlag(second_flag_ != 0));
  s.Vec4(threshold_);
  s.Vec4(bloom_settings_);
  s.Float(gain_);
  draw.Draw(textures, 2);
}

// --- FXAA ---------------------------------------------------------------------------

void FxaaRenderObj::SetSource(RenderTexture* source) { source_ = source; }

void FxaaRenderObj::Render(RenderDrawParameter* parameter) {
  PostScreenDraw draw(parameter, builtin::TECH_FXAA_QUALITY_EFFECT, 0, &record_);
  Texture* source = PostGpuTexture(source_.Get(), draw.System());
  if (!draw.Ok() || source == nullptr) return;
  PipelineTableWriter s(draw.Table());
  // The shader gets the size of one texel, not the texture size: 1920 x 1080 becomes about 0.00052
  // and 0.00093.
  s.Vec2(1.0f / static_cast<float>(source_->GetWidth()), 1.0f / static_cast<float>(source_->GetHeight()));
  s.Float(kFxaaSubpix);
  s.Float(kFxaaEdgeThreshold);
  s.Float(kFxaaEdgeThresholdMin);
  draw.Draw(&source, 1);
}

// --- composite ----------------------------------------------------------------------

CompositeParams::CompositeParams() { Init(); }

CompositeParams::~CompositeParams() { Release(); }

CompositeParams::CompositeParams(const CompositeParams& other) {
  // The plain arrays and scalars start out indeterminate, so defaults are set before Copy
  // overwrites them.
  Init();
  Copy(other);
}

CompositeParams& CompositeParams::operator=(const CompositeParams& other) {
  Copy(other);
  return *this;
}

// Also serves as a reset of a used object, because the references are dropped before the values
// return to their defaults.
void CompositeParams::Init() {
  Release();
  for (int i = 0; i < 4; ++i) {
    bloom_settings[i] = 0.0f;
    bloom_color[i] = 0.0f;
    dithering_coords[i] = 0.0f;
  }
  custom_table_contribution = 1.0f;
  high_dynamic_range = 0;
  spare_factor = 1.0f;
  linear_space = 0;
  third_flag = 0;
  for (float& v : table_parameters) v = 0.0f;
  spare = 0.0f;
  post_exposure_factor = 0.0f;
}

// Both the copy constructor and the assignment rely on this list, so a new field has to be added
// here as well as in Init, or copies will silently carry a default or stale value.
void CompositeParams::Copy(const CompositeParams& other) {
  if (&other == this) return;
  source_color = other.source_color;
  bloom_texture = other.bloom_texture;
  memcpy(bloom_settings, other.bloom_settings, sizeof bloom_settings);
  memcpy(bloom_color, other.bloom_color, sizeof bloom_color);
  custom_table = other.custom_table;
  custom_table_contribution = other.custom_table_contribution;
  high_dynamic_range = other.high_dynamic_range;
  spare_factor = other.spare_factor;
  linear_space = other.linear_space;
  third_flag = other.third_flag;
  color_table = other.color_table;
  memcpy(table_parameters, other.table_parameters, sizeof table_parameters);
  spare = other.spare;
  post_exposure_factor = other.post_exposure_factor;
  memcpy(dithering_coords, other.dithering_coords, sizeof dithering_coords);
  noise_texture = other.noise_texture;
}

// The numeric values survive. Since UberTechniqueFor looks at the references, a released object
// selects the plain bloom technique.
void CompositeParams::Release() {
  source_color.Reset();
  bloom_texture.Reset();
  custom_table.Reset();
  color_table.Reset();
  noise_texture.Reset();
}

uint64_t UberTechniqueFor(const CompositeParams& params) {
  // Noise is tested first because its technique also takes the table members; testing the tables
  // first would lose the noise whenever both are set.
  if (params.noise_texture != nullptr) return builtin::TECH_UBER_EFFECT;
  if (params.custom_table != nullptr || params.color_table != nullptr) return builtin::TECH_UBER_BLOOM_LUTBAKER_EFFECT;
  return builtin::TECH_UBER_BLOOM_EFFECT;
}

void UberRenderObj::Render(RenderDrawParameter* parameter) {
  // Chosen from the references before GPU textures are resolved. A colour table whose GPU texture
  // cannot be made thus keeps the table technique, and its flag is sent as 0.
  const uint64_t technique = UberTechniqueFor(params_);
  PostScreenDraw draw(parameter, technique, 0, &record_);
  RenderSystem* rs = draw.System();
  Texture* source = PostGpuTexture(params_.source_color.Get(), rs);
  if (!draw.Ok() || source == nullptr) return;
  // Absent textures are replaced by the source; their flags say so.
  Texture* bloom = PostGpuTexture(params_.bloom_texture.Get(), rs);
  // The custom table and the noise are held as GPU textures already, so unlike the other three
  // they need no creation step.
  Texture* custom = params_.custom_table.Get();
  Texture* table = PostGpuTexture(params_.color_table.Get(), rs);
  Texture* noise = params_.noise_texture.Get();
  if (params_.bloom_texture != nullptr) {
    // Written into the object's own parameters, so GetParameters returns the texel size after a
    // draw. Without a bloom texture the caller's values are sent unchanged.
    params_.bloom_settings[0] = 1.0f / static_cast<float>(params_.bloom_texture->GetWidth());
    params_.bloom_settings[1] = 1.0f / static_cast<float>(params_.bloom_texture->GetHeight());
  }
  Texture* textures[5] = {source, bloom != nullptr ? bloom : source, custom != nullptr ? custom : source,
                          table != nullptr ? table : source, noise != nullptr ? noise : source};
  const bool full = technique == builtin::TECH_UBER_EFFECT;
  // The block layouts nest: the full technique takes everything the table technique takes, plus
  // the noise members at the end.
  const bool tables = full || technique == builtin::TECH_UBER_BLOOM_LUTBAKER_EFFECT;
  PipelineTableWriter s(draw.Table());
  if (tables) {
    const float uber[4] = {PostFlag(bloom != nullptr), PostFlag(custom != nullptr), params_.custom_table_contribution,
                           PostFlag(table != nullptr)};
    s.Vec4(uber);
  } else {
    // Neither table is set when this technique was chosen, so their members are zero. The vector
    // still has to be written, or the bloom values would land one member too early.
    const float uber[4] = {PostFlag(bloom != nullptr), 0.0f, 0.0f, 0.0f};
    s.Vec4(uber);
  }
  s.Vec4(params_.bloom_settings);
  s.Vec4(params_.bloom_color);
  if (tables) {
    const float baker[4] = {PostFlag(params_.high_dynamic_range != 0), PostFlag(params_.linear_space != 0),
                            PostFlag(params_.third_flag != 0), 1.0f};
    s.Vec4(baker);
    // The exposure factor travels in the fourth component, behind the three table parameters.
    const float lut[4] = {params_.table_parameters[0], params_.table_parameters[1], params_.table_parameters[2],
                          params_.post_exposure_factor};
    s.Vec4(lut);
  }
  if (full) {
    s.Float(PostFlag(noise != nullptr));
    s.Vec4(params_.dithering_coords);
  }
  // The counts follow the slot order above: source and bloom, then the two tables, then noise. The
  // array is always filled to five, and the shorter techniques leave its tail unsent.
  const int32_t result = draw.Draw(textures, full ? 5u : (tables ? 4u : 2u));
  if (full && result != 0) VITREL_LOGI(kPostLogTag, "UberRenderObj ret=%d", result);
}

// --- grading functions --------------------------------------------------------------

void GradingWhiteBalance(float temperature, float tint, float out[3], float* x_out) {
  const float t = temperature / 60.0f;
  const float i = tint / 60.0f;
  // The slope depends on the sign: a temperature of 60 gives x = 0.26271, while -60 gives 0.41271,
  // twice the shift.
  const float x = 0.31271f - t * (t < 0.0f ? 0.1f : 0.05f);
  // The curve yields the y that belongs to this x; tint then moves the point off the curve, by
  // 0.05 for a tint of 60.
  const float y = 2.87f * x - 3.0f * x * x - 0.27509508f + i * 0.05f;
  const float X = x / y;
  const float Z = (1.0f - x - y) / y;
  const float L = 0.7328f * X + 0.4296f - 0.1624f * Z;
  const float M = -0.7036f * X + 1.6975f + 0.0061f * Z;
  const float S = 0.0030f * X + 0.0136f + 0.9834f * Z;
  out[0] = 0.949237f / L;
  out[1] = 1.03542f / M;
  out[2] = 1.08728f / S;
  if (x_out != nullptr) *x_out = x;
}

namespace {
// The weights add up to 1, so a grey input returns its own value. Lift, gamma and gain depend on
// this to remove a colour's brightness by subtracting its luma.
float GradingLuma(const float c[3]) { return kPostLumaR * c[0] + kPostLumaG * c[1] + kPostLumaB * c[2]; }
}  // namespace

void GradingLift(const float lift[4], float out[4]) {
  const float l[3] = {kPostLiftScale * lift[0], kPostLiftScale * lift[1], kPostLiftScale * lift[2]};
  // Subtracting the luma leaves the colour as a pure tint, and the fourth component alone sets the
  // brightness. For lift (1, 0, 0, 0) the luma is 0.04252 and the result (0.15748, -0.04252,
  // -0.04252), whose own luma is 0; all zeros give zero lift.
  const float offset = kPostLiftScale * lift[3] - GradingLuma(l);
  for (int c = 0; c < 3; ++c) out[c] = l[c] + offset;
  out[3] = 1.0f;
}

void GradingInverseGamma(const float gamma[4], float out[4]) {
  const float g[4] = {kPostGammaGainScale * gamma[0], kPostGammaGainScale * gamma[1], kPostGammaGainScale * gamma[2],
                      kPostGammaGainScale * gamma[3]};
  const float luma = GradingLuma(g);
  for (int c = 0; c < 3; ++c) {
    // All zeros give 1, a neutral exponent. An offset of 0.25 scales to 0.2, so v is 1.2 and the
    // output about 0.833; an offset of -1.25 brings v to 0, and the floor turns that into 1000.
    const float v = g[c] + (g[3] + 1.0f - luma);
    out[c] = 1.0f / (v > kPostMinInverseGamma ? v : kPostMinInverseGamma);
  }
  out[3] = 1.0f;
}

void GradingGain(const float gain[4], float out[4]) {
  const float k[4] = {kPostGammaGainScale * gain[0], kPostGammaGainScale * gain[1], kPostGammaGainScale * gain[2],
                      kPostGammaGainScale * gain[3]};
  const float luma = GradingLuma(k);
  // Centred on 1 because gain multiplies: zeros leave the image as it is, and (1, 0, 0, 0) gives
  // (1.62992, 0.82992, 0.82992), which keeps a luma of 1.
  for (int c = 0; c < 3; ++c) out[c] = (k[3] + 1.0f) + (k[c] - luma);
  out[3] = 1.0f;
}

// The caller must provide the whole 37-value array and fill 11 and 12 itself, as this function
// leaves them untouched. The indices are the layout that Lut2DBakerObj::Render sends, so the two
// have to change together.
void GradingBakeShared(const GradingBakeInputs& in, float* v) {
  GradingWhiteBalance(in.temperature, in.tint, v + 0);
  v[3] = 1.0f;
  for (int c = 0; c < 3; ++c) v[4 + c] = in.color_filter[c];
  v[7] = 1.0f;
  // Hue goes from degrees to turns, so 90 becomes 0.25. Saturation and contrast below become
  // factors around 1: -100 gives 0, 0 gives 1 and 50 gives 1.5.
  v[8] = in.hue_sat_con[0] / 360.0f;
  v[9] = in.hue_sat_con[1] / 100.0f + 1.0f;
  v[10] = in.hue_sat_con[2] / 100.0f + 1.0f;
  for (int row = 0; row < 3; ++row) {
    // Percent to factor, so a row of (100, 0, 0) passes red through unchanged. Rows start at 13,
    // 17 and 21, and the fourth float of each is padding set to 1.
    for (int c = 0; c < 3; ++c) v[13 + row * 4 + c] = in.mixer_rows[row][c] * 0.01f;
    v[13 + row * 4 + 3] = 1.0f;
  }
  GradingLift(in.lift, v + 25);
  GradingInverseGamma(in.inverse_gamma, v + 29);
  GradingGain(in.gain, v + 33);
}

void GradingTableParams(int32_t n, float out[4]) {
  const float f = static_cast<float>(n);
  out[0] = f;
  // Half a texel across the n * n wide strip, then half a texel down its n rows. For n = 32 the
  // record is (32, 0.00048828125, 0.015625, 1.03226).
  out[1] = 0.5f / (f * f);
  out[2] = 0.5f / f;
  // The factor stretches n texel centres over the full 0 to 1 range; a single slice has no such
  // range, and the guard avoids dividing by zero.
  out[3] = n > 1 ? f / (f - 1.0f) : 1.0f;
}

// --- table bake ---------------------------------------------------------------------

Lut2DBakerObj::~Lut2DBakerObj() {
  // complete_ is still 0 only if Render never ran to its end, as when a frame is dropped.
  if (complete_ == 0) {
    VITREL_LOGI(kPostLogTag, "Lut2DBakerObj Not Complete");
    if (cell_ != nullptr) {
      int32_t expected = GradingBakeCell::kInFlight;
      // The exchange succeeds only from the in-flight state, so an outcome already stored in the
      // cell is never overwritten by the destructor.
      cell_->state.compare_exchange_strong(expected, GradingBakeCell::kFailed);
    }
  }
  complete_ = 0;
}

void Lut2DBakerObj::Render(RenderDrawParameter* parameter) {
  PostDrawRecord record;
  PostScreenDraw draw(parameter, builtin::TECH_LUT2DBAKER_EFFECT, 0, &record);
  const int32_t n = record_.table_size;
  int32_t result = -1;
  // A table of one slice or fewer is not drawn; the result then stays -1 and the cell reports a
  // failure.
  if (draw.Ok() && n > 1) {
    float table[4];
    GradingTableParams(n, table);
    const float* v = record_.values;
    PipelineTableWriter s(draw.Table());
    s.Vec4(table);
    // Value 12, the brightness, is sent here out of sequence, which is why the vectors below jump
    // from 8 to 13. Value 11 goes out as the fourth component of the vector at 8.
    const float params[4] = {PostFlag(record_.high_dynamic_range != 0), PostFlag(record_.linear_space != 0), v[12],
                             1.0f};
    s.Vec4(params);
    s.Vec4(v + 0);   // white balance
    s.Vec4(v + 4);   // colour filter
    s.Vec4(v + 8);   // hue, saturation, contrast
    s.Vec4(v + 13);  // red mixer
    s.Vec4(v + 17);  // green mixer
    s.Vec4(v + 21);  // blue mixer
    s.Vec4(v + 25);  // lift
    s.Vec4(v + 29);  // inverse gamma
    s.Vec4(v + 33);  // gain
    Viewport viewport;
    // Covers the whole strip, 1024 x 32 for 32 slices. The width has to fit in 16 signed bits,
    // which holds up to n = 181.
    viewport.width = static_cast<int16_t>(n * n);
    viewport.height = static_cast<int16_t>(n);
    draw.System()->SetViewport(viewport);
    result = draw.Draw(nullptr, 0);
    if (result != 0) VITREL_LOGI(kPostLogTag, "Lut2DBakerObj ret=%d", result);
  }
  result_ = result;
  // Set after failed draws too: it means that Render ran, and result_ tells how it went. The
  // destructor then leaves the cell alone.
  complete_ = 1;
  if (cell_ != nullptr) cell_->state.store(result == 0 ? GradingBakeCell::kDrawn : GradingBakeCell::kFailed);
}

// --- FSR1 ---------------------------------------------------------------------------

void Fsr1EasuConstants(float w, float h, float s, float out[4][4]) {
  // Scale and offset from an output pixel index to an input position, with half-pixel centres. A
  // scale of 1 gives (1, 1, 0, 0); 0.5 gives (0.5, 0.5, -0.25, -0.25). Width and height must not
  // be 0, since they are divisors throughout.
  const float c0[4] = {s * w / w, s * h / h, 0.5f * s * w / w - 0.5f, 0.5f * s * h / h - 0.5f};
  // The remaining rows hold sampling offsets in texels of the full w x h texture, so they do not
  // depend on the scale.
  const float c1[4] = {1.0f / w, 1.0f / h, 1.0f / w, -1.0f / h};
  const float c2[4] = {-1.0f / w, 2.0f / h, 1.0f / w, 2.0f / h};
  const float c3[4] = {0.0f, 4.0f / h, 0.0f, 0.0f};
  memcpy(out[0], c0, sizeof c0);
  memcpy(out[1], c1, sizeof c1);
  memcpy(out[2], c2, sizeof c2);
  memcpy(out[3], c3, sizeof c3);
}

void Fsr1RenderObj::SetSource(RenderTexture* source) { source_ = source; }

void Fsr1RenderObj::Render(RenderDrawParameter* parameter) {
  // Any mode other than upscale sharpens, and the render scale then plays no part.
  PostScreenDraw draw(parameter, mode_ != kFsr1ModeUpscale ? builtin::FSR1_RCAS : builtin::FSR1_EASU, 0, &record_);
  Texture* source = PostGpuTexture(source_.Get(), draw.System());
  if (!draw.Ok() || source == nullptr) return;
  const float w = source_->GetWidth();
  const float h = source_->GetHeight();
  PipelineTableWriter s(draw.Table());
  if (mode_ != kFsr1ModeUpscale) {
    const float size[4] = {w, h, 0.0f, 0.0f};
    s.Vec4(size);
  } else {
    float con[4][4];
    Fsr1EasuConstants(w, h, render_scale_, con);
    for (const float* c : con) s.Vec4(c);
  }
  draw.Draw(&source, 1);
}

// --- raindrop -----------------------------------------------------------------------

void RaindropRenderObj::SetInput(RenderTexture* input) {
  input_ = input;
  // The new input is kept even when it is null or empty, but the aspect then stays at its previous
  // value, which avoids a division by zero below.
  if (input == nullptr || input->GetWidth() == 0 || input->GetHeight() == 0) return;
  const float w = input->GetWidth();
  const float h = input->GetHeight();
  // Dividing by the shorter side keeps both factors at 1 or more: 1920 x 1080 gives (1.778, 1),
  // and 1080 x 1920 gives (1, 1.778).
  const float m = w < h ? w : h;
  aspect_[0] = w / m;
  aspect_[1] = h / m;
}

void RaindropRenderObj::SetValues(const float values[6]) { memcpy(values_, values, sizeof values_); }

float RaindropRenderObj::TimeAt(int64_t now_ms) const {
  // The fraction is cut off, so a period below one millisecond counts as 0 and turns wrapping off.
  const int64_t period = static_cast<int64_t>(period_ms_);
  int64_t elapsed = now_ms - static_cast<int64_t>(start_ms_);
  if (period > 0) {
    // Wrapping is done on integers before the conversion, because a float cannot hold a wall-clock
    // millisecond count exactly.
    elapsed %= period;
    // The remainder takes the sign of the dividend, so a start in the future needs lifting. With
    // now 1000, start 1500 and period 2000, -500 becomes 1500 and the result is 1.5 seconds.
    if (elapsed < 0) elapsed += period;
  }
  return static_cast<float>(elapsed) * 0.001f;
}

void RaindropRenderObj::Render(RenderDrawParameter* parameter) {
  PostScreenDraw draw(parameter, builtin::TECH_POST_RAINDROP, 0, &record_);
  Texture* input = PostGpuTexture(input_.Get(), draw.System());
  if (!draw.Ok() || input == nullptr || !input->IsValid()) return;
  draw.UseQuadStreams();
  // Mipmaps are rebuilt on each draw that uses them, as the input's content can change between
  // frames; without a positive third value or a mip chain that cost is skipped.
  const bool mip = values_[2] > 0.0f && input_->HasMips();
  if (mip) input->GenerateMipmap();
  sampler_preset_ = mip ? kRaindropMipSamplerPreset : kPostSamplerPreset;
  draw.UseSamplerPreset(sampler_preset_);
  const int64_t now = clock_ != nullptr ? clock_() : qtk::WallClockMillis();
  PipelineTableWriter s(draw.Table());
  // Member order is aspect, time, then the six values as stored.
  s.Vec2(aspect_[0], aspect_[1]);
  s.Float(TimeAt(now));
  for (float v : values_) s.Float(v);
  draw.Draw(&input, 1);
}

}  // namespace vitrel
