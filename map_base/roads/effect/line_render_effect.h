// The render effects of the line data types 500, 502, 504, 506 and 508: a
// road is drawn in a casing pass (layout pass kind 2, outer colour, full
// width) and a fill pass (pass kind 4, inner colour, narrower width); each
// pass of a tile becomes one render item. The effect first plans its items
// (LinePassItem: widths, colours, draw range, texture, token), then turns
// every planned item into a render item.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "map_base/core/effect/render_effect_base.h"
#include "map_base/core/item/effect_material_renderers.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/core/layout/line_render_style.h"

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace maco {

// An index range of the render data (bytes).
struct LineIndexRange {
  int32_t byte_start = 0;
  int32_t byte_count = 0;
};

// The line grid resource's members an effect reads.
struct LineRenderData {
  int32_t line_kind = 0;
  int32_t vertex_stride = 0;
  int32_t vertex_offset = 0;
  LineIndexRange indexes;
  int32_t index_size = 2;
  uint8_t three_d = 0;
  // The thin-line index range (elements).
  int32_t thin_start = 0;
  int32_t thin_count = 0;
  uint64_t id = 0;
  // 504: the casing (outer) part and the fill (inner) part.
  LineIndexRange casing_part;
  LineIndexRange fill_part;
  int32_t texture_code[2] = {0, 0};  // outer, inner
  float width_scale_base = 0;
  // 508: the two level-of-detail counts (indexes).
  int32_t lod_counts[2] = {0, 0};
};

// What one layout asks of the engine, gathered by the caller.
struct LineLayoutInput {
  int32_t pass_kind = 0;
  float engine_float2 = 1.0f;  // scale s
  float engine_float5 = 1.0f;  // transition t
  float engine_float10 = 1.0f;
  int32_t engine_state7 = 0;
  bool engine_state136 = false;
  int32_t engine_state63 = 0;
  // The tile batch record.
  uint32_t token_word = 0;
  uint32_t layer_word = 0;
  uint32_t layout_flags = 0;
  uint64_t grid_key = 0;
  bool has_parameter_buffer = false;
  // Engine float 69: the parameter block's second scale, which multiplies
  // the planned widths on the render side.
  float second_scale = 1.0f;
  // 502: the highlight (render-request flag set and id highlighted) and the
  // render-request component's alpha.
  bool highlighted = false;
  float highlight_alpha = 0;
  // The user parameters' colour table (pattern colours at 1.0).
  const RgbaColor* color_table = nullptr;
  int32_t color_table_size = 0;
};

// One planned render item.
struct LinePassItem {
  int32_t pass_kind = 0;
  bool casing = false;
  float width = 0;
  RgbaColor color;
  int32_t primitive = 0;
  int32_t first = 0;
  int32_t count = 0;
  int32_t vertex_stride = 0;
  int32_t vertex_offset = 0;
  // Texture id of the map-core texture component (-1 kept by the style).
  int32_t texture_id = -1;
  float v_scale = 0;
  float v_offset = 0;
  bool stencil = false;
  int64_t order = 0;
  int32_t level = 0;
  int64_t token_flags = 0;
  LineTransition transition;
  bool transition_filled = false;
};

// Texture id of a 504 part texture code; -1 for a code outside the table.
int32_t TexturedLineTextureId(int32_t code);

// The planned half width of a line's fill (the wide-line width rule) on
// its style's inner and outer widths, with width factor `factor` at scale
// `s`: 0 when inner <= 0; else m x 0.1 / (1 + 2 x min(g, 0.2)) x s, m the
// wider of the two, g = (outer - inner) / (2 x m) when inner < outer and
// the factor is above 0 (else 0).
float LineFillWidth(float w_in, float w_out, float factor, float s);

// Inner and outer widths of a line style.
struct LineStyleWidths {
  float inner = 0;
  float outer = 0;
};

// The style widths for which the wide-line width rule (ComputeWidth, with
// a width factor above 0) at scale `s` plans a fill `fill` and a casing
// `casing` wide, both as full widths (the planned widths are half widths).
// The rule draws a casing at most 1.4 times its fill: a wider casing is
// narrowed to that, the fill keeps its width. A casing no wider than its
// fill gives one width for both (the fill covers the casing); a width of 0
// gives no fill or no casing. Zeros for a scale that is not above 0.
LineStyleWidths LineStyleWidthsFor(float fill, float casing, float s);

class LineRenderEffect : public RenderEffectBase {
 public:
  // The texture component: a texture of an id, or null.
  using TextureSource = std::function<vitrel::SmartPtr<vitrel::RefCounted>(int32_t id)>;

  // `type`: 500, 502, 504, 506 or 508; `lit`: table B (lit renderers).
  LineRenderEffect(int32_t type, bool lit);
  ~LineRenderEffect() override;

  int32_t GetType() const { return type_; }
  bool IsLit() const { return lit_; }
  void SetStyle(LineRenderStyle* style) { style_ = style; }
  LineRenderStyle* GetStyle() const { return style_.Get(); }
  void SetTextureSource(TextureSource source) { textures_ = std::move(source); }
  void SetLineData(const LineRenderData& data) { data_ = data; }
  const LineRenderData& GetLineData() const { return data_; }

  // Plans the items of the layout parameter's effect fields and turns each
  // into a render item: the line renderer of the table (thin lines: the
  // colour renderer of material 37 or 38), bound to the tile's shared
  // buffers at the item's draw range, with its width, colour, transition,
  // texture and render states, then finished and committed.
  void Layout(vitrel::LayoutParameter* parameter) override;
  // The same on the fields themselves; the committed renderers also go to
  // `out` when given.
  void LayoutFields(EffectLayoutFields* fields, std::vector<vitrel::SmartPtr<EffectRenderer>>* out = nullptr);

  // The scaled width of a pass from the style's width transitions.
  virtual float ComputeWidth(const LineLayoutInput& input, bool casing) const;
  // The least planned width of a wide pass. With the frame's parameter
  // buffer the block scales the planned widths by the camera's world units
  // per pixel and by the second scale, so a planned width times the second
  // scale is half a line's width in pixels: the fill gets at least
  // kLineMinFillPixels across, and a casing the style shows beside its fill
  // (its rule width above the fill's) at least kLineMinCasingPixels on
  // either side of the fill as drawn; a casing without a fill is the line
  // and gets the fill's floor. 0 without a parameter buffer (the widths are
  // then in the units of the caller's line scale) and for a casing the fill
  // covers.
  float WidthFloor(const LineLayoutInput& input, bool casing) const;
  // Fills the transition settings by the style's colour mode; false when
  // the mode fills nothing.
  virtual bool FillLineTransition(const LineLayoutInput& input, LineTransition* out, const RgbaColor& current,
                                  bool casing, float width) const;
  // Inner and outer colour at t (502: alphas from the render request while
  // highlighted).
  void Colors(const LineLayoutInput& input, RgbaColor* inner, RgbaColor* outer) const;

  // The render items one layout makes, in order.
  std::vector<LinePassItem> PlanLayout(const LineLayoutInput& input);

  // 504: the scale kept by the last layout.
  float GetWidthScale() const { return width_scale_; }

 private:
  std::vector<int32_t> Passes(const LineLayoutInput& input) const;
  bool PlanWidePass(const LineLayoutInput& input, int32_t pass, LinePassItem* item);
  void PlanTexturedParts(const LineLayoutInput& input, std::vector<LinePassItem>* items);
  bool PlanThin(const LineLayoutInput& input, LinePassItem* item);
  // Ensures the style's texture slot holds a texture (fetched by id when
  // empty); false when it stays empty.
  bool EnsureTexture(vitrel::SmartPtr<vitrel::RefCounted>* slot, int32_t id);
  int64_t TokenFlags(const LineLayoutInput& input, uint32_t low_bit) const;
  vitrel::SmartPtr<EffectRenderer> MakeRenderer(const EffectLayoutFields& fields, const LinePassItem& item);

  int32_t type_;
  bool lit_;
  vitrel::SmartPtr<LineRenderStyle> style_;
  TextureSource textures_;
  LineRenderData data_;
  float width_scale_ = 0;
  uint8_t highlight_ = 0;
  vitrel::SmartPtr<MaterialData> thin_material_;
  // The stencil description of the item being made (the overrides point at
  // it while they are applied).
  vitrel::DepthStencilDesc stencil_;
};

}  // namespace maco
