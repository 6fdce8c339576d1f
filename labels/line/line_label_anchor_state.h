// The anchor set of a line label and where the label stands among its
// anchors: the candidates of this frame (best first), the collision state
// and the current anchor, the previous one while it cross-fades to
// another, and the middle glyph of its last placement. The item's candidate selection,
// collision results and layout passes write it; others read it (LineLabelItem::Anchors).
//
// Threads: as the item's.
#pragma once

#include <stdint.h>

#include <unordered_set>
#include <vector>

#include "labels/line/line_anchor_set.h"
#include "render/math/math.h"

namespace veld {

// Collision states: hidden, shown, undecided (a new label).
inline constexpr int32_t kLineCollisionHidden = 0;
inline constexpr int32_t kLineCollisionShown = 1;
inline constexpr int32_t kLineCollisionUndecided = 2;
// No anchor.
inline constexpr int32_t kLineNoAnchor = -1;
// Milliseconds of the cross-fade to another anchor, scaled by what is left
// of the label's alpha.
inline constexpr float kLineAnchorSwitchMs = 330.0f;

struct LineLabelAnchorState {
  bool IsCandidate(int32_t anchor) const { return candidateSet.count(anchor) != 0; }
  // The anchor of a global index; null when there is none.
  const RoadLabelAnchor* AnchorOf(int32_t global, int32_t* group = nullptr) const;
  // The group that holds the current anchor; null without one.
  const RoadLabelAnchorGroup* AnchorGroup() const;

  // The road's candidate centres (LineLabelItem::SetAnchorSet).
  RoadLabelAnchorSetRef anchorSet;

  // The candidate anchors of the frame, best first, and the same as a set.
  std::vector<int32_t> candidates;
  std::unordered_set<int32_t> candidateSet;
  // The frame the candidates were selected in.
  uint32_t lastCandidateFrame = 0;
  bool candidatesSelected = false;
  int32_t collisionState = kLineCollisionUndecided;
  int32_t currentAnchor = kLineNoAnchor;
  // The group of the current anchor (-1: to be looked up).
  int32_t anchorGroupIndex = -1;
  // While switching to another anchor: the one faded out, and the
  // milliseconds the cross-fade starts at.
  bool switchingAnchors = false;
  int32_t previousAnchor = kLineNoAnchor;
  float anchorSwitchOffset = kLineAnchorSwitchMs;
  // The last layout pass placed the label.
  bool layoutValid = false;
  // The anchor the label was last placed at, and its middle glyph there.
  int32_t lastPlacedAnchor = kLineNoAnchor;
  vitrel::Vector3f centreGlyph;
};

}  // namespace veld
