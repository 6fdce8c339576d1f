/*
 * Reads or clears the change flag that the layout rules' readiness test falls back on.
 */
#include "map_base/core/layout/layout_render_style.h"

namespace maco {

bool LayoutRenderStyle::TestChange(bool flag) {
  if (flag) return changed_ != 0;
  changed_ = 0;
  return false;
}

}  // namespace maco
