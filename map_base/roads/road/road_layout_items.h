// What the road layout nodes lay out, seen from the nodes: the batches and
// traffic lines of a ready road tile, and the road layout parameter that a
// node hands the layout rules of its batches.
//
// The road grid resource answers RoadLayoutTile; its line batches answer
// RoadDrawBatch through their render state's layout rule; traffic lines
// answer RoadTrafficLine. The nodes reach a tile through the grid's complete
// resource (only a ready tile, state 9, is laid out).
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/core/layout/layout_rule.h"
#include "render/base/ref_counted.h"
#include "render/framework/layout/layout_parameter.h"

namespace maco {

class GridBase;
class RuleBatch;
class RoadDrawBatch;
class RoadSceneState;
class RoadTrafficLine;

// One style entry of a batch's render state (or of a traffic tile): the
// entry itself and its index.
struct RoadStyleEntry {
  void* entry = nullptr;
  int32_t index = 0;
};

// The layout parameter of one road node's layout: the map-core layout
// parameter (pass, current batch, layout state with the current style entry
// and the drawn mark) with the road node's own values. The values a rule
// needs for this node's drawing (pass, draw direction, style entry, road
// mode, the scene state) travel here and nowhere else, so that nodes laid
// out on several layout threads at once never share them; in particular
// no engine parameter is written during layout.
class RoadLayoutParameter : public MapLayoutParameter {
 public:
  // Takes over the routing and context of the framework's parameter `base`
  // (its render queues, context fields, framework and camera; the map-core
  // fields too when `base` is a map-core parameter).
  explicit RoadLayoutParameter(vitrel::LayoutParameter* base);
  ~RoadLayoutParameter() override;

  vitrel::LayoutParameter* GetBase() const { return base_; }
  int32_t GetPass() const { return pass; }
  void SetPass(int32_t value) { pass = value; }
  // -1, 0 or 1: the order in which a rule walks a batch's lines.
  int32_t GetDrawDirection() const { return draw_direction_; }
  void SetDrawDirection(int32_t direction) { draw_direction_ = direction; }
  // The node's mode word minus 20.
  int32_t GetRoadMode() const { return road_mode_; }
  void SetRoadMode(int32_t mode) { road_mode_ = mode; }
  RoadDrawBatch* GetCurrentBatch() const { return current_road_batch_; }
  // Sets the road batch and the rules' current batch (its rule batch).
  void SetCurrentBatch(RoadDrawBatch* batch);
  // The current style entry (in the layout state).
  RoadStyleEntry GetStyleEntry() const;
  void SetStyleEntry(const RoadStyleEntry& entry);
  // The drawn mark the rules set in the layout state.
  uint8_t GetDrawnMark() const { return layout_state_.drawn; }
  RoadSceneState* GetSceneState() const { return scene_state_; }
  void SetSceneState(RoadSceneState* state) { scene_state_ = state; }

 private:
  vitrel::LayoutParameter* base_;
  MapLayoutState layout_state_;
  int32_t draw_direction_ = 0;
  int32_t road_mode_ = 0;
  RoadDrawBatch* current_road_batch_ = nullptr;
  RoadSceneState* scene_state_ = nullptr;
};

// A line batch of a road tile as the nodes draw it.
class RoadDrawBatch {
 public:
  virtual ~RoadDrawBatch() = default;
  // The sort key of the node's list (ascending).
  virtual float GetOrderValue() const = 0;
  // The style entries of the batch's render state, in order.
  virtual int32_t GetStyleEntryCount() const = 0;
  virtual RoadStyleEntry GetStyleEntry(int32_t index) const = 0;
  // Whether the render state has a style record, and that record's 16-bit
  // priority value (0 without one).
  virtual bool HasStyleRecord() const = 0;
  virtual uint16_t GetPriority() const = 0;
  // The batch's layout rule lays the batch out with the parameter (its
  // pass, direction and current style entry).
  virtual void Apply(RoadLayoutParameter* parameter) = 0;
  // The batch as the layout rules see it (null when it has none).
  virtual RuleBatch* GetRuleBatch() { return nullptr; }
  // Where the batch comes from: the key of its tile and its place among the
  // batches collected from that tile in one step (0 and 0 when unknown).
  // Batches of one order value are drawn in this order, so that the drawing
  // does not depend on the order of the tiles in the group.
  virtual uint64_t GetTileKey() const { return 0; }
  virtual uint32_t GetTileIndex() const { return 0; }
  // Whether the batch holds roads of the tile's traffic mapping. The
  // traffic layers draw such a road's casing and its traffic band, not its
  // fill: the band lies inside the casing where the fill would be.
  virtual bool CarriesTraffic() const { return false; }
};

// A traffic line of a traffic tile.
class RoadTrafficLine {
 public:
  virtual ~RoadTrafficLine() = default;
  // The traffic line's layout with the parameter's pass and style entry.
  virtual void Layout(RoadLayoutParameter* parameter) = 0;
};

// A ready road or traffic tile.
class RoadLayoutTile {
 public:
  virtual ~RoadLayoutTile() = default;
  // Appends the batches whose road class bit is in `class_mask`.
  virtual void CollectByClassSet(uint32_t class_mask, std::vector<RoadDrawBatch*>* out) = 0;
  // Appends the batches of z-level `z` (0..15).
  virtual void CollectZLevel(int32_t z, std::vector<RoadDrawBatch*>* out) = 0;
  // Traffic tiles: appends all traffic lines (`all`) or those of `traffic_class`;
  // false when the tile has no lines of that class.
  virtual bool CollectTrafficLines(int32_t traffic_class, bool all, std::vector<RoadTrafficLine*>* out) = 0;
  // Traffic tiles: appends the traffic lines of z-level `z`.
  virtual void CollectTrafficZLevel(int32_t z, std::vector<RoadTrafficLine*>* out) = 0;
  // Traffic tiles: the style entries every traffic line is laid out with.
  virtual int32_t GetStyleEntryCount() const = 0;
  virtual RoadStyleEntry GetStyleEntry(int32_t index) const = 0;
};

// The road tile of a grid when its resource is ready (state 9), else null.
RoadLayoutTile* ReadyRoadTile(GridBase* grid);

// A grid of the road scene whose tiles carry labels of their own beside
// the road names (the traffic tiles' depth labels). Logic thread.
class RoadTileLabels {
 public:
  virtual ~RoadTileLabels() = default;
  // Brings the labels to the view's current level (`force`: even when the
  // level did not change).
  virtual void RefreshTileLabels(bool force) = 0;
  // Appends the label items of the grid's current data.
  virtual void AppendTileLabels(std::vector<vitrel::SmartPtr<vitrel::RefCounted>>* out) const = 0;
};

}  // namespace maco
