// Immersive card animation states of tapped smart-map POIs: a host command
// enters or leaves the state on the POI's card and the host hears the
// result; an entered state ends on its own once its duration has passed
// (checked once per logic frame on the given clock).
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace veld {

// The change types of a card animation state.
inline constexpr int32_t kCardAnimationEnter = 2;
inline constexpr int32_t kCardAnimationLeave = 3;
inline constexpr int32_t kCardAnimationTriggerDefault = 660000;

struct CardAnimationStateChangeMsgParam {
  std::string poiId;
  int32_t changeType = 0;
  int32_t state = 0;
  int32_t triggerValue = kCardAnimationTriggerDefault;
};

}  // namespace veld

namespace smartmap {

// What the host hears.
inline constexpr int32_t kImmersiveNotApplied = 0;
inline constexpr int32_t kImmersiveEntered = 2;
inline constexpr int32_t kImmersiveLeft = 3;

// The card that shows a POI, as far as its animation trigger goes.
class ImmersiveCard {
 public:
  virtual ~ImmersiveCard() = default;
  virtual void setAnimationState(int32_t state, int32_t changeType, int32_t triggerValue) = 0;
  // Milliseconds the state lasts; 0 or less: it does not end on its own.
  virtual int32_t animationDuration(int32_t state) = 0;
};

class ImmersiveCardTimers {
 public:
  using Clock = std::function<int64_t()>;
  // A report to the host: result code, state, POI id. Empty: no host sink.
  using Reporter = std::function<void(int32_t code, int32_t state, const std::string& poiId)>;

  struct Entry {
    int64_t startMs = 0;
    int32_t state = 0;
    int32_t durationMs = 0;
    std::shared_ptr<ImmersiveCard> card;
  };

  // The clock gives wall-clock milliseconds (qtk::WallClockMillis unless given).
  explicit ImmersiveCardTimers(Clock clock = Clock());

  // Applies a state change to `card` (null: no card shows the POI).
  void handle(const veld::CardAnimationStateChangeMsgParam& param, const std::shared_ptr<ImmersiveCard>& card,
              const Reporter& report);
  // The logic frame: entries whose elapsed time exceeds their duration end.
  void onFrame(const Reporter& report);

  size_t size() const { return m_entries.size(); }
  const Entry* find(const std::string& poiId) const;

 private:
  Clock m_clock;
  std::unordered_map<std::string, Entry> m_entries;
};

}  // namespace smartmap
