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

#include "render/framework/layout_parameter.h"

namespace maco {

class GridBase;
class RoadDrawBatch;
class RoadSceneState;
class RoadTrafficLine;

// One style entry of a batch's render state (or of a traffic tile): the
// entry itself and its index.
struct RoadStyleEntry {
  const void* entry = nullptr;
  int32_t index = 0;
};

// The per-frame record the road nodes fill before each layout-rule call.
struct RoadLayoutFrame {
  RoadStyleEntry style;
  // The node's mode word minus 20.
  int32_t road_mode = 0;
  // The drawn mark the rules set while laying out.
  uint8_t drawn_mark = 0;
};

// The layout parameter of one road node's layout. The values a rule needs
// for this node's drawing (pass, direction, style entry, road mode, the
// scene state) travel here and nowhere else, so that nodes laid out on
// several layout threads at once never share them.
class RoadLayoutParameter {
 public:
  explicit RoadLayoutParameter(vitrel::LayoutParameter* base) : base_(base) {}

  // The framework's layout parameter of this pass (renderers go there).
  vitrel::LayoutParameter* GetBase() const { return base_; }
  int32_t GetPass() const { return pass_; }
  void SetPass(int32_t pass) { pass_ = pass; }
  // -1, 0 or 1: the order in which a rule walks a batch's lines.
  int32_t GetDrawDirection() const { return draw_direction_; }
  void SetDrawDirection(int32_t direction) { draw_direction_ = direction; }
  RoadDrawBatch* GetCurrentBatch() const { return current_batch_; }
  void SetCurrentBatch(RoadDrawBatch* batch) { current_batch_ = batch; }
  RoadLayoutFrame& GetFrame() { return frame_; }
  const RoadLayoutFrame& GetFrame() const { return frame_; }
  RoadSceneState* GetSceneState() const { return scene_state_; }
  void SetSceneState(RoadSceneState* state) { scene_state_ = state; }

 private:
  vitrel::LayoutParameter* base_;
  int32_t pass_ = 0;
  int32_t draw_direction_ = 0;
  RoadDrawBatch* current_batch_ = nullptr;
  RoadLayoutFrame frame_;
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

// The road source as the road layers see it: the mask of road classes that
// its expansion builds.
class RoadClassMask {
 public:
  virtual ~RoadClassMask() = default;
  virtual void SetRoadClass(int32_t road_class) = 0;
};

}  // namespace maco
