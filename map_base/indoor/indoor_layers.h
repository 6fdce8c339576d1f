// The layers and the layout node both indoor plugins draw through. Each of
// the five layer classes (floor areas, roads, shops, side walls, roofs)
// feeds one `maco::IndoorLayoutNode` and tells it its content kind; every
// frame the node lays out the floors of the scene's buildings: the
// candidate buildings at their chosen floors, then the active building
// with the floor-switch animation (StepIndoorFloorSwitch) and the building
// the switch moves away from. Which floors a node emits at which heights
// comes from PlanIndoorFloors; each emitted sub-resource is styled and
// prepared by the render effect of its kind and recorded with the context
// it was laid out in, for the renderers that draw it.
//
// Logic thread, during culling (layers) and layout (the node).
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/core/config/map_core_layer.h"
#include "map_base/indoor/indoor_floor_data.h"
#include "map_base/indoor/indoor_layout_node.h"
#include "map_base/indoor/indoor_record_constants.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class LayoutParameter;
class RenderObjectCommiter;
}  // namespace vitrel

namespace maco {

class IndoorBuildingManager;
class IndoorEffectHolder;
class IndoorSubResource;
class IndoorShopBatch;
class IndoorShopBatchMaterial;
class SeniorIndoorFloorGrid;
class SeniorIndoorSceneState;
class SeniorIndoorScene;
class StyleItem;

// Layer type codes.
inline constexpr int32_t kIndoorFloorLayerType = 44;
inline constexpr int32_t kIndoorShopLayerType = 45;
inline constexpr int32_t kIndoorSideLayerType = 46;
inline constexpr int32_t kIndoorRoofLayerType = 47;
inline constexpr int32_t kIndoorRoadLayerType = 48;

// The kind bits of the layout context's flags word (bits 20 to 23).
inline constexpr uint32_t kIndoorKindBitsAreas = 0;
inline constexpr uint32_t kIndoorKindBitsShops = 1;
inline constexpr uint32_t kIndoorKindBitsSides = 2;
inline constexpr uint32_t kIndoorKindBitsRoads = 4;
inline constexpr uint32_t kIndoorKindBitsShift = 20;
// The two road passes.
inline constexpr int32_t kIndoorRoadPassFirst = 2;
inline constexpr int32_t kIndoorRoadPassSecond = 4;
// Boolean engine parameter 133: storeys get a slab between them.
inline constexpr int32_t kIndoorParamStoreySlab = 133;

// The five colours a floor area, road, side wall or roof draw batch takes
// from its style record: a part style's own, a region's or line's fill (a
// line's stroke without fill) five times. False for another record.
bool IndoorDrawColors(const StyleItem& record, uint32_t colors[kIndoorColorEntries]);

// What the render effects read while a sub-resource is laid out.
struct IndoorLayoutContext {
  float height = 0.0f;
  float alpha = 1.0f;
  bool is_active = false;
  bool animating = false;
  int16_t chosen_floor = kIndoorNoFloor;
  bool is_chosen = true;
  bool no_roofs = true;
  bool is_side = false;
  bool map_time_zero = false;
  uint64_t grid_key = 0;
  uint32_t flags = 0;
  int32_t origin[2] = {0, 0};
  double position[2] = {0.0, 0.0};
  int32_t pass = 0;

  uint32_t KindBits() const { return (flags >> kIndoorKindBitsShift) & 0xFu; }
  void SetKindBits(uint32_t bits) {
    flags = (flags & ~(0xFu << kIndoorKindBitsShift)) | ((bits & 0xFu) << kIndoorKindBitsShift);
  }
};

// One sub-resource as the pass laid it out.
struct IndoorLayoutDraw {
  IndoorSubResource* sub_resource = nullptr;  // held by its floor grid's resource
  int32_t kind = 0;
  uint32_t kind_bits = 0;
  int16_t floor = 0;
  float height = 0.0f;
  float alpha = 1.0f;
  bool is_active = false;
  bool is_side = false;
  int32_t pass = 0;
  uint64_t grid_key = 0;
  // The building's origin in world pixels.
  int32_t origin[2] = {0, 0};
};

class IndoorLayoutNode : public MapCoreLayoutNode {
 public:
  explicit IndoorLayoutNode(vitrel::Framework* framework);
  ~IndoorLayoutNode() override;

  // Given by the node's layer when it binds to the scene.
  void Bind(IndoorBuildingManager* manager, SeniorIndoorSceneState* state, int32_t kind, int32_t scene_type);
  // While the state's show flag is set: the indoor pass, its draws
  // committed to the layout parameter, then the base layout.
  void DoLayout(vitrel::LayoutParameter* lp) override;
  // The indoor pass of one frame with a fresh context.
  void LayoutIndoor(IndoorLayoutContext* context);

  int32_t Kind() const { return kind_; }
  IndoorBuildingManager* Manager() const { return manager_.Get(); }
  // What the last pass laid out, in order.
  const std::vector<IndoorLayoutDraw>& Draws() const { return draws_; }
  // Commits the renderers of the last pass's draws through `committer`:
  // every shop batch, and every styled floor area, road (once for its two
  // passes), side wall and roof draw batch, whose floor is on the GPU; the
  // renderers are made once per material version and placed at the draw's
  // origin and height with its alpha. Answers the number of renderers
  // committed.
  int32_t CommitDraws(vitrel::RenderObjectCommiter* committer);

 private:
  void ResetContext(IndoorLayoutContext* context) const;
  void LayoutBuilding(SeniorIndoorFloorGrid* grid, IndoorLayoutContext* context);
  void LayoutPrevious(SeniorIndoorFloorGrid* previous, const IndoorSwitchDraw& draw, IndoorLayoutContext* context);
  void EmitFloor(int16_t number, size_t index, void* floor, IndoorLayoutContext* context);
  void EmitSubResource(IndoorSubResource* sub, int16_t number, IndoorLayoutContext* context);
  int32_t CommitShopBatch(const IndoorLayoutDraw& draw, vitrel::RenderObjectCommiter* committer);
  int32_t CommitDrawBatch(const IndoorLayoutDraw& draw, vitrel::RenderObjectCommiter* committer);
  // Places the holder's renderers for the draw and commits them; the
  // holder's second and later draws of one pass take renderers and a
  // parameter buffer of their own, made from `batch` and `material`.
  int32_t PlaceAndCommit(IndoorEffectHolder* holder, const IndoorShopBatch& batch,
                         const IndoorShopBatchMaterial& material, const IndoorLayoutDraw& draw,
                         vitrel::RenderObjectCommiter* committer);
  // Offers the scene's shop style overrides (none when the table is empty)
  // to the floor's shop batches.
  void ApplyShopOverrides(void* floor);
  const IndoorStyleSet* OverrideSet();

  vitrel::Framework* framework_;
  vitrel::SmartPtr<IndoorBuildingManager> manager_;
  vitrel::SmartPtr<SeniorIndoorSceneState> state_;
  int32_t kind_ = 0;
  int32_t scene_type_ = 0;
  std::vector<IndoorLayoutDraw> draws_;
  // Reused per building.
  std::vector<int32_t> numbers_;
  std::vector<int32_t> orders_;
  // The scene state's override table as the shop batches take it, rebuilt
  // when the table's version moves.
  IndoorStyleSet override_set_;
  bool override_set_built_ = false;
};

// The layer base: on binding it hands its layout node the scene's manager
// and state and its content kind.
class IndoorLayerBase : public MapCoreLayer {
 public:
  explicit IndoorLayerBase(vitrel::Framework* framework) : MapCoreLayer(framework) {}
  ~IndoorLayerBase() override;

  // Keeps the scene and binds the node; true.
  bool OnConfigured(MapCoreScene* scene) override;
  // Binds a node given after configuration, then the base hand-over.
  void SubmitLayout(vitrel::VisitorParameter* param) override;
  virtual int32_t ContentKind() const = 0;
  // The layer's type code (44 to 48), set by the plugin.
  int32_t TypeCode() const { return type_code_; }
  void SetTypeCode(int32_t code) { type_code_ = code; }

 private:
  void BindNode();

  SeniorIndoorScene* scene_ = nullptr;
  int32_t type_code_ = 0;
};

class IndoorFloorLayer : public IndoorLayerBase {
 public:
  using IndoorLayerBase::IndoorLayerBase;
  int32_t ContentKind() const override { return kIndoorContentAreas; }
};
class IndoorRoadLayer : public IndoorLayerBase {
 public:
  using IndoorLayerBase::IndoorLayerBase;
  int32_t ContentKind() const override { return kIndoorContentRoads; }
};
class IndoorShopLayer : public IndoorLayerBase {
 public:
  using IndoorLayerBase::IndoorLayerBase;
  int32_t ContentKind() const override { return kIndoorContentShops; }
};
class IndoorSideLayer : public IndoorLayerBase {
 public:
  using IndoorLayerBase::IndoorLayerBase;
  int32_t ContentKind() const override { return kIndoorContentSides; }
};
class IndoorRoofLayer : public IndoorLayerBase {
 public:
  using IndoorLayerBase::IndoorLayerBase;
  int32_t ContentKind() const override { return kIndoorContentRoofs; }
};

}  // namespace maco
