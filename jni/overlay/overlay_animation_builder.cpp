/*
 * Builds the engine's animation object from a Java animation and forwards the engine's start, end
 * and easing calls to Java. The common fields are read first because they hold the type name that
 * selects the kind; the kind's own fields come next, and the flagged common properties last. A set
 * runs the same steps for each non-null child before it gets its own properties. The call-back
 * objects hold global references to the Java objects, and the method handles below are shared by
 * the whole process.
 */
#include "jni/overlay/overlay_animation_builder.h"

#include <math.h>

#include <limits>
#include <utility>

#include "OrvoCommon/gl_overlay_animation_kinds.h"
#include "jni/overlay/java_binding.h"
#include "jni/overlay/native_gl_overlay_layer.h"
#include "jni/values/cached_java_method.h"
#include "jni/values/java_calls.h"
#include "jni/values/jni_runtime.h"

namespace orvo_jni {
namespace {

CachedJavaMethod gAnimationUpdateFlagsMethod(kAnimationClass, "getUpdateFlags",
                                             "()Lcom/orvo/api/maps/model/animation/Animation$AnimationUpdateFlags;");
CachedJavaMethod gAnimationListenerStartMethod(kAnimationListenerClass, "onAnimationStart", "()V");
CachedJavaMethod gAnimationListenerEndMethod(kAnimationListenerClass, "onAnimationEnd", "()V");
// Takes and returns a Java float, which is why the caller casts the fraction to jfloat before it
// goes through the argument list.
CachedJavaMethod gAnimationInterpolationMethod(kInterpolatorClass, "getInterpolation", "(F)F");

// A level-20 world coordinate truncated toward zero to 32 bits (saturated;
// NaN gives 0).
double AnimationTargetWorld(double value) {
  // NaN has to be caught first: it compares false with both limits and would otherwise pass
  // through as NaN. For other input, 12.9 gives 12, -12.9 gives -12 and 3000000000 gives
  // 2147483647.
  if (isnan(value)) return 0.0;
  const double t = trunc(value);
  if (t >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return static_cast<double>(std::numeric_limits<int32_t>::max());
  if (t <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return static_cast<double>(std::numeric_limits<int32_t>::min());
  return t;
}

}  // namespace

void JavaAnimationListener::Call(bool start) {
  if (listener_.isNull()) return;
  JNIEnv* env = getJniEnv();
  callJavaVoid(env, start ? gAnimationListenerStartMethod : gAnimationListenerEndMethod, listener_.get());
}

void JavaAnimationListener::onAnimationStart() { Call(true); }

void JavaAnimationListener::onAnimationEnd() { Call(false); }

float JavaInterpolator::getInterpolation(float fraction) {
  if (interpolator_.isNull()) return fraction;
  // Preset to the input so that a call that stores no result leaves the animation running at its
  // linear fraction.
  jfloat eased = fraction;
  callJava(getJniEnv(), gAnimationInterpolationMethod, interpolator_.get(), &eased, static_cast<jfloat>(fraction));
  return eased;
}

std::shared_ptr<GLOverlayAnimation> CreateAnimationOfType(const std::string& typeName, jobject animation) {
  if (typeName == kAlphaAnimationType) {
    AlphaAnimationBinding java;
    java.bind(animation);
    return std::make_shared<GLAlphaAnimation>(java.mFromAlpha, java.mToAlpha);
  }
  if (typeName == kRotateAnimationType) {
    RotateAnimationBinding java;
    java.bind(animation);
    return std::make_shared<GLRotateAnimation>(java.mFromDegrees, java.mToDegrees);
  }
  if (typeName == kScaleAnimationType) {
    ScaleAnimationBinding java;
    java.bind(animation);
    return std::make_shared<GLScaleAnimation>(java.mFromX, java.mToX, java.mFromY, java.mToY);
  }
  if (typeName == kTranslateAnimationType) {
    TranslateAnimationBinding java;
    java.bind(animation);
    double x = 0.0;
    double y = 0.0;
    // The target is projected before it is truncated, so the rounding happens in world units and
    // not in degrees.
    LatLngToP20(LatLngValue{java.x, java.y}, &x, &y);
    return std::make_shared<GLTranslateAnimation>(AnimationTargetWorld(x), AnimationTargetWorld(y));
  }
  // A set nested in another set also ends here, since its name is not compared above: it becomes a
  // plain animation without its children.
  return std::make_shared<GLOverlayAnimation>();
}

void ApplyAnimationUpdateFlags(const std::shared_ptr<GLOverlayAnimation>& animation, AnimationBinding& binding) {
  if (animation == nullptr || binding.isNull()) return;
  JNIEnv* env = getJniEnv();
  if (env == nullptr) return;
  AnimationUpdateFlagsBinding flags;
  // Only an Animation is asked; another object keeps every flag false.
  LocalRefHolder answer;
  if (binding.wasRead() && callJava(env, gAnimationUpdateFlagsMethod, binding.object.get(), &answer)) {
    flags.bind(answer.get());
  }
  if (flags.durationUpdate) animation->setDuration(binding.duration);
  // A flagged but null interpolator is skipped, so the animation keeps the easing it already has.
  // The listener below follows the same rule.
  if (flags.interpolatorUpdate && !binding.interpolator.isNull())
    animation->setInterpolator(std::make_shared<JavaInterpolator>(binding.interpolator));
  if (flags.fillModeUpdate) animation->setFillMode(binding.fillMode);
  if (flags.mFillAfterUpdate) animation->setFillAfter(binding.mFillAfter != 0);
  if (flags.mFillBeforeUpdate) animation->setFillBefore(binding.mFillBefore != 0);
  if (flags.mFillEnabledUpdate) animation->setFillEnabled(binding.mFillEnabled != 0);
  if (flags.mRepeatCountUpdate) animation->setRepeatCount(binding.mRepeatCount);
  if (flags.mRepeatModeUpdate) animation->setRepeatMode(binding.mRepeatMode);
  if (flags.mListenerUpdate && !binding.mListener.isNull())
    animation->setAnimationListener(std::make_shared<JavaAnimationListener>(binding.mListener));
}

std::shared_ptr<GLOverlayAnimation> BuildAnimation(jobject animation) {
  JNIEnv* env = getJniEnv();
  // IsSameObject also catches a weak reference whose object has been collected, which is not a
  // null pointer itself.
  if (env == nullptr || animation == nullptr || env->IsSameObject(animation, nullptr)) return nullptr;
  AnimationBinding common;
  common.bind(animation);
  const std::string typeName = common.animationType.str();
  std::shared_ptr<GLOverlayAnimation> result;
  if (typeName == kAnimationSetType) {
    AnimationSetBinding java;
    java.bind(animation);
    auto group = std::make_shared<GLAnimationSet>(java.shareInterpolator != 0);
    if (!java.mAnimations.isNull()) {
      // The size is taken once; JavaListSize gives 0 for a negative one.
      const int32_t n = JavaListSize(java.mAnimations.get());
      for (int32_t i = 0; i < n; ++i) {
        LocalRefHolder child = JavaListGet(java.mAnimations.get(), i);
        if (child.isNull()) continue;
        AnimationBinding childCommon;
        childCommon.bind(child.get());
        std::shared_ptr<GLOverlayAnimation> made = CreateAnimationOfType(childCommon.animationType.str(), child.get());
        // Must come before addAnimation, because the move there leaves made empty.
        ApplyAnimationUpdateFlags(made, childCommon);
        group->addAnimation(std::move(made));
      }
    }
    result = std::move(group);
  } else {
    result = CreateAnimationOfType(typeName, animation);
  }
  // The set's own flags are applied after its children are in place; a single animation takes the
  // same path.
  ApplyAnimationUpdateFlags(result, common);
  return result;
}

}  // namespace orvo_jni
