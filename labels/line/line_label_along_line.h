// The line label item's answers to the label frame's along-line role: its
// anchor set and suppression bytes for the collector, its layer value and
// hit test for the labels manager, its candidate points for the collision
// proxy, its own fade for the label layout node and its laid-out glyphs for
// the POI filter set. The item owns it and answers it from AlongLine.
//
// Threads: as the item's (the logic thread; the collision thread reads
// only the copy TakeCollisionCopy hands it).
#pragma once

#include <stdint.h>

#include <vector>

#include "glyph/label_base/label_along_line.h"

namespace veld {

class LineLabelItem;

class LineLabelAlongLine final : public LabelAlongLine {
 public:
  explicit LineLabelAlongLine(LineLabelItem& item) : item_(item) {}
  LineLabelAlongLine(const LineLabelAlongLine&) = delete;
  LineLabelAlongLine& operator=(const LineLabelAlongLine&) = delete;

  // True without an anchor set or when its bounds miss `rect`.
  bool IsAnchorSetOutside(const vitrel::Rectd& rect) const override;
  bool HasAnchorsFor(int32_t level) const override;
  uint8_t GetFirstSuppression() const override;
  uint8_t GetSecondSuppression() const override;
  int32_t GetLayerValue() const override;
  // The item's candidate points (LineLabelItem::CollectCandidateBoxes,
  // which the navigation labels give their own).
  bool CollectCandidateBoxes(const vitrel::Camera* camera, std::vector<LabelCandidatePoint>* points) override;
  // The item's copy for a collision pass (LineLabelItem::TakeCollisionCopy).
  vitrel::SmartPtr<BaseLabelItem> TakeCollisionCopy(vitrel::Framework* framework) override;
  bool IsGlyphRunsBuilt() const override;
  // Mountain labels are hit only with their hit-test flag.
  bool HitTestLine(vitrel::Framework* framework, float x, float y, float radius) override;
  // While the label cross-fades to another anchor its layout passes own
  // the alpha: the label layout does not step it.
  bool IsFadeFrozen() const override;
  // One alpha step towards `alphaEnd` over `durationMs`; the item fades
  // itself (true).
  bool AnimationChangeLabelAlpha(float durationMs, float alphaEnd) override;
  // The laid-out glyphs of the current placement, whether the label shows
  // an anchor, and the style's font size.
  void GetFilterGlyphs(std::vector<LabelFilterGlyph>* out) const override;
  bool HasCurrentAnchor() const override;
  uint8_t GetStyleFontSize() const override;

 private:
  LineLabelItem& item_;
};

}  // namespace veld
