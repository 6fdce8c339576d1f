/*
 * Answers questions about a line label by reading the state of item_ or passing the call on to it.
 * The anchor checks look at the item's anchor set, and the glyph, hit test and fade calls use its
 * other parts. Most methods only read; the fade step is given the address of the item's alpha to
 * work on.
 */
#include "labels/line/line_label_along_line.h"

#include <algorithm>

#include "labels/line/line_label_item.h"
#include "labels/line/line_label_item_place.h"

namespace veld {

bool LineLabelAlongLine::IsAnchorSetOutside(const vitrel::Rectd& rect) const {
  const RoadLabelAnchorSetRef& anchorSet = item_.anchors_.anchorSet;
  vitrel::Rectd bounds;
  if (!anchorSet || !anchorSet->GetBounds(&bounds)) return true;
  // Touching edges count as overlap: bounds that end at x = 10 are not outside a rect that starts
  // at 10. A label without a set or without groups has already been reported as outside.
  return !(bounds.minX <= rect.maxX && bounds.maxX >= rect.minX && bounds.minY <= rect.maxY &&
           bounds.maxY >= rect.minY);
}

bool LineLabelAlongLine::HasAnchorsFor(int32_t level) const {
  // These labels pass for every level, even without an anchor set.
  if (item_.kind == kLabelKindNaviLine || (item_.mountain_ && item_.options_.focus)) return true;
  const RoadLabelAnchorSetRef& anchorSet = item_.anchors_.anchorSet;
  if (!anchorSet) return false;
  for (size_t g = 0; g < anchorSet->GroupCount(); ++g) {
    // g stays below GroupCount, so GroupByIndex cannot return null here, but LevelList can when
    // the level is not listed.
    const std::vector<int32_t>* list = anchorSet->GroupByIndex(static_cast<int32_t>(g))->LevelList(level);
    if (list != nullptr && !list->empty()) return true;
  }
  return false;
}

uint8_t LineLabelAlongLine::GetFirstSuppression() const { return item_.options_.firstSuppression ? 1 : 0; }

uint8_t LineLabelAlongLine::GetSecondSuppression() const { return item_.options_.secondSuppression ? 1 : 0; }

int32_t LineLabelAlongLine::GetLayerValue() const { return item_.style_.layerValue; }

bool LineLabelAlongLine::CollectCandidateBoxes(const vitrel::Camera* camera, std::vector<LabelCandidatePoint>* points) {
  return item_.CollectCandidateBoxes(camera, points);
}

vitrel::SmartPtr<BaseLabelItem> LineLabelAlongLine::TakeCollisionCopy(vitrel::Framework* framework) {
  // The temporary pointer lives until the end of this statement, so the copy still exists while
  // the base class pointer is made from it.
  return vitrel::SmartPtr<BaseLabelItem>(item_.TakeCollisionCopy(framework).Get());
}

bool LineLabelAlongLine::IsGlyphRunsBuilt() const { return item_.glyphs_.RunsBuilt(); }

bool LineLabelAlongLine::HitTestLine(vitrel::Framework* framework, float x, float y, float radius) {
  (void)radius;
  // A mountain label can be hit only when its option allows it; the item's own framework stands in
  // for a null one.
  if (item_.label_type == kLineLabelTypeMountain && !item_.options_.mountainHitTest) return false;
  return HitTestLineLabel(item_, framework != nullptr ? framework : item_.framework_, x, y);
}

bool LineLabelAlongLine::IsFadeFrozen() const { return item_.anchors_.switchingAnchors; }

bool LineLabelAlongLine::AnimationChangeLabelAlpha(float durationMs, float alphaEnd) {
  item_.fade_.Step(durationMs, alphaEnd, &item_.alpha, static_cast<const void*>(&item_), item_.anchors_.collisionState);
  // The result is true whatever the step did, so it does not tell whether the fade has ended.
  return true;
}

void LineLabelAlongLine::GetFilterGlyphs(std::vector<LabelFilterGlyph>* out) const {
  if (out == nullptr) return;
  out->clear();
  const LineGlyphPlacement& set = item_.glyphs_.currentSet;
  // The shortest of the three lengths bounds the loop: a count of 5 with 4 screen points and 5
  // offsets gives 4 glyphs. A negative count is raised to 0 first, as the cast to size_t would
  // make it huge.
  const size_t n = std::min(
      {static_cast<size_t>(std::max(item_.glyphs_.Count(), 0)), set.screenPoints.size(), set.worldOffsets.size()});
  for (size_t i = 0; i < n; ++i) {
    LabelFilterGlyph glyph;
    glyph.screenX = set.screenPoints[i].x;
    glyph.screenY = set.screenPoints[i].y;
    glyph.offsetX = set.worldOffsets[i].x;
    glyph.offsetY = set.worldOffsets[i].y;
    out->push_back(glyph);
  }
}

// Index 0 is a valid anchor; a negative value means there is none.
bool LineLabelAlongLine::HasCurrentAnchor() const { return item_.anchors_.currentAnchor >= 0; }

uint8_t LineLabelAlongLine::GetStyleFontSize() const { return item_.GetFontSize(); }

}  // namespace veld
