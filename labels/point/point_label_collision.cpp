#include "labels/point/point_label_collision.h"

#include <math.h>

#include <memory>
#include <utility>

#include "labels/card/point_state_detail.h"
#include "labels/point/point_label_item.h"

namespace veld {

namespace {

// A card's size moves by less than this (pixels at scale 1) when only its
// place in the frame changes.
constexpr float kCardSizeChangePx = 1.0f;

// The rectangle's size at the card's own scale: a pitched view scales a
// card by its depth, which changes with every camera move.
void UnscaledSize(const CardCollisionRect& r, float* width, float* height) {
  const float scale = r.scale > 0.0f ? r.scale : 1.0f;
  *width = (r.right - r.left) / scale;
  *height = (r.bottom - r.top) / scale;
}

// The result's build: the card build request posted to the pool, or (when
// it could not be posted or has not run yet) the same build made here, at
// hand-over.
class PostedCardBuild : public CardResultBuild {
 public:
  explicit PostedCardBuild(vitrel::SmartPtr<CardBuildRequest> request) : request_(std::move(request)) {}

  bool Complete(CardLayoutResult& out, bool wantGlyphRuns) override {
    CardBuildResult built;
    if (!request_->Complete(built, wantGlyphRuns)) return false;
    out.rects = std::move(built.rects);
    out.points.clear();
    out.points.reserve(built.points.size());
    for (const vitrel::Vector2f& p : built.points) out.points.push_back({p.x, p.y});
    out.textRuns = std::move(built.textRuns);
    return true;
  }

 private:
  vitrel::SmartPtr<CardBuildRequest> request_;
};

}  // namespace

void PointLabelCollision::AdoptQueue::Push(const PointStateDetail& key, CardBuildResult result) {
  std::lock_guard<std::mutex> hold(lock_);
  queued_.emplace_back(key, std::move(result));
}

void PointLabelCollision::AdoptQueue::Take(std::vector<std::pair<PointStateDetail, CardBuildResult>>& out) {
  out.clear();
  std::lock_guard<std::mutex> hold(lock_);
  out.swap(queued_);
}

int32_t PointLabelCollision::AdoptBuilds() {
  std::vector<std::pair<PointStateDetail, CardBuildResult>> finished;
  adoptions_->Take(finished);
  int32_t adopted = 0;
  MapLabelComponent* component = item_.component();
  for (const auto& [key, result] : finished) {
    CMapCardComponent* card = CardOfEntry(Find(component->entries(), key, false));
    if (card != nullptr && CardBuildRequest::AdoptInto(*card, result)) ++adopted;
  }
  return adopted;
}

bool PointLabelCollision::CollectRects(vitrel::Framework* framework, std::vector<CardCollisionRect>* rects, bool focus,
                                       bool keepTarget) {
  MapLabelComponent& component = *item_.component();
  component.worldPosition = item_.placement().LayoutPosition(item_.height);
  return component.hits().CollectCollisionRects(framework, rects, focus, keepTarget, false);
}

bool PointLabelCollision::CollectDefaultRects(vitrel::Framework* framework, std::vector<CardCollisionRect>* rects,
                                              bool keepTarget) {
  MapLabelComponent& component = *item_.component();
  component.worldPosition = item_.placement().LayoutPosition(item_.height);
  return component.hits().CollectDefaultCollisionRects(framework, rects, keepTarget);
}

void PointLabelCollision::PublishGlyphRuns(std::vector<CardTextRun>&& runs) {
  if (runs.empty()) return;
  LabelClusters* clusters = item_.GetClusters();
  item_.glyphRuns().Publish(clusters != nullptr ? clusters->GetFont().getUid() : 0, std::move(runs));
}

void PointLabelCollision::Prepare(vitrel::Framework* framework, bool focus) {
  MapLabelComponent* component = item_.component();
  // The cards of builds that came back, before this frame's rectangles.
  AdoptBuilds();
  CMapCardComponent* target = CardOfEntry(Find(component->entries(), component->modes().targetKey, false));
  if (target != nullptr && target->layouts().measurePending()) {
    // While its build is in flight, the build's result stays the newest:
    // it hands the rectangles over (made by the fetch when the pool has not
    // run it yet).
    if (cardResults_.IsInFlight()) return;
    // A card left to a build that will not come back lays itself out here.
    target->layouts().rebuild(target->layoutEnv(), true);
  }
  // What the three steps share, captured by one reference so that the
  // function objects need no allocation.
  struct Step {
    PointLabelCollision* self;
    MapLabelComponent* component;
    vitrel::Framework* framework;
    bool focus;
    PointStateDetail key;
  } step{this, component, framework, focus, component->modes().targetKey};
  step.key.overrideHidden = 0;
  CollisionPreparation prep;
  bool collected = false;
  CardCollisionRect main;
  prep.collect = [&step, &collected, &main](std::vector<CardCollisionRect>* rects) {
    // The style build of a card is left to the card build.
    collected = step.self->CollectRects(step.framework, rects, step.focus, false) && !rects->empty();
    if (collected) main = rects->front();
    return collected;
  };
  prep.needsBuild = [&step]() {
    CardEntry* entry = Find(step.component->entries(), step.key, false);
    return entry != nullptr && (entry->needsBind != 0 || entry->bound == 0 || entry->waiting != 0);
  };
  prep.postBuild = [&step]() -> std::shared_ptr<CardResultBuild> {
    PointLabelItem& item = step.self->item_;
    CardEntry* entry = Find(step.component->entries(), step.key, false);
    if (entry == nullptr) return nullptr;
    entry->needsBind = 1;
    // The card's template is bound here, on the logic thread; its layout
    // is left to the build, which lays a copy out on the pool.
    {
      CardMeasureDeferral deferred;
      step.component->RefreshEntry(step.framework, step.key, true);
    }
    CMapCardComponent* card = CardOfEntry(entry);
    if (card == nullptr) return nullptr;
    // The build takes the card's rectangles at its place and layout scale
    // in this frame.
    step.component->placement().PlaceCard(step.framework, step.key, card);
    std::weak_ptr<AdoptQueue> queue = step.self->adoptions_;
    const PointStateDetail key = step.key;
    auto request =
        vitrel::MakeSmart<CardBuildRequest>(step.framework, card, step.component, entry->slotIndex, item.GetLabelKey(),
                                            item.glyph_runs_collected == 0, [queue, key](CardBuildRequest* done) {
                                              // Back through the label's queue; a label gone meanwhile gets
                                              // nothing.
                                              if (std::shared_ptr<AdoptQueue> adoptions = queue.lock())
                                                adoptions->Push(key, done->result());
                                            });
    // A request the pool refused is built at hand-over.
    request->Post();
    entry->binding = nullptr;
    entry->pendingBinding = nullptr;
    return std::make_shared<PostedCardBuild>(request);
  };
  const bool ok = PrepareCardResult(cardResults_, prep);
  NoteCollectedSize(collected ? &main : nullptr);
  if (ok && item_.glyph_runs_collected == 0) {
    CMapCardComponent* card = CardOfEntry(Find(component->entries(), component->modes().targetKey, true));
    if (card != nullptr) {
      std::vector<CardTextRun> runs;
      card->collectTextRuns(runs);
      PublishGlyphRuns(std::move(runs));
    }
  }
}

void PointLabelCollision::NoteCollectedSize(const CardCollisionRect* main) {
  const int32_t state = item_.layout_state;
  if (state != kLabelLayoutStateNone && state != kLabelLayoutStateValueOnly) {
    // Entered in this refresh: with these rectangles, or with a build's
    // when none were collected.
    enteredSizeKnown_ = main != nullptr;
    if (main != nullptr) UnscaledSize(*main, &enteredWidth_, &enteredHeight_);
    return;
  }
  if (main == nullptr) return;
  float width = 0.0f, height = 0.0f;
  UnscaledSize(*main, &width, &height);
  if (enteredSizeKnown_ && fabsf(width - enteredWidth_) <= kCardSizeChangePx &&
      fabsf(height - enteredHeight_) <= kCardSizeChangePx)
    return;
  enteredSizeKnown_ = true;
  enteredWidth_ = width;
  enteredHeight_ = height;
  item_.SetLayoutState(kLabelLayoutStateLeave);
}

bool PointLabelCollision::FetchCardResult(vitrel::Framework*, std::vector<CardCollisionRect>* outRects,
                                          std::vector<CardCollisionPoint>* outPoints) {
  PointCardResults::FetchOutcome outcome;
  std::vector<CardTextRun> runs;
  const bool ok = cardResults_.Fetch(outRects, outPoints, item_.glyph_runs_collected == 0, &outcome, &runs);
  if (outcome.buildFailed) item_.SetDirty(kCardChanged);
  if (ok) PublishGlyphRuns(std::move(runs));
  return ok;
}

bool PointLabelCollision::GetShapes(vitrel::Framework* framework, std::vector<LabelCollisionShape>* shapes) {
  if (shapes == nullptr) return false;
  shapes->clear();
  std::vector<CardCollisionRect> rects;
  std::vector<CardCollisionPoint> points;
  if (!FetchCardResult(framework, &rects, &points) || rects.empty()) return false;
  for (size_t i = 0; i < rects.size(); ++i) {
    const CardCollisionRect& r = rects[i];
    LabelCollisionShape shape;
    shape.id = r.layoutId;
    shape.main = i == 0 ? 1 : 0;
    shape.valid = r.right > r.left && r.bottom > r.top ? 1 : 0;
    // The point the card stands at: the collision item places the box
    // round the label's projected position as the card lies round it
    // (a card beside its point is not centred on it).
    shape.screenX = r.anchored ? r.anchorX : (r.left + r.right) * 0.5f;
    shape.screenY = r.anchored ? r.anchorY : (r.top + r.bottom) * 0.5f;
    shape.boxes.push_back({r.left, r.top, r.right, r.bottom});
    shapes->push_back(std::move(shape));
  }
  return true;
}

}  // namespace veld
