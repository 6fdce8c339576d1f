/*
 * Lays out the node's children between the controller's begin and end steps, up to twice in one
 * call, since both pick modes can be pending together.
 */
#include "map_base/core/node/color_pick_layout_node.h"

#include "render/base/log.h"

namespace maco {

namespace {
constexpr char kColorPickLogTag[] = "maps";
}  // namespace

void ColorPickLayoutNode::DoLayout(vitrel::LayoutParameter* lp) {
  if (controler_ == nullptr) return;
  if (controler_->HasPendingPick(kPickModeNormal)) {
    VITREL_LOGI(kColorPickLogTag, "[this=%p]Layout Normal", static_cast<void*>(this));
    controler_->LayoutBeginNode(kPickModeNormal, lp);
    vitrel::LayoutNode::DoLayout(lp);
    controler_->LayoutEndNode(kPickModeNormal, lp);
  }
  // Asked only after the normal pass has ended, so the two begin and end pairs never nest.
  if (controler_->HasPendingPick(kPickModeNoHeight)) {
    VITREL_LOGI(kColorPickLogTag, "[this=%p]Layout No Height", static_cast<void*>(this));
    controler_->LayoutBeginNode(kPickModeNoHeight, lp);
    vitrel::LayoutNode::DoLayout(lp);
    controler_->LayoutEndNode(kPickModeNoHeight, lp);
  }
}

}  // namespace maco
