// The colour-pick layout node ("color_pick_node"): frames its children (the
// colour-pick layouts of buildings and indexed models) with the view's
// colour-pick controller's begin and end steps, once per pending pick mode.
#pragma once

#include <stdint.h>

#include "render/framework/layout/layout_node.h"

namespace maco {

// Pick modes.
inline constexpr int32_t kPickModeNormal = 0;
inline constexpr int32_t kPickModeNoHeight = 1;

// What the node asks of the view's colour-pick controller (the controller
// implements it).
class ColorPickSteps {
 public:
  virtual ~ColorPickSteps() = default;
  virtual bool HasPendingPick(int32_t mode) = 0;
  virtual void LayoutBeginNode(int32_t mode, vitrel::LayoutParameter* lp) = 0;
  virtual void LayoutEndNode(int32_t mode, vitrel::LayoutParameter* lp) = 0;
};

class ColorPickLayoutNode : public vitrel::LayoutNode {
 public:
  ColorPickLayoutNode() = default;
  ~ColorPickLayoutNode() override {}

  // Without a controller nothing; for each pending mode (normal first, then
  // no-height): begin step, the children's layout, end step.
  void DoLayout(vitrel::LayoutParameter* lp) override;

  // Not owned.
  void SetPickControler(ColorPickSteps* controler) { controler_ = controler; }
  ColorPickSteps* GetPickControler() const { return controler_; }

 private:
  ColorPickSteps* controler_ = nullptr;
};

}  // namespace maco
