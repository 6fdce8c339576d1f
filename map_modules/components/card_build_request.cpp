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
      wantGlyphRuns_(wantGlyphRuns),
      done_(std::move(done)) {
  SetName("CardBuildRequest");
  if (card == nullptr || !card->hasLayout()) return;
  hasLayout_ = true;
  card->getCollisionRects(framework, rects_, card->getLayoutIndex(), false, 0, 0, 1);
  card->collectTextRuns(textRuns_);
}

CardBuildRequest::~CardBuildRequest() = default;

bool CardBuildRequest::Complete(CardBuildResult& result, bool wantGlyphRuns) const {
  if (!hasLayout_) return false;
  result.rects = rects_;
  result.points.clear();
  for (const CardCollisionRect& r : rects_) {
    result.points.push_back(vitrel::Vector2f{r.left, r.top});
    result.points.push_back(vitrel::Vector2f{r.right, r.top});
    result.points.push_back(vitrel::Vector2f{r.right, r.bottom});
    result.points.push_back(vitrel::Vector2f{r.left, r.bottom});
  }
  result.textRuns.clear();
  if (wantGlyphRuns) result.textRuns = textRuns_;
  return true;
}

void CardBuildRequest::Run() {
  completed_ = Complete(result_, wantGlyphRuns_);
  if (done_) done_(this);
}

bool CardBuildRequest::Post() {
  zrc::AsyncTaskProxyTable* table = framework_ != nullptr ? framework_->GetTaskProxyTable() : nullptr;
  if (table == nullptr) return false;
  vitrel::SmartPtr<zrc::AsyncTaskProxy> proxy = table->getProxyOf<zrc::AsyncTaskProxy>(zrc::kTaskProxyPool);
  return proxy && zrc::AsyncTaskProxy::addTaskIfRunning(proxy.Get(), this);
}

}  // namespace veld
