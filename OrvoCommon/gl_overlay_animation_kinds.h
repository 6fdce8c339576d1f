// The four animation kinds that the overlay options bridge builds from the
// Java animations, on the overlay engine's animation base: alpha, rotation,
// scale and translation of a marker. Each only writes its members of the
// step's transformation; the timing is the base's.
#pragma once

#include <stdint.h>

#include "OrvoCommon/gl_overlay_animation.h"

class GLRotateAnimation : public GLOverlayAnimation {
 public:
  GLRotateAnimation(float fromDegrees, float toDegrees) : fromDegrees_(fromDegrees), toDegrees_(toDegrees) {}
  int32_t Kind() const override { return kAnimationKindRotate; }
  void ApplyTransformation(GLAnimationTransform& t, float eased) override;
  float FromDegrees() const { return fromDegrees_; }
  float ToDegrees() const { return toDegrees_; }

 private:
  float fromDegrees_;
  float toDegrees_;
};

class GLScaleAnimation : public GLOverlayAnimation {
 public:
  GLScaleAnimation(float fromX, float toX, float fromY, float toY)
      : fromX_(fromX), toX_(toX), fromY_(fromY), toY_(toY) {}
  int32_t Kind() const override { return kAnimationKindScale; }
  // An axis from exactly 1 to exactly 1 stays exactly 1.
  void ApplyTransformation(GLAnimationTransform& t, float eased) override;

 private:
  float fromX_;
  float toX_;
  float fromY_;
  float toY_;
};

// Moves from the marker's position (set by the marker when the animation
// starts) to a target in level-20 world units.
class GLTranslateAnimation : public GLOverlayAnimation {
 public:
  GLTranslateAnimation(double toX, double toY) : toX_(toX), toY_(toY) {}
  int32_t Kind() const override { return kAnimationKindTranslate; }
  void ApplyTransformation(GLAnimationTransform& t, float eased) override;
  void SetFrom(double x, double y) {
    fromX_ = x;
    fromY_ = y;
  }
  // A new target (a marker fixed on the screen moves to its target's
  // screen point).
  void SetTo(double x, double y) {
    toX_ = x;
    toY_ = y;
  }
  double FromX() const { return fromX_; }
  double FromY() const { return fromY_; }
  double ToX() const { return toX_; }
  double ToY() const { return toY_; }
  double CurrentX() const { return currentX_; }
  double CurrentY() const { return currentY_; }

 private:
  double fromX_ = 0.0;
  double fromY_ = 0.0;
  double toX_;
  double toY_;
  double currentX_ = 0.0;
  double currentY_ = 0.0;
};

class GLAlphaAnimation : public GLOverlayAnimation {
 public:
  GLAlphaAnimation(float fromAlpha, float toAlpha) : fromAlpha_(fromAlpha), toAlpha_(toAlpha) {}
  int32_t Kind() const override { return kAnimationKindAlpha; }
  void ApplyTransformation(GLAnimationTransform& t, float eased) override;
  float FromAlpha() const { return fromAlpha_; }
  float ToAlpha() const { return toAlpha_; }
  float CurrentAlpha() const { return currentAlpha_; }

 private:
  float fromAlpha_;
  float toAlpha_;
  float currentAlpha_ = 0.0f;
};
