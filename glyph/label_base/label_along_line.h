// What the label frame asks of a label laid out glyph by glyph along a line
// (road names): its anchor set and suppression bytes (the label collector),
// its layer value and hit test along the line (the labels manager), its
// candidate points (the label collision proxy), its own fade (the label
// layout node) and its laid-out glyphs (the POI filter set's reserved-area
// tests). A label item that plays this role answers it from
// BaseLabelItem::AlongLine; the others answer the defaults below, a label
// with none of it: anchors for every level, no suppression, layer value 0,
// no candidates, never hit, no fade of its own, no laid-out glyphs.
//
// Threads: as the label item's (the logic thread). A collision pass reads
// the copy TakeCollisionCopy makes when the pass is posted; the collision
// thread calls CollectCandidateBoxes and GetGlyphPointSet on that copy.
#pragma once

#include <stdint.h>

#include <vector>

#include "glyph/label_base/label_collision_state.h"
#include "render/base/ref_counted.h"
#include "render/math/rectd.h"

namespace vitrel {
class Camera;
class Framework;
}  // namespace vitrel

namespace veld {

class BaseLabelItem;

// A laid-out glyph of a line label: its screen point (pixels, y down) and
// its world offset from the label's position.
struct LabelFilterGlyph {
  float screenX = 0.0f;
  float screenY = 0.0f;
  double offsetX = 0.0;
  double offsetY = 0.0;
};

class LabelAlongLine {
 public:
  virtual ~LabelAlongLine() = default;

  // --- the anchor set (label collector)
  // The anchor set lies outside the rectangle (world units).
  virtual bool IsAnchorSetOutside(const vitrel::Rectd& rect) const;
  // The label has anchors for the level.
  virtual bool HasAnchorsFor(int32_t level) const;
  // The two suppression bytes of the 3D-road mode.
  virtual uint8_t GetFirstSuppression() const { return 0; }
  virtual uint8_t GetSecondSuppression() const { return 0; }

  // --- the labels manager's layer value of the label (0: none)
  virtual int32_t GetLayerValue() const { return 0; }

  // --- collision (label collision proxy)
  // The candidate points under `camera` (null: the stored ones); false when
  // there are none.
  virtual bool CollectCandidateBoxes(const vitrel::Camera* camera, std::vector<LabelCandidatePoint>* points);
  // The glyph point set and its count.
  virtual int32_t GetGlyphPointSet(std::vector<LabelCandidatePoint>* points);
  // Logic thread, when a collision pass is posted for the view of
  // `framework` (null: the label's own): a copy of the label that the pass
  // alone reads and writes; null when the pass may read the label itself
  // (a label of no along-line state, whose answers are constant).
  virtual vitrel::SmartPtr<BaseLabelItem> TakeCollisionCopy(vitrel::Framework* framework);

  // --- hit test (labels manager)
  // The glyphs are built, and the hit test along the line.
  virtual bool IsGlyphRunsBuilt() const { return false; }
  virtual bool HitTestLine(vitrel::Framework* framework, float x, float y, float radius);

  // --- its own fade (label layout node)
  // While the fade is frozen the label keeps its alpha.
  virtual bool IsFadeFrozen() const { return false; }
  // One fade step towards `alphaEnd` over `durationMs`; false when the
  // caller is to step the label's alpha itself.
  virtual bool AnimationChangeLabelAlpha(float durationMs, float alphaEnd);

  // --- reserved map areas (POI filter set)
  // The laid-out glyphs (screen point, and world offset from the label's
  // position), whether the label has a current anchor, and the style's
  // font size in pixels.
  virtual void GetFilterGlyphs(std::vector<LabelFilterGlyph>* out) const;
  virtual bool HasCurrentAnchor() const { return false; }
  virtual uint8_t GetStyleFontSize() const { return 0; }
};

}  // namespace veld
