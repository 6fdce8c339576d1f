// The render items of the map-core effects: material renderers that refresh
// themselves from their effect's parameter buffer just before they are
// drawn, and that can cross-fade colours, alphas and widths between two
// styles while the map changes state.
//
// Every member fixes one technique family (its key with the pass field 0;
// the pipeline puts each pass's bits in), its vertex streams, the class of
// its render state and the values it binds. Construction, Initialize and the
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
  LineEffectMaterial();
  ~LineEffectMaterial() override;

  float base_alpha = 1.0f;
};

// Colour members (areas, blur, ripple, indoor colours).
class AreaColorMaterial : public ColorMaterialParam {
 public:
  AreaColorMaterial();
  ~AreaColorMaterial() override;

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
  TextureMaterial();
  ~TextureMaterial() override;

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
  FlowLineMaterial();
  ~FlowLineMaterial() override;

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
  ColorTableMaterial();
  ~ColorTableMaterial() override;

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
  ~IndoorIndexColorMaterial() override;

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

// --- the family base --------------------------------------------------------------------

class EffectRenderer : public vitrel::MaterialRendererBase {
 public:
  // `material` (may be null) is held for the renderer's life.
  EffectRenderer(const vitrel::MaterialKind& kind, MaterialData* material);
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

 protected:
  // Copies the block's values into the render state; true.
  virtual bool Refresh(const veld::RenderEffectParamBlock& block) = 0;

 private:
  vitrel::SmartPtr<EffectParamBufferBase> buffer_;
  uint32_t second_flags_ = 0;
  uint32_t override_flags_ = 0;
  int32_t far_fade_set_id_ = -1;
};

// --- line members ------------------------------------------------------------------------

// Line fade: matrices from the block, width factor s1 x s2; mode 1 width and
// alpha follow the progress, mode 0 with the matching state number the
// alpha, otherwise the base alpha x opacity.
class LineEffectRenderer : public EffectRenderer {
 public:
  LineEffectRenderer(const vitrel::MaterialKind& kind, MaterialData* material);
  ~LineEffectRenderer() override;

  MaterialParam* CreateRenderState() override;
  LineEffectMaterial* GetLineState();

  LineTransition transition;

 protected:
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
  // The fades after the matrices are set.
  void ApplyLineFade(const veld::RenderEffectParamBlock& block, LineEffectMaterial* state) const;
};

class PipelineLineRenderer : public LineEffectRenderer {
 public:
  explicit PipelineLineRenderer(MaterialData* material);
  ~PipelineLineRenderer() override;

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

// Indoor line fade: matrix A = (S x local) x M0, matrix B = A x (V x J).
class IndoorPipelineLineRenderer : public PipelineLineRenderer {
 public:
  explicit IndoorPipelineLineRenderer(MaterialData* material);
  ~IndoorPipelineLineRenderer() override;

  float local_transform[16];

 protected:
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
};

class LitLineRenderer : public LineEffectRenderer {
 public:
  explicit LitLineRenderer(MaterialData* material);
  ~LitLineRenderer() override;

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

class IndoorLitLineRenderer : public LitLineRenderer {
 public:
  explicit IndoorLitLineRenderer(MaterialData* material);
  ~IndoorLitLineRenderer() override;

  float local_transform[16];

 protected:
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
};

class Line3DRenderer : public LineEffectRenderer {
 public:
  explicit Line3DRenderer(MaterialData* material);
  ~Line3DRenderer() override;

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

// Flow line: segment count t, width factor s1, v scale n - s2 (or n).
class FlowLightLineRenderer : public EffectRenderer {
 public:
  FlowLightLineRenderer();
  ~FlowLightLineRenderer() override;

  MaterialParam* CreateRenderState() override;
  FlowLineMaterial* GetFlowState();

 protected:
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

// Matrices and width factor s1 only.
class DistanceColorLineRenderer : public EffectRenderer {
 public:
  DistanceColorLineRenderer();
  ~DistanceColorLineRenderer() override;

  MaterialParam* CreateRenderState() override;
  DistanceLineMaterialParam* GetDistanceState();

 protected:
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

// --- colour members ------------------------------------------------------------------------

// Colour fade: matrices local x M and local x P, far fade copied; mode 1
// the colour follows the progress, mode 0 with the matching state number
// the alpha.
class ColorEffectRenderer : public EffectRenderer {
 public:
  ColorEffectRenderer(const vitrel::MaterialKind& kind, MaterialData* material);
  ~ColorEffectRenderer() override;

  MaterialParam* CreateRenderState() override;
  AreaColorMaterial* GetAreaState();

  RendererTransition transition;

 protected:
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
  // Binds the far-fade block into the vertex stage (after the anchor rule).
  static void BindFarFade(vitrel::TechniquePass* pass, const MaterialParam* state);
};

class LowColorRenderer : public ColorEffectRenderer {
 public:
  explicit LowColorRenderer(MaterialData* material);
  ~LowColorRenderer() override;

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

class LitColorRenderer : public ColorEffectRenderer {
 public:
  explicit LitColorRenderer(MaterialData* material);
  ~LitColorRenderer() override;

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

class BlurColorRenderer : public ColorEffectRenderer {
 public:
  explicit BlurColorRenderer(MaterialData* material);
  ~BlurColorRenderer() override;

  // The blur record's five values: fading parameters (four) and the offset.
  void SetBlur(const float values[5]);

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

// Ripple members: after the colour fade, the ripple offset and values.
class WaterRippleRenderer : public ColorEffectRenderer {
 public:
  WaterRippleRenderer();
  ~WaterRippleRenderer() override;

 protected:
  WaterRippleRenderer(const vitrel::MaterialKind& kind);
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

class LitWaterRippleRenderer : public WaterRippleRenderer {
 public:
  LitWaterRippleRenderer();
  ~LitWaterRippleRenderer() override;
};

// Colour-table fade over the 64 entries.
class PolygonBatchRenderer : public EffectRenderer {
 public:
  PolygonBatchRenderer();
  ~PolygonBatchRenderer() override;

  MaterialParam* CreateRenderState() override;
  ColorTableMaterial* GetTableState();

  RendererTransition transition;

 protected:
  explicit PolygonBatchRenderer(const vitrel::MaterialKind& kind);
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

class LitPolygonBatchRenderer : public PolygonBatchRenderer {
 public:
  LitPolygonBatchRenderer();
  ~LitPolygonBatchRenderer() override;

  // Kept for the effect; no refresh reads it.
  RendererTransition second_transition;

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

// --- texture members ------------------------------------------------------------------------

// Plain copy: matrices M and P, far fade copied.
class TextureEffectRenderer : public EffectRenderer {
 public:
  TextureEffectRenderer(const vitrel::MaterialKind& kind, MaterialData* material);
  ~TextureEffectRenderer() override;

  MaterialParam* CreateRenderState() override;
  TextureMaterial* GetTextureState();

 protected:
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
};

class LowTextureRenderer : public TextureEffectRenderer {
 public:
  explicit LowTextureRenderer(MaterialData* material);
  ~LowTextureRenderer() override;

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

class LitTextureRenderer : public TextureEffectRenderer {
 public:
  explicit LitTextureRenderer(MaterialData* material);
  ~LitTextureRenderer() override;

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

class DoubleTextureRenderer : public TextureEffectRenderer {
 public:
  explicit DoubleTextureRenderer(MaterialData* material);
  ~DoubleTextureRenderer() override;

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

class LitDoubleTextureRenderer : public TextureEffectRenderer {
 public:
  explicit LitDoubleTextureRenderer(MaterialData* material);
  ~LitDoubleTextureRenderer() override;

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

// --- indoor members ------------------------------------------------------------------------

// Indoor refresh: matrices local x M (or Mh when scaled) and local x P (or
// Ph); colour alpha = base alpha x opacity; with `copies_value` the block's
// second per-effect value into the render state.
class IndoorEffectRenderer : public EffectRenderer {
 public:
  IndoorEffectRenderer(const vitrel::MaterialKind& kind, MaterialData* material, bool scaled, bool copies_value);
  ~IndoorEffectRenderer() override;

  MaterialParam* CreateRenderState() override;
  AreaColorMaterial* GetAreaState();

 protected:
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
  // m_g_color and, when `bloom`, m_g_bloomColor in the pixel stage.
  static void BindColors(vitrel::TechniquePass* pass, const AreaColorMaterial* state, bool bloom);

 private:
  bool scaled_;
  bool copies_value_;
};

class IndoorRoofRenderer : public IndoorEffectRenderer {
 public:
  explicit IndoorRoofRenderer(MaterialData* material);
  ~IndoorRoofRenderer() override;

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

class IndoorWallColorRenderer : public IndoorEffectRenderer {
 public:
  explicit IndoorWallColorRenderer(MaterialData* material);
  ~IndoorWallColorRenderer() override;

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

class IndoorColorRenderer : public IndoorEffectRenderer {
 public:
  explicit IndoorColorRenderer(MaterialData* material);
  ~IndoorColorRenderer() override;

 protected:
  IndoorColorRenderer(MaterialData* material, bool scaled);
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

class IndoorScaledColorRenderer : public IndoorColorRenderer {
 public:
  explicit IndoorScaledColorRenderer(MaterialData* material);
  ~IndoorScaledColorRenderer() override;
};

class IndoorLitColorRenderer : public IndoorEffectRenderer {
 public:
  explicit IndoorLitColorRenderer(MaterialData* material);
  ~IndoorLitColorRenderer() override;

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

class IndoorLitNormalColorRenderer : public IndoorEffectRenderer {
 public:
  explicit IndoorLitNormalColorRenderer(MaterialData* material);
  ~IndoorLitNormalColorRenderer() override;

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

// Index colour: matrices local x (Mh when the selector is set, else M) and
// likewise with Ph or P.
class IndoorIndexColorRenderer : public EffectRenderer {
 public:
  explicit IndoorIndexColorRenderer(MaterialData* material);
  ~IndoorIndexColorRenderer() override;

  MaterialParam* CreateRenderState() override;
  IndoorIndexColorMaterial* GetIndexState();

 protected:
  IndoorIndexColorRenderer(const vitrel::MaterialKind& kind, MaterialData* material, bool always_unscaled);
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;

 private:
  bool always_unscaled_ = false;
};

class IndoorLitIndexColorRenderer : public IndoorIndexColorRenderer {
 public:
  explicit IndoorLitIndexColorRenderer(MaterialData* material);
  ~IndoorLitIndexColorRenderer() override;
};

// Always M and P.
class IndoorLitNormalIndexColorRenderer : public IndoorIndexColorRenderer {
 public:
  explicit IndoorLitNormalIndexColorRenderer(MaterialData* material);
  ~IndoorLitNormalIndexColorRenderer() override;

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) override;
};

}  // namespace maco
