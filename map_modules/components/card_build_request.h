// Card builds off the logic thread: a request made on the logic thread for
// one card of a label (component, entry and key) and completed by a worker
// of the view's pool, which fills the build result with the card's
// collision rectangles, their corner points and, when asked, its text
// runs. The request snapshots what the card would answer when it is made,
// so the worker never touches the card itself; the done callback hands the
// finished request back (the caller's queue carries it to the logic
// thread).
//
// Placeholder: the card layout engine is not built yet; the build is that
// of the fixed card (one rectangle around icon and name, one text run).
#pragma once

#include <stdint.h>

#include <functional>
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
};

class CardBuildRequest : public zrc::AsyncTask {
 public:
  using Done = std::function<void(CardBuildRequest* request)>;

  // Snapshots `card` (which must have a layout to build anything).
  CardBuildRequest(vitrel::Framework* framework, const CMapCardComponent* card, void* component, int32_t entry,
                   uint64_t key, bool wantGlyphRuns, Done done);
  ~CardBuildRequest() override;

  // Fills `result` from the snapshot; false when the card had no layout.
  bool Complete(CardBuildResult& result, bool wantGlyphRuns) const;
  // On the worker: Complete into the request's own result, then done.
  void Run() override;

  // Hands the request to the view's pool; false when the pool is missing
  // or shut (the request is not run then).
  bool Post();

  vitrel::Framework* framework() const { return framework_; }
  void* component() const { return component_; }
  int32_t entry() const { return entry_; }
  uint64_t key() const { return key_; }
  bool completed() const { return completed_; }
  const CardBuildResult& result() const { return result_; }

 private:
  vitrel::Framework* framework_;
  void* component_;
  int32_t entry_;
  uint64_t key_;
  bool wantGlyphRuns_;
  Done done_;
  bool hasLayout_ = false;
  std::vector<CardCollisionRect> rects_;
  std::vector<CardTextRun> textRuns_;
  CardBuildResult result_;
  bool completed_ = false;
};

}  // namespace veld
