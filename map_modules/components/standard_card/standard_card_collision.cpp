/*
 * Stores a card's latest collision result and the display state carried over from another card,
 * reporting whether visibility changed.
 */
#include "map_modules/components/standard_card/standard_card_collision.h"

namespace veld {

bool StandardCardCollision::take(const StandardCardCollisionState& result) {
  // Compared before the assignment below overwrites the old flag.
  const bool changed = m_state.visible != result.visible;
  m_state.mainPairs = result.mainPairs;
  m_state.secondaryPairs = result.secondaryPairs;
  m_state.visible = result.visible;
  m_state.pending = false;
  return changed;
}

void StandardCardCollision::copyFrom(const StandardCardCollision& other, bool keepOwnCollision,
                                     const StandardCardCarriedState& carried) {
  if (!keepOwnCollision) m_state = other.m_state;
  m_carried = carried;
  // Set after the copy, whatever flag the argument brought.
  m_carried.pending = true;
}

}  // namespace veld
