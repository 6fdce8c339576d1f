// The render items of the map-core effects: material renderers that refresh
// themselves from their effect's parameter buffer just before they are
// drawn, and that can cross-fade colours, alphas and widths between two
// styles while the map changes state.
//
// Every member is a family (the class of its render state and its refresh)
// with a material row (material_uniforms.h): one technique family (its key
// with the pass field 0; the pipeline puts each pass's bits in), its vertex
// streams and the values it binds. Construction, Initialize and the
// effect's writes happen on the logic thread during layout; IsReady and
// BindParameters run on the render thread, read only the buffer's read
// block and write only the renderer's own render state.
//
// Members made over a MaterialData hold a reference to it and record their
// command token under key 4 at their last release.
#pragma once

#include <stdint.h>

#include <array>
#include <utility>
#include <vector>

#include "map_base/core/item/effect_param_buffer.h"
#include "map_base/core/item/material_uniforms.h"
#include "map_base/core/item/render_item_contract.h"
#include "render/scene/material_param.h"
#include "techniques/materials/material_renderer.h"

namespace vitrel {
class Texture;
}  // namespace vitrel

namespace maco {

// --- transition settings ------------------------------------------------------------

// Transition modes.
inline constexpr int32_t kTransitionNone = -1;
// Alpha only, while the block's state number matches.
inline constexpr int32_t kTransitionAlpha = 0;
// Colour (and width) follow the progress.
inline constexpr int32_t kTransitionColor = 1;

// Entries of a colour table.
inline constexpr int kColorTableSize = 64;
// Modulus of the water-wave time taken from the frame counter.
inline constexpr uint64_t kWaterWaveTimeModulus = 9999;

// The line members' fade settings.
struct LineTransition {
  uint8_t state_number = 0;
  int32_t mode = kTransitionNone;
  float alpha_target = 0.0f;
  float alpha_source = 0.0f;
  float width_target = 0.0f;
  float width_source = 0.0f;
  float from_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float to_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The colour members' fade settings (the material section of the plain and
// blur area items).
struct RendererTransition {
  RendererTransition();

  uint8_t state_number = 0;
  int32_t mode = kTransitionNone;
  float alpha_target = 0.0f;
  float alpha_source = 0.0f;
  float from_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float unit_factors[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float to_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float ripple_offset[2] = {0.0f, 0.0f};
  // (alpha target, alpha source) per colour-table entry.
  std::vector<std::pair<float, float>> alpha_pairs;
  std::vector<std::array<float, 4>> from_colors;
  std::vector<std::array<float, 4>> to_colors;
  float progress = 1.0f;
  // Rain intensity, rain speed ratio, distance-to-uv ratio, ripple normal.
  float ripple[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  float local_transform[16];
};

// --- render states ------------------------------------------------------------------

// Line members: width_param = (width, width factor, v scale, v offset),
// colour, HDR exponent, and the base alpha the fades scale.
class LineEffectMaterial : public vitrel::LineMaterialParam {
 public:
  float base_alpha = 1.0f;
};

// Colour members (areas, blur, ripple, indoor colours).
class AreaColorMaterial : public ColorMaterialParam {
 public:
  AreaColorMaterial();

  float base_alpha = 1.0f;
  float discard_alpha = 0.0f;
  float tex_speed[2] = {0.0f, 0.0f};
  // Blur: fading parameters and offset.
  float fading_param[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float offset[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Water ripple, as the refresh copies them.
  float rain_intensity = 0.0f;
  float rain_speed_ratio = 0.0f;
  float dist_to_uv_ratio = 1.0f;
  float ripple_normal = 0.0f;
  float wave_time = 0.0f;
  float origin_base_uv[2] = {0.0f, 0.0f};
  // Indoor members: the local transform and the copied per-effect value.
  float local_transform[16];
  float effect_value = 1.0f;
};

// Texture members (plain, double and faded textures).
class TextureMaterial : public ColorMaterialParam {
 public:
  float tex_speed[2] = {0.0f, 0.0f};
  float tex_scale[2] = {1.0f, 1.0f};
  float discard_alpha = 0.0f;
  float bk_texture_scale[2] = {1.0f, 1.0f};
  // The fade factor between the two textures.
  float gradient_alpha = 0.0f;
  uint8_t use_extra_coord = 0;
  uint8_t use_extra_mix_factor = 0;
};

class FlowLineMaterial : public MaterialParam {
 public:
  float width = 1.0f;
  float width_factor = 1.0f;
  float v_scale = 0.0f;
  float v_offset = 0.0f;
  float spare = 0.0f;
  float flow_param = 0.0f;
  float tail_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float head_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float move_speed = 0.0f;
  float value = 1.0f;
  float segment_count = 1.0f;
  uint8_t spare_byte = 0;
  int32_t texture_switch = 0;
  uint32_t spare_words[2] = {0, 0};
};

// The colour-table state of the polygon-batch members.
class ColorTableMaterial : public MaterialParam {
 public:
  float colors[kColorTableSize][4] = {};
  float bloom_colors[kColorTableSize][4] = {};
  float far_fade_colors[kColorTableSize][4] = {};
  float far_fade_enables[kColorTableSize] = {};
  int32_t use_bloom = 0;
  float hdr_exponent = 1.0f;
};

class IndoorIndexColorMaterial : public ColorIndexMaterialParam {
 public:
  IndoorIndexColorMaterial();

  // Non-zero: the height-raised matrices.
  int32_t matrix_selector = 0;
  float local_transform[16];
  // The overview passes' indoor block: alpha, outline switch, fade, world
  // origin and the pass's parameter block of the overview style.
  float alpha = 1.0f;
  uint8_t outline_switch = 0;
  float fade = 0.0f;
  float origin[3] = {0.0f, 0.0f, 0.0f};
  float style_block[128] = {};
};

// --- what the families' refreshes share -------------------------------------------------

// out = a x b as Matrix4x4f::Multiply takes them (first operand first).
void MultiplyInto(float* out, const float* a, const vitrel::Matrix4x4f& b);
// The block's far-fade anchor, vector, parameters and colour parameters.
void CopyFarFade(MaterialParam* state, const veld::RenderEffectParamBlock& block);
// The state's matrices under a local transform: world = local x model,
// mvp = local x `mvp`.
void SetLocalMatrices(MaterialParam* state, const float* local, const vitrel::Matrix4x4f& model,
                      const vitrel::Matrix4x4f& mvp);
// Draw-part 0 textures of `renderer`'s command (nothing without one).
void SetPartZeroTextures(vitrel::Renderer* renderer, vitrel::Texture* const* textures, uint32_t count);

// --- the family base --------------------------------------------------------------------

class EffectRenderer : public vitrel::MaterialRendererBase {
 public:
  // `material` (may be null) is held for the renderer's life. A renderer
  // made from a kind alone binds its values itself (BindMaterial).
  EffectRenderer(const vitrel::MaterialKind& kind, MaterialData* material);
  // A renderer that binds `row`'s uniforms (`row` lives as long as the
  // program).
  EffectRenderer(const MaterialRow& row, MaterialData* material);
  ~EffectRenderer() override;

  // The refresh from the buffer's read block; true without a buffer.
  bool IsReady(vitrel::RenderDrawParameter* parameter) override;

  // Takes a reference to `buffer`, releasing the previous one.
  void SetParamBuffer(EffectParamBufferBase* buffer) { buffer_ = buffer; }
  EffectParamBufferBase* GetParamBuffer() const { return buffer_.Get(); }
  MaterialData* GetMaterialData() const { return static_cast<MaterialData*>(GetHeldObject()); }
  // The renderer's second flag word (bit 0 set by the unlit fade factory).
  uint32_t GetSecondFlags() const { return second_flags_; }
  void SetSecondFlags(uint32_t flags) { second_flags_ = flags; }
  // Bits of the applied render-state overrides (kOverride*).
  uint32_t GetOverrideFlags() const { return override_flags_; }
  void SetOverrideFlags(uint32_t flags) { override_flags_ = flags; }

  // Draw-part 0 textures (current style's first).
  void SetTextures(vitrel::Texture* const* textures, uint32_t count);

  // The far-fade set the renderer belongs to (-1: none).
  int32_t GetFarFadeSetId() const { return far_fade_set_id_; }
  void SetFarFadeSetId(int32_t id) { far_fade_set_id_ = id; }

  // The row the renderer was made with; null when made from a kind.
  const MaterialRow* GetMaterialRow() const { return row_; }

 protected:
  // Copies the block's values into the render state; true.
  virtual bool Refresh(const veld::RenderEffectParamBlock& block) = 0;
  // The row's uniforms (nothing without a row).
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
  // The row's refresh switches (0 without a row).
  uint32_t RefreshSwitches() const { return row_ != nullptr ? row_->refresh : 0; }

 private:
  const MaterialRow* row_ = nullptr;
  vitrel::SmartPtr<EffectParamBufferBase> buffer_;
  uint32_t second_flags_ = 0;
  uint32_t override_flags_ = 0;
  int32_t far_fade_set_id_ = -1;
};

// A family's base: its render state class, made on first use.
template <class State>
class StateRenderer : public EffectRenderer {
 public:
  StateRenderer(const MaterialRow& row, MaterialData* material) : EffectRenderer(row, material) {}

  MaterialParam* CreateRenderState() override { return new State(); }
  State* GetState() { return static_cast<State*>(this->GetOrCreateRenderState()); }
};

// One member of a family: the family's state and refresh with the member's
// row. Families take (row, material) in a constructor their members reach.
template <class Family, const MaterialRow& Row>
class EffectMember : public Family {
 public:
  explicit EffectMember(MaterialData* material = nullptr) : Family(Row, material) {}
};

// Refresh switches of the indoor families.
// Matrices from the raised (height-scaled) block matrices.
inline constexpr uint32_t kRefreshRaised = 0x1;
// The block's second per-effect value copied into the state.
inline constexpr uint32_t kRefreshCopiesValue = 0x2;
// The index colour's matrix selector ignored (always M and P).
inline constexpr uint32_t kRefreshAlwaysUnscaled = 0x4;

// --- line members ------------------------------------------------------------------------

// Line fade: matrices from the block, width factor s1 x s2; mode 1 width and
// alpha follow the progress, mode 0 with the matching state number the
// alpha, otherwise the base alpha x opacity.
class LineEffectRenderer : public StateRenderer<LineEffectMaterial> {
 public:
  using StateRenderer::StateRenderer;

  LineEffectMaterial* GetLineState() { return GetState(); }

  LineTransition transition;

 protected:
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
  // The fades after the matrices are set.
  void ApplyLineFade(const veld::RenderEffectParamBlock& block, LineEffectMaterial* state) const;
};

// Indoor line fade: matrix A = (S x local) x M0, matrix B = A x (V x J).
class IndoorLineEffectRenderer : public LineEffectRenderer {
 public:
  IndoorLineEffectRenderer(const MaterialRow& row, MaterialData* material);

  float local_transform[16];

 protected:
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
};

// Flow line: segment count t, width factor s1, v scale n - s2 (or n).
class FlowLightLineRenderer : public StateRenderer<FlowLineMaterial> {
 public:
  FlowLightLineRenderer();

  FlowLineMaterial* GetFlowState() { return GetState(); }

 protected:
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
};

// Matrices and width factor s1 only.
class DistanceColorLineRenderer : public StateRenderer<DistanceLineMaterialParam> {
 public:
  DistanceColorLineRenderer();

  DistanceLineMaterialParam* GetDistanceState() { return GetState(); }

 protected:
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
};

// --- colour members ------------------------------------------------------------------------

// Colour fade: matrices local x M and local x P, far fade copied; mode 1
// the colour follows the progress, mode 0 with the matching state number
// the alpha.
class ColorEffectRenderer : public StateRenderer<AreaColorMaterial> {
 public:
  using StateRenderer::StateRenderer;

  AreaColorMaterial* GetAreaState() { return GetState(); }

  RendererTransition transition;

 protected:
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
};

class BlurColorRenderer : public ColorEffectRenderer {
 public:
  explicit BlurColorRenderer(MaterialData* material);

  // The blur record's five values: fading parameters (four) and the offset.
  void SetBlur(const float values[5]);
};

// Ripple members: after the colour fade, the ripple offset and values.
class WaterRippleRenderer : public ColorEffectRenderer {
 public:
  WaterRippleRenderer();

 protected:
  WaterRippleRenderer(const MaterialRow& row, MaterialData* material);
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
};

// Colour-table fade over the 64 entries.
class PolygonBatchRenderer : public StateRenderer<ColorTableMaterial> {
 public:
  PolygonBatchRenderer();

  ColorTableMaterial* GetTableState() { return GetState(); }

  RendererTransition transition;

 protected:
  explicit PolygonBatchRenderer(const MaterialRow& row);
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
};

class LitPolygonBatchRenderer : public PolygonBatchRenderer {
 public:
  LitPolygonBatchRenderer();

  // Kept for the effect; no refresh reads it.
  RendererTransition second_transition;
};

// --- texture members ------------------------------------------------------------------------

// Plain copy: matrices M and P, far fade copied.
class TextureEffectRenderer : public StateRenderer<TextureMaterial> {
 public:
  using StateRenderer::StateRenderer;

  TextureMaterial* GetTextureState() { return GetState(); }

 protected:
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
};

// --- indoor members ------------------------------------------------------------------------

// Indoor refresh: matrices local x M (or Mh with kRefreshRaised) and local x
// P (or Ph); colour alpha = base alpha x opacity; with kRefreshCopiesValue
// the block's second per-effect value into the render state.
class IndoorEffectRenderer : public StateRenderer<AreaColorMaterial> {
 public:
  using StateRenderer::StateRenderer;

  AreaColorMaterial* GetAreaState() { return GetState(); }

 protected:
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
};

// Index colour: matrices local x (Mh when the selector is set, else M) and
// likewise with Ph or P; with kRefreshAlwaysUnscaled always M and P.
class IndoorIndexColorRenderer : public StateRenderer<IndoorIndexColorMaterial> {
 public:
  explicit IndoorIndexColorRenderer(MaterialData* material);

  IndoorIndexColorMaterial* GetIndexState() { return GetState(); }

 protected:
  IndoorIndexColorRenderer(const MaterialRow& row, MaterialData* material);
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
};

// --- the members ----------------------------------------------------------------------------

// Every member: its row (material_uniforms.h) and its family.
extern const MaterialRow kPipelineLineRow;
extern const MaterialRow kLitLineRow;
extern const MaterialRow kLine3DRow;
extern const MaterialRow kLowColorRow;
extern const MaterialRow kLitColorRow;
extern const MaterialRow kLitWaterRippleRow;
extern const MaterialRow kLowTextureRow;
extern const MaterialRow kLitTextureRow;
extern const MaterialRow kDoubleTextureRow;
extern const MaterialRow kLitDoubleTextureRow;
extern const MaterialRow kIndoorRoofRow;
extern const MaterialRow kIndoorWallColorRow;
extern const MaterialRow kIndoorColorRow;
extern const MaterialRow kIndoorScaledColorRow;
extern const MaterialRow kIndoorLitColorRow;
extern const MaterialRow kIndoorLitNormalColorRow;
extern const MaterialRow kIndoorLitIndexColorRow;
extern const MaterialRow kIndoorLitNormalIndexColorRow;

using PipelineLineRenderer = EffectMember<LineEffectRenderer, kPipelineLineRow>;
using LitLineRenderer = EffectMember<LineEffectRenderer, kLitLineRow>;
using Line3DRenderer = EffectMember<LineEffectRenderer, kLine3DRow>;
using IndoorPipelineLineRenderer = EffectMember<IndoorLineEffectRenderer, kPipelineLineRow>;
using IndoorLitLineRenderer = EffectMember<IndoorLineEffectRenderer, kLitLineRow>;
using LowColorRenderer = EffectMember<ColorEffectRenderer, kLowColorRow>;
using LitColorRenderer = EffectMember<ColorEffectRenderer, kLitColorRow>;
using LitWaterRippleRenderer = EffectMember<WaterRippleRenderer, kLitWaterRippleRow>;
using LowTextureRenderer = EffectMember<TextureEffectRenderer, kLowTextureRow>;
using LitTextureRenderer = EffectMember<TextureEffectRenderer, kLitTextureRow>;
using DoubleTextureRenderer = EffectMember<TextureEffectRenderer, kDoubleTextureRow>;
using LitDoubleTextureRenderer = EffectMember<TextureEffectRenderer, kLitDoubleTextureRow>;
using IndoorRoofRenderer = EffectMember<IndoorEffectRenderer, kIndoorRoofRow>;
using IndoorWallColorRenderer = EffectMember<IndoorEffectRenderer, kIndoorWallColorRow>;
using IndoorColorRenderer = EffectMember<IndoorEffectRenderer, kIndoorColorRow>;
using IndoorScaledColorRenderer = EffectMember<IndoorEffectRenderer, kIndoorScaledColorRow>;
using IndoorLitColorRenderer = EffectMember<IndoorEffectRenderer, kIndoorLitColorRow>;
using IndoorLitNormalColorRenderer = EffectMember<IndoorEffectRenderer, kIndoorLitNormalColorRow>;
using IndoorLitIndexColorRenderer = EffectMember<IndoorIndexColorRenderer, kIndoorLitIndexColorRow>;
using IndoorLitNormalIndexColorRenderer = EffectMember<IndoorIndexColorRenderer, kIndoorLitNormalIndexColorRow>;

}  // namespace maco
