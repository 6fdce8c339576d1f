// The collision side of a standard card: what its collision item is made
// of (its box at its anchor, level range, priority and sort key; the view's
// collision mediator fills the item), the last result it took, and the
// display state a card takes over from the card it replaces (copied from
// the old card, committed once the new one shows).
//
// Logic thread (the card's).
#pragma once

#include <stdint.h>

#include <utility>
#include <vector>

#include "render/math/math.h"

namespace veld {

// Display priority of cards that keep their own collision state when
// another card replaces them.
inline constexpr int32_t kStandardCardOwnStatePriority = 400;
// Display priority of a card whose label shows an icon.
inline constexpr int32_t kStandardCardIconPriority = 1000;
// The style state recorded before any collision item was filled.
inline constexpr int32_t kStandardCardNoFilledStyleState = -1;
// Projection modes of a card's collision item: world points, and world
// points with the height (converter coordinate types 1 and 3).
inline constexpr int32_t kStandardCardProjectWorld = 2;
inline constexpr int32_t kStandardCardProjectWorldHeight = 3;

// What a card's collision item is made of.
struct StandardCardBox {
  vitrel::Vector3d world;
  float width = 0.0f;
  float height = 0.0f;
  float minZoom = 0.0f;
  float maxZoom = 0.0f;
  int32_t priority = 0;
  uint64_t sortKey = 0;
  bool selected = false;
  // The converter's coordinate type of the anchor.
  int32_t coordType = 0;
};

// A collision result as a card takes it, and the last one it took: (element
// id, value) pairs of its main and secondary boxes, whether it was shown,
// and whether a result is still to be applied.
struct StandardCardCollisionState {
  std::vector<std::pair<int32_t, int32_t>> mainPairs;
  std::vector<std::pair<int32_t, int32_t>> secondaryPairs;
  bool visible = true;
  bool pending = false;
};

// Display state taken over from the card replaced: its display state (-1:
// none), selected and second item flags; pending until committed.
struct StandardCardCarriedState {
  int32_t state = -1;
  bool selected = false;
  bool secondItem = false;
  bool pending = true;
};

// The value a card's label takes with a collision result (none).
inline constexpr int64_t kStandardCardLabelResultValue = -1;

class StandardCardCollision {
 public:
  // Takes a result; true when its shown flag changed the card's.
  bool take(const StandardCardCollisionState& result);
  const StandardCardCollisionState& state() const { return m_state; }
  // Collision switched off: the card counts as shown with a result to
  // apply.
  void showWithoutCollision() {
    m_state.visible = true;
    m_state.pending = true;
  }
  void clearPending() { m_state.pending = false; }
  // The label's style state when its boxes were last listed for a
  // collision item: a result's secondary pairs belong to the boxes of that
  // state only.
  void recordFilledStyleState(int32_t styleState) { m_filledStyleState = styleState; }
  int32_t filledStyleState() const { return m_filledStyleState; }

  // Takes over the other card's state: its collision state unless either
  // card keeps its own (priority kStandardCardOwnStatePriority), and its
  // carried display state, pending.
  void copyFrom(const StandardCardCollision& other, bool keepOwnCollision, const StandardCardCarriedState& carried);
  StandardCardCarriedState& carried() { return m_carried; }
  const StandardCardCarriedState& carried() const { return m_carried; }

 private:
  StandardCardCollisionState m_state;
  StandardCardCarriedState m_carried;
  int32_t m_filledStyleState = kStandardCardNoFilledStyleState;
};

}  // namespace veld
