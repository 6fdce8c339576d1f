// The subway layout nodes. Each frame the framework lays a node out when the
// tile group its layer handed over holds a tile. The line node draws the
// line batches of all ready tiles as one sequence sorted by order value, in
// the plain or the highlighted style; the station-area node draws tile by
// tile, sorting each tile's station areas in place.
#pragma once

#include <stdint.h>

#include <utility>
#include <vector>

#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/subway/subway_constants.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace maco {

class LayoutRuleBase;
class SubwayGridResource;

// The layout parameter of one subway node's layout: the map-core layout
// parameter with the node's pass code, current sub-resource and layout
// state, and the style mode the node draws in. The style mode travels here
// and not in an engine parameter, so that the plain and the highlighted
// node, laid out on different layout threads, never share it.
class SubwayLayoutParameter : public MapLayoutParameter {
 public:
  // Takes over the routing and context of the framework's parameter `base`.
  explicit SubwayLayoutParameter(vitrel::LayoutParameter* base);
  ~SubwayLayoutParameter() override;

  MapLayoutState& LayoutState() { return layout_state_; }

 private:
  MapLayoutState layout_state_;
};

// The base of the subway nodes: keeps the tile group its layer hands over.
class SubwayLayoutNodeBase : public MapCoreLayoutNode {
 public:
  explicit SubwayLayoutNodeBase(vitrel::Framework* framework);
  ~SubwayLayoutNodeBase() override;

  // The base calls it when the handed-over tile group holds a tile:
  // SubwayLayout with a subway parameter made from `lp`.
  void LayoutGrids(vitrel::LayoutParameter* lp) override;
  virtual void SubwayLayout(SubwayLayoutParameter* parameter) = 0;

  vitrel::Framework* GetFramework() const { return framework_; }

 protected:
  bool EngineBool(int32_t id) const;

 private:
  vitrel::Framework* framework_;
};

// "subwayLine".
class SubwayLineLayoutNode : public SubwayLayoutNodeBase {
 public:
  explicit SubwayLineLayoutNode(vitrel::Framework* framework);
  ~SubwayLineLayoutNode() override;

  // Pass 4, style mode := the mode word (in the parameter); the line
  // batches (list 1) of the ready tiles sorted by order value (ties by tile
  // key, then by the tile's list order); every style entry of every batch
  // laid out by its rule.
  void SubwayLayout(SubwayLayoutParameter* parameter) override;

  int32_t GetModeWord() const { return mode_word_; }
  void SetModeWord(int32_t mode) { mode_word_ = mode; }

 private:
  int32_t mode_word_ = kSubwayModeNone;
  // The ready tiles and their line batches of the last layout.
  std::vector<std::pair<uint64_t, SubwayGridResource*>> tiles_;
  std::vector<LayoutRuleBase*> batches_;
};

// "subwayPolygon".
class SubwayPolygonLayoutNode : public SubwayLayoutNodeBase {
 public:
  explicit SubwayPolygonLayoutNode(vitrel::Framework* framework);
  ~SubwayPolygonLayoutNode() override;

  // Nothing with engine boolean 142; otherwise pass 1 and, tile by tile, the
  // station areas (list 2) sorted in place by order value, each laid out
  // once per display copy of the tile.
  void SubwayLayout(SubwayLayoutParameter* parameter) override;
};

// The order value by which the nodes sort sub-resources: a line batch's sort
// value, a station area's sort key.
float SubwayOrderValue(LayoutRuleBase* sub);

// A new subway layout node for a type name ("subwayLine", "subwayPolygon");
// null for any other name.
SubwayLayoutNodeBase* CreateSubwayLayoutNode(const char* type, vitrel::Framework* framework);

}  // namespace maco
