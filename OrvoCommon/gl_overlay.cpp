#include "OrvoCommon/gl_overlay.h"

#include <algorithm>
#include <cmath>

void GLOverlay::SetHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  RequestRedraw();
}

void GLOverlay::SetAlpha(float alpha) {
  // NaN is no alpha: the overlay keeps the one it has.
  if (std::isnan(alpha)) return;
  const float clamped = std::min(1.0f, std::max(0.0f, alpha));
  if (clamped == alpha_) return;
  alpha_ = clamped;
  RequestRedraw();
}
