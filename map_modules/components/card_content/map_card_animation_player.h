// The animation player of card elements and card labels: per element key
// the running animators, and every frame the values between a descriptor's
// "from" and "to" written into the element's draw record. The animators
// (clock, easing, repeat) come from a subclass; the labels' animation
// provides the one the engine uses. Logic thread only.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_modules/components/card_content/map_card_control.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

// Animated properties (descriptor kinds).
enum CardAnimKind : int32_t {
  kCardAnimAlpha = 0,
  kCardAnimScale = 1,
  kCardAnimOffset = 2,
  kCardAnimInteger = 3,
  kCardAnimProgressFirst = 4,
  kCardAnimProgressLast = 8,
  kCardAnimColorA = 9,
  kCardAnimColorB = 10,
  kCardAnimTranslation = 11,
  kCardAnimProgressScale = 12,
  kCardAnimTranslationAlt = 13,
};

// The animator state of a finished animation.
inline constexpr int32_t kCardAnimatorFinished = 3;
// The reference difference that doubles a boosted progress.
inline constexpr float kCardAnimBoostSpan = 3.0f;

// One end of an animated property.
struct CardAnimValues {
  float alpha = 1.0f;
  float scale = 1.0f;
  int32_t offset[3] = {0, 0, 0};
  int32_t intValue = 0;
  int16_t color[4] = {0, 0, 0, 0};
  float translation[2] = {0.0f, 0.0f};
  float depth = 0.0f;
};

struct CardAnimDescriptor {
  int32_t kind = kCardAnimAlpha;
  CardAnimValues from;
  CardAnimValues to;
};

class MapCardAnimator {
 public:
  explicit MapCardAnimator(float referenceValue) : m_referenceValue(referenceValue) {}
  virtual ~MapCardAnimator() = default;
  float referenceValue() const { return m_referenceValue; }
  // The eased progress, 0..1.
  virtual float progress() const = 0;
  virtual int32_t state() const = 0;

 private:
  float m_referenceValue;
};

class MapCardAnimationPlayer {
 public:
  MapCardAnimationPlayer(vitrel::Framework* owner, int32_t id);
  virtual ~MapCardAnimationPlayer();
  MapCardAnimationPlayer(const MapCardAnimationPlayer&) = delete;
  MapCardAnimationPlayer& operator=(const MapCardAnimationPlayer&) = delete;

  void setOwner(vitrel::Framework* owner) { m_owner = owner; }
  bool isRunning() const { return m_running; }
  void resetRunning() { m_running = false; }
  int32_t id() const { return m_id; }

  // Applies the key's animators (made on the first call, one per
  // descriptor) to `state`. False without an owner, key or descriptors.
  // `finished`, when given, is set to whether the animators all finished.
  bool apply(const std::string& key, const std::vector<CardAnimDescriptor>& descriptors, MapCardControl* state,
             bool* finished = nullptr);
  // Destroys every animator and track.
  void clear();
  size_t trackCount() const { return m_tracks.size(); }

  // Writes one descriptor at progress `p` into `state` (the animator's
  // reference value boosts it when the state asks).
  static void interpolate(const CardAnimDescriptor& descriptor, float p, float animatorReference,
                          MapCardControl* state);

 protected:
  virtual std::unique_ptr<MapCardAnimator> createAnimator(const CardAnimDescriptor& descriptor,
                                                          float referenceValue) = 0;

 private:
  bool m_running = false;
  vitrel::Framework* m_owner;
  int32_t m_id;
  std::unordered_map<std::string, std::vector<std::unique_ptr<MapCardAnimator>>> m_tracks;
};

// The card component's name for the player.
using CardAnimPlayer = MapCardAnimationPlayer;

}  // namespace veld
