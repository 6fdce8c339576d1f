// The animation side of a card label: the queue of card animation requests
// (posted by any thread), the list of requests taken from it and waiting to
// be played, the card animation player, and the animations the application
// triggered for the POI with their timing.
//
// Threads: other threads only post into the request queue (Enqueue through
// post or TriggerAnimationState's callers on the logic thread); everything
// else, and every Dequeue, runs on the logic thread that owns the label.
// Times come from the clock given at construction (monotonic microseconds).
#pragma once

#include <stdint.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "labels/card/card_animation_descriptor.h"
#include "labels/card/card_animation_player.h"
#include "labels/card/label_card_request_queue.h"
#include "labels/card/point_state_detail.h"

namespace vitrel {
class Framework;
}

namespace veld {

// One card animation request: the state it is for and the animation kind
// (1 fade-in, 2 state transition, 4 fade-out, 5 and 0 from triggers).
struct CardAnimationRequest {
  PointStateDetail detail;
  int32_t kind = 0;
};

// The animation kinds of TriggerAnimationState.
inline constexpr int32_t kCardAnimationImmersive = 5;
inline constexpr int32_t kCardAnimationTriggered = 0;

// Change types of updateTriggered.
inline constexpr int32_t kTriggerChangeCleared = 0;
inline constexpr int32_t kTriggerChangeStarted = 2;
inline constexpr int32_t kTriggerChangeEnded = 3;

// An animation the application triggered: the kind, its start (monotonic
// microseconds, -1 until it starts) and its duration in microseconds.
struct TriggeredAnimation {
  int32_t kind = 0;
  int64_t startMicros = -1;
  int32_t durationMicros = 0;
};

class MapLabelAnimation {
 public:
  using Clock = std::function<int64_t()>;

  // `clock` null uses qtk::MonotonicMicros; `playerFactory` null makes the
  // card label animator (MapLabelCardAnimator).
  explicit MapLabelAnimation(Clock clock = nullptr, CardAnimationPlayerFactory playerFactory = nullptr);
  ~MapLabelAnimation() { destroy(); }
  MapLabelAnimation(const MapLabelAnimation&) = delete;
  MapLabelAnimation& operator=(const MapLabelAnimation&) = delete;

  // Posts a request (any thread).
  bool post(const PointStateDetail& detail, int32_t kind) { return queue_.Enqueue({detail, kind}); }
  bool Dequeue(CardAnimationRequest& out) { return queue_.Dequeue(out); }

  // An animation the application asks for: state 0 does nothing; the kind
  // is 5 for state 1, else 0. A kind already triggered is dropped first
  // (its queued requests and its entry), then the request is posted and the
  // entry made, not started.
  void TriggerAnimationState(vitrel::Framework* framework, const std::string& poiId, const PointStateDetail& detail,
                             int32_t animationState, int32_t durationMicros);
  // Forgets the triggered kind of `animationState` (state 0 does nothing)
  // with its queued and listed requests, so it is never played later.
  void CancelTrigger(vitrel::Framework* framework, const std::string& poiId, int32_t animationState);
  // Removes the queued requests of every triggered kind and forgets them.
  void ClearTriggeredAnimation(vitrel::Framework* framework, const std::string& poiId, int32_t changeType);
  // The card is reset: the listed and queued requests go, the player drops
  // its element animations, and every triggered kind is posted again for
  // `detail`. The triggered entries keep their start times.
  void Reset(const PointStateDetail& detail);
  // A running player, a listed request or a queued one.
  bool IsAnimating() const { return (player_ && player_->isRunning()) || !pending_.empty() || !queue_.IsEmpty(); }

  void destroy();
  void discardQueue();
  void ensurePlayer(vitrel::Framework* framework);
  bool play(const std::string& name, const CardAnimationDescriptors* descriptors, void* context, bool* outFlag);
  void stopPlayer();
  void clearPlayer();
  bool canPlayNext() const;
  bool queueIsEmpty() const { return queue_.IsEmpty(); }
  // Moves every queued request to the end of the pending list.
  bool collectQueued();
  // Drops every request of `kind`, queued or pending, keeping the order of
  // the others.
  void removeQueued(int32_t kind);
  // Drops the first listed request; false when the list is empty.
  bool popPending();
  // Forgets every listed request (the queued ones stay).
  void clearPending() { pending_.clear(); }
  // 0 and 3 forget the entry of `kind`, 2 starts its clock.
  void updateTriggered(int32_t kind, int32_t changeType);
  // Forgets the triggered animations whose time is up, with their requests.
  void expireTriggered();

  const std::list<CardAnimationRequest>& pending() const { return pending_; }
  const std::unordered_map<int32_t, TriggeredAnimation>& triggered() const { return triggered_; }
  CardAnimationPlayer* player() const { return player_.get(); }

 private:
  Clock clock_;
  CardAnimationPlayerFactory playerFactory_;
  std::list<CardAnimationRequest> pending_;
  std::unique_ptr<CardAnimationPlayer> player_;
  LabelCardRequestQueue<CardAnimationRequest> queue_;
  std::unordered_map<int32_t, TriggeredAnimation> triggered_;
};

}  // namespace veld
