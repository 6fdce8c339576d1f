#include "overlay/point/item/point_item_part_states.h"

namespace veld {

void PointItemPartStates::setPartState(int32_t part, int32_t a, int32_t b, int32_t c) {
  (void)a;
  (void)b;
  (void)c;
  m_parts.push_back(part);
}

}  // namespace veld
