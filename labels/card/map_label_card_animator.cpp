/*
 * Plays named sets of element animations for card labels and writes their current opacity and
 * scale into the asking card's frame. The first play of a name starts one service animation per
 * descriptor and keeps the records in animations_; later plays of that name only read progress and
 * status from those records and ignore what the descriptors now say. Records stay after they
 * finish, so a name starts afresh only after clear. Service finds the animation service and holds
 * it, which lets clear stop what still runs.
 */
#include "labels/card/map_label_card_animator.h"

#include <utility>

#include "map_modules/components/card_component/card_animation.h"
#include "map_modules/components/card_content/card_content_constants.h"
#include "map_modules/components/card_records.h"

namespace veld {

float ElementAnimationRecord::ScaledProgress() const {
  // A record without outputs counts as fully progressed and gives 1. With startValue 0.25 and
  // progress 0.5 the result is 0.25 + 0.75 * 0.5 = 0.625.
  const float p = outputs ? outputs->Progress() : 1.0f;
  return startValue + (1.0f - startValue) * p;
}

bool ElementAnimationRecord::Finished() const { return !outputs || outputs->Status() == kCardElementStatusFinished; }

MapLabelCardAnimator::MapLabelCardAnimator(vitrel::Framework* framework, int32_t elementType)
    : framework_(framework), elementType_(elementType) {}

MapLabelCardAnimator::~MapLabelCardAnimator() { clear(); }

CardElementAnimationService* MapLabelCardAnimator::Service() {
  if (service_) return service_.Get();
  const vitrel::ServiceTable table(framework_);
  // The count is read before the look-up: a service added meanwhile
  // changes it, so it is looked for again.
  const uint64_t changes = table.Changes();
  // A miss is remembered with its change count, so repeated calls on a view without the service
  // skip the look-up until the table changes.
  if (missed_ && changes == missedAt_) return nullptr;
  service_ = table.Find(kCardAnimationManagerService);
  missed_ = !service_;
  missedAt_ = changes;
  return service_.Get();
}

std::unique_ptr<ElementAnimationRecord> MapLabelCardAnimator::CreateElementAnimation(
    const CardAnimationDescriptor& animation, float startValue) {
  CardElementAnimationService* service = Service();
  if (service == nullptr) return nullptr;
  CardElementAnimationSpec spec;
  spec.elementType = elementType_;
  spec.durationMs = static_cast<int32_t>(animation.durationMs);
  spec.delayMs = static_cast<int32_t>(animation.secondTiming);
  spec.curve = animation.curve;
  auto record = std::make_unique<ElementAnimationRecord>();
  record->animationId = service->StartElementAnimation(spec, &record->outputs);
  // An id of 0 and missing outputs both count as a refusal; the null result makes play give up the
  // whole set.
  if (record->animationId == 0 || !record->outputs) return nullptr;
  record->startValue = startValue;
  record->property = animation.property;
  record->from = animation.from;
  record->to = animation.to;
  return record;
}

void MapLabelCardAnimator::clear() {
  CardElementAnimationService* service = service_.Get();
  for (auto& entry : animations_) {
    for (const std::unique_ptr<ElementAnimationRecord>& record : entry.second) {
      // The ids live in the records, so the stops must come before the map is emptied. Finished
      // animations need no stop.
      if (service != nullptr && !record->Finished()) service->StopElementAnimation(record->animationId);
    }
  }
  animations_.clear();
  animating_ = false;
}

bool MapLabelCardAnimator::play(const std::string& name, const CardAnimationDescriptors* descriptors, void* context,
                                bool* outFlag) {
  if (name.empty() || descriptors == nullptr || descriptors->items.empty()) return false;
  auto found = animations_.find(name);
  if (found == animations_.end()) {
    // A view that refuses the first animation (none without an animation
    // manager) is asked again every frame the card fades: the list is made
    // only once that one has started.
    std::unique_ptr<ElementAnimationRecord> first = CreateElementAnimation(descriptors->items.front(), 0.0f);
    if (!first) return false;
    std::vector<std::unique_ptr<ElementAnimationRecord>> made;
    made.reserve(descriptors->items.size());
    made.push_back(std::move(first));
    for (size_t i = 1; i < descriptors->items.size(); ++i) {
      std::unique_ptr<ElementAnimationRecord> record = CreateElementAnimation(descriptors->items[i], 0.0f);
      if (!record) {
        // Nothing of this set plays: stop what was started.
        for (const auto& started : made) {
          if (service_) service_->StopElementAnimation(started->animationId);
        }
        return false;
      }
      made.push_back(std::move(record));
    }
    // The set is stored only once it is complete, so play never leaves a partial list under a
    // name, and a failed set is started again from its first descriptor on the next call.
    found = animations_.emplace(name, std::move(made)).first;
  }
  bool allFinished = true;
  // The card drawing with the fade takes its current opacity and scale.
  CardAnimationRecord* card = static_cast<CardAnimationRecord*>(context);
  CardAnimFrame* frame = card != nullptr ? card->frame : nullptr;
  for (const std::unique_ptr<ElementAnimationRecord>& record : found->second) {
    // After the first unfinished record the others are not asked for their status, but the loop
    // goes on because their values must still reach the frame.
    allFinished = allFinished && record->Finished();
    if (frame == nullptr) continue;
    const float p = record->ScaledProgress();
    // From 0.2 to 1.0 at a scaled progress of 0.5 this gives 0.2 + 0.8 * 0.5 = 0.6. If two records
    // animate one property, the later one overwrites the earlier in the frame.
    const float value = record->from.first() + (record->to.first() - record->from.first()) * p;
    if (record->property == kCardAnimatedAlpha) {
      frame->setProperty(kCardAnimAlpha);
      frame->opacity = value;
    } else if (record->property == kCardAnimatedScale) {
      frame->setProperty(kCardAnimScale);
      frame->scale = value;
    }
  }
  // play only raises the flag; stop and clear lower it.
  if (!allFinished) animating_ = true;
  if (outFlag != nullptr) *outFlag = allFinished;
  return true;
}

float MapLabelCardAnimator::ValueOf(const std::string& name, int32_t property, float fallback) const {
  auto found = animations_.find(name);
  if (found == animations_.end()) return fallback;
  for (const std::unique_ptr<ElementAnimationRecord>& record : found->second) {
    // The first record with the property decides, whatever later ones hold.
    if (record->property != property) continue;
    const float p = record->ScaledProgress();
    return record->from.first() + (record->to.first() - record->from.first()) * p;
  }
  return fallback;
}

size_t MapLabelCardAnimator::animationCount() const {
  size_t count = 0;
  for (const auto& entry : animations_) count += entry.second.size();
  return count;
}

std::unique_ptr<CardAnimationPlayer> CreateMapLabelCardAnimator(vitrel::Framework* framework, int32_t kind) {
  return std::make_unique<MapLabelCardAnimator>(framework, kind);
}

}  // namespace veld
