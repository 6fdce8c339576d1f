// The layout nodes of the standard layers ("polygon", "otherline",
// "otherline_boundary"): once per frame they collect the sub-resources of
// the ready grids of their layer's tile group and hand each one, in a fixed
// order of passes, to the layout rule of its render state.
//
// Run in the layout pass; the tile group is read under its own lock.
#pragma once

#include <stdint.h>

#include <utility>
#include <vector>

#include "map_base/areas/polygon/polygon_layout_rules.h"
#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/layout/layout_rule.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class GraphicsResource;
class LayoutParameter;
}  // namespace vitrel

class StandardGridResource;

namespace maco {

class GridBase;
class TileGroup;

// Pass codes of the layout parameter.
inline constexpr int32_t kStandardPassAreas = 1;
inline constexpr int32_t kStandardPassLines = 2;
inline constexpr int32_t kStandardPassOutlines = 4;

// A collected sub-resource with the grid resource it belongs to.
struct StandardLayoutEntry {
  LayoutRuleBase* sub = nullptr;
  RuleBatch* batch = nullptr;
  StandardGridResource* resource = nullptr;
  float order = 0.0f;
  double distance = 0.0;
};

class StandardLayoutNodeBase : public MapCoreLayoutNode {
 public:
  explicit StandardLayoutNodeBase(vitrel::Framework* framework);
  ~StandardLayoutNodeBase() override;

  // The layer's grid group laid out with a map layout parameter.
  void LayoutGrids(vitrel::LayoutParameter* lp) override;
  // The node's passes over `group`.
  virtual void LayoutGroup(TileGroup* group, MapLayoutParameter* parameter) = 0;

  vitrel::Framework* GetFramework() const { return framework_; }

 protected:
  // The ready standard grid resource of a grid (created on first use), or
  // null.
  static StandardGridResource* ReadyResource(GridBase* grid);
  // Appends the sub-resources of `list` of `resource`.
  static void CollectList(StandardGridResource* resource, int32_t list, std::vector<StandardLayoutEntry>* out);
  // Each entry in order: the parameter's current batch, then its rule's
  // Apply. Answers whether any entry reported queued items.
  static bool LayoutEntries(const std::vector<StandardLayoutEntry>& entries, int32_t pass,
                            MapLayoutParameter* parameter);
  bool GetBool(int32_t id) const;

  vitrel::Framework* framework_;
  std::vector<StandardLayoutEntry> entries_;
};

class StandardPolygonLayoutNode : public StandardLayoutNodeBase {
 public:
  explicit StandardPolygonLayoutNode(vitrel::Framework* framework);
  ~StandardPolygonLayoutNode() override;

  // Nothing under boolean 142. Main pass (code 1) over list 2 in merge mode
  // (boolean 207) sorted stably by tile distance from the camera centre,
  // farthest first, or over list 1 sorted by order; boolean 48 := whether
  // any sub-resource reported items. Then list 3 (code 1) and list 0 (code
  // 4) of every ready grid, each sorted by order.
  void LayoutGroup(TileGroup* group, MapLayoutParameter* parameter) override;

  // The merge-mode order: stable, by distance, farthest first, then by
  // tile key.
  static void SortFarthestFirst(std::vector<StandardLayoutEntry>* entries);
  // The plain order: stable, by sub-resource order ascending, then by tile
  // key.
  static void SortByOrder(std::vector<StandardLayoutEntry>* entries);

  BmdPolygonLayoutRule* GetOwnRule() const { return rule_.Get(); }

 private:
  vitrel::SmartPtr<BmdPolygonLayoutRule> rule_;
  // The ready grid resources of the last layout (kept for their storage).
  std::vector<StandardGridResource*> ready_;
};

class StandardOtherLineLayoutNode : public StandardLayoutNodeBase {
 public:
  explicit StandardOtherLineLayoutNode(vitrel::Framework* framework);
  ~StandardOtherLineLayoutNode() override;

  // Grids at the current data level only: their sub-resources of the
  // node's lists, sorted by order, in pass 2 then pass 4.
  void LayoutGroup(TileGroup* group, MapLayoutParameter* parameter) override;

 protected:
  std::vector<int32_t> lists_;
};

class StandardOtherLineBoundaryLayoutNode : public StandardOtherLineLayoutNode {
 public:
  // Lists 6 then 5.
  explicit StandardOtherLineBoundaryLayoutNode(vitrel::Framework* framework);
  ~StandardOtherLineBoundaryLayoutNode() override;
};

// The style update of a standard grid resource: every sub-resource of every
// list is handed to its rule's UpdateStyleData at the parameter's style
// level; a sub-resource that gets no style has its style released.
void ApplyStandardStyle(StandardGridResource* resource, MapStyleParameter& style);

// The node of a type name ("polygon", "otherline", "otherline_boundary"),
// with one reference for the caller; null for any other name.
vitrel::LayoutNode* CreateStandardLayoutNode(const char* type, vitrel::Framework* framework);

}  // namespace maco
