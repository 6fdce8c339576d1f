// The collision side of a point label: this frame's collision rectangles
// of its card, the card builds posted to the view's pool for them, and the
// card results the collision pass fetches (rectangles, points and the
// collision shapes made from them).
//
// Threads: Prepare and the rectangle collection on the view's logic
// thread; FetchCardResult and GetShapes on the collision thread. The two
// meet only in the card results (PointCardResults) and the item's glyph
// run queue, each guarded by its own lock.
#pragma once

#include <vector>

#include "glyph/label_base/label_collision_state.h"
#include "labels/point/point_card_results.h"

namespace vitrel {
class Framework;
}

namespace veld {
class PointLabelItem;

class PointLabelCollision {
 public:
  // `item` owns the part and outlives it.
  explicit PointLabelCollision(PointLabelItem& item) : item_(item) {}
  PointLabelCollision(const PointLabelCollision&) = delete;
  PointLabelCollision& operator=(const PointLabelCollision&) = delete;

  // Collects this frame's collision geometry, posting a card build when
  // there is none yet and no build of the label is in flight.
  void Prepare(vitrel::Framework* framework, bool focus);
  // The newest card result: false on an empty queue (out-vectors
  // untouched) or when the result failed.
  bool FetchCardResult(vitrel::Framework* framework, std::vector<CardCollisionRect>* outRects,
                       std::vector<CardCollisionPoint>* outPoints);
  // The collision shapes of the newest card result: one shape per card
  // rectangle, the first the main one, each anchored at its box's centre.
  // False without a result.
  bool GetShapes(vitrel::Framework* framework, std::vector<LabelCollisionShape>* shapes);
  // The card's collision rectangles at the label's layout position.
  bool CollectRects(vitrel::Framework* framework, std::vector<CardCollisionRect>* rects, bool focus, bool keepTarget);
  bool CollectDefaultRects(vitrel::Framework* framework, std::vector<CardCollisionRect>* rects, bool keepTarget);

  PointCardResults& cardResults() { return cardResults_; }

 private:
  // Hands card text runs to the item's glyph run queue in the label's font.
  void PublishGlyphRuns(std::vector<CardTextRun>&& runs);

  PointLabelItem& item_;
  PointCardResults cardResults_;
};

}  // namespace veld
