/*
 * Resolves the stored global anchor index to its anchor and group, and answers null without a set
 * or with a negative index.
 */
#include "labels/line/line_label_anchor_state.h"

namespace veld {

const RoadLabelAnchor* LineLabelAnchorState::AnchorOf(int32_t global, int32_t* group) const {
  if (!anchorSet || global < 0) return nullptr;
  return anchorSet->AnchorByGlobal(global, group);
}

const RoadLabelAnchorGroup* LineLabelAnchorState::AnchorGroup() const {
  if (!anchorSet || currentAnchor < 0) return nullptr;
  int32_t group = anchorGroupIndex;
  // The group found here stays local; anchorGroupIndex is not updated.
  if (group < 0 && anchorSet->AnchorByGlobal(currentAnchor, &group) == nullptr) return nullptr;
  return anchorSet->GroupByIndex(group);
}

}  // namespace veld
