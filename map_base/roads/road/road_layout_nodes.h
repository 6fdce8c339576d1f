// The road layout nodes. Each frame the framework lays a node out when the
// tile group its layer handed over holds a tile; the node collects the line
// batches of the group's ready road tiles, sorts them by their order value
// and asks their layout rules for the drawing passes in a fixed order of
// road classes, z-levels and passes, with the traffic lines of the traffic
// tiles between a road's casing and its fill. The work lists are reserved
// once and only emptied between frames.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/roads/road/road_layer_ids.h"
#include "map_base/roads/road/road_layout_items.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace vitrel {
class GraphicsResource;
}

namespace maco {

class LayoutRuleBase;
class LineBatchDraw;
class RoadSceneState;

// What the road nodes share: the layer's hand-over, the mode word, the
// traffic tile group, the work lists and the Collect / Draw / DrawTraffic
// steps.
class RoadLayoutNodeBase : public MapCoreLayoutNode {
 public:
  // Room for `batch_room` batches and `traffic_room` traffic lines.
  RoadLayoutNodeBase(vitrel::Framework* framework, size_t batch_room, size_t traffic_room);
  ~RoadLayoutNodeBase() override;

  // The layer's hand-over of this frame: its tile group, code, order word,
  // flag bytes and the scene state.
  void Submit(TileGroup* group, int32_t layer_code, int32_t order_word, uint8_t flag_a, uint8_t flag_b,
              RoadSceneState* state);
  // Forgets the last hand-over, so that the node lays nothing out until its
  // layer hands it a group again (a layer hands over only while enabled).
  void DropHandOver();

  // Lays the node out when its tile group holds a tile (the framework's
  // call); RoadLayout does the work. Every ready road grid resource of the
  // group then notes the pass (NoteReadyInLayout), which is how a host
  // learns in which frame a tile's lines first went into the render queues.
  void DoLayout(vitrel::LayoutParameter* lp) override;
  // The node's layout with a road parameter (the tile group is not empty).
  virtual void RoadLayout(RoadLayoutParameter* parameter) = 0;

  int32_t GetModeWord() const { return mode_word_; }
  void SetModeWord(int32_t mode) { mode_word_ = mode; }
  // Counted assignment; null clears.
  void SetTrafficTileGroup(TileGroup* group) { traffic_group_ = group; }
  TileGroup* GetTrafficTileGroup() const { return traffic_group_.Get(); }
  TileGroup* GetTileGroup() const { return tile_group_.Get(); }
  RoadSceneState* GetSceneState() const { return scene_state_.Get(); }
  vitrel::Framework* GetFramework() const { return framework_; }

 protected:
  // Appends the batches of the ready tiles whose class is in `class_mask`,
  // then sorts the whole list by order value (SortByOrder).
  void Collect(uint32_t class_mask, std::vector<RoadDrawBatch*>* list);
  // Every batch in order, every style entry of its render state in order:
  // the frame's style := the entry, the batch's rule lays it out. The
  // direction travels in the parameter.
  void Draw(const std::vector<RoadDrawBatch*>& list, int32_t direction, RoadLayoutParameter* parameter);
  // As Draw without setting a direction (the z-level nodes).
  void DrawPlain(const std::vector<RoadDrawBatch*>& list, RoadLayoutParameter* parameter);
  // With a traffic tile group and traffic on (runtime state "TMC"): lays out
  // the traffic lines of class `traffic_class` (or all of them, pass 0, with
  // class 0 and `all`) of every ready traffic tile, once per style entry of
  // the tile.
  void DrawTraffic(int32_t traffic_class, bool all, RoadLayoutParameter* parameter);
  // By order value, then tile key, then place in the tile (a total order of
  // the batches of road grid resources, whatever the group's order).
  static void SortByOrder(std::vector<RoadDrawBatch*>* list);
  // The batches of a ready tile: of the classes in `class_mask`, or of
  // z-level `z`. A road grid resource's line batches are drawn through
  // their render state's layout rule.
  void CollectTileClasses(vitrel::GraphicsResource* resource, uint32_t class_mask, std::vector<RoadDrawBatch*>* list);
  void CollectTileZLevel(vitrel::GraphicsResource* resource, int32_t z, std::vector<RoadDrawBatch*>* list);
  bool GetBool(int32_t id) const;
  int32_t GetInt(int32_t id) const;
  float GetFloat(int32_t id) const;

  std::vector<RoadDrawBatch*> batches_;
  std::vector<RoadTrafficLine*> traffic_lines_;

 private:
  // A line batch as the node draws it, from the node's pool (reused every
  // frame; the pool only grows), with its tile's key and its place in the
  // tile.
  RoadDrawBatch* Wrap(LayoutRuleBase* batch, uint64_t tile_key, uint32_t tile_index);
  // The layout of this frame went over the ready grid resources of the
  // tile group: each notes the frame, styled or not.
  void NoteLaidOutTiles();

  std::vector<std::unique_ptr<LineBatchDraw>> draw_pool_;
  size_t pool_used_ = 0;
  std::vector<LayoutRuleBase*> scratch_;
  vitrel::Framework* framework_;
  vitrel::SmartPtr<TileGroup> tile_group_;
  vitrel::SmartPtr<TileGroup> traffic_group_;
  vitrel::SmartPtr<RoadSceneState> scene_state_;
  int32_t mode_word_ = kRoadModeNone;
};

// "normal": roads by mode word (20 roads, 21 traffic base, 22-30 traffic
// classes).
class RoadNormalLayoutNode : public RoadLayoutNodeBase {
 public:
  static constexpr size_t kBatchRoom = 128;
  static constexpr size_t kTrafficRoom = 32;

  explicit RoadNormalLayoutNode(vitrel::Framework* framework);
  ~RoadNormalLayoutNode() override;

  void RoadLayout(RoadLayoutParameter* parameter) override;

 protected:
  // Modes 22 to 30.
  void LayoutTrafficModes(int32_t mode, RoadLayoutParameter* parameter);
  // Collects the batches of modes 20 and 21 into batches_; their direction.
  int32_t CollectRoadMode(int32_t mode);

  std::vector<RoadDrawBatch*> second_batches_;
};

// "priority_first": as "normal", but modes 20 and 21 draw both passes group
// by group of equal style priority.
class RoadPriorityFirstLayoutNode : public RoadNormalLayoutNode {
 public:
  explicit RoadPriorityFirstLayoutNode(vitrel::Framework* framework);
  ~RoadPriorityFirstLayoutNode() override;

  void RoadLayout(RoadLayoutParameter* parameter) override;

 private:
  std::vector<RoadDrawBatch*> group_;
};

// "zlevel": the z-level lists of the ready tiles, level by level, both passes.
class RoadZLevelLayoutNode : public RoadLayoutNodeBase {
 public:
  static constexpr size_t kBatchRoom = 6;

  explicit RoadZLevelLayoutNode(vitrel::Framework* framework);
  ~RoadZLevelLayoutNode() override;

  void RoadLayout(RoadLayoutParameter* parameter) override;

 private:
  std::vector<RoadDrawBatch*> levels_[kRoadZLevelCount];
};

// "after_line": the batches of road class 10, fill pass only.
class RoadAfterLineLayoutNode : public RoadLayoutNodeBase {
 public:
  static constexpr size_t kBatchRoom = 128;

  explicit RoadAfterLineLayoutNode(vitrel::Framework* framework);
  ~RoadAfterLineLayoutNode() override;

  void RoadLayout(RoadLayoutParameter* parameter) override;
};

// "tmc_zlevel": per z-level the road batches' casing, the traffic lines,
// then the fill.
class TmcZLevelLayoutNode : public RoadLayoutNodeBase {
 public:
  static constexpr size_t kBatchRoom = 6;
  static constexpr size_t kTrafficRoom = 6;

  explicit TmcZLevelLayoutNode(vitrel::Framework* framework);
  ~TmcZLevelLayoutNode() override;

  void RoadLayout(RoadLayoutParameter* parameter) override;
};

// A new road layout node for a type name ("normal", "priority_first",
// "zlevel", "after_line", "tmc_zlevel"); null for any other name. The arrow
// node belongs to the road arrows.
RoadLayoutNodeBase* CreateRoadLayoutNode(const char* type, vitrel::Framework* framework);

}  // namespace maco
