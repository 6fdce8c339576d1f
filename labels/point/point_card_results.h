// Card results of a point label: the collision geometry that collision
// preparation collects on the logic thread, or that an asynchronous card
// build finishes, handed over to the collision pass.
//
// A label has at most one card build in flight: preparation posts a build
// only after MarkInFlight succeeds, and the mark is dropped once a result
// carrying that build has been fetched. Fetching drains the queue and keeps
// the newest result, so results that piled up in frames without a
// collision pass never reach it stale. The queue keeps each pushing
// thread's order, so the last result taken is the newest of the thread that
// pushed it; the labels push on the logic thread only.
//
// A preparation that collects the very rectangles the last pushed result
// held hands nothing new over: it counts a repeat, and the fetch after it
// gives those rectangles again (the newest result still wins).
//
// A fetch that finds nothing newer answers false (nothing new), yet the
// rectangles the label last handed over still stand: a caller that needs
// the label's geometry, not news of it, reads them with LastAnswer. Two
// fetches may follow two preparations (the collision thread running late):
// the first takes both hand-overs, the second finds nothing new.
//
// Threads: Push from any thread (card builds), the rest on the logic
// thread.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "labels/card/label_card_request_queue.h"
#include "map_modules/components/map_card_component.h"

namespace veld {

struct CardCollisionPoint {
  float x = 0.0f;
  float y = 0.0f;
};

struct CardLayoutResult;

// The card build that has to finish a result.
class CardResultBuild {
 public:
  virtual ~CardResultBuild() = default;
  // Fills `result`'s geometry; true on success.
  virtual bool Complete(CardLayoutResult& result, bool wantGlyphRuns) = 0;
};

struct CardLayoutResult {
  std::vector<CardCollisionRect> rects;
  std::vector<CardCollisionPoint> points;
  uint8_t success = 0;
  std::shared_ptr<CardResultBuild> owner;
  // The card's text runs when the build was asked for them.
  std::vector<CardTextRun> textRuns;
};

class PointCardResults {
 public:
  PointCardResults();
  ~PointCardResults();
  PointCardResults(const PointCardResults&) = delete;
  PointCardResults& operator=(const PointCardResults&) = delete;

  // Takes the label's build slot: false while a build is in flight.
  bool MarkInFlight() { return !inFlight_.exchange(true); }
  bool IsInFlight() const { return inFlight_.load(); }
  // Gives the slot back when a marked build could not be posted.
  void ClearInFlight() { inFlight_.store(false); }

  void Push(std::shared_ptr<CardLayoutResult> result);

  // What a fetch did beyond the answer.
  struct FetchOutcome {
    // A build was asked to finish and failed (the label is marked dirty).
    bool buildFailed = false;
    // Older results dropped in favour of the newest.
    int32_t dropped = 0;
    // No result queued: nothing newer than what an earlier fetch answered
    // (a repeat answers it again; LastAnswer gives its rectangles).
    bool nothingNew = false;
  };

  // The newest result: false on an empty queue (out-vectors untouched).
  // An unfinished result with a build is finished first; a successful one
  // swaps its geometry into the out-vectors when both are given, and its
  // text runs into `outRuns` when given.
  bool Fetch(std::vector<CardCollisionRect>* outRects, std::vector<CardCollisionPoint>* outPoints, bool wantGlyphRuns,
             FetchOutcome* outcome, std::vector<CardTextRun>* outRuns = nullptr);

  // The rectangles of the newest result a fetch answered with, when it
  // succeeded: false before any fetch answered and after the newest result
  // failed. The fetching thread.
  bool LastAnswer(std::vector<CardCollisionRect>* outRects) const;

  // A cleared result for the next preparation: the last fetched one when
  // nothing else holds it (its vectors keep their capacity), else a new
  // one. Logic thread; the fetch may run on another thread meanwhile.
  std::shared_ptr<CardLayoutResult> TakeSpare();

  // Logic thread. The vector a preparation collects into (kept from
  // frame to frame).
  std::vector<CardCollisionRect>& CollectScratch() { return collected_; }
  // When the last result pushed was this thread's collected `rects`, byte
  // for byte, with nothing pushed since: counts a repeat of it and
  // answers true (nothing to push).
  bool RepeatIfSame(const std::vector<CardCollisionRect>& rects);
  // Pushes a result this thread collected (success, no build), noting its
  // rectangles for RepeatIfSame.
  void PushCollected(std::shared_ptr<CardLayoutResult> result);
  // Repeats counted so far (none are pushed).
  uint64_t repeatsCounted() const { return repeatsCounted_; }

 private:
  // Push, answering the pushes counted with this one.
  uint64_t PushCounted(std::shared_ptr<CardLayoutResult> result);

  LabelCardRequestQueue<std::shared_ptr<CardLayoutResult>> queue_;
  std::atomic<bool> inFlight_{false};
  // Pushes so far, and repeats of the last one not fetched yet.
  std::atomic<uint64_t> pushes_{0};
  std::atomic<uint32_t> repeats_{0};
  // Logic thread: the collected rectangles, those of the last collected
  // push and the push count just after it.
  std::vector<CardCollisionRect> collected_;
  std::vector<CardCollisionRect> lastCollected_;
  uint64_t lastCollectedPush_ = 0;
  uint64_t repeatsCounted_ = 0;
  // Fetching thread: the rectangles the newest fetched result held;
  // handedValid_ when a repeat may give them again (a success without
  // points), answeredValid_ when it succeeded.
  std::vector<CardCollisionRect> handed_;
  bool handedValid_ = false;
  bool answeredValid_ = false;
  // The fetch (collision thread) leaves the spare, the preparation (logic
  // thread) takes it.
  std::mutex spareLock_;
  std::shared_ptr<CardLayoutResult> spare_;
};

// What one collision preparation of a label does with its card.
struct CollisionPreparation {
  // Collects the card's collision rectangles; false without a laid-out card.
  std::function<bool(std::vector<CardCollisionRect>* rects)> collect;
  // The target card entry exists and is not settled (needs a build).
  std::function<bool()> needsBuild;
  // Posts an asynchronous card build; null when it could not be posted.
  std::function<std::shared_ptr<CardResultBuild>()> postBuild;
};

// Prepares this frame's result and queues it: the collected rectangles, or
// without them an unfinished result that owns a newly posted build, posted
// only when no build of the label is in flight. Answers whether the
// rectangles were collected.
bool PrepareCardResult(PointCardResults& results, const CollisionPreparation& prep);

}  // namespace veld
