/*
 * Each kind blends linearly from its start to its end value, from + (to - from) * eased, and
 * writes the result into the step's transform.
 */
#include "OrvoCommon/gl_overlay_animation_kinds.h"

#include <math.h>

void GLRotateAnimation::ApplyTransformation(GLAnimationTransform& t, float eased) {
  t.rotate = static_cast<double>(fmaf(toDegrees_ - fromDegrees_, eased, fromDegrees_));
}

void GLScaleAnimation::ApplyTransformation(GLAnimationTransform& t, float eased) {
  t.scaleX = fromX_ == 1.0f && toX_ == 1.0f ? 1.0 : static_cast<double>(fmaf(toX_ - fromX_, eased, fromX_));
  t.scaleY = fromY_ == 1.0f && toY_ == 1.0f ? 1.0 : static_cast<double>(fmaf(toY_ - fromY_, eased, fromY_));
}

void GLTranslateAnimation::ApplyTransformation(GLAnimationTransform& t, float eased) {
  const double f = static_cast<double>(eased);
  currentX_ = fromX_;
  currentY_ = fromY_;
  // The fraction is not clamped: from 100 to 300, 0.25 gives 150 and 1.5 overshoots to 400.
  if (fromX_ != toX_) currentX_ = fma(toX_ - fromX_, f, fromX_);
  if (fromY_ != toY_) currentY_ = fma(toY_ - fromY_, f, fromY_);
  t.x = currentX_;
  t.y = currentY_;
}

void GLAlphaAnimation::ApplyTransformation(GLAnimationTransform& t, float eased) {
  // Kept so that CurrentAlpha() answers the last step's value: 1 to 0 at 0.25 leaves 0.75.
  currentAlpha_ = fmaf(toAlpha_ - fromAlpha_, eased, fromAlpha_);
  t.alpha = static_cast<double>(currentAlpha_);
}
