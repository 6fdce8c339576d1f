/*
 * Hands card layout results from the side that prepares them to the side that fetches them.
 * PrepareCardResult collects rectangles and pushes a result, counts a repeat if nothing changed,
 * or pushes an unfinished result whose owner completes it in Fetch. Fetch drains the queue, keeps
 * the newest result and puts its object back as a spare for TakeSpare. The push count, the repeat
 * count and the in-flight mark are atomics or flags shared by both sides, and a lock guards the
 * spare.
 */
#include "labels/point/point_card_results.h"

#include <utility>

namespace veld {

PointCardResults::PointCardResults() = default;

PointCardResults::~PointCardResults() = default;

void PointCardResults::Push(std::shared_ptr<CardLayoutResult> result) { PushCounted(std::move(result)); }

uint64_t PointCardResults::PushCounted(std::shared_ptr<CardLayoutResult> result) {
  if (!result) return 0;
  // Counts start at 1, which leaves 0 to mean that nothing was pushed.
  const uint64_t count = pushes_.fetch_add(1, std::memory_order_acq_rel) + 1;
  queue_.Enqueue(result);
  return count;
}

void PointCardResults::PushCollected(std::shared_ptr<CardLayoutResult> result) {
  if (!result) return;
  // Copied before the push, because afterwards Fetch may swap the rectangles out.
  lastCollected_.assign(result->rects.begin(), result->rects.end());
  lastCollectedPush_ = PushCounted(std::move(result));
}

bool PointCardResults::RepeatIfSame(const std::vector<CardCollisionRect>& rects) {
  // Any push in between rules out a repeat: if the collected push was number 4 and a failed result
  // became 5, equal rectangles are pushed again.
  if (lastCollectedPush_ == 0 || pushes_.load(std::memory_order_acquire) != lastCollectedPush_) return false;
  if (rects != lastCollected_) return false;
  // After the push it repeats: a fetch that sees the repeat sees the push.
  repeats_.fetch_add(1, std::memory_order_release);
  ++repeatsCounted_;
  return true;
}

bool PointCardResults::Fetch(std::vector<CardCollisionRect>* outRects, std::vector<CardCollisionPoint>* outPoints,
                             bool wantGlyphRuns, FetchOutcome* outcome, std::vector<CardTextRun>* outRuns) {
  FetchOutcome local;
  // Repeats first: every push before a repeat seen here is drained below.
  const bool repeated = repeats_.exchange(0, std::memory_order_acquire) != 0;
  std::shared_ptr<CardLayoutResult> newest;
  std::shared_ptr<CardLayoutResult> next;
  while (queue_.Dequeue(next)) {
    if (newest) {
      ++local.dropped;
      // A dropped result never reaches Complete, so its in-flight mark is cleared here.
      if (newest->owner) inFlight_.store(false);
    }
    newest = std::move(next);
    next.reset();
  }
  if (!newest) {
    local.nothingNew = true;
    if (outcome != nullptr) *outcome = local;
    // The newest result is the one fetched last, collected once more.
    if (!repeated || !handedValid_) return false;
    if (outRects != nullptr && outPoints != nullptr) {
      outRects->assign(handed_.begin(), handed_.end());
      outPoints->clear();
    }
    if (outRuns != nullptr) outRuns->clear();
    return true;
  }
  if (newest->owner) {
    if (newest->success == 0) {
      newest->success = newest->owner->Complete(*newest, wantGlyphRuns) ? 1 : 0;
      local.buildFailed = newest->success == 0;
    }
    newest->owner.reset();
    inFlight_.store(false);
  }
  answeredValid_ = newest->success != 0;
  // Only rectangles are remembered, so a result with points cannot be repeated from handed_.
  handedValid_ = answeredValid_ && newest->points.empty();
  // Has to come before the swap below, which empties the result into the caller's vectors.
  if (answeredValid_) handed_.assign(newest->rects.begin(), newest->rects.end());
  if (outRects != nullptr && outPoints != nullptr && newest->success != 0) {
    outRects->swap(newest->rects);
    outPoints->swap(newest->points);
  }
  if (outRuns != nullptr && newest->success != 0) outRuns->swap(newest->textRuns);
  const bool ok = newest->success != 0;
  if (outcome != nullptr) *outcome = local;
  // Reused only when nobody else holds it, since TakeSpare clears the object.
  if (newest.use_count() == 1) {
    std::lock_guard<std::mutex> lock(spareLock_);
    spare_ = std::move(newest);
  }
  return ok;
}

bool PointCardResults::LastAnswer(std::vector<CardCollisionRect>* outRects) const {
  if (!answeredValid_) return false;
  if (outRects != nullptr) outRects->assign(handed_.begin(), handed_.end());
  return true;
}

std::shared_ptr<CardLayoutResult> PointCardResults::TakeSpare() {
  std::shared_ptr<CardLayoutResult> result;
  {
    std::lock_guard<std::mutex> lock(spareLock_);
    result = std::move(spare_);
  }
  if (!result) return std::make_shared<CardLayoutResult>();
  // Clearing keeps the vectors' capacity for the next collection.
  result->rects.clear();
  result->points.clear();
  result->textRuns.clear();
  result->success = 0;
  result->owner.reset();
  return result;
}

bool PrepareCardResult(PointCardResults& results, const CollisionPreparation& prep) {
  std::vector<CardCollisionRect>& rects = results.CollectScratch();
  rects.clear();
  const bool ok = prep.collect && prep.collect(&rects);
  // The rectangles handed over last, unchanged: nothing new to hand over.
  if (ok && results.RepeatIfSame(rects)) return true;
  std::shared_ptr<CardLayoutResult> result = results.TakeSpare();
  result->rects.swap(rects);
  result->success = ok ? 1 : 0;
  if (ok) {
    results.PushCollected(std::move(result));
    return true;
  }
  // MarkInFlight comes last, so the mark is not set when there is no build to post.
  if (prep.needsBuild && prep.needsBuild() && prep.postBuild && results.MarkInFlight()) {
    result->owner = prep.postBuild();
    // Without an owner Fetch would not clear the mark, so it is taken back here.
    if (!result->owner) results.ClearInFlight();
  }
  results.Push(std::move(result));
  return false;
}

}  // namespace veld
