/*
 * Lays out a private copy of a card and gathers rectangles, corner points, text runs and the
 * laid-out cards into one result. The constructor takes everything the build needs from the card;
 * Build then runs once, for whichever of Run and Complete comes first. Complete copies the stored
 * result out, and AdoptInto offers its layout back to a card together with the generation it was
 * made at.
 */
#include "map_modules/components/card_build_request.h"

#include <utility>

#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/framework/tasks/framework_task.h"

namespace veld {

CardBuildRequest::CardBuildRequest(vitrel::Framework* framework, const CMapCardComponent* card, void* component,
                                   int32_t entry, uint64_t key, bool wantGlyphRuns, Done done)
    : zrc::AsyncTask(nullptr, zrc::kTaskCategories[0], 0, 1u),
      framework_(framework),
      component_(component),
      entry_(entry),
      key_(key),
      done_(std::move(done)) {
  SetName("CardBuildRequest");
  // Every build holds the text runs; Complete hands them out when asked.
  (void)wantGlyphRuns;
  // hasLayout_ stays false and copy_ stays null; Build checks the flag before touching the copy,
  // and still calls done_.
  if (card == nullptr || !card->hasLayout()) return;
  hasLayout_ = true;
  env_ = card->layoutEnv();
  // The copy has no place factory: places belong to the card's own nodes.
  env_.placeFactory = nullptr;
  // Travels with the result, so adoption can tell which state of the card the layout belongs to.
  generation_ = card->layoutGeneration();
  layoutIndex_ = card->getLayoutIndex();
  copy_ = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  copy_->pose() = card->pose();
  copy_->links().setCardKind(card->links().cardKind());
  copy_->setGlyphRenderer(env_.glyphEngineId, nullptr);
  // Runs after placeFactory is cleared, so the copied cards are made with the same env_ that Build
  // uses later.
  MapCardLayoutResult::copyCards(card->layouts(), env_, copy_->layouts());
}

CardBuildRequest::~CardBuildRequest() = default;

void CardBuildRequest::Build() {
  if (!hasLayout_) {
    completed_ = false;
  } else {
    CardLayoutSet& layouts = copy_->layouts();
    if (layouts.hasCard()) {
      // The layout engine over the copy: measured, collision items,
      // nodes and bounds, as the card itself would build them.
      layouts.rebuild(env_, true);
      if (layoutIndex_ > 0) layouts.select(layoutIndex_);
    }
    result_.rects.clear();
    copy_->getCollisionRects(framework_, result_.rects, layoutIndex_, false, 0, 0, 1);
    result_.points.clear();
    result_.points.reserve(result_.rects.size() * 4);
    // Rectangle i owns points 4i to 4i + 3. Left 0, top 0, right 10, bottom 5 gives (0,0), (10,0),
    // (10,5), (0,5).
    for (const CardCollisionRect& r : result_.rects) {
      result_.points.push_back(vitrel::Vector2f{r.left, r.top});
      result_.points.push_back(vitrel::Vector2f{r.right, r.top});
      result_.points.push_back(vitrel::Vector2f{r.right, r.bottom});
      result_.points.push_back(vitrel::Vector2f{r.left, r.bottom});
    }
    result_.textRuns.clear();
    copy_->collectTextRuns(result_.textRuns);
    // Comes after the rectangles and text runs have been read from the copy, whose layouts are
    // handed over here.
    result_.layout = MapCardLayoutResult::take(layouts, env_);
    result_.generation = generation_;
    completed_ = true;
  }
  // Runs inside call_once, so calling Complete from the callback would wait on itself. completed_
  // and result_ are already set, and the callback can read them through the accessors.
  if (done_) done_(this);
}

bool CardBuildRequest::Complete(CardBuildResult& result, bool wantGlyphRuns) {
  // A second caller waits here until a running build, its callback included, has returned; after
  // that result_ is only read.
  std::call_once(built_, [this] { Build(); });
  if (!completed_) return false;
  result.rects = result_.rects;
  result.points = result_.points;
  // Cleared even when runs are not wanted, so a reused result does not keep those of an earlier
  // build.
  result.textRuns.clear();
  if (wantGlyphRuns) result.textRuns = result_.textRuns;
  result.layout = result_.layout;
  result.generation = result_.generation;
  return true;
}

void CardBuildRequest::Run() {
  // Does nothing when Complete has already built; done_ was called then, on that thread.
  std::call_once(built_, [this] { Build(); });
}

bool CardBuildRequest::Post() {
  // A missing framework or table returns false without building, so done_ is not called by this
  // path.
  zrc::AsyncTaskProxyTable* table = framework_ != nullptr ? framework_->GetTaskProxyTable() : nullptr;
  if (table == nullptr) return false;
  vitrel::SmartPtr<zrc::AsyncTaskProxy> proxy = table->getProxyOf<zrc::AsyncTaskProxy>(zrc::kTaskProxyPool);
  return proxy && zrc::AsyncTaskProxy::addTaskIfRunning(proxy.Get(), this);
}

bool CardBuildRequest::AdoptInto(CMapCardComponent& card, const CardBuildResult& result) {
  // A card that laid itself out meanwhile keeps what it made.
  if (!card.layouts().measurePending()) return false;
  return card.adoptLayoutResult(result.layout, result.generation);
}

}  // namespace veld
