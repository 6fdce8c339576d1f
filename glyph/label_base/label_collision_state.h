// What a label item tells the label collision mediator and the view element
// collector, and what the mediator tells it back: the layout states of its
// collision registration, the collision side of a point label's style, the
// collision shapes of a point label's card, the candidate points of line
// labels and the key record of a label.
#pragma once

#include <stdint.h>

#include <vector>

namespace veld {

// Layout states besides kLabelLayoutStateLeave (1: register again, or the
// label leaves the frame).
// Nothing to do: the registered items stand.
inline constexpr int32_t kLabelLayoutStateNone = 0;
// Only the label's collision value changed.
inline constexpr int32_t kLabelLayoutStateValueOnly = 2;
// The label fades.
inline constexpr int32_t kLabelLayoutStateFading = 3;

// Style type of point labels whose items go to a layer of their own.
inline constexpr int32_t kLabelStyleTypeOwnLayer = 5;
// Placement codes of a point label's style.
inline constexpr int32_t kLabelPlacementFixed = 2;
inline constexpr int32_t kLabelPlacementFree = 4;
// A minimum display zoom of exactly this counts as 1 in level checks.
inline constexpr float kLabelMinZoomAlias = 3.0f;

// The collision side of a point label's style.
struct LabelCollisionStyle {
  // Multiplied by the label's scale into its collision value.
  float collisionValue = 1.0f;
  bool enabled = true;
  bool topPriority = false;
  int32_t placementCode = 0;
};

// A box in screen pixels.
struct LabelCollisionBox {
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};

// One collision shape of a point label, in screen pixels.
struct LabelCollisionShape {
  int32_t id = 0;
  uint8_t main = 0;
  uint8_t valid = 0;
  int32_t extra = 0;
  // The label's anchor on the screen.
  float screenX = 0.0f, screenY = 0.0f;
  uint8_t flag = 0;
  int32_t slotCount = 0;
  std::vector<LabelCollisionBox> boxes;
};

// A candidate point of a line label (world units) with its glyph size, and
// the candidate anchor it belongs to (the collision result names it).
struct LabelCandidatePoint {
  double x = 0.0, y = 0.0, z = 0.0;
  int32_t width = 0, height = 0;
  int32_t anchor = 0;
};

// The key record of a label: its sub key and main key (style key and sub
// key of its style) and two further words.
struct LabelKeyRecord {
  int32_t subKey = 0;
  int32_t mainKey = 0;
  int32_t third = 0;
  int32_t fourth = 0x7fffffff;
};

}  // namespace veld
