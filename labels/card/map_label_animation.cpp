/*
 * Carries card animation requests from posting to playing and keeps the times of the animations
 * the application triggered. Requests enter the queue, collectQueued moves them to the pending
 * list, and the player made by ensurePlayer plays animations. A triggered kind has an entry in
 * triggered_ beside its request; cancelling, clearing and expiry remove both, so a forgotten kind
 * does not play later.
 */
#include "labels/card/map_label_animation.h"

#include <utility>

#include "glyph/label_base/label_log.h"
#include "labels/card/map_label_card_animator.h"
#include "qtk/clock.h"

namespace veld {

namespace {

constexpr float kAnimationLoadFactor = 1.0f;
// The smart map's log tag: its triggers are logged under it.
constexpr char kAnimationSmartTag[] = "smart";
constexpr int32_t kTriggerNone = 0;
constexpr int32_t kTriggerImmersive = 1;

// The label-side kind of a smart-map animation state: 5 for the immersive
// enter (1), 0 for every other state.
int32_t TriggerKindOf(int32_t animationState) {
  // States 2 and 3 both become kind 0, so triggering one after the other replaces the first.
  return animationState == kTriggerImmersive ? kCardAnimationImmersive : kCardAnimationTriggered;
}

}  // namespace

// The defaults are settled here because calling an empty std::function would throw.
MapLabelAnimation::MapLabelAnimation(Clock clock, CardAnimationPlayerFactory playerFactory)
    : clock_(clock ? std::move(clock) : Clock(&qtk::MonotonicMicros)),
      playerFactory_(playerFactory ? std::move(playerFactory)
                                   : CardAnimationPlayerFactory(&CreateMapLabelCardAnimator)) {
  triggered_.max_load_factor(kAnimationLoadFactor);
}

void MapLabelAnimation::TriggerAnimationState(vitrel::Framework* framework, const std::string& poiId,
                                              const PointStateDetail& detail, int32_t animationState,
                                              int32_t durationMicros) {
  if (animationState == kTriggerNone) return;
  const int32_t kind = TriggerKindOf(animationState);
  if (triggered_.count(kind) != 0) {
    LABEL_LOGI(kAnimationSmartTag,
               "[this=%p]ImmersiveEnter trigger  repeated animationState:%d, _triggeredAnimationStates.size:%d, "
               "poiid:%s",
               static_cast<void*>(this), animationState, static_cast<int>(triggered_.size()), poiId.c_str());
    // Removing the earlier request before posting keeps one trigger from playing twice.
    CancelTrigger(framework, poiId, animationState);
  }
  post(detail, kind);
  // A start of -1 shields the entry from expiry until updateTriggered records a real time.
  triggered_[kind] = TriggeredAnimation{kind, -1, durationMicros};
}

void MapLabelAnimation::CancelTrigger(vitrel::Framework*, const std::string&, int32_t animationState) {
  if (animationState == kTriggerNone) return;
  const int32_t kind = TriggerKindOf(animationState);
  if (triggered_.count(kind) == 0) return;
  removeQueued(kind);
  triggered_.erase(kind);
}

void MapLabelAnimation::ClearTriggeredAnimation(vitrel::Framework*, const std::string& poiId, int32_t changeType) {
  // The map says which kinds to remove, so it is cleared only after this loop.
  for (const auto& entry : triggered_) removeQueued(entry.first);
  LABEL_LOGI(kLabelLogTagLabel,
             "ImmersiveEnter clearTrigger changeType:%d, poiid:%s, _triggeredAnimationStates.size:%d", changeType,
             poiId.c_str(), static_cast<int>(triggered_.size()));
  triggered_.clear();
}

void MapLabelAnimation::destroy() {
  player_.reset();
  triggered_.clear();
  discardQueue();
  pending_.clear();
}

// Destroy also frees the queue's lanes, so no other thread may post during this call.
void MapLabelAnimation::discardQueue() { queue_.Destroy(); }

void MapLabelAnimation::Reset(const PointStateDetail& detail) {
  pending_.clear();
  clearPlayer();
  CardAnimationRequest request;
  // Emptied one request at a time, because other threads may be posting and the queue's Destroy
  // does not allow that.
  while (queue_.Dequeue(request)) {
  }
  for (const auto& entry : triggered_) {
    removeQueued(entry.first);
    post(detail, entry.first);
  }
}

void MapLabelAnimation::ensurePlayer(vitrel::Framework* framework) {
  if (!player_) player_ = playerFactory_(framework, kLabelCardPlayerKind);
}

bool MapLabelAnimation::play(const std::string& name, const CardAnimationDescriptors* descriptors, void* context,
                             bool* outFlag) {
  // Without a player the answer is false and `outFlag` is not written.
  return player_ ? player_->play(name, descriptors, context, outFlag) : false;
}

void MapLabelAnimation::stopPlayer() {
  if (player_) player_->stop();
}

void MapLabelAnimation::clearPlayer() {
  if (player_) player_->clear();
}

bool MapLabelAnimation::canPlayNext() const { return player_ && !player_->isRunning() && !pending_.empty(); }

// True even when nothing was queued, so the result does not tell whether requests arrived.
bool MapLabelAnimation::collectQueued() {
  CardAnimationRequest request;
  while (!queue_.IsEmpty() && queue_.Dequeue(request)) pending_.push_back(request);
  return true;
}

// A request sits in the queue or in the list, depending on whether collectQueued has taken it, so
// both are searched.
void MapLabelAnimation::removeQueued(int32_t kind) {
  queue_.RemoveIf([kind](const CardAnimationRequest& r) { return r.kind == kind; });
  pending_.remove_if([kind](const CardAnimationRequest& r) { return r.kind == kind; });
}

bool MapLabelAnimation::popPending() {
  if (pending_.empty()) return false;
  pending_.pop_front();
  return true;
}

// Only the entry changes here; requests of the kind stay where they are. An unknown kind or
// another change type, such as 1, has no effect.
void MapLabelAnimation::updateTriggered(int32_t kind, int32_t changeType) {
  auto found = triggered_.find(kind);
  if (found == triggered_.end()) return;
  if (changeType == kTriggerChangeCleared || changeType == kTriggerChangeEnded) {
    triggered_.erase(found);
  } else if (changeType == kTriggerChangeStarted) {
    found->second.startMicros = clock_();
  }
}

void MapLabelAnimation::expireTriggered() {
  if (triggered_.empty()) return;
  const int64_t now = clock_();
  for (auto it = triggered_.begin(); it != triggered_.end();) {
    const TriggeredAnimation& entry = it->second;
    // The limit itself still counts as running: with start 1000 and duration 500, the entry stays
    // at 1500 and goes at 1501.
    if (entry.startMicros == -1 || now - entry.startMicros <= entry.durationMicros) {
      ++it;
      continue;
    }
    // `entry` refers to the map element, so its kind must be used before the erase.
    removeQueued(entry.kind);
    it = triggered_.erase(it);
  }
}

}  // namespace veld
