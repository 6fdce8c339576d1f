// The layout rules of polygon sub-resources. When the style or the level
// changes, UpdateStyleData installs the style record of the level, a render
// style of the record's effect type and the light style; every frame Apply
// rebuilds the sub-resource's render items into its render state's queue
// set (or reuses the queued ones) and hands them to the layout parameter.
// The batch rule draws a multi-style sub-resource as a sequence of index
// ranges, one per visible style, merging neighbouring ranges that share a
// light style and a buffer block.
//
// Logic thread (the grid's style update and the layout pass).
#pragma once

#include <stdint.h>

#include <unordered_map>

#include "map_base/areas/polygon/polygon_sub_resource.h"
#include "map_base/core/effect/render_style.h"
#include "map_base/core/layout/layout_render_style.h"
#include "map_base/core/layout/layout_rule.h"
#include "render/base/ref_counted.h"

namespace maco {

// The render style of a polygon sub-resource: the rules' render style with
// the area style the area effects read, made for the record's effect type
// and brought up to date from the style table's area entry. The batch
// variant keeps a light style per style pair.
class PolygonRenderStyle : public LayoutRenderStyle {
 public:
  // `variant` 0 for plain sub-resources, 1 for the batch variant.
  PolygonRenderStyle(uint64_t style_key, int32_t effect_type, int32_t variant);
  ~PolygonRenderStyle() override;

  // The area style takes the area entry of the parameter's record (when
  // the parameter's table is a polygon style table).
  void UpdateFromParameter(const MapStyleParameter& parameter) override;
  // The plain variant once it has its area style, the batch variant once
  // one style pair has its own.
  bool IsReady() const override;

  // The style the effects read (an area style), or null.
  RenderStyle* GetAreaStyle() const { return area_style_.Get(); }
  int32_t GetVariant() const { return variant_; }
  // The batch variant's style pairs: an area style each (made on first
  // use, brought up to date from the parameter's area entry), the area
  // entry it was last given and the light style.
  void UpdatePair(uint64_t pair, const MapStyleParameter& parameter);
  RenderStyle* GetPairAreaStyle(uint64_t pair) const;
  const RenderStyleRecord* GetPairAreaEntry(uint64_t pair) const;
  void SetPairLightStyle(uint64_t pair, StyleObject* light);
  StyleObject* GetPairLightStyle(uint64_t pair) const;
  // Marked when a batch update installed at least one pair.
  void SetUpdated(bool updated) { updated_ = updated ? 1 : 0; }
  bool IsUpdated() const { return updated_ != 0; }
  // The style id of the areas' chapter.
  uint32_t GetStyleId() const { return style_id_; }
  void SetStyleId(uint32_t id) { style_id_ = id; }
  // Whether the render items were last built while a style change ran:
  // they carry the blend of that frame's progress.
  bool WasBuiltInStyleChange() const { return built_in_change_ != 0; }
  void SetBuiltInStyleChange(bool in_change) { built_in_change_ = in_change ? 1 : 0; }
  // The redraw flag of the special styles (boolean 152).
  bool GetRedrawFlag() const { return redraw_ != 0; }
  void SetRedrawFlag(bool redraw) { redraw_ = redraw ? 1 : 0; }

 private:
  int32_t variant_;
  vitrel::SmartPtr<RenderStyle> area_style_;
  struct PairStyle {
    vitrel::SmartPtr<RenderStyle> area;
    const RenderStyleRecord* entry = nullptr;
    vitrel::SmartPtr<StyleObject> light;
  };
  std::unordered_map<uint64_t, PairStyle> pairs_;
  uint8_t updated_ = 0;
  uint8_t redraw_ = 0;
  uint8_t built_in_change_ = 0;
  uint32_t style_id_ = 0;
};

// The creator of the area styles the polygon render styles hold (variant ->
// new style; null: none). Installed with the polygon hooks.
using PolygonAreaStyleCreator = RenderStyle* (*)(int32_t variant);
void SetPolygonAreaStyleCreator(PolygonAreaStyleCreator creator);

class BmdPolygonLayoutRule : public LayoutRule {
 public:
  BmdPolygonLayoutRule() = default;
  ~BmdPolygonLayoutRule() override {}

  // Rebuilds when NeedsRebuild answers true (the queue set cleared first),
  // else marks the layout state reported when the queue set is not empty;
  // then hands the queue set to the layout parameter.
  vitrel::RendererQueue* Apply(MapLayoutParameter* parameter) override;
  void BuildRenderItems(MapLayoutParameter* parameter) override;
  bool UpdateStyleData(MapStyleParameter& parameter) override;
  // Also true in every frame of a style change and once after it: the
  // items carry their colours blended at the progress they were built at.
  bool NeedsRebuild(MapLayoutParameter* parameter) override;

 protected:
  // The render style and effect once the style is ready; null otherwise.
  PolygonRenderStyle* PrepareStyle(MapLayoutParameter* parameter, BmdPolygonSubResource* sub, int32_t variant);
  // Lays one batch (or one index range of it) out through `effect` into the
  // render state's queue set.
  void LayoutChunk(MapLayoutParameter* parameter, BmdPolygonSubResource* sub, PolygonRenderStyle* style,
                   vitrel::RefCounted* effect, size_t batch, const StyleKeyIboInfo* range);
  // Installs the light style of a candidate (or the record's) on `style`
  // as the shared base does.
  void ApplyLight(MapLayoutParameter* parameter, PolygonRenderStyle* style, StyleObject* candidate);
};

class BmdPolygonBatchLayoutRule : public BmdPolygonLayoutRule {
 public:
  BmdPolygonBatchLayoutRule() = default;
  ~BmdPolygonBatchLayoutRule() override {}

  void BuildRenderItems(MapLayoutParameter* parameter) override;
  bool UpdateStyleData(MapStyleParameter& parameter) override;

  // One style pair of a batch variant; the last three arguments carry the
  // previous light style, visible range and buffer block from call to call.
  bool DoUpdateBatchStyleData(MapStyleParameter& parameter, uint64_t pair, const PolygonStyleKeyInfo* key_info,
                              const StyleKeyIboInfo* entry, StyleObject*& previous_light,
                              StyleKeyIboInfo*& previous_range, int32_t& previous_block);
};

}  // namespace maco
