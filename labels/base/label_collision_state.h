// What a label item tells the label collision mediator and what it is told
// back: its kind, its layout state, the collision style of point labels, the
// collision shapes of a point label's card and the candidate points of line
// labels.
#pragma once

#include <stdint.h>

#include <vector>

// Kinds of label item (BaseLabelItem::label_kind).
inline constexpr int32_t kLabelKindPoint = 0;
inline constexpr int32_t kLabelKindLine = 1;
inline constexpr int32_t kLabelKindNaviLine = 2;
inline constexpr int32_t kLabelKindUnset = 255;

// Layout states (BaseLabelItem::GetLayoutState): what the label's collision
// registration has to do at the next refresh.
// Nothing: the registered items stand.
inline constexpr int32_t kLabelLayoutNone = 0;
// Register again (also: the label leaves the frame).
inline constexpr int32_t kLabelLayoutRelayout = 1;
// Only its collision value changed.
inline constexpr int32_t kLabelLayoutValueOnly = 2;
// It fades.
inline constexpr int32_t kLabelLayoutFading = 3;

// Style type of point labels whose items go to their own layer.
inline constexpr int32_t kLabelStyleTypeOwnLayer = 5;
// Placement codes of a point label's style and the item update modes they
// choose.
inline constexpr int32_t kLabelPlacementFixed = 2;
inline constexpr int32_t kLabelPlacementFree = 4;

// A minimum display level of exactly this counts as 1 in level checks.
inline constexpr float kLabelMinLevelAlias = 3.0f;
// Display level limit of a label that has none.
inline constexpr float kLabelMaxDisplayLevelNone = 30.0f;
// Own level limits of a label without any.
inline constexpr uint16_t kLabelOwnMinLevelNone = 0;
inline constexpr uint16_t kLabelOwnMaxLevelNone = 0xFFFF;

// The collision side of a point label's style.
struct LabelCollisionStyle {
  int32_t styleType = 0;
  // Multiplied by the label's scale into its collision value.
  float collisionValue = 1.0f;
  bool enabled = true;
  bool topPriority = false;
  int32_t placementCode = 0;
};

struct LabelCollisionBox {
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};

// One collision shape of a point label, in screen pixels.
struct LabelCollisionShape {
  int32_t id = 0;
  uint8_t main = 0;
  uint8_t valid = 0;
  int32_t extra = 0;
  float screenX = 0.0f, screenY = 0.0f;
  uint8_t flag = 0;
  int32_t slotCount = 0;
  std::vector<LabelCollisionBox> boxes;
};

// A candidate point of a line label (world units).
struct LabelCandidatePoint {
  double x = 0.0, y = 0.0, z = 0.0;
};
