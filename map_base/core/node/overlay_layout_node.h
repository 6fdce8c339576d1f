// The node that brackets one overlay's items in the frame: a scissor
// command committed with the begin key before the items and again with the
// end key after them, so that the items draw inside the overlay's viewport
// rectangle and the previous scissor state comes back afterwards.
#pragma once

#include <stdint.h>

#include "map_base/core/node/render_commands.h"

namespace maco {

class OverlayLayoutNode : public ScissorRenderObj {
 public:
  OverlayLayoutNode() = default;
  ~OverlayLayoutNode() override {}

  // The viewport rectangle in pixels; the scissor of the bracketed items.
  void SetViewportRect(int16_t x, int16_t y, int16_t width, int16_t height);
  // Begin (key 129009) and End (key 129010) are the scissor command's.
};

}  // namespace maco
