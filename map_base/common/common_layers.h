// The three layers of the common scene: the mask (a full-screen colour over
// the map), the dynamic mask (a full-screen colour that moves to the place in
// the layout tree that the view's map mode picks) and the back (a repeating
// background texture under all visible tiles). Each hands its layout node
// what it draws; the nodes are in common_layout_nodes.h.
//
// Threads: the scene's culling on the view's logic thread.
#pragma once

#include <stdint.h>

#include "map_base/common/common_mask_info.h"
#include "map_base/core/config/map_core_layer.h"

namespace vitrel {
class Framework;
class LayoutNode;
class VisitorParameter;
}  // namespace vitrel

namespace maco {

// Layer id 0: draws the mask record while its show flag is set.
class MaskLayer : public MapCoreLayer {
 public:
  explicit MaskLayer(vitrel::Framework* framework);
  ~MaskLayer() override;

  // Nothing: the mask has no grids.
  void Cull(vitrel::VisitorParameter* param) override;
  // The node's enabled flag follows the show flag; when shown the node
  // draws, in the record's colour.
  void SubmitLayout(vitrel::VisitorParameter* param) override;

  MaskInfo* GetMaskInfo() { return &mask_; }

 private:
  MaskInfo mask_;
};

// Layer id 1: the colour and place come from the core user parameters'
// colour-pick table under integer engine parameter 45.
class DynamicMaskLayer : public MapCoreLayer {
 public:
  explicit DynamicMaskLayer(vitrel::Framework* framework);
  ~DynamicMaskLayer() override;

  // No record: the node stops drawing. A record: the node draws its colour
  // and, when the record names another node than the one the mask follows,
  // moves under that node's parent with that node's order plus 0.1. While
  // the named node or its parent is missing the mask stays out of the tree
  // and the move is tried again in the next frame.
  void SubmitLayout(vitrel::VisitorParameter* param) override;

  // The id of the layout node the mask is placed after (0 before the first
  // placement).
  int32_t GetPlacedAfter() const { return placed_after_; }

 private:
  int32_t placed_after_ = 0;
};

// Layer id 2: hands the back node the screen source's keys of the current
// culling with the layer's style id.
class BackLayer : public MapCoreLayer {
 public:
  explicit BackLayer(vitrel::Framework* framework);
  ~BackLayer() override;

  // Nothing: the back takes the screen source's keys as they are.
  void Cull(vitrel::VisitorParameter* param) override;
  // When the source has keys, a key record {those keys, style id} for the
  // back node.
  void SubmitLayout(vitrel::VisitorParameter* param) override;
};

}  // namespace maco
