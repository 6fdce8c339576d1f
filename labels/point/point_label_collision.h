// The collision side of a point label: this frame's collision rectangles
// of its card, the card builds posted to the view's pool for them, and the
// card results the collision pass fetches (rectangles, points and the
// collision shapes made from them).
//
// A card build binds the card on the logic thread but leaves its layout to
// the build (CardMeasureDeferral): a pool worker lays a copy of the card
// out (CardBuildRequest). Its rectangles reach the collision pass through
// the card results; the laid-out cards come back through the label's own
// queue, which the next Prepare drains on the logic thread to give them to
// the card (CardBuildRequest::AdoptInto, only while the card is unchanged).
// A card whose build never came back lays itself out on the logic thread.
//
// Threads: Prepare and the rectangle collection on the view's logic
// thread; FetchCardResult and GetShapes on the collision thread; the
// builds on the pool. They meet only in the card results
// (PointCardResults), the adoption queue and the item's glyph run queue,
// each guarded by its own lock.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "glyph/label_base/label_collision_state.h"
#include "labels/card/point_state_detail.h"
#include "labels/point/point_card_results.h"
#include "map_modules/components/card_build_request.h"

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
                       std::vector<CardCollisionPoint>* outPoints, bool* nothingNew = nullptr);
  // The collision shapes of the newest card result: one shape per card
  // rectangle, the first the main one, each anchored at the point its card
  // stands at (its box's centre when the rectangle does not say). False
  // without a result. An entry that finds nothing newer than an earlier
  // entry took gets that result's shapes: a label that enters twice before
  // the collision thread fills either entry keeps its card (an entry
  // without shapes takes the label's item out of the pass).
  bool GetShapes(vitrel::Framework* framework, std::vector<LabelCollisionShape>* shapes);
  // The card's collision rectangles at the label's layout position.
  bool CollectRects(vitrel::Framework* framework, std::vector<CardCollisionRect>* rects, bool focus, bool keepTarget);
  bool CollectDefaultRects(vitrel::Framework* framework, std::vector<CardCollisionRect>* rects, bool keepTarget);

  PointCardResults& cardResults() { return cardResults_; }

  // Finished card builds waiting for the logic thread: each with the card
  // key it was made for. Pushed from the thread that built it.
  class AdoptQueue {
   public:
    void Push(const PointStateDetail& key, CardBuildResult result);
    // Takes everything queued (the logic thread).
    void Take(std::vector<std::pair<PointStateDetail, CardBuildResult>>& out);

   private:
    std::mutex lock_;
    std::vector<std::pair<PointStateDetail, CardBuildResult>> queued_;
  };
  // Logic thread: gives the cards of finished builds to their cards;
  // answers the cards that took them.
  int32_t AdoptBuilds();

 private:
  // Hands card text runs to the item's glyph run queue in the label's font.
  void PublishGlyphRuns(std::vector<CardTextRun>&& runs);

  // Logic thread: after this refresh's rectangles were collected (`bounds`
  // the laid-out card's, when there were any), a label whose card was laid
  // out to another size than the one it entered the collision pass with
  // enters again, so that the pass holds the card as drawn. Its place and
  // its scale in the frame do not count: the collision item follows them.
  void NoteCollectedSize(const float* bounds);

  PointLabelItem& item_;
  PointCardResults cardResults_;
  // The laid-out size of the card the label last entered with, when that
  // refresh collected its rectangles.
  bool enteredSizeKnown_ = false;
  float enteredWidth_ = 0.0f;
  float enteredHeight_ = 0.0f;
  // Another size seen at the refresh before, not entered yet.
  bool newSizeSeen_ = false;
  float newWidth_ = 0.0f;
  float newHeight_ = 0.0f;
  // Shared with the builds in flight, which may outlive the label.
  std::shared_ptr<AdoptQueue> adoptions_ = std::make_shared<AdoptQueue>();
};

}  // namespace veld
