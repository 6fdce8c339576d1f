/*
 * Reports whether changed_ is nonzero, or clears it when flag is false.
 */
#include "map_base/layout/render_style.h"

#include "map_base/layout/layout_rule.h"

namespace maco {

bool LayoutRenderStyle::TestChange(bool flag) {
  if (flag) return changed_ != 0;
  changed_ = 0;
  return false;
}

}  // namespace maco
