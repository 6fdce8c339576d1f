// The collision side of PointLabelItem (PointLabelCollision,
// point_label_collision.h): the part is declared below the item, which holds
// it by value; its body reads the item it belongs to.
#include <math.h>

#include <memory>
#include <utility>

#include "labels/card/point_state_detail.h"
#include "labels/point/point_label_collision.h"
#include "labels/point/point_label_item.h"

namespace veld {

namespace {

// A card laid out anew to within this much of its size (layout units)
// keeps its entry.
constexpr float kCardSizeChangeUnits = 0.5f;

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
  prep.collect = [&step, &collected](std::vector<CardCollisionRect>* rects) {
    // The style build of a card is left to the card build.
    collected = step.self->CollectRects(step.framework, rects, step.focus, false) && !rects->empty();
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
  const CMapCardComponent* laidOut = collected ? CardOfEntry(Find(component->entries(), step.key, false)) : nullptr;
  NoteCollectedSize(laidOut != nullptr ? laidOut->layouts().bounds() : nullptr);
  if (ok && item_.glyph_runs_collected == 0) {
    CMapCardComponent* card = CardOfEntry(Find(component->entries(), component->modes().targetKey, true));
    if (card != nullptr) {
      std::vector<CardTextRun> runs;
      card->collectTextRuns(runs);
      PublishGlyphRuns(std::move(runs));
    }
  }
}

void PointLabelCollision::NoteCollectedSize(const float* bounds) {
  const int32_t state = item_.layout_state;
  if (state != kLabelLayoutStateNone && state != kLabelLayoutStateValueOnly) {
    // Entered in this refresh: with this layout's rectangles, or with a
    // build's when none were collected.
    enteredSizeKnown_ = bounds != nullptr;
    if (bounds != nullptr) {
      enteredWidth_ = bounds[2] - bounds[0];
      enteredHeight_ = bounds[3] - bounds[1];
    }
    newSizeSeen_ = false;
    return;
  }
  if (bounds == nullptr) return;
  const float width = bounds[2] - bounds[0];
  const float height = bounds[3] - bounds[1];
  auto same = [](float w, float h, float ow, float oh) {
    return fabsf(w - ow) <= kCardSizeChangeUnits && fabsf(h - oh) <= kCardSizeChangeUnits;
  };
  if (enteredSizeKnown_ && same(width, height, enteredWidth_, enteredHeight_)) {
    newSizeSeen_ = false;
    return;
  }
  // A new size counts once two refreshes in a row see it: a card whose
  // layouts take turns (a build's and its own while a build is in flight)
  // does not enter at every refresh.
  if (!newSizeSeen_ || !same(width, height, newWidth_, newHeight_)) {
    newSizeSeen_ = true;
    newWidth_ = width;
    newHeight_ = height;
    return;
  }
  newSizeSeen_ = false;
  enteredSizeKnown_ = true;
  enteredWidth_ = width;
  enteredHeight_ = height;
  item_.SetLayoutState(kLabelLayoutStateLeave);
}

bool PointLabelCollision::FetchCardResult(vitrel::Framework*, std::vector<CardCollisionRect>* outRects,
                                          std::vector<CardCollisionPoint>* outPoints, bool* nothingNew) {
  PointCardResults::FetchOutcome outcome;
  std::vector<CardTextRun> runs;
  const bool ok = cardResults_.Fetch(outRects, outPoints, item_.glyph_runs_collected == 0, &outcome, &runs);
  if (nothingNew != nullptr) *nothingNew = outcome.nothingNew;
  if (outcome.buildFailed) item_.SetDirty(kCardChanged);
  if (ok) PublishGlyphRuns(std::move(runs));
  return ok;
}

bool PointLabelCollision::GetShapes(vitrel::Framework* framework, std::vector<LabelCollisionShape>* shapes) {
  if (shapes == nullptr) return false;
  shapes->clear();
  std::vector<CardCollisionRect> rects;
  std::vector<CardCollisionPoint> points;
  bool nothingNew = false;
  bool ok = FetchCardResult(framework, &rects, &points, &nothingNew);
  // Another entry of the label took the newest result first: its
  // rectangles still stand.
  if (!ok && nothingNew) ok = cardResults_.LastAnswer(&rects);
  if (!ok || rects.empty()) return false;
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
