/*
 * Moves a label's alpha in a straight line from the alpha and time that Start records; a Step
 * without a new Start continues the earlier fade.
 */
#include "labels/line/line_label_fade.h"

#include <math.h>

#include <algorithm>
#include <chrono>

#include "glyph/label_base/label_log.h"

namespace veld {

int64_t LineLabelFade::Now() const {
  if (clock_) return clock_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void LineLabelFade::Start(float alpha) {
  fadeAlphaBegin = alpha;
  fadeStartMs = Now();
}

void LineLabelFade::Step(float durationMs, float alphaEnd, float* alpha, const void* label, int32_t collisionState) {
  const float end = alphaEnd < 0.0f ? 0.0f : alphaEnd;
  uint32_t duration = fadeDurationMs;
  // While fading out, or towards an end of about 0, fadeDurationMs applies instead of the caller's
  // duration.
  if (!fadeOut && fabsf(end) > kLineLabelEpsilon) {
    duration = durationMs > 0.0f ? static_cast<uint32_t>(durationMs) : 0u;
  }
  uint32_t elapsed = static_cast<uint32_t>(Now() - fadeStartMs);
  if (elapsed >= duration) {
    *alpha = end;
    fadeAlphaBegin = end;
    return;
  }
  // With no time elapsed a fade from 0 would yield 0 again, so one millisecond is counted.
  if (elapsed == 0 && fabsf(fadeAlphaBegin) <= kLineLabelEpsilon) {
    elapsed = 1;
    veld::LabelLog(veld::kLabelLogInfo, veld::kLabelLogTagLabel, __func__, __LINE__,
                   "[this=%p]Prevent layout freeze: deltaTime = %d , alphaBegin = %f, alphaEnd = %f, FadeType = %s, "
                   "collisionState = %d \n",
                   label, 1, static_cast<double>(fadeAlphaBegin), static_cast<double>(end),
                   fadeOut ? "FadeOut" : "FadeIn", collisionState);
  }
  // From 0.2 to 1 over 400 ms, 100 ms give 0.2 + 0.8 x 0.25 = 0.4. A duration of 0 has already
  // returned above, so the division holds.
  const float a = fadeAlphaBegin + (end - fadeAlphaBegin) * static_cast<float>(elapsed) / static_cast<float>(duration);
  *alpha = std::min(std::max(a, 0.0f), 1.0f);
}

}  // namespace veld
