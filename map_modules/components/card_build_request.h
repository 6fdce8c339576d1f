// Card builds off the logic thread: a request made on the logic thread for
// one card of a label (component, entry and key) and completed by a worker
// of the view's pool, which lays the card out with the card layout engine
// and fills the build result with the card's collision rectangles, their
// corner points, its text runs (when asked) and the laid-out cards.
//
// The request copies what the card holds when it is made (its cards' views,
// the densities, scales and glyph engine of its layout, its place and
// anchor, its layout generation) into a card of its own, which only the
// build touches: the worker never reads the card itself. The done callback
// hands the finished request back once, from the thread that built it (it
// must not ask the request to complete again); the
// caller's queue carries the result to the logic thread, which gives the
// laid-out cards to the card (AdoptInto) while the card is unchanged since
// (no card is written from two threads).
//
// Threads: made and adopted on the logic thread; Run on a pool worker;
// Complete on any thread (it waits for a build that runs).
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "map_modules/components/map_card_component.h"
#include "render/framework/tasks/task.h"

namespace vitrel {
class Framework;
}

namespace veld {

// What a card build gives back.
struct CardBuildResult {
  std::vector<CardCollisionRect> rects;
  // Four corners (top left, top right, bottom right, bottom left) per
  // rectangle.
  std::vector<vitrel::Vector2f> points;
  std::vector<CardTextRun> textRuns;
  // The laid-out cards and the card's layout generation they were made at
  // (null when the card had no views to lay out).
  std::shared_ptr<const MapCardLayoutResult> layout;
  uint64_t generation = 0;
};

class CardBuildRequest : public zrc::AsyncTask {
 public:
  using Done = std::function<void(CardBuildRequest* request)>;

  // Copies `card` (which must have a layout to build anything).
  CardBuildRequest(vitrel::Framework* framework, const CMapCardComponent* card, void* component, int32_t entry,
                   uint64_t key, bool wantGlyphRuns, Done done);
  ~CardBuildRequest() override;

  // Fills `result` from the build (made first when it has not run); false
  // when the card had no layout.
  bool Complete(CardBuildResult& result, bool wantGlyphRuns);
  // On the worker: the build, then done. The result holds the text runs
  // whether or not they were asked for.
  void Run() override;

  // Hands the request to the view's pool; false when the pool is missing
  // or shut (the request is not run then).
  bool Post();

  // Logic thread: gives `card` the cards a build laid out, while the card
  // is the one the request copied, unchanged since, and still leaves its
  // layout to the build (CardMeasureDeferral). False, giving nothing,
  // otherwise.
  static bool AdoptInto(CMapCardComponent& card, const CardBuildResult& result);

  vitrel::Framework* framework() const { return framework_; }
  void* component() const { return component_; }
  int32_t entry() const { return entry_; }
  uint64_t key() const { return key_; }
  bool completed() const { return completed_; }
  const CardBuildResult& result() const { return result_; }

 private:
  // Lays the copy out and fills result_ (once, on the first thread to ask).
  void Build();

  vitrel::Framework* framework_;
  void* component_;
  int32_t entry_;
  uint64_t key_;
  Done done_;
  bool hasLayout_ = false;
  // The copy of the card the build lays out.
  vitrel::SmartPtr<CMapCardComponent> copy_;
  CardLayoutEnv env_;
  uint64_t generation_ = 0;
  int32_t layoutIndex_ = 0;
  std::once_flag built_;
  CardBuildResult result_;
  bool completed_ = false;
};

}  // namespace veld
