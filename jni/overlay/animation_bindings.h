// The Java bindings of the marker animations (package
// com/orvo/api/maps/model/animation) and of the records the overlay layer's
// call-backs hand to Java. Each binding is one table of its class's fields,
// in the class's field order, which is the order of the reads
// (java_binding_table.h).
#pragma once

#include <stdint.h>

#include "jni/values/java_binding_table.h"
#include "jni/values/java_ref_holders.h"
#include "jni/values/java_value_proxies.h"

namespace orvo_jni {

inline constexpr char kAnimationClass[] = "com/orvo/api/maps/model/animation/Animation";
inline constexpr char kAnimationListenerClass[] = "com/orvo/api/maps/model/animation/Animation$AnimationListener";
inline constexpr char kInterpolatorClass[] = "android/view/animation/Interpolator";

using AnimationListenerRef = JavaTypedRef<GlobalRefHolder, kAnimationListenerClass>;
using InterpolatorRef = JavaTypedRef<GlobalRefHolder, kInterpolatorClass>;

// The common fields of every animation, looked up on Animation.
#define ORVO_JNI_ANIMATION_FIELDS(F)                \
  F(int32_t, fillMode)                              \
  F(int64_t, duration)                              \
  F(InterpolatorRef, interpolator)                  \
  F(JavaStringHolder, animationType)                \
  F(uint8_t, mFillBefore, mFillAfter, mFillEnabled) \
  F(int32_t, mRepeatCount, mRepeatMode)             \
  F(AnimationListenerRef, mListener)
ORVO_JNI_BINDING(AnimationBinding, kAnimationClass, ORVO_JNI_ANIMATION_FIELDS);

// Which common fields Java set; a binding of a null object keeps all false.
#define ORVO_JNI_ANIMATION_UPDATE_FLAGS_FIELDS(F)                                                     \
  F(uint8_t, mListenerUpdate, durationUpdate, interpolatorUpdate, fillModeUpdate, mFillEnabledUpdate, \
    mFillAfterUpdate, mFillBeforeUpdate, mRepeatCountUpdate, mRepeatModeUpdate)
ORVO_JNI_BINDING(AnimationUpdateFlagsBinding, "com/orvo/api/maps/model/animation/Animation$AnimationUpdateFlags",
                 ORVO_JNI_ANIMATION_UPDATE_FLAGS_FIELDS);

#define ORVO_JNI_ALPHA_ANIMATION_FIELDS(F) F(float, mFromAlpha, mToAlpha)
ORVO_JNI_BINDING(AlphaAnimationBinding, "com/orvo/api/maps/model/animation/AlphaAnimation",
                 ORVO_JNI_ALPHA_ANIMATION_FIELDS);

#define ORVO_JNI_ROTATE_ANIMATION_FIELDS(F) F(float, mFromDegrees, mToDegrees)
ORVO_JNI_BINDING(RotateAnimationBinding, "com/orvo/api/maps/model/animation/RotateAnimation",
                 ORVO_JNI_ROTATE_ANIMATION_FIELDS);

// The pivots are read and not passed on.
#define ORVO_JNI_SCALE_ANIMATION_FIELDS(F) F(float, mFromX, mToX, mFromY, mToY, mPivotX, mPivotY)
ORVO_JNI_BINDING(ScaleAnimationBinding, "com/orvo/api/maps/model/animation/ScaleAnimation",
                 ORVO_JNI_SCALE_ANIMATION_FIELDS);

// `x` is the target's latitude and `y` its longitude, in degrees.
#define ORVO_JNI_TRANSLATE_ANIMATION_FIELDS(F) F(double, x, y)
ORVO_JNI_BINDING(TranslateAnimationBinding, "com/orvo/api/maps/model/animation/TranslateAnimation",
                 ORVO_JNI_TRANSLATE_ANIMATION_FIELDS);

#define ORVO_JNI_ANIMATION_SET_FIELDS(F)                          \
  F(JavaListRef, mAnimations) /* a java/util/List of Animation */ \
  F(uint8_t, shareInterpolator)
ORVO_JNI_BINDING(AnimationSetBinding, "com/orvo/api/maps/model/animation/AnimationSet", ORVO_JNI_ANIMATION_SET_FIELDS);

// What the map's vector style asks Java to draw (written, never read).
#define ORVO_JNI_IMAGE_OPTIONS_FIELDS(F) \
  F(int32_t, type, color)                \
  F(JavaDoubleArrayHolder, rgba)         \
  F(float, radius)                       \
  F(int32_t, fontSize)                   \
  F(JavaStringHolder, content)
ORVO_JNI_BINDING(ImageOptionsBinding, "com/orvo/api/maps/model/ImageOptions", ORVO_JNI_IMAGE_OPTIONS_FIELDS);

}  // namespace orvo_jni
