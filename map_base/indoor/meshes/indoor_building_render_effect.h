// The render effects of indoor buildings (data type 1002). The base fixes
// the per-floor operations and their order, keeps the floor being laid
// out and implements what both variants share: the roof and outline
// binders, the draw-range step and the three colour renderer factories.
// The general variant draws unlit, the light variant replaces the colour
// factories and the roof pass with lit renderers.
//
// In floor mode the effect draws the floors of an indoor floor mesh (per
// floor: floor areas, sides, roofs, outlines); in overview mode four passes
// of model parts of an overview building.
//
// Logic thread, layout pass only.
#pragma once

#include <stdint.h>

#include <map>
#include <vector>

#include "map_base/core/effect/render_effect_base.h"
#include "map_base/core/effect/render_style.h"
#include "map_base/core/item/effect_material_renderers.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/indoor/meshes/indoor_effect_constants.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class LayoutParameter;
class RenderSystem;
}  // namespace vitrel

namespace maco {

class IndoorFloorMesh;
class IndoorBuildingRenderStyle;
class RenderBatchSet;
struct AreaLayoutParams;

// The render data of floor mode: the floor mesh of a tile (not owned).
class IndoorFloorRenderData : public EffectRenderData {
 public:
  explicit IndoorFloorRenderData(IndoorFloorMesh* mesh = nullptr) : mesh(mesh) {}
  ~IndoorFloorRenderData() override;

  IndoorFloorMesh* mesh;
};

// One vertex stream of a model part's mesh in the tile's shared buffer.
struct IndoorStreamRecord {
  uint32_t stride = 0;
  uint32_t offset = 0;
};

// A model part of an overview building: its mesh's stream records (the
// index stream is the tile's index buffer) and its draw ranges.
struct IndoorModelPart {
  std::vector<IndoorStreamRecord> streams;
  std::vector<DrawRange> ranges;
};

// The render data of overview mode (the box is the world box).
class IndoorOverviewRenderData : public EffectRenderData {
 public:
  IndoorOverviewRenderData();
  ~IndoorOverviewRenderData() override;

  uint8_t overview_flag = 0;
  int32_t overview_count = 0;
  std::vector<IndoorModelPart> first;
  std::vector<IndoorModelPart> second;
  std::vector<IndoorModelPart> third;
  std::map<int64_t, IndoorModelPart> by_id;
};

// The style of overview buildings: one parameter block per pass.
class IndoorOverviewStyle : public RenderStyle {
 public:
  IndoorOverviewStyle();
  ~IndoorOverviewStyle() override;

  float blocks[kIndoorOverviewPasses][kIndoorOverviewBlockFloats] = {};
};

// The layer's current indoor node (the layout parameter's current item).
class IndoorNode : public EffectLayoutItem {
 public:
  IndoorNode(int8_t floor_count = 0, int8_t floor_number = 0) : floor_count(floor_count), floor_number(floor_number) {}
  ~IndoorNode() override;

  int8_t floor_count;
  int8_t floor_number;
};

class IndoorBuildingRenderEffect : public RenderEffectBase {
 public:
  // Releases the three colour materials, then the base.
  ~IndoorBuildingRenderEffect() override;

  // Per-floor passes over the current floor (layout fields, style).
  virtual void RenderSides(const EffectLayoutFields& fields, const IndoorBuildingRenderStyle* style) = 0;
  virtual void RenderRoofs(const EffectLayoutFields& fields, const IndoorBuildingRenderStyle* style) = 0;
  virtual void RenderOutlines(const EffectLayoutFields& fields, const IndoorBuildingRenderStyle* style) = 0;
  // Binders of the current floor's ranges; false (no index buffer bound)
  // when the floor has no range in the block.
  virtual bool BindRoofGeometry(RenderBatchSet* buffers, vitrel::Renderer* renderer);
  virtual bool BindOutlineGeometry(RenderBatchSet* buffers, vitrel::Renderer* renderer);
  virtual bool BindSideGeometry(RenderBatchSet* buffers, vitrel::Renderer* renderer) = 0;
  // New renderers over the effect's colour materials (null without a
  // framework).
  virtual vitrel::SmartPtr<EffectRenderer> CreateWallColorRenderer(vitrel::Framework* framework);
  virtual vitrel::SmartPtr<EffectRenderer> CreateColorRenderer(vitrel::Framework* framework);
  virtual vitrel::SmartPtr<EffectRenderer> CreateScaledColorRenderer(vitrel::Framework* framework);
  virtual void GetRenderStatePresets(vitrel::Framework* framework, int32_t* blend, int32_t* depth) = 0;

  // Index buffer, then draw part 0 as (primitive, first index, count).
  static void BindRange(vitrel::Renderer* renderer, vitrel::IndexBuffer* indexes, int32_t primitive, uint32_t first,
                        uint32_t count);

  int32_t GetCurrentFloor() const { return current_floor_; }
  void SetCurrentFloor(int32_t floor) { current_floor_ = floor; }
  // The bound floor mesh, or null.
  IndoorFloorMesh* GetFloorMesh() const;

 protected:
  IndoorBuildingRenderEffect();
  // Stream 0 over the first region and the floor's range of `block`.
  bool BindFirstRegion(RenderBatchSet* buffers, vitrel::Renderer* renderer, int32_t block, int32_t primitive);
  // The current floor's index range of `block` in `mesh` as draw part 0;
  // false when the floor has no such range.
  bool BindFloorBlock(RenderBatchSet* buffers, vitrel::Renderer* renderer, const IndoorFloorMesh& mesh, int32_t block,
                      int32_t primitive);

  int32_t current_floor_ = 0;
  vitrel::SmartPtr<MaterialData> wall_color_material_;
  vitrel::SmartPtr<MaterialData> color_material_;
  vitrel::SmartPtr<MaterialData> scaled_color_material_;
};

// How one per-floor item is laid out (sides, roofs, outlines).
struct IndoorFloorItemPlan;

class IndoorBuildingRenderEffectGeneral : public IndoorBuildingRenderEffect {
 public:
  IndoorBuildingRenderEffectGeneral();
  ~IndoorBuildingRenderEffectGeneral() override;

  void Layout(vitrel::LayoutParameter* parameter) override;
  // Layout with the fields the layout parameter carries.
  void LayoutFields(EffectLayoutFields* fields);

  void RenderSides(const EffectLayoutFields& fields, const IndoorBuildingRenderStyle* style) override;
  void RenderRoofs(const EffectLayoutFields& fields, const IndoorBuildingRenderStyle* style) override;
  void RenderOutlines(const EffectLayoutFields& fields, const IndoorBuildingRenderStyle* style) override;
  bool BindSideGeometry(RenderBatchSet* buffers, vitrel::Renderer* renderer) override;
  // Blend 13 and depth 7 whatever the framework's states.
  void GetRenderStatePresets(vitrel::Framework* framework, int32_t* blend, int32_t* depth) override;

  virtual void RenderFloorAreas(const EffectLayoutFields& fields, const IndoorBuildingRenderStyle* style);
  virtual void LayoutFloorAreas(const EffectLayoutFields& fields, std::vector<vitrel::SmartPtr<EffectRenderer>>* out,
                                vitrel::RenderSystem* render_system, const IndoorBuildingRenderStyle* style,
                                float alpha_scale);
  // Model-part renderers, prepared and bound to the part's geometry.
  virtual vitrel::SmartPtr<EffectRenderer> CreatePartRenderer(vitrel::Framework* framework, RenderBatchSet* buffers,
                                                              const IndoorModelPart& part, const DrawRange& range);
  virtual vitrel::SmartPtr<EffectRenderer> CreatePartRendererB(vitrel::Framework* framework, RenderBatchSet* buffers,
                                                               const IndoorModelPart& part, const DrawRange& range);
  virtual vitrel::SmartPtr<EffectRenderer> CreateBarePartRenderer(vitrel::Framework* framework);

  virtual bool IsLit() const { return false; }

 protected:
  // The roof pass of both variants with the variant's base order and
  // adjustment.
  void RenderRoofItems(const EffectLayoutFields& fields, const IndoorBuildingRenderStyle* style, int32_t base_order,
                       bool adjust_order);
  // One per-floor item of the current floor.
  void LayFloorItem(const EffectLayoutFields& fields, const IndoorBuildingRenderStyle* style,
                    const IndoorFloorItemPlan& plan);
  // The overview passes (four model-part passes).
  void RenderOverview(const EffectLayoutFields& fields, const IndoorOverviewRenderData& data);
  // Binds a model part's streams, the index buffer and its first range.
  static void BindPartGeometry(vitrel::Renderer* renderer, RenderBatchSet* buffers, const IndoorModelPart& part,
                               const DrawRange& range);

  vitrel::SmartPtr<MaterialData> part_material_;
  vitrel::DepthStencilDesc area_depth_stencil_;
  vitrel::DepthStencilDesc overview_depth_stencil_;
  BlendSource overview_blend_;
};

class IndoorBuildingLightRenderEffectGeneral : public IndoorBuildingRenderEffectGeneral {
 public:
  IndoorBuildingLightRenderEffectGeneral();
  // Releases materials 29, 33, 124 and 125, then the general variant.
  ~IndoorBuildingLightRenderEffectGeneral() override;

  void RenderRoofs(const EffectLayoutFields& fields, const IndoorBuildingRenderStyle* style) override;
  bool BindSideGeometry(RenderBatchSet* buffers, vitrel::Renderer* renderer) override;
  vitrel::SmartPtr<EffectRenderer> CreateWallColorRenderer(vitrel::Framework* framework) override;
  vitrel::SmartPtr<EffectRenderer> CreateColorRenderer(vitrel::Framework* framework) override;
  vitrel::SmartPtr<EffectRenderer> CreateScaledColorRenderer(vitrel::Framework* framework) override;
  vitrel::SmartPtr<EffectRenderer> CreatePartRenderer(vitrel::Framework* framework, RenderBatchSet* buffers,
                                                      const IndoorModelPart& part, const DrawRange& range) override;
  vitrel::SmartPtr<EffectRenderer> CreatePartRendererB(vitrel::Framework* framework, RenderBatchSet* buffers,
                                                       const IndoorModelPart& part, const DrawRange& range) override;
  vitrel::SmartPtr<EffectRenderer> CreateBarePartRenderer(vitrel::Framework* framework) override;
  bool IsLit() const override { return true; }

 private:
  vitrel::SmartPtr<MaterialData> lit_wall_color_material_;
  vitrel::SmartPtr<MaterialData> lit_scaled_color_material_;
  vitrel::SmartPtr<MaterialData> lit_part_material_;
  vitrel::SmartPtr<MaterialData> lit_normal_part_material_;
};

}  // namespace maco
