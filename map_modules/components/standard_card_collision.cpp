/*
 * Carries a card's box into a collision item and the collision result back into the card. A later
 * copy can hand that result state on to another card object.
 */
#include "map_modules/components/standard_card_collision.h"

#include "collision/core/collision_item.h"
#include "collision/core/collision_records.h"
#include "map_modules/components/standard_card_position.h"

namespace veld {

bool StandardCardCollision::fill(collision::MapCollisionItem& item, const StandardCardBox& box) {
  // Written as a negated test so that a NaN size is refused too. It returns before any setter
  // runs, leaving the item untouched.
  if (!(box.width > 0.0f && box.height > 0.0f)) return false;
  item.setLevelRange(box.minZoom, box.maxZoom);
  item.setPriority(box.priority, -1);
  item.setOrderKey(box.sortKey);
  item.setPreferred(box.selected);
  item.setWorldPosition(box.world.x, box.world.y, box.world.z);
  item.setProjectionMode(IsWorldCardCoord(box.coordType) ? kStandardCardProjectWorldHeight : kStandardCardProjectWorld);
  if (collision::MapCollisionPointData* point = item.getPointData()) {
    point->width = box.width;
    point->height = box.height;
  }
  return true;
}

bool StandardCardCollision::take(const collision::MapCollisionResult& result) {
  // Each result replaces the pairs of the one before, so the lists are emptied first.
  m_state.mainPairs.clear();
  m_state.secondaryPairs.clear();
  for (const auto& part : result.primaryParts) m_state.mainPairs.emplace_back(part.resultId, part.resultWord);
  for (const auto& part : result.secondaryParts) m_state.secondaryPairs.emplace_back(part.resultId, part.resultWord);
  // Compared before the new value is stored; afterwards the two would always be equal.
  const bool changed = m_state.visible != result.shown;
  m_state.visible = result.shown;
  m_state.pending = false;
  return changed;
}

void StandardCardCollision::copyFrom(const StandardCardCollision& other, bool keepOwnCollision,
                                     const StandardCardCarriedState& carried) {
  if (!keepOwnCollision) m_state = other.m_state;
  m_carried = carried;
  // Set after the copy, so it holds whatever `carried` brought.
  m_carried.pending = true;
}

}  // namespace veld
