#include "labels/point/point_card_results.h"

#include <utility>

namespace veld {

PointCardResults::PointCardResults() = default;

PointCardResults::~PointCardResults() = default;

void PointCardResults::Push(std::shared_ptr<CardLayoutResult> result) {
  if (result) queue_.Enqueue(result);
}

bool PointCardResults::Fetch(std::vector<CardCollisionRect>* outRects, std::vector<CardCollisionPoint>* outPoints,
                             bool wantGlyphRuns, FetchOutcome* outcome, std::vector<CardTextRun>* outRuns) {
  FetchOutcome local;
  std::shared_ptr<CardLayoutResult> newest;
  std::shared_ptr<CardLayoutResult> next;
  while (queue_.Dequeue(next)) {
    if (newest) {
      ++local.dropped;
      if (newest->owner) inFlight_.store(false);
    }
    newest = std::move(next);
    next.reset();
  }
  if (!newest) {
    if (outcome != nullptr) *outcome = local;
    return false;
  }
  if (newest->owner) {
    if (newest->success == 0) {
      newest->success = newest->owner->Complete(*newest, wantGlyphRuns) ? 1 : 0;
      local.buildFailed = newest->success == 0;
    }
    newest->owner.reset();
    inFlight_.store(false);
  }
  if (outRects != nullptr && outPoints != nullptr && newest->success != 0) {
    outRects->swap(newest->rects);
    outPoints->swap(newest->points);
  }
  if (outRuns != nullptr && newest->success != 0) outRuns->swap(newest->textRuns);
  const bool ok = newest->success != 0;
  if (outcome != nullptr) *outcome = local;
  if (newest.use_count() == 1) {
    std::lock_guard<std::mutex> lock(spareLock_);
    spare_ = std::move(newest);
  }
  return ok;
}

std::shared_ptr<CardLayoutResult> PointCardResults::TakeSpare() {
  std::shared_ptr<CardLayoutResult> result;
  {
    std::lock_guard<std::mutex> lock(spareLock_);
    result = std::move(spare_);
  }
  if (!result) return std::make_shared<CardLayoutResult>();
  result->rects.clear();
  result->points.clear();
  result->textRuns.clear();
  result->success = 0;
  result->owner.reset();
  return result;
}

bool PrepareCardResult(PointCardResults& results, const CollisionPreparation& prep) {
  std::shared_ptr<CardLayoutResult> result = results.TakeSpare();
  const bool ok = prep.collect && prep.collect(&result->rects);
  result->success = ok ? 1 : 0;
  if (!ok && prep.needsBuild && prep.needsBuild() && prep.postBuild && results.MarkInFlight()) {
    result->owner = prep.postBuild();
    if (!result->owner) results.ClearInFlight();
  }
  results.Push(std::move(result));
  return ok;
}

}  // namespace veld
