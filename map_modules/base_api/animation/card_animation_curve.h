// The easing curve of a card animation: the control points of a cubic
// Bezier curve from (0, 0) to (1, 1), as card labels describe their
// animations and the view's animation manager plays them.
#pragma once

namespace veld {

// Cubic Bezier control points x1, y1, x2, y2.
struct CardAnimationCurve {
  float x1 = 0.0f;
  float y1 = 0.0f;
  float x2 = 0.0f;
  float y2 = 0.0f;
};

}  // namespace veld
