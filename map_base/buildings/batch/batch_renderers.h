// The render items of the building and vector-component effects: batch
// renderers that draw one batch mesh with one item, picking one draw range
// per pass from their list of range lists, and the window-wall renderer.
// Before each draw, on the render thread, they take the tile's matrices,
// light switch, height bands and far fade from the read block of the
// effect's light parameter buffer (LightParamBlock).
//
// Range selection (IsReady): the renderer's selection word (set by the
// render engine per pass) picks the list by bits 2-4 and the range by bits
// 5-7: no bit of the group set gives 0, else the middle bit 1, else the
// high bit 2, else 0; each index is capped at the last list or range. A
// selected range with count 0 skips the pass; an empty list of lists (or an
// empty chosen list) has no range and also skips it.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/core/item/effect_material_renderers.h"
#include "map_base/core/item/render_item_contract.h"
#include "render/scene/material_param.h"

namespace vitrel {
class RenderGeometry;
}  // namespace vitrel

namespace maco {

class LightParamBlock;

// Colours per batch palette (one per building part).
inline constexpr int32_t kBatchPaletteSize = 5;
// Vertex streams of the five-stream batch techniques: position, normal,
// colour index (the part stream), texture coordinate, tangent.
inline constexpr uint8_t kBatchRendererStreams = 5;
inline constexpr uint8_t kRangedBatchBaseStreams = 3;
inline constexpr uint8_t kWindowWallStreams = 4;

// Selection word groups: list bits 2-4, range bits 5-7.
inline constexpr uint32_t kSelectListMask = 0x1C;
inline constexpr uint32_t kSelectListSecond = 0x08;
inline constexpr uint32_t kSelectListThird = 0x10;
inline constexpr uint32_t kSelectRangeMask = 0xE0;
inline constexpr uint32_t kSelectRangeSecond = 0x40;
inline constexpr uint32_t kSelectRangeThird = 0x80;
// The selection word of a new renderer (none of the bits 2-7 set).
inline constexpr uint32_t kBatchNewSelectionWord = 2;

// The list (or range) index a selection word gives for one group, before
// capping.
uint32_t SelectionIndex(uint32_t word, uint32_t group_mask, uint32_t second_bit, uint32_t third_bit);

// Makes `geometry` one part drawing `primitives` primitives of
// `primitive` from index `first`. The part's textures (bound at layout)
// stay: only a geometry of another part count is reset to one part.
void SetSinglePartRange(vitrel::RenderGeometry* geometry, int32_t primitive, uint32_t first, uint32_t primitives);

// The render state of the batch renderers.
class BatchRendererState : public MaterialParam {
 public:
  BatchRendererState();
  ~BatchRendererState() override;

  // world_matrix is matrix A (height scale x model), mvp_matrix matrix B.
  // The height-scale matrix (the building effect puts its z scale on the
  // diagonal; the focus renderers their model matrix).
  float height_scale_matrix[16];
  float alpha_ratio = 1.0f;
  float normal_matrix[16];
  uint8_t switch_3d = 1;
  float build_scale = 1.0f;
  float height_2d = 60.0f;
  float emissive_switch = 0.0f;
  float reduce_heights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float reduce_scales[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float normal_intensity = 1.0f;
  float wall_color_texture_switch = 0.0f;
  float normal_map_switch = 0.0f;
  float normal_z = 1.0f;
  float sub_key_colors[kBatchPaletteSize][4] = {};
  float sub_key_bloom_colors[kBatchPaletteSize][4] = {};
};

// The unlit batch renderers' state: also the scaled model-view.
class RangedBatchRendererState : public BatchRendererState {
 public:
  RangedBatchRendererState();
  ~RangedBatchRendererState() override;

  float scaled_model_view[16];
};

// The lit batch renderer's state: also the rim and specular light.
class LitBatchRendererState : public BatchRendererState {
 public:
  LitBatchRendererState();
  ~LitBatchRendererState() override;

  float rim_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float rim_strength = 0.0f;
  float rim_power = 0.0f;
  float spec_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float spec_strength = 0.0f;
};

class WindowWallRendererState : public MaterialParam {
 public:
  WindowWallRendererState();
  ~WindowWallRendererState() override;

  float window_pair[2] = {1.0f, 20.0f};
  uint32_t words_a[4] = {0, 0, 0, 0};
  float matrix[16];
  float model_view[16];
  float normal_matrix[16];
  uint32_t words_b[4] = {0, 0, 0, 0};
};

// What the range-carrying renderers share: the lists of draw ranges (one
// list per draw part, one range per style entry; DrawRange counts are index
// counts) and the selection.
class BatchRangeCarrier {
 public:
  std::vector<std::vector<DrawRange>>& RangeLists() { return range_lists_; }
  const std::vector<std::vector<DrawRange>>& RangeLists() const { return range_lists_; }

  // The range the selection word picks, or null when there is none.
  const DrawRange* SelectRange(uint32_t selection_word) const;

  // The selection word (bits 2-7 pick the range; kBatchNewSelectionWord
  // for a new renderer). Every building pass draws the primary region from
  // the first style entry on (list 0, range 0): the building effects set a
  // kept renderer back to the new word when they lay it out again; a pass
  // that wants another list or range sets the word before the draw.
  uint32_t GetSelectionWord() const { return selection_word_; }
  void SetSelectionWord(uint32_t word) { selection_word_ = word; }

 private:
  std::vector<std::vector<DrawRange>> range_lists_;
  uint32_t selection_word_ = kBatchNewSelectionWord;
};

// A batch renderer over a `State`: with a light buffer the ready test
// sets matrix A = height scale x block M and matrix B = height scale x
// block P (and, for the unlit state, the scaled model-view from the block's
// model-view) and takes the block's light values, then selects the range;
// false skips the pass.
template <class State>
class BatchRangeRenderer : public StateRenderer<State>, public BatchRangeCarrier {
 public:
  using StateRenderer<State>::StateRenderer;

  bool IsReady(vitrel::RenderDrawParameter* parameter) override;
  State* GetBatchState() { return this->GetState(); }

 protected:
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
};

extern template class BatchRangeRenderer<LitBatchRendererState>;
extern template class BatchRangeRenderer<RangedBatchRendererState>;

extern const MaterialRow kLitBatchRow;
extern const MaterialRow kBatchRow;

// The lit batch renderer (TECH_COLOR_TEXTURE_LIGHT_BATCH).
class LitBatchRenderer : public BatchRangeRenderer<LitBatchRendererState> {
 public:
  LitBatchRenderer();
  ~LitBatchRenderer() override;
};

// The unlit batch renderer (TECH_COLOR_TEXTURE_BATCH, five streams).
using BatchRenderer = EffectMember<BatchRangeRenderer<RangedBatchRendererState>, kBatchRow>;

// The window-wall renderer (TECH_WALL_WINDOW_LIGHT): matrices and the
// normal matrix from the light block; always ready.
class WindowWallRenderer : public StateRenderer<WindowWallRendererState> {
 public:
  WindowWallRenderer();
  ~WindowWallRenderer() override;

  WindowWallRendererState* GetWallState() { return GetState(); }

 protected:
  bool Refresh(const veld::RenderEffectParamBlock& block) override;
};

}  // namespace maco
