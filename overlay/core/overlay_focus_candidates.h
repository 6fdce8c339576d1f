// The overlay hits of one tap, as the focus selection reads them: the hit
// records in the order they were collected, and an order over them that
// puts the candidate of the highest overlay priority first.
#pragma once

#include <stdint.h>

#include <vector>

#include "overlay/core/map_overlay_types.h"

namespace veld {

class OverlayFocusCandidates {
 public:
  std::vector<OverlayFocusInfo>& candidates() { return m_candidates; }
  const std::vector<OverlayFocusInfo>& candidates() const { return m_candidates; }
  const std::vector<int32_t>& order() const { return m_order; }
  // Drops the candidates and the order, keeping the storage for the next
  // tap.
  void clear();
  void swap(OverlayFocusCandidates& other);

  // Rebuilds the order from the current candidates: descending layer
  // priority, then descending sub-priority of each candidate's overlay,
  // each pair read once. Candidates with equal pairs keep their collection
  // order (an overlay reports its topmost hit first); a candidate without
  // overlay counts as the lowest pair.
  void sortByOverlayPriority();

 private:
  struct Ranked {
    int32_t layer;
    int32_t sub;
    int32_t index;
  };

  std::vector<OverlayFocusInfo> m_candidates;
  std::vector<int32_t> m_order;
  std::vector<Ranked> m_ranked;
};

}  // namespace veld
