// The natives of GLMapState with real Java points, rectangles and arrays:
// over a scripted map (fixed answers, noted calls) for the conversions and
// the neutral results, and over a map view without frames for the camera.
#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "com_tessarin_base_qx_tarn_GLMapEngine.h"
#include "com_tessarin_base_qx_tarn_GLMapState.h"
#include "devkit/jvm/test_jvm.h"
#include "engine/map_view_entry.h"
#include "engine/orvo_controller_hub.h"
#include "jni/engine/library_load.h"
#include "jni/engine/native_engines.h"
#include "jni/engine/tests/scripted_engine.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/posture/map_posture_operator.h"
#include "map_modules/framework/view/map_view.h"

namespace orvo_jni {
namespace {

using scripted::CallLog;
using scripted::ScriptedEngine;

// Calls the natives as plain C++ functions on a live JVM environment and checks both the Java
// objects they fill and the calls that reach the map state behind a handle. Two fixtures share
// this pattern: SetUp registers an engine and keeps its handle in map_, the tests pass handles of
// states on that engine to the natives, and TearDown removes the engine before the JVM environment
// goes. With the scripted fixture the call log is part of the result, so tests clear it before a
// step whose calls they compare in full. The headless fixture has no log and compares numbers from
// a real camera instead.
class MapStateNativesJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
    // Local references made by the helpers and tests belong to this frame, so no test deletes its
    // own. The 64 is a capacity asked for in advance; the frame is popped in TearDown.
    ASSERT_EQ(0, env_->PushLocalFrame(64));
    // The map has to be registered first, because nativeNewInstance finds its engine through this
    // handle.
    map_ = scripted::AddScriptedMap(&log_, &engine_);
    state_ = Java_com_tessarin_base_qx_tarn_GLMapState_nativeNewInstance(env_, nullptr, 5, map_);
    ASSERT_NE(0, state_);
    // The downcast holds because a scripted map hands out scripted states. The pointer is
    // borrowed: it is good only until state_ is destroyed, after which a test must not touch it.
    detached_ = static_cast<scripted::ScriptedState*>(useNativeMapState(state_).state);
    // Drops whatever the setup logged, so a test can compare the whole log with just its own
    // calls.
    log_.clear();
  }
  // The frame is popped with nullptr because no reference has to survive it, and before the base
  // TearDown, while env_ can still be used.
  void TearDown() override {
    nativeEngines().remove(map_);
    env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }

  // Takes a class name with slashes and needs a public or otherwise reachable constructor without
  // arguments. The numeric fields of a new object start at zero.
  jobject New(const char* cls) {
    jclass c = env_->FindClass(cls);
    return env_->NewObject(c, env_->GetMethodID(c, "<init>", "()V"));
  }
  // The field is looked up on the runtime class with signature "I", so it works for Point and Rect
  // alike but not for the float fields of PointF, which need Float below.
  jint Int(jobject o, const char* field) {
    return env_->GetIntField(o, env_->GetFieldID(env_->GetObjectClass(o), field, "I"));
  }
  jfloat Float(jobject o, const char* field) {
    return env_->GetFloatField(o, env_->GetFieldID(env_->GetObjectClass(o), field, "F"));
  }
  void SetInt(jobject o, const char* field, jint value) {
    env_->SetIntField(o, env_->GetFieldID(env_->GetObjectClass(o), field, "I"), value);
  }

  // The scripted map keeps writing here through a pointer. As a member the log outlives TearDown,
  // where the map is removed.
  CallLog log_;
  ScriptedEngine* engine_ = nullptr;
  int64_t map_ = 0;
  jlong state_ = 0;
  scripted::ScriptedState* detached_ = nullptr;
};

// Truncation and flooring differ only below zero: -10.7 must give -10, not -11. Out-of-range
// values must stop at the int limits and NaN must give 0, results a bare C++ cast from double does
// not guarantee.
TEST_F(MapStateNativesJvmTest, ScreenPointsAreTruncatedTowardZeroAndClampedToInts) {
  struct Case {
    double x, y;
    jint px, py;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int literal
  // before the minus is applied.
  const Case cases[] = {
      {-10.7, 20.9, -10, 20}, {0.99, -0.99, 0, 0}, {3.0e10, -3.0e10, 2147483647, -2147483647 - 1}, {nan, 7.5, 0, 7}};
  for (const Case& c : cases) {
    // This is the answer the scripted state will give, so the screen coordinates passed below have
    // no influence on the expected point.
    detached_->world = {c.x, c.y};
    jobject point = New("android/graphics/Point");
    Java_com_tessarin_base_qx_tarn_GLMapState_nativeScreenToP20Point(env_, nullptr, state_, 1.5f, 2.5f, point);
    EXPECT_EQ(c.px, Int(point, "x")) << c.x;
    EXPECT_EQ(c.py, Int(point, "y")) << c.y;
  }
  // A null point: the state is still asked.
  log_.clear();
  Java_com_tessarin_base_qx_tarn_GLMapState_nativeScreenToP20Point(env_, nullptr, state_, 1.5f, 2.5f, nullptr);
  EXPECT_EQ(std::vector<std::string>{"detached-1 screenToWorld(1.5,2.5)"}, log_.lines());

  // The centre the same way; the double getters give it whole.
  jobject centre = New("android/graphics/Point");
  Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetMapCenter(env_, nullptr, state_, centre);
  // Same rule as above: 12345.9 loses its fraction to give 12345, and -678.2 moves up to -678.
  EXPECT_EQ(12345, Int(centre, "x"));
  EXPECT_EQ(-678, Int(centre, "y"));
  EXPECT_DOUBLE_EQ(12345.9, Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetMapCenterXDouble(env_, nullptr, state_));
  EXPECT_DOUBLE_EQ(-678.2, Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetMapCenterYDouble(env_, nullptr, state_));

  // World to screen: ints in as doubles, floats out.
  jobject screen = New("android/graphics/PointF");
  Java_com_tessarin_base_qx_tarn_GLMapState_nativeP20ToScreenPoint(env_, nullptr, state_, 7, -8, 9, screen);
  EXPECT_FLOAT_EQ(1.25f, Float(screen, "x"));
  EXPECT_FLOAT_EQ(2.75f, Float(screen, "y"));
  EXPECT_TRUE(log_.has("detached-1 p20ToScreenPoint(7,-8,9)"));
}

// A Java Rect holds edges, not a size. With the origin at 100, 50 and an extent of 20 by 10, right
// is 100 + 20 = 120 and bottom is 50 + 10 = 60.
TEST_F(MapStateNativesJvmTest, ThePixelBoundGivesEdgesFromOriginAndExtent) {
  jobject rect = New("android/graphics/Rect");
  Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetPixel20Bound(env_, nullptr, state_, rect, 640, 480);
  EXPECT_EQ(100, Int(rect, "left"));
  EXPECT_EQ(50, Int(rect, "top"));
  EXPECT_EQ(120, Int(rect, "right"));
  EXPECT_EQ(60, Int(rect, "bottom"));
  EXPECT_EQ(std::vector<std::string>{"detached-1 getPixel20Bound(640,480)"}, log_.lines());
}

TEST_F(MapStateNativesJvmTest, MatricesFillOnlyArraysOfSixteen) {
  // 17 is there to show that the length must match exactly; a longer array is refused just like a
  // shorter one.
  for (int length : {9, 16, 17}) {
    jfloatArray out = env_->NewFloatArray(length);
    // The mark -1 cannot be mistaken for a matrix element, since the expected values start at 0.5
    // and rise.
    std::vector<jfloat> before(static_cast<size_t>(length), -1.0f);
    env_->SetFloatArrayRegion(out, 0, length, before.data());
    log_.clear();
    Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetViewMatrix(env_, nullptr, state_, out);
    Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetProjectionMatrix(env_, nullptr, state_, out);
    std::vector<jfloat> after(static_cast<size_t>(length));
    env_->GetFloatArrayRegion(out, 0, length, after.data());
    if (length == 16) {
      // Both natives write to the same array, so the elements seen here are those left by the
      // projection call. That the view matrix was asked for as well is shown by the log.
      for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(static_cast<float>(i) + 0.5f, after[i]) << i;
      EXPECT_EQ((std::vector<std::string>{"detached-1 viewMatrix()", "detached-1 projectionMatrix()"}), log_.lines());
    } else {
      EXPECT_EQ(before, after) << length;
      EXPECT_TRUE(log_.lines().empty()) << "a state is not asked for an array of " << length;
    }
  }
  // There is nothing to compare for a null array; the call just has to return.
  Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetViewMatrix(env_, nullptr, state_, nullptr);
}

// Unlike the matrices, this output has a minimum length: 2 slots are refused, 4 are accepted and
// the fourth is left alone. The length is checked before the state is asked, the fit after.
TEST_F(MapStateNativesJvmTest, ZoomCenterInRectNeedsThreeSlotsAndAFit) {
  jdoubleArray shortArray = env_->NewDoubleArray(2);
  EXPECT_FALSE(Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetZoomCenterInRect(
      env_, nullptr, state_, 800, 600, 1, 2, 3, 4, 10.0, 20.0, 30.0, 40.0, shortArray));
  EXPECT_FALSE(Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetZoomCenterInRect(
      env_, nullptr, state_, 800, 600, 1, 2, 3, 4, 10.0, 20.0, 30.0, 40.0, nullptr));
  EXPECT_TRUE(log_.lines().empty()) << "the state is not asked";

  jdoubleArray out = env_->NewDoubleArray(4);
  const jdouble marks[4] = {-1.0, -1.0, -1.0, -1.0};
  env_->SetDoubleArrayRegion(out, 0, 4, marks);
  // The array is now long enough, so the false result comes from the state's answer and not from
  // the length check.
  detached_->fits = false;
  EXPECT_FALSE(Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetZoomCenterInRect(
      env_, nullptr, state_, 800, 600, 1, 2, 3, 4, 10.0, 20.0, 30.0, 40.0, out));
  jdouble got[4];
  env_->GetDoubleArrayRegion(out, 0, 4, got);
  EXPECT_EQ(-1.0, got[0]) << "no fit writes nothing";

  detached_->fits = true;
  log_.clear();
  EXPECT_TRUE(Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetZoomCenterInRect(env_, nullptr, state_, 800, 600, 1, 2,
                                                                                  3, 4, 10.0, 20.0, 30.0, 40.0, out));
  env_->GetDoubleArrayRegion(out, 0, 4, got);
  EXPECT_DOUBLE_EQ(14.25, got[0]);
  EXPECT_DOUBLE_EQ(1000.5, got[1]);
  EXPECT_DOUBLE_EQ(-2000.25, got[2]);
  // Only three values are written, so the mark in the extra slot must survive.
  EXPECT_EQ(-1.0, got[3]);
  EXPECT_EQ(std::vector<std::string>{"detached-1 fitBounds(800,600,1,2,3,4,10,20,30,40)"}, log_.lines());

  // The five ints of calculateMapZoomer reach the state in order.
  log_.clear();
  // The arguments are all different so that a swapped pair would show in the log. The 11.5 is the
  // state's own answer and differs from the fallback of 3 given for a dead handle.
  EXPECT_FLOAT_EQ(
      11.5f, Java_com_tessarin_base_qx_tarn_GLMapState_nativeCalculateMapZoomer(env_, nullptr, state_, 1, 2, 3, 4, 5));
  EXPECT_EQ(std::vector<std::string>{"detached-1 calculateMapZoomer(1,2,3,4,5)"}, log_.lines());
}

// A handle that leads to no live state must leave outputs untouched, return a fixed value and
// cause no engine call. The test gathers several ways a handle can be dead, then shows that a live
// one still works.
TEST_F(MapStateNativesJvmTest, ZeroUnknownAndDestroyedStatesAnswerNeutrally) {
  // A second handle, on the engine's own view state. It stays live when state_ is destroyed and
  // serves for the positive check at the end.
  const jlong view = addNativeMapState(findNativeEngine(map_), engine_->viewState.get(), false);
  Java_com_tessarin_base_qx_tarn_GLMapState_nativeStateDestroy(env_, nullptr, state_, map_);
  EXPECT_EQ(std::vector<std::string>{"detached-1 deleted"}, log_.lines());
  // Destroying the same handle twice must be harmless; the second call finds no state behind it.
  Java_com_tessarin_base_qx_tarn_GLMapState_nativeStateDestroy(env_, nullptr, state_, map_);
  // A state can also die with its engine: this one is registered on a second map, which is then
  // removed while the state's handle is kept.
  const jlong other = scripted::AddScriptedMap(&log_);
  const jlong goneView =
      addNativeMapState(findNativeEngine(other), useNativeEngine(other)->getCurrentMapState(5), false);
  nativeEngines().remove(other);
  log_.clear();

  // In order: zero, a destroyed state, a state whose engine is gone, a number not handed out here,
  // and a negative number.
  for (jlong id : {jlong{0}, state_, goneView, view + 12345, jlong{-7}}) {
    jobject point = New("android/graphics/Point");
    // 99 differs from the zero of a new object, so a native that wrote a neutral 0 would be caught
    // too.
    SetInt(point, "x", 99);
    jobject rect = New("android/graphics/Rect");
    SetInt(rect, "left", 99);
    jdoubleArray out = env_->NewDoubleArray(3);
    Java_com_tessarin_base_qx_tarn_GLMapState_nativeScreenToP20Point(env_, nullptr, id, 1.0f, 1.0f, point);
    Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetPixel20Bound(env_, nullptr, id, rect, 10, 10);
    EXPECT_EQ(99, Int(point, "x")) << id;
    EXPECT_EQ(99, Int(rect, "left")) << id;
    // The neutral zoom here is 3, while the other float and double getters in this loop fall back
    // to 0.
    EXPECT_FLOAT_EQ(
        3.0f, Java_com_tessarin_base_qx_tarn_GLMapState_nativeCalculateMapZoomer(env_, nullptr, id, 1, 2, 3, 4, 5))
        << id;
    EXPECT_FLOAT_EQ(0.0f, Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetMapZoomer(env_, nullptr, id)) << id;
    EXPECT_FLOAT_EQ(
        0.0f, Java_com_tessarin_base_qx_tarn_GLMapState_nativeCalMapZoomScalefactor(env_, nullptr, id, 1, 1, 12.0f))
        << id;
    EXPECT_EQ(0.0, Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetMapCenterXDouble(env_, nullptr, id)) << id;
    EXPECT_FALSE(Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetZoomCenterInRect(env_, nullptr, id, 800, 600, 0, 0,
                                                                                     0, 0, 0.0, 0.0, 1.0, 1.0, out))
        << id;
    // The setters return nothing, so the empty log after the loop is their check. The second one
    // is given a live map, which shows that a dead state alone is enough to stop the call.
    Java_com_tessarin_base_qx_tarn_GLMapState_nativeSetMapZoomer(env_, nullptr, id, 3.0f);
    Java_com_tessarin_base_qx_tarn_GLMapState_nativeSetMapState(env_, nullptr, 5, map_, id);
  }
  EXPECT_TRUE(log_.lines().empty());

  // A live view state reaches the engine.
  Java_com_tessarin_base_qx_tarn_GLMapState_nativeSetMapState(env_, nullptr, 5, map_, view);
  // The reverse case: a live state with an unknown map. It must add nothing, which is why the log
  // below holds a single line.
  Java_com_tessarin_base_qx_tarn_GLMapState_nativeSetMapState(env_, nullptr, 5, map_ + 999, view);
  EXPECT_EQ(std::vector<std::string>{"setMapState(5,view)"}, log_.lines());
  // Zero is the answer both when the engine has no state for the given id and when the map handle
  // is unknown.
  EXPECT_EQ(0, Java_com_tessarin_base_qx_tarn_GLMapState_nativeNewInstance(env_, nullptr, 0, map_)) << "no state";
  EXPECT_EQ(0, Java_com_tessarin_base_qx_tarn_GLMapState_nativeNewInstance(env_, nullptr, 5, map_ + 999));
}

// ---------------------------------------------------------------------------
// A map view without frames: a hub of the test, the view's cameras bound as
// its initialisation would, the posture told its screen.

constexpr int32_t kHeadlessEngineId = 41;
constexpr int32_t kHeadlessWidth = 640;
constexpr int32_t kHeadlessHeight = 480;

// The static local runs its lambda once, on first use, so every test in the process shares one
// initialised hub. State left in it by one test is visible to the next.
OrvoControllerHub* HeadlessHub() {
  static OrvoControllerHub* hub = [] {
    auto* made = new OrvoControllerHub();  // lives with the process, as the engine application's hub does
    made->getController()->initialize(veld::MapEnv());
    return made;
  }();
  return hub;
}

// Builds a real engine and one map view sized 640 by 480, so the camera arithmetic under test is
// the production code and not scripted answers.
class HeadlessMapStateJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
    ASSERT_EQ(0, env_->PushLocalFrame(32));
    auto engine = std::make_unique<VeldOrvoEngine>(false);
    // The hub goes in before init and before the view is created, so both steps already run with
    // it.
    engine->viewBinding().setHubForTest(HeadlessHub());
    EngineInitRecord record;
    engine->init(&record);
    engine->createEngineWithFrame(kHeadlessEngineId, 0, 0, kHeadlessWidth, kHeadlessHeight, kHeadlessWidth,
                                  kHeadlessHeight, 2);
    veld::MapViewEntry* entry = engine->getMapView(kHeadlessEngineId);
    ASSERT_NE(nullptr, entry);
    veld::CMapView* view = entry->getView();
    // The lines that follow dereference the view and its framework environment, so a null in
    // either has to end the setup here.
    ASSERT_TRUE(view != nullptr && view->parts().config.GetFrameworkEnv() != nullptr);
    view->parts().config.GetFrameworkEnv()->BindFramework(view->GetMapEnv());
    entry->postureFacet()->setChangedSize(kHeadlessWidth, kHeadlessHeight, 1.0f);
    // Ownership of the engine moves into the holder and on to the registry, which leaves the local
    // pointer empty. Anything that needs the engine directly must therefore come before this line.
    map_ = addNativeEngine(CreateEngineHandle(std::make_unique<OrvoEngineHolder>(std::move(engine), 0)), nullptr);
  }
  void TearDown() override {
    nativeEngines().remove(map_);
    env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }

  jobject NewPointF() {
    jclass c = env_->FindClass("android/graphics/PointF");
    return env_->NewObject(c, env_->GetMethodID(c, "<init>", "()V"));
  }
  float Field(jobject o, const char* name) {
    return env_->GetFloatField(o, env_->GetFieldID(env_->GetObjectClass(o), name, "F"));
  }

  int64_t map_ = 0;
};

// A round trip through two conversions: longitude and latitude become a world centre, and that
// centre must project back to the middle of the screen, 320, 240. It is done on a separate copy of
// the state and then on the view's own.
TEST_F(HeadlessMapStateJvmTest, TheCentreSetByLongitudeAndLatitudeProjectsToTheScreenCentre) {
  const jlong own =
      Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeGetCurrentMapState(env_, nullptr, kHeadlessEngineId, map_);
  const jlong copy =
      Java_com_tessarin_base_qx_tarn_GLMapState_nativeNewInstance(env_, nullptr, kHeadlessEngineId, map_);
  ASSERT_NE(0, own);
  ASSERT_NE(0, copy);
  EXPECT_NE(own, copy);
  // Asking again for the view's current state gives the same handle, whereas nativeNewInstance
  // above gave a different one.
  EXPECT_EQ(
      own, Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeGetCurrentMapState(env_, nullptr, kHeadlessEngineId, map_));
  struct Place {
    double longitude, latitude;
    float zoom;
  };
  // One place east and one west of Greenwich, at different zooms. Both passes use the same two
  // states, so values left from the first would spoil the second.
  for (const Place& place : {Place{116.3975, 39.9087, 15.0f}, Place{-0.1276, 51.5072, 12.0f}}) {
    // The Java map state: a detached camera of the view.
    Java_com_tessarin_base_qx_tarn_GLMapState_nativeSetMapZoomer(env_, nullptr, copy, place.zoom);
    Java_com_tessarin_base_qx_tarn_GLMapState_nativeSetMapCenterByLonLat(env_, nullptr, copy, place.longitude,
                                                                         place.latitude);
    // Recalculation comes after both setters and before any reading, so the results reflect the
    // new zoom and centre together.
    Java_com_tessarin_base_qx_tarn_GLMapState_nativeRecalculate(env_, nullptr, copy);
    const double x = Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetMapCenterXDouble(env_, nullptr, copy);
    const double y = Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetMapCenterYDouble(env_, nullptr, copy);
    jobject screen = NewPointF();
    // The native takes whole world units. Rounding keeps the error within half a unit, where
    // truncation could lose almost a full one; the one-pixel tolerance below absorbs the rest.
    Java_com_tessarin_base_qx_tarn_GLMapState_nativeP20ToScreenPoint(env_, nullptr, copy, static_cast<jint>(lround(x)),
                                                                     static_cast<jint>(lround(y)), 0, screen);
    EXPECT_NEAR(kHeadlessWidth / 2.0, Field(screen, "x"), 1.0) << place.longitude;
    EXPECT_NEAR(kHeadlessHeight / 2.0, Field(screen, "y"), 1.0) << place.longitude;
    EXPECT_NEAR(place.zoom, Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetMapZoomer(env_, nullptr, copy), 0.01f);

    // The view's own state takes the same centre and zoom.
    Java_com_tessarin_base_qx_tarn_GLMapState_nativeSetMapZoomer(env_, nullptr, own, place.zoom);
    Java_com_tessarin_base_qx_tarn_GLMapState_nativeSetMapCenterByLonLat(env_, nullptr, own, place.longitude,
                                                                         place.latitude);
    Java_com_tessarin_base_qx_tarn_GLMapState_nativeRecalculate(env_, nullptr, own);
    // The two states were set separately from the same input, so their centres are compared with
    // each other, within one world unit.
    EXPECT_NEAR(x, Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetMapCenterXDouble(env_, nullptr, own), 1.0);
    EXPECT_NEAR(y, Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetMapCenterYDouble(env_, nullptr, own), 1.0);
    EXPECT_NEAR(place.zoom, Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetMapZoomer(env_, nullptr, own), 0.01f);
  }
  Java_com_tessarin_base_qx_tarn_GLMapState_nativeStateDestroy(env_, nullptr, copy, map_);
  Java_com_tessarin_base_qx_tarn_GLMapState_nativeStateDestroy(env_, nullptr, own, map_);
  // After destruction the handle must no longer resolve to an entry in the state registry.
  EXPECT_EQ(nullptr, nativeMapStates().find(copy));
}

}  // namespace
}  // namespace orvo_jni
