#include "map_modules/business/overlay/overlay_focus_candidates.h"

#include <algorithm>
#include <limits>

#include "map_modules/business/overlay/map_base_overlay.h"

namespace veld {

namespace {

// The pair of a candidate's overlay, asked afresh every time (the
// overlay's getter takes the overlay's own lock).
void PairOf(const OverlayFocusInfo& info, int32_t& layer, int32_t& sub) {
  if (!info.overlay) {
    layer = sub = std::numeric_limits<int32_t>::min();
    return;
  }
  info.overlay->getOverlayPriority(layer, sub);
}

}  // namespace

void OverlayFocusCandidates::sortByOverlayPriority() {
  m_order.clear();
  for (size_t i = 0; i < m_candidates.size(); ++i) m_order.push_back(static_cast<int32_t>(i));
  std::sort(m_order.begin(), m_order.end(), [this](int32_t i, int32_t j) {
    int32_t layerI = 0, subI = 0, layerJ = 0, subJ = 0;
    PairOf(m_candidates[static_cast<size_t>(i)], layerI, subI);
    PairOf(m_candidates[static_cast<size_t>(j)], layerJ, subJ);
    return layerI > layerJ || (layerI == layerJ && subI > subJ);
  });
}

}  // namespace veld
