// The fade of a line label, which fades itself: when the current fade
// started and from which alpha, its duration, whether it fades out, and the
// step of the label's alpha towards an end alpha. The clock is the wall
// clock unless a test injects one. The item holds it (LineLabelItem::Fade).
//
// Threads: as the item's.
#pragma once

#include <stdint.h>

#include <functional>
#include <utility>

namespace veld {

// Alphas and layout scales closer than this count as equal.
inline constexpr float kLineLabelEpsilon = 1e-8f;

class LineLabelFade {
 public:
  // Wall-clock milliseconds; tests inject one.
  using Clock = std::function<int64_t()>;

  explicit LineLabelFade(Clock clock) : clock_(std::move(clock)) {}

  int64_t Now() const;
  // Starts a fade from `alpha`, now.
  void Start(float alpha);
  // One step of `*alpha` towards `alphaEnd` (at least 0) over `durationMs`
  // (the fade duration while fading out towards more than 0); `label` and
  // `collisionState` name the label in the log line of a frozen start.
  void Step(float durationMs, float alphaEnd, float* alpha, const void* label, int32_t collisionState);

  bool fadeOut = false;
  float fadeAlphaBegin = 0.0f;
  uint32_t fadeDurationMs = 0;
  int64_t fadeStartMs = 0;

 private:
  Clock clock_;
};

}  // namespace veld
