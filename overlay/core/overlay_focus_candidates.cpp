#include "overlay/core/overlay_focus_candidates.h"

#include <algorithm>
#include <limits>

#include "overlay/core/map_base_overlay.h"

namespace veld {

namespace {

// The pair of a candidate's overlay, asked afresh at every sort (the
// overlay's getter takes the overlay's own lock); a run of candidates of
// one overlay asks once.
void PairOf(const OverlayFocusInfo& info, int32_t& layer, int32_t& sub) {
  if (!info.overlay) {
    layer = sub = std::numeric_limits<int32_t>::min();
    return;
  }
  info.overlay->getOverlayPriority(layer, sub);
}

}  // namespace

void OverlayFocusCandidates::clear() {
  m_candidates.clear();
  m_order.clear();
  m_ranked.clear();
}

void OverlayFocusCandidates::swap(OverlayFocusCandidates& other) {
  m_candidates.swap(other.m_candidates);
  m_order.swap(other.m_order);
  m_ranked.swap(other.m_ranked);
}

void OverlayFocusCandidates::sortByOverlayPriority() {
  m_ranked.clear();
  m_ranked.reserve(m_candidates.size());
  for (size_t i = 0; i < m_candidates.size(); ++i) {
    Ranked r{0, 0, static_cast<int32_t>(i)};
    if (i > 0 && m_candidates[i].overlay && m_candidates[i].overlay == m_candidates[i - 1].overlay) {
      r.layer = m_ranked.back().layer;
      r.sub = m_ranked.back().sub;
    } else {
      PairOf(m_candidates[i], r.layer, r.sub);
    }
    m_ranked.push_back(r);
  }
  const auto higher = [](const Ranked& a, const Ranked& b) {
    return a.layer > b.layer || (a.layer == b.layer && a.sub > b.sub);
  };
  // Hits come overlay by overlay, highest first, so the order mostly holds
  // already (a stack of one overlay's points always): then there is nothing
  // to move.
  if (!std::is_sorted(m_ranked.begin(), m_ranked.end(), higher))
    std::stable_sort(m_ranked.begin(), m_ranked.end(), higher);
  m_order.clear();
  m_order.reserve(m_ranked.size());
  for (const Ranked& r : m_ranked) m_order.push_back(r.index);
}

}  // namespace veld
