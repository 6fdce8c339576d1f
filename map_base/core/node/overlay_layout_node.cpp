/*
 * Packs four pixel values into a scissor rectangle and hands it to the inherited SetRect, which
 * copies it.
 */
#include "map_base/core/node/overlay_layout_node.h"

#include "render/system/render_states.h"

namespace maco {

void OverlayLayoutNode::SetViewportRect(int16_t x, int16_t y, int16_t width, int16_t height) {
  vitrel::ScissorRect rect;
  rect.x = x;
  rect.y = y;
  rect.width = width;
  rect.height = height;
  SetRect(&rect);
}

}  // namespace maco
