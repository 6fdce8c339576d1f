/*
 * Marks collect in a pending mask and reach the hidden mask only through the apply code, so a mark
 * alone changes nothing that isPartHidden reports.
 */
#include "overlay/point/item/point_item_part_states.h"

namespace veld {

void PointItemPartStates::setPartState(int32_t part, int32_t a, int32_t b, int32_t c) {
  (void)a;
  (void)b;
  (void)c;
  if (part < 0 || part > kPartStateApply) return;
  // Codes past the recording limit still take effect below.
  if (m_parts.size() < kMaxRecorded) m_parts.push_back(part);
  if (part < kPartCount) {
    m_pendingMask |= 1u << part;
    return;
  }
  if (m_pendingMask == 0) return;
  // Codes 0, 2, 3 add 1 | 4 = 5; parts hidden earlier stay hidden.
  m_hiddenMask |= m_pendingMask;
  m_pendingMask = 0;
  m_stateWord |= kPointItemStateHoldsParts;
}

void PointItemPartStates::releasePartResources() {
  if ((m_stateWord & kPointItemStateHoldsParts) == 0) return;
  m_hiddenMask = 0;
  m_pendingMask = 0;
  m_stateWord &= ~kPointItemStateHoldsParts;
  ++m_releaseCount;
}

}  // namespace veld
