// The Java bindings of the marker animations (package
// com/orvo/api/maps/model/animation) and of the records the overlay layer's
// call-backs hand to Java. Members are declared in the order of the
// classes' fields, which is the order of the reads (java_value_proxies.h).
#pragma once

#include <stdint.h>

#include "jni/values/java_ref_holders.h"
#include "jni/values/java_value_proxies.h"

namespace orvo_jni {

inline constexpr char kAnimationClass[] = "com/orvo/api/maps/model/animation/Animation";
inline constexpr char kAnimationListenerClass[] = "com/orvo/api/maps/model/animation/Animation$AnimationListener";
inline constexpr char kInterpolatorClass[] = "android/view/animation/Interpolator";

// The common fields of every animation, looked up on Animation.
struct AnimationBinding : JavaBinding<AnimationBinding> {
  static constexpr const char* kClassPath = kAnimationClass;
  int32_t fillMode = 0;
  int64_t duration = 0;
  GlobalRefHolder interpolator;
  JavaStringHolder animationType;
  uint8_t mFillBefore = 0;
  uint8_t mFillAfter = 0;
  uint8_t mFillEnabled = 0;
  int32_t mRepeatCount = 0;
  int32_t mRepeatMode = 0;
  GlobalRefHolder mListener;

  template <class V>
  void fields(V& v) {
    v("fillMode", "I", fillMode);
    v("duration", "J", duration);
    v("interpolator", "Landroid/view/animation/Interpolator;", interpolator);
    v("animationType", "Ljava/lang/String;", animationType);
    v("mFillBefore", "Z", mFillBefore);
    v("mFillAfter", "Z", mFillAfter);
    v("mFillEnabled", "Z", mFillEnabled);
    v("mRepeatCount", "I", mRepeatCount);
    v("mRepeatMode", "I", mRepeatMode);
    v("mListener", "Lcom/orvo/api/maps/model/animation/Animation$AnimationListener;", mListener);
  }
};

// Which common fields Java set; a binding of a null object keeps all false.
struct AnimationUpdateFlagsBinding : JavaBinding<AnimationUpdateFlagsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/animation/Animation$AnimationUpdateFlags";
  uint8_t mListenerUpdate = 0;
  uint8_t durationUpdate = 0;
  uint8_t interpolatorUpdate = 0;
  uint8_t fillModeUpdate = 0;
  uint8_t mFillEnabledUpdate = 0;
  uint8_t mFillAfterUpdate = 0;
  uint8_t mFillBeforeUpdate = 0;
  uint8_t mRepeatCountUpdate = 0;
  uint8_t mRepeatModeUpdate = 0;

  template <class V>
  void fields(V& v) {
    v("mListenerUpdate", "Z", mListenerUpdate);
    v("durationUpdate", "Z", durationUpdate);
    v("interpolatorUpdate", "Z", interpolatorUpdate);
    v("fillModeUpdate", "Z", fillModeUpdate);
    v("mFillEnabledUpdate", "Z", mFillEnabledUpdate);
    v("mFillAfterUpdate", "Z", mFillAfterUpdate);
    v("mFillBeforeUpdate", "Z", mFillBeforeUpdate);
    v("mRepeatCountUpdate", "Z", mRepeatCountUpdate);
    v("mRepeatModeUpdate", "Z", mRepeatModeUpdate);
  }
};

struct AlphaAnimationBinding : JavaBinding<AlphaAnimationBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/animation/AlphaAnimation";
  float mFromAlpha = 0.0f;
  float mToAlpha = 0.0f;

  template <class V>
  void fields(V& v) {
    v("mFromAlpha", "F", mFromAlpha);
    v("mToAlpha", "F", mToAlpha);
  }
};

struct RotateAnimationBinding : JavaBinding<RotateAnimationBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/animation/RotateAnimation";
  float mFromDegrees = 0.0f;
  float mToDegrees = 0.0f;

  template <class V>
  void fields(V& v) {
    v("mFromDegrees", "F", mFromDegrees);
    v("mToDegrees", "F", mToDegrees);
  }
};

// The pivots are read and not passed on.
struct ScaleAnimationBinding : JavaBinding<ScaleAnimationBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/animation/ScaleAnimation";
  float mFromX = 0.0f;
  float mToX = 0.0f;
  float mFromY = 0.0f;
  float mToY = 0.0f;
  float mPivotX = 0.0f;
  float mPivotY = 0.0f;

  template <class V>
  void fields(V& v) {
    v("mFromX", "F", mFromX);
    v("mToX", "F", mToX);
    v("mFromY", "F", mFromY);
    v("mToY", "F", mToY);
    v("mPivotX", "F", mPivotX);
    v("mPivotY", "F", mPivotY);
  }
};

// `x` is the target's latitude and `y` its longitude, in degrees.
struct TranslateAnimationBinding : JavaBinding<TranslateAnimationBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/animation/TranslateAnimation";
  double x = 0.0;
  double y = 0.0;

  template <class V>
  void fields(V& v) {
    v("x", "D", x);
    v("y", "D", y);
  }
};

struct AnimationSetBinding : JavaBinding<AnimationSetBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/animation/AnimationSet";
  GlobalRefHolder mAnimations;  // a java/util/List of Animation
  uint8_t shareInterpolator = 0;

  template <class V>
  void fields(V& v) {
    v("mAnimations", "Ljava/util/List;", mAnimations);
    v("shareInterpolator", "Z", shareInterpolator);
  }
};

// What the map's vector style asks Java to draw (written, never read).
struct ImageOptionsBinding : JavaBinding<ImageOptionsBinding> {
  static constexpr const char* kClassPath = "com/orvo/api/maps/model/ImageOptions";
  int32_t type = 0;
  int32_t color = 0;
  JavaDoubleArrayHolder rgba;
  float radius = 0.0f;
  int32_t fontSize = 0;
  JavaStringHolder content;

  template <class V>
  void fields(V& v) {
    v("type", "I", type);
    v("color", "I", color);
    v("rgba", "[D", rgba);
    v("radius", "F", radius);
    v("fontSize", "I", fontSize);
    v("content", "Ljava/lang/String;", content);
  }
};

}  // namespace orvo_jni
