// Java marker animations built into native ones: the kinds by type name,
// the translation target in level-20 units, groups, the flagged common
// properties, and a marker of the layer that steps a Java-eased animation
// on the drawing thread and calls the Java listener there, after the draw.
#include <gtest/gtest.h>
#include <math.h>
#include <pthread.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/gl_marker_overlay.h"
#include "OrvoCommon/gl_overlay_animation_kinds.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "devkit/jvm/test_jvm.h"
#include "jni/engine/library_load.h"
#include "jni/overlay/native_gl_overlay_layer.h"
#include "jni/overlay/overlay_animation_builder.h"
#include "jni/overlay/tests/overlay_jvm_fixtures.h"

namespace orvo_jni {
namespace {

using namespace overlay_fixtures;

// Makes Java animation objects through JNI, hands them to BuildAnimation and checks the native
// animation that comes back. The fixture's helpers construct each Java object and call its
// setters. Most tests then read the native result through its getters; one steps it by hand, and
// the last gives it to a marker and lets the layer's Render run it on a second thread. The
// references the helpers return are JNI local references: they live in the frame SetUp pushes,
// belong to the test thread, and become invalid when TearDown pops that frame.
constexpr char kPackage[] = "com/orvo/api/maps/model/animation/";

class OverlayAnimationBuilderJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    // Both checks are fatal: gtest skips the test body when SetUp fails fatally, so no test builds
    // an animation without a loaded runtime.
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
    // Reserves room for at least 256 local references, since the helpers create classes, strings
    // and objects without deleting them one by one. PushLocalFrame returns 0 on success.
    ASSERT_EQ(0, env_->PushLocalFrame(256));
  }
  void TearDown() override {
    // Drops every local reference made since SetUp. The argument is null because no object has to
    // survive into the outer frame. It runs before the base tear-down, while env_ is still usable.
    env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }
  // Takes the short class name, so "AlphaAnimation" becomes
  // com/orvo/api/maps/model/animation/AlphaAnimation. Each call returns a fresh local reference
  // that counts towards the frame.
  jclass Class(const char* name) { return env_->FindClass((std::string(kPackage) + name).c_str()); }
  jobject Alpha(float from, float to) {
    jclass c = Class("AlphaAnimation");
    // The signature string must match the Java constructor exactly. The floats travel as doubles
    // through the variadic call, as JNI expects for F, and come back unchanged.
    jobject made = env_->NewObject(c, env_->GetMethodID(c, "<init>", "(FF)V"), from, to);
    EXPECT_FALSE(env_->ExceptionCheck());
    return made;
  }
  jobject Rotate(float from, float to) {
    jclass c = Class("RotateAnimation");
    jobject made = env_->NewObject(c, env_->GetMethodID(c, "<init>", "(FF)V"), from, to);
    EXPECT_FALSE(env_->ExceptionCheck());
    return made;
  }
  jobject Scale(float fromX, float toX, float fromY, float toY) {
    jclass c = Class("ScaleAnimation");
    jobject made = env_->NewObject(c, env_->GetMethodID(c, "<init>", "(FFFF)V"), fromX, toX, fromY, toY);
    EXPECT_FALSE(env_->ExceptionCheck());
    return made;
  }
  jobject Translate(double latitude, double longitude) {
    jclass c = Class("TranslateAnimation");
    jobject made = env_->NewObject(c, env_->GetMethodID(c, "<init>", "(DD)V"), latitude, longitude);
    EXPECT_FALSE(env_->ExceptionCheck());
    return made;
  }
  // Adds the children in the order given and passes a null entry on to Java as it is; the test of
  // skipped null children relies on that.
  jobject Set(bool share, const std::vector<jobject>& children) {
    jclass c = Class("AnimationSet");
    jobject set = env_->NewObject(c, env_->GetMethodID(c, "<init>", "(Z)V"), share ? JNI_TRUE : JNI_FALSE);
    EXPECT_FALSE(env_->ExceptionCheck());
    // The parameter is the base type Animation for every child, because GetMethodID matches the
    // declared signature and not the class of the argument.
    jmethodID add = env_->GetMethodID(c, "addAnimation", "(Lcom/orvo/api/maps/model/animation/Animation;)V");
    for (jobject child : children) {
      env_->CallVoidMethod(set, add, child);
      EXPECT_FALSE(env_->ExceptionCheck());
    }
    EXPECT_FALSE(env_->ExceptionCheck());
    return set;
  }
  // Calls the Animation setter `name` with one argument.
  void CallLong(jobject a, const char* name, jlong v) {
    // The id is looked up on the base class and works for each animation kind, with an override in
    // a subclass still being called. The jlong parameter matters: a plain int passed straight to
    // the variadic call would not match J.
    env_->CallVoidMethod(a, env_->GetMethodID(Class("Animation"), name, "(J)V"), v);
    EXPECT_FALSE(env_->ExceptionCheck());
  }
  void CallInt(jobject a, const char* name, jint v) {
    env_->CallVoidMethod(a, env_->GetMethodID(Class("Animation"), name, "(I)V"), v);
    EXPECT_FALSE(env_->ExceptionCheck());
  }
  void CallBool(jobject a, const char* name, bool v) {
    env_->CallVoidMethod(a, env_->GetMethodID(Class("Animation"), name, "(Z)V"), v ? JNI_TRUE : JNI_FALSE);
    EXPECT_FALSE(env_->ExceptionCheck());
  }
  void SetListener(jobject a, jobject listener) {
    env_->CallVoidMethod(a,
                         env_->GetMethodID(Class("Animation"), "setAnimationListener",
                                           "(Lcom/orvo/api/maps/model/animation/Animation$AnimationListener;)V"),
                         listener);
    EXPECT_FALSE(env_->ExceptionCheck());
  }
  void SetInterpolator(jobject a, jobject interpolator) {
    env_->CallVoidMethod(
        a, env_->GetMethodID(Class("Animation"), "setInterpolator", "(Landroid/view/animation/Interpolator;)V"),
        interpolator);
    EXPECT_FALSE(env_->ExceptionCheck());
  }
};

// The kind comes from the type string and not from the Java class: a real AlphaAnimation whose
// type is "alphaAnimation" builds a plain animation, and so does a RotateAnimation whose type is
// null. A null object gives a null result instead.
TEST_F(OverlayAnimationBuilderJvmTest, KindsFollowTheTypeName) {
  EXPECT_EQ(nullptr, BuildAnimation(nullptr));
  struct Case {
    const char* what;
    jobject animation;
    int32_t kind;
  };
  jobject renamed = Alpha(0.0f, 1.0f);
  env_->CallVoidMethod(renamed, env_->GetMethodID(Class("Animation"), "setAnimationType", "(Ljava/lang/String;)V"),
                       env_->NewStringUTF("alphaAnimation"));
  EXPECT_FALSE(env_->ExceptionCheck());
  jobject unnamed = Rotate(0.0f, 1.0f);
  env_->CallVoidMethod(unnamed, env_->GetMethodID(Class("Animation"), "setAnimationType", "(Ljava/lang/String;)V"),
                       nullptr);
  EXPECT_FALSE(env_->ExceptionCheck());
  const Case cases[] = {
      {"alpha", Alpha(0.2f, 0.8f), kAnimationKindAlpha},
      {"rotate", Rotate(0.0f, 90.0f), kAnimationKindRotate},
      {"scale", Scale(1.0f, 2.0f, 1.0f, 2.0f), kAnimationKindScale},
      {"translate", Translate(10.0, 20.0), kAnimationKindTranslate},
      {"set", Set(false, {}), kAnimationKindSet},
      {"letter case differs", renamed, kAnimationKindPlain},
      {"null type", unnamed, kAnimationKindPlain},
  };
  for (const Case& c : cases) {
    std::shared_ptr<GLOverlayAnimation> built = BuildAnimation(c.animation);
    ASSERT_NE(nullptr, built) << c.what;
    EXPECT_EQ(c.kind, built->Kind()) << c.what;
  }
  auto alpha = std::dynamic_pointer_cast<GLAlphaAnimation>(BuildAnimation(Alpha(0.2f, 0.8f)));
  ASSERT_NE(nullptr, alpha);
  // Compared without a tolerance because the ends are carried over, not computed.
  EXPECT_EQ(0.2f, alpha->FromAlpha());
  EXPECT_EQ(0.8f, alpha->ToAlpha());
  // Not an animation at all: a plain one that changes nothing.
  std::shared_ptr<GLOverlayAnimation> stranger = BuildAnimation(env_->NewStringUTF("x"));
  ASSERT_NE(nullptr, stranger);
  EXPECT_EQ(kAnimationKindPlain, stranger->Kind());
}

// The expected point comes from LatLngToP20, cut with trunc, so the test fixes the rounding and
// not the projection itself. The cases mix signs, since truncation and floor differ only for
// negative values.
TEST_F(OverlayAnimationBuilderJvmTest, TranslationTargetsTheTruncatedWorldPoint) {
  struct Case {
    double latitude, longitude;
  };
  for (const Case& c : {Case{10.0, 20.0}, Case{-33.5, -70.25}, Case{90.0, 0.0}}) {
    auto move = std::dynamic_pointer_cast<GLTranslateAnimation>(BuildAnimation(Translate(c.latitude, c.longitude)));
    ASSERT_NE(nullptr, move);
    double x = 0.0;
    double y = 0.0;
    LatLngToP20(LatLngValue{c.latitude, c.longitude}, &x, &y);
    EXPECT_EQ(trunc(x), move->ToX()) << c.latitude;
    EXPECT_EQ(trunc(y), move->ToY()) << c.latitude;
  }
  // The pole is held at the Mercator limit: -2.296 truncates to -2.
  auto pole = std::dynamic_pointer_cast<GLTranslateAnimation>(BuildAnimation(Translate(90.0, 0.0)));
  // Tells truncation from floor, which would give -3 here.
  EXPECT_EQ(-2.0, pole->ToY());
}

// Equal ends must not pick up rounding error on the way, so scaleX is compared exactly at each
// step. The times run up to 500, the duration an animation has when none was applied.
TEST_F(OverlayAnimationBuilderJvmTest, ScaleFromOneToOneStaysExactlyOne) {
  std::shared_ptr<GLOverlayAnimation> scale = BuildAnimation(Scale(1.0f, 1.0f, 1.0f, 2.0f));
  ASSERT_NE(nullptr, scale);
  GLAnimationTransform t;
  for (int64_t time : {0, 100, 250, 400, 500}) {
    scale->Step(time, t);
    EXPECT_EQ(1.0, t.scaleX) << time;
  }
  // Shows that the steps did write to the transform: the Y axis has reached its end value, so the
  // constant scaleX is not just an untouched default.
  EXPECT_EQ(2.0, t.scaleY);
}

TEST_F(OverlayAnimationBuilderJvmTest, SetsSkipNullChildrenAndKeepTheirOrder) {
  jobject alpha = Alpha(0.0f, 1.0f);
  CallLong(alpha, "setDuration", 300);
  jobject nested = Set(false, {Rotate(0.0f, 1.0f)});
  auto set =
      std::dynamic_pointer_cast<GLAnimationSet>(BuildAnimation(Set(true, {alpha, nullptr, Rotate(0.0f, 90.0f)})));
  ASSERT_NE(nullptr, set);
  // Three entries went in and the null one is gone. The check is fatal because the lines below
  // index children 0 and 1.
  ASSERT_EQ(2u, set->ChildCount());
  EXPECT_EQ(kAnimationKindAlpha, set->Child(0)->Kind());
  EXPECT_EQ(kAnimationKindRotate, set->Child(1)->Kind());
  EXPECT_TRUE(set->ShareInterpolator());
  EXPECT_EQ(300, set->Child(0)->Duration());  // the child's own flags applied
  EXPECT_EQ(500, set->Child(1)->Duration());

  // A set inside a set is a plain child; a null list gives an empty set.
  auto outer = std::dynamic_pointer_cast<GLAnimationSet>(BuildAnimation(Set(false, {nested})));
  ASSERT_EQ(1u, outer->ChildCount());
  EXPECT_EQ(kAnimationKindPlain, outer->Child(0)->Kind());
  jobject emptied = Set(false, {});
  // Forces the null list by writing the field directly, as the Set helper only ever adds to the
  // list the Java object holds.
  SetObjectField(env_, emptied, "mAnimations", "Ljava/util/List;", nullptr);
  auto empty = std::dynamic_pointer_cast<GLAnimationSet>(BuildAnimation(emptied));
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(0u, empty->ChildCount());
}

TEST_F(OverlayAnimationBuilderJvmTest, OnlyFlaggedCommonPropertiesAreApplied) {
  // Fields set by the setters, then the flags dropped: nothing applies.
  for (bool nullFlags : {true, false}) {
    // The setters store their values and raise the matching flags. Replacing the flags object then
    // leaves the values in place with no flag to announce them, once through a null object and
    // once through a fresh one.
    jobject a = Alpha(0.0f, 1.0f);
    CallLong(a, "setDuration", 2000);
    CallInt(a, "setRepeatCount", 3);
    CallInt(a, "setRepeatMode", 2);
    SetInterpolator(a, NewObjectOf(env_, "com/tessarin/base/hostkit/SquareInterpolator"));
    jobject fresh =
        nullFlags ? nullptr : NewObjectOf(env_, "com/orvo/api/maps/model/animation/Animation$AnimationUpdateFlags");
    env_->CallVoidMethod(a,
                         env_->GetMethodID(Class("Animation"), "setUpdateFlags",
                                           "(Lcom/orvo/api/maps/model/animation/Animation$AnimationUpdateFlags;)V"),
                         fresh);
    EXPECT_FALSE(env_->ExceptionCheck());
    std::shared_ptr<GLOverlayAnimation> built = BuildAnimation(a);
    ASSERT_NE(nullptr, built);
    // The native starting values: 500, no repeats, restart and cosine easing. Had the builder read
    // the fields without the flags, 2000 and 3 would show up here.
    EXPECT_EQ(500, built->Duration()) << nullFlags;
    EXPECT_EQ(0, built->RepeatCount()) << nullFlags;
    EXPECT_EQ(kAnimationRepeatRestart, built->RepeatMode()) << nullFlags;
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<GLCosineInterpolator>(built->Interpolator())) << nullFlags;
  }

  // Flagged: the fill switches come after the fill mode and override it.
  jobject a = Alpha(0.0f, 1.0f);
  CallInt(a, "setFillMode", 1);
  CallBool(a, "setFillAfter", true);
  // Out-of-range values are accepted and normalised: a duration of -5 reads back as 0, and a
  // repeat count of -3 as kAnimationRepeatInfinite.
  CallLong(a, "setDuration", -5);
  CallInt(a, "setRepeatCount", -3);
  std::shared_ptr<GLOverlayAnimation> built = BuildAnimation(a);
  EXPECT_TRUE(built->FillAfter());
  EXPECT_TRUE(built->FillBefore());
  EXPECT_TRUE(built->FillEnabled());
  EXPECT_EQ(0, built->Duration());
  EXPECT_EQ(kAnimationRepeatInfinite, built->RepeatCount());
  // A flagged but null listener or easing leaves the current one.
  jobject b = Alpha(0.0f, 1.0f);
  SetListener(b, nullptr);
  SetInterpolator(b, nullptr);
  std::shared_ptr<GLOverlayAnimation> plain = BuildAnimation(b);
  EXPECT_EQ(nullptr, plain->Listener());
  EXPECT_NE(nullptr, std::dynamic_pointer_cast<GLCosineInterpolator>(plain->Interpolator()));
}

// The clock of the drawing marker in the next test.
int64_t g_drawClock = 0;

TEST_F(OverlayAnimationBuilderJvmTest, TheLayersDrawStepsJavaEasingAndCallsTheListenerOnItsThread) {
  GLOverlayContainer container(nullptr, nullptr);
  NativeGlOverlayLayer peer(1, &container, nullptr);
  peer.CreateOverlayOfType("m", "MarkerOptions", nullptr);
  peer.CreateOverlayOfType("line", "PolylineOptions", nullptr);
  auto* marker = dynamic_cast<GLMarkerOverlay*>(peer.FindOverlay("m"));
  ASSERT_NE(nullptr, marker);
  // Replaces real time with g_drawClock, so each Render sees exactly the time set before it.
  // During a round only the draw thread writes the variable, and the join ends that thread before
  // the next one starts.
  marker->SetAnimationClock([] { return g_drawClock; });

  jobject listener = NewObjectOf(env_, "com/tessarin/base/hostkit/RecordingAnimationListener");
  jobject square = NewObjectOf(env_, "com/tessarin/base/hostkit/SquareInterpolator");
  // A plain animation (a type name of no kind) still runs and calls both.
  for (const char* type : {"AlphaAnimation", "alphaAnimation"}) {
    jobject a = Alpha(0.0f, 1.0f);
    env_->CallVoidMethod(a, env_->GetMethodID(Class("Animation"), "setAnimationType", "(Ljava/lang/String;)V"),
                         env_->NewStringUTF(type));
    EXPECT_FALSE(env_->ExceptionCheck());
    CallLong(a, "setDuration", 100);
    SetInterpolator(a, square);
    SetListener(a, listener);
    marker->SetAnimation(BuildAnimation(a));
    // Resets what the previous round may have left, so the 0.25 checked below can only come from
    // this animation.
    marker->SetAlpha(1.0f);
    // Starting does not call the listener yet: its start entry is expected from the draw thread,
    // so it has to come out of a Render.
    EXPECT_FALSE(marker->StartAnimation());

    // The layer draws on its own thread; the listener must run there.
    std::thread draw([&] {
      // Set before the first Render, because the recorded calls are expected to end in this name.
      // The thread body uses neither env_ nor the local references, which are valid only on the
      // test thread.
      pthread_setname_np(pthread_self(), "overlay-draw");
      for (int64_t time : {0, 50}) {
        g_drawClock = time;
        peer.Render(2, 0, 0, true, true);  // the top level, where markers draw
      }
      // At time 50 of 100 the progress is 0.5, which the Java easing turns into 0.25, and a fade
      // from 0 to 1 gives that as alpha. The plain animation of the second round changes no alpha,
      // so it is left out.
      if (std::string(type) == "AlphaAnimation") {
        EXPECT_FLOAT_EQ(0.25f, marker->GetAlpha());  // 0.5 squared
      }
      g_drawClock = 100;
      peer.Render(2, 0, 0, true, true);
      // One more frame after the end: a second end call would add an entry and break the exact
      // comparison below.
      g_drawClock = 150;
      peer.Render(2, 0, 0, true, true);
    });
    // Joined before the listener and the marker are read, so this thread sees all that the draw
    // thread did.
    draw.join();
    // The same listener serves both rounds, and each expects just these two entries, so TakeCalls
    // has to empty the record as it reads it.
    EXPECT_EQ((std::vector<std::string>{"start@overlay-draw", "end@overlay-draw"}), TakeCalls(env_, listener)) << type;
    EXPECT_FALSE(marker->AnimationRunning());
  }
  // Counts the easing calls of both rounds together; only that Java was called is checked, not how
  // often per frame.
  EXPECT_GT(env_->GetIntField(square, FieldOf(env_, square, "calls", "I")), 0);
}

}  // namespace
}  // namespace orvo_jni
