// The render effects of areas (kind 100): PolygonRenderEffect draws plain,
// textured, cross-fading, water-ripple and background-blurred areas;
// FeatureColorAreaEffect draws batches whose areas take their colours per
// feature from a colour table. Layout chooses the batch layout and fills its
// record from the render style and the engine parameters; the batch layout
// turns the record into render items, which are then finished and queued.
#pragma once

#include <stdint.h>

#include <utility>
#include <vector>

#include "map_base/areas/effect/area_param_blocks.h"
#include "map_base/areas/effect/background_texture_sources.h"
#include "map_base/core/effect/render_effect_base.h"
#include "map_base/core/effect/render_style.h"
// The render-item headers name textures without declaring them.
#include "map_base/core/item/batch_layout.h"
#include "map_base/core/item/render_item_contract.h"
#include "render/base/ref_counted.h"
#include "render/system/render_states.h"
#include "render/system/texture.h"

namespace vitrel {
class Framework;
class LayoutParameter;
class Texture;
}  // namespace vitrel

namespace maco {

class AreaRenderStyle;
class MultiAreaRenderStyle;

// Effect argument that makes the feature-colour effect.
inline constexpr int32_t kFeatureColorEffectArgument = 1;
// Integer state 25 (effect table: the render pipeline level).
inline constexpr int32_t kIntStateEffectTable = 25;
inline constexpr int32_t kEffectTableA = 1;
inline constexpr int32_t kEffectTableBBit = 0x10;
// Engine parameters and states the area effects read.
inline constexpr int32_t kFloatParamStyleProgress = 5;
inline constexpr int32_t kFloatParamRippleFirst = 49;
inline constexpr int32_t kFloatParamRipplePeriod = 51;
inline constexpr int32_t kRippleValueCount = 4;
inline constexpr int32_t kBoolStateTextureGate = 22;
// Feature classes of water areas.
inline constexpr uint32_t kWaterAreaClasses[] = {873483808u, 873473808u};
// Base orders of the command tokens.
inline constexpr int32_t kPolygonBaseOrder = 101004;
inline constexpr int32_t kFeatureColorBaseOrder = 101005;
// Alpha above which a colour counts as opaque.
inline constexpr float kOpaqueAlpha = 0.99f;
// Bit of the layout parameter's pass kind that enables area layout.
inline constexpr int32_t kAreaPassBit = 1;
// Blur entry of the light style the area effect uses.
inline constexpr int32_t kAreaBlurEntry = 0;

// The batch layout an area tile gets.
enum class AreaLayoutKind : int32_t { kNone = -1, kFadeTextured = 0, kTextured = 1, kPlain = 2, kBlur = 3 };

// The textures an area layout draws with (current first), as the style
// holds them.
struct AreaLayoutTextures {
  vitrel::RefCounted* textures[2] = {nullptr, nullptr};
  int32_t count = 0;
};

// The texture of a texture object as the texture component hands it out (a
// texture resource, or a render texture for a numbered one), or null.
vitrel::Texture* AreaTextureOf(vitrel::RefCounted* texture);

class PolygonRenderEffect : public RenderEffectBase {
 public:
  // `table_b` selects the lit renderers (with a blur layout).
  explicit PolygonRenderEffect(bool table_b);
  // Releases the blur texture, then the ripple texture, then the base.
  ~PolygonRenderEffect() override;

  void Layout(vitrel::LayoutParameter* parameter) override;
  // Layout with the fields the layout parameter carries.
  void LayoutFields(EffectLayoutFields* fields);

  bool IsTableB() const { return table_b_; }
  RippleTextureSource& GetRippleSource() { return ripple_; }
  BackgroundNoiseHelper& GetNoiseHelper() { return noise_; }
  // The far-fade values and colour of the last layout's items; whether the
  // far-fade record was found (without it the items keep their defaults).
  const FarFadeBlock& GetFarFade() const { return far_fade_; }
  bool IsFarFadeFound() const { return far_fade_found_; }
  const RgbaColor& GetFarFadeColor() const { return far_fade_color_; }
  bool GetFarFadeEnable() const { return far_fade_enable_ != 0; }

 protected:
  // Runs the batch layout of `kind` over the bound render data and
  // finishes and queues each item. Table A has no blur layout: Layout
  // gives such tiles the plain layout instead.
  virtual void RunLayout(AreaLayoutKind kind, const AreaLayoutParams& params, const AreaLayoutTextures& textures,
                         const EffectLayoutFields& fields);

 private:
  void FillUntextured(const AreaRenderStyle& style, const EffectLayoutFields& fields, float t, bool alpha_scale,
                      AreaLayoutParams* params, AreaLayoutKind* kind);

  bool table_b_;
  RippleTextureSource ripple_;
  BackgroundNoiseHelper noise_;
  BlendSource opaque_blend_;
  vitrel::DepthStencilDesc stencil_;
  FarFadeBlock far_fade_;
  bool far_fade_found_ = false;
  RgbaColor far_fade_color_;
  uint8_t far_fade_enable_ = 0;
};

// The per-feature colour table of a layout pass.
struct FeatureColorTable {
  std::vector<RgbaColor> colors;
  std::vector<RgbaColor> far_fade_colors;
  std::vector<uint8_t> far_fade_enables;
  // Multi-area key -> index in the table.
  std::vector<std::pair<uint64_t, int32_t>> feature_map;

  // The index of `key`, or -1.
  int32_t IndexOf(uint64_t key) const;
  size_t FeatureCount() const { return feature_map.size(); }
};

// The values of a feature-colour layout.
struct FeatureColorParams {
  std::vector<RgbaColor> colors;
  std::vector<RgbaColor> far_fade_colors;
  std::vector<uint8_t> far_fade_enables;
  std::vector<RgbaColor> from_colors;
  std::vector<RgbaColor> to_colors;
  uint8_t pattern = 0;
  float second_opacity = 0.0f;
  int32_t color_mode = -1;
  float progress = 0.0f;
  bool opaque = false;
  RenderStateOverrides overrides;
};

class FeatureColorAreaEffect : public RenderEffectBase {
 public:
  explicit FeatureColorAreaEffect(bool table_b);
  ~FeatureColorAreaEffect() override;

  void Layout(vitrel::LayoutParameter* parameter) override;
  void LayoutFields(EffectLayoutFields* fields);
  bool IsTableB() const { return table_b_; }

 protected:
  // Makes the feature-colour item of the bound render data, finishes and
  // queues it.
  virtual void RunLayout(const FeatureColorParams& params, const EffectLayoutFields& fields);

 private:
  bool table_b_;
  BlendSource opaque_blend_;
  vitrel::DepthStencilDesc stencil_;
};

// The factory of kind 100: the table B effects (the lit renderers) when
// `table_b`, else the table A ones; argument 1 gives the feature-colour
// effect. Each of the creator selector's tables holds it with its own
// table, so an area effect goes with the table the selector installed for
// the pipeline level (integer state 25) as the line effects made beside it
// do, on the logic thread and the map workers alike. It reads and writes no
// state. The caller owns the reference.
RenderEffectBase* CreateAreaRenderEffect(bool table_b, int32_t argument);

}  // namespace maco
