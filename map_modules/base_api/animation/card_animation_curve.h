// The easing curve of a card animation: the control points of a cubic
// Bezier curve from (0, 0) to (1, 1), as card labels describe their
// animations and the view's animation manager plays them.
#pragma once

#include <stdint.h>

namespace veld {

// The properties a card animation animates (shared by card labels and
// the card markers).
inline constexpr int32_t kCardAnimatedNone = -1;
inline constexpr int32_t kCardAnimatedAlpha = 0;
inline constexpr int32_t kCardAnimatedScale = 1;

// Cubic Bezier control points x1, y1, x2, y2.
struct CardAnimationCurve {
  float x1 = 0.0f;
  float y1 = 0.0f;
  float x2 = 0.0f;
  float y2 = 0.0f;
};

}  // namespace veld
