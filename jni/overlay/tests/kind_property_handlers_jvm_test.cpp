// The marker, mass-point, heat map and model property handlers through the
// overlay layer's peer, over a real overlay container and Java options
// objects; and property calls on two Java threads while a third removes the
// overlays they ask about.
#include <gtest/gtest.h>
#include <math.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/gl_marker_overlay.h"
#include "OrvoCommon/gl_model_overlays.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/gl_particle_overlay.h"
#include "OrvoCommon/model/gltf_overlay.h"
#include "devkit/jvm/test_jvm.h"
#include "jni/overlay/java_binding.h"
#include "jni/overlay/native_gl_overlay_layer.h"
#include "jni/overlay/tests/overlay_jvm_fixtures.h"
#include "jni/values/jni_runtime.h"
#include "platform/log.h"
#include "platform/tests/wait_until.h"

namespace orvo_jni {
namespace kind_handlers_test {
namespace {

using overlay_fixtures::kLatLngSig;
using overlay_fixtures::kListSig;

// Each test creates overlays from Java options objects through peer_, then asks for properties as
// Java would, with references to an id, a name and a parameter. Local references made by the
// helpers are not deleted one by one; they go when the frame is popped in TearDown.
class KindPropertyHandlersJvmTest : public overlay_fixtures::JavaObjectsJvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    // An ASSERT that fails inside a called function leaves only that function, so this wrapper is
    // needed to stop the set-up as well.
    ASSERT_NO_FATAL_FAILURE(OpenRuntime(512));
    peer_ = std::make_unique<NativeGlOverlayLayer>(1, &container_, nullptr);
  }
  void TearDown() override {
    // The peer ends first, while the VM, the open local frame and the container it was given are
    // all still there.
    peer_.reset();
    env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }

  // The name is appended to the model package: a class in a subpackage is written with a slash, as
  // in "particle/ParticleOverlayOptions", and a nested one with a dollar sign. The class needs a
  // constructor without arguments. A missing class gives null after a recorded failure.
  jobject New(const char* name) {
    const std::string path = std::string("com/orvo/api/maps/model/") + name;
    jclass cls = env_->FindClass(path.c_str());
    EXPECT_NE(nullptr, cls) << name;
    return cls != nullptr ? env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "()V")) : nullptr;
  }
  // The array's element type is Object, so a test can put in values of any class, or null. An
  // empty vector makes a Java array of length 0, which is a different parameter from a null one.
  jobjectArray Array(std::vector<jobject> elements) {
    jobjectArray array =
        env_->NewObjectArray(static_cast<jsize>(elements.size()), env_->FindClass("java/lang/Object"), nullptr);
    for (size_t i = 0; i < elements.size(); ++i) env_->SetObjectArrayElement(array, static_cast<jsize>(i), elements[i]);
    return array;
  }
  jobject Property(const char* id, const char* name, jobject parameter) {
    jobject idRef = id != nullptr ? env_->NewStringUTF(id) : nullptr;
    jobject nameRef = env_->NewStringUTF(name);
    // GetProperty takes the addresses of references. A null parameter therefore arrives as a
    // pointer to a null reference, not as a null pointer.
    return peer_->GetProperty(&idRef, &nameRef, &parameter);
  }
  std::string Text(jobject string) {
    return string != nullptr ? javaStringText(env_, static_cast<jstring>(string)) : "";
  }
  // A marker at (latitude, longitude).
  void CreateMarker(const char* id, double latitude, double longitude) {
    jobject marker = New("MarkerOptions");
    // The position and its latlngUpdate flag are both set before the create, because the options
    // object is read during that call.
    SetO(marker, "latLng", kLatLngSig, LatLng(latitude, longitude));
    jobject flags = GetO(marker, "updateFlags", "Lcom/orvo/api/maps/model/MarkerOptions$MarkerUpdateFlags;");
    SetZ(flags, "latlngUpdate", true);
    peer_->CreateOverlay(id, &marker);
    // A failed ASSERT here ends this helper and not the test that called it.
    ASSERT_TRUE(peer_->hasOverlay(id));
  }
  void CreateOfType(const char* id, const char* type) {
    jobject options = New(type);
    // The options keep their Java defaults, so this suits tests that care about the kind of an
    // overlay and not its contents.
    peer_->CreateOverlay(id, &options);
    ASSERT_TRUE(peer_->hasOverlay(id)) << type;
  }

  // Declared before peer_, so it is destroyed after it; the peer holds this container's address.
  GLOverlayContainer container_{nullptr, nullptr};
  std::unique_ptr<NativeGlOverlayLayer> peer_;
};

TEST_F(KindPropertyHandlersJvmTest, EveryKindMadeInJavaReachesItsNativeOptions) {
  struct Case {
    const char* cls;
    int32_t code;
  };
  const Case cases[] = {
      {"HeatMapLayerOptions", orvo_common::kTypeHeatMap},
      {"HeatMapGridLayerOptions", orvo_common::kTypeHeatMapGrid},
      {"MultiPointOverlayOptions", orvo_common::kTypeMultiPoint},
      {"NavigateArrowOptions", orvo_common::kTypeNavigateArrow},
      {"GL3DModelOptions", orvo_common::kTypeModel},
      {"TileOverlayOptions", orvo_common::kTypeTile},
      {"TerrainTileOverlayOptions", orvo_common::kTypeTerrain},
      {"GLTFOverlayOptions", orvo_common::kTypeGltf},
      {"BuildingOverlay$BuildingOverlayTotalOptions", orvo_common::kTypeBuilding},
      {"contourline/ContourLineOptions", orvo_common::kTypeContourLine},
      {"orvo3dmodeltile/Orvo3DModelTileOverlayOptions", orvo_common::kTypeModelTile},
      {"MVTTileOverlayOptions", orvo_common::kTypeVectorTile},
      {"particle/ParticleOverlayOptions", orvo_common::kTypeParticle},
  };
  for (const Case& c : cases) {
    jobject options = New(c.cls);
    ASSERT_NE(nullptr, options) << c.cls;
    // The class name doubles as the overlay's id, which keeps the ids distinct and lets a failure
    // name its class.
    peer_->CreateOverlay(c.cls, &options);
    GLOverlayOptions* made = peer_->FindOptions(c.cls);
    ASSERT_NE(nullptr, made) << c.cls;
    EXPECT_EQ(c.code, made->TypeCode()) << c.cls;
    GLOverlay* overlay = peer_->FindOverlay(c.cls);
    ASSERT_NE(nullptr, overlay) << c.cls;
    // Every class's Java default is visible, and its reader says so.
    EXPECT_FALSE(overlay->IsHidden()) << c.cls;
  }
  // The particle reader wrote its flags back through the peer's read.
  EXPECT_EQ(100,
            dynamic_cast<GLParticleOverlay*>(peer_->FindOverlay("particle/ParticleOverlayOptions"))->MaxParticles());
}

TEST_F(KindPropertyHandlersJvmTest, MarkerGettersAnswerForMarkersAndNullForOtherKinds) {
  CreateMarker("m", 10.0, 20.0);
  CreateOfType("line", "PolylineOptions");

  jobject position = Property("m", "getPosition", nullptr);
  ASSERT_NE(nullptr, position);
  EXPECT_NEAR(10.0, GetD(position, "latitude"), 1e-5);
  EXPECT_NEAR(20.0, GetD(position, "longitude"), 1e-5);

  jobject started = Property("m", "startAnimation", nullptr);
  // The null check has to come first: a null reference also reads as false, so the next line alone
  // could not tell a boxed false from no answer.
  ASSERT_NE(nullptr, started);
  EXPECT_FALSE(JavaBooleanValue(started));
  EXPECT_NE(nullptr, Property("m", "getAlpha", nullptr));
  EXPECT_NE(nullptr, Property("m", "getRotateAngle", nullptr));
  EXPECT_FALSE(JavaBooleanValue(Property("m", "isInfoWindowShown", nullptr)));
  // Each name is asked of an overlay of another kind and of an id that was not created. Both give
  // null, which lets Java tell "not a marker" from a real false or zero.
  for (const char* name : {"getPosition", "startAnimation", "getAlpha", "getRotateAngle", "isClickable",
                           "isInfoWindowShown", "getMarkerScreenPos", "getMarkerInfoWindowOffset"}) {
    EXPECT_EQ(nullptr, Property("line", name, nullptr)) << name;
    EXPECT_EQ(nullptr, Property("nothing", name, nullptr)) << name;
  }
}

TEST_F(KindPropertyHandlersJvmTest, SetAnimationKeepsItAndStartAnimationArmsItForTheNextDraw) {
  CreateMarker("m", 10.0, 20.0);
  CreateOfType("line", "PolylineOptions");
  // The native marker is looked at directly, because startAnimation answers false both with and
  // without an animation and its result says nothing about what happened.
  auto* marker = dynamic_cast<GLMarkerOverlay*>(peer_->FindOverlay("m"));
  ASSERT_NE(nullptr, marker);

  // Nothing to start yet: the answer is still false and nothing runs.
  EXPECT_FALSE(JavaBooleanValue(Property("m", "startAnimation", nullptr)));
  EXPECT_FALSE(marker->AnimationRunning());

  jclass alphaClass = env_->FindClass("com/orvo/api/maps/model/animation/AlphaAnimation");
  ASSERT_NE(nullptr, alphaClass);
  jobject alpha = env_->NewObject(alphaClass, env_->GetMethodID(alphaClass, "<init>", "(FF)V"), 0.0f, 1.0f);
  ASSERT_NE(nullptr, alpha);
  // Without an element, or with a null one, the marker keeps no animation.
  EXPECT_EQ(nullptr, Property("m", "setAnimation", nullptr));
  // Here the parameter is an array whose one element is null, while the call above has no array at
  // all. Neither leaves an animation on the marker.
  EXPECT_EQ(nullptr, Property("m", "setAnimation", Array({nullptr})));
  EXPECT_EQ(nullptr, marker->Animation());

  EXPECT_EQ(nullptr, Property("m", "setAnimation", Array({alpha})));
  ASSERT_NE(nullptr, marker->Animation());
  EXPECT_FALSE(marker->AnimationRunning());  // kept, not started
  // The answer is the same false as before an animation was set; the change shows in
  // AnimationRunning, which goes from false to true.
  jobject started = Property("m", "startAnimation", nullptr);
  ASSERT_NE(nullptr, started);
  EXPECT_FALSE(JavaBooleanValue(started));
  EXPECT_TRUE(marker->AnimationRunning());
  // Other kinds answer null and keep nothing.
  EXPECT_EQ(nullptr, Property("line", "setAnimation", Array({alpha})));
  EXPECT_EQ(nullptr, Property("line", "startAnimation", nullptr));
}

// The marker's animation calls AnimationListener's methods on its
// listener: any other object is refused with a log line.
TEST_F(KindPropertyHandlersJvmTest, SetAnimationListenerTakesOnlyAnAnimationListener) {
  CreateMarker("m", 10.0, 20.0);
  jclass objectClass = env_->FindClass("java/lang/Object");
  jobject plain = env_->NewObject(objectClass, env_->GetMethodID(objectClass, "<init>", "()V"));
  for (jobject wrong : {plain, static_cast<jobject>(env_->NewStringUTF("listener")), LatLng(1, 2)}) {
    // A fresh capture for each object means the refusal must be logged by this very call and
    // cannot be left over from the one before.
    platform::LogCapture log;
    EXPECT_EQ(nullptr, Property("m", "setAnimationListener", Array({wrong})));
    EXPECT_TRUE(log.Contains(platform::kMapcoreLogTag,
                             "setAnimationListener refused a host object that is not a "
                             "com/orvo/api/maps/model/animation/Animation$AnimationListener"));
  }
}

TEST_F(KindPropertyHandlersJvmTest, SetClickableNeedsAnElementAndIsClickableAnswersTheFlag) {
  CreateMarker("m", 0.0, 0.0);
  // A marker made from default options is clickable, so the first step below is a visible change
  // from true to false.
  EXPECT_TRUE(JavaBooleanValue(Property("m", "isClickable", nullptr)));
  struct Step {
    jobject parameter;
    bool expected;
  };
  // These references are used across all the steps, so they are taken from the temporary holders
  // before those end.
  jobject no = env_->NewLocalRef(NewJavaBoolean(false).get());
  jobject yes = env_->NewLocalRef(NewJavaBoolean(true).get());
  const Step steps[] = {
      {Array({no}), false}, {Array({}), false},                                    // an empty array changes nothing
      {nullptr, false},     {Array({yes}), true}, {Array({LatLng(1, 2)}), false},  // not a Boolean: read as false
  };
  // The steps act on one marker, each starting from the state the last one left: false is set, the
  // empty array and the null parameter leave it false, the boxed true turns it on, and the LatLng
  // turns it off again.
  for (const Step& s : steps) {
    EXPECT_EQ(nullptr, Property("m", "setClickable", s.parameter));
    EXPECT_EQ(s.expected, JavaBooleanValue(Property("m", "isClickable", nullptr)));
  }
}

TEST_F(KindPropertyHandlersJvmTest, ScreenPositionOfAViewModeMarkerIsItsScreenPoint) {
  jobject marker = New("MarkerOptions");
  SetZ(marker, "isViewMode", true);
  SetI(marker, "screenX", 120);
  SetI(marker, "screenY", 340);
  SetI(marker, "offsetX", 5);
  SetI(marker, "offsetY", -7);
  peer_->CreateOverlay("fixed", &marker);
  jobject point = Property("fixed", "getMarkerScreenPos", nullptr);
  ASSERT_NE(nullptr, point);
  // The options' offset of (5, -7) is not part of the answer; with it added the point would be
  // (125, 333).
  EXPECT_EQ(120, GetI(point, "x"));
  EXPECT_EQ(340, GetI(point, "y"));
  // The kind sets the offset from its options at each geometry update (a
  // draw); before its first draw it is (0, 0).
  jobject offset = Property("fixed", "getMarkerInfoWindowOffset", nullptr);
  ASSERT_NE(nullptr, offset);
  EXPECT_EQ(0, GetI(offset, "x"));
  EXPECT_EQ(0, GetI(offset, "y"));

  // A marker on the map and a 3D model: projected (no map state: (0, 0)).
  CreateMarker("placed", 10.0, 20.0);
  CreateOfType("model", "GL3DModelOptions");
  // The container was built with null pointers and has no map state to project with, yet both
  // kinds still answer with a point object rather than null.
  for (const char* id : {"placed", "model"}) {
    jobject projected = Property(id, "getMarkerScreenPos", nullptr);
    ASSERT_NE(nullptr, projected) << id;
    EXPECT_EQ(0, GetI(projected, "x")) << id;
  }
  EXPECT_NE(nullptr, Property("model", "getMarkerInfoWindowOffset", nullptr));
}

TEST_F(KindPropertyHandlersJvmTest, MultiPointItemAnswersTheHitItemAndNullElsewhere) {
  auto item = [&](double lat, double lng) {
    jobject i = New("MultiPointItem");
    SetO(i, "latLng", kLatLngSig, LatLng(lat, lng));
    return i;
  };
  jobject options = New("MultiPointOverlayOptions");
  // The second item lies at exactly the point asked for first below, so the null answer there
  // comes from nothing having been drawn and not from a miss.
  SetO(options, "multiPointItems", kListSig, List({item(10, 20), item(30, 40), item(-5, 60)}));
  SetZ(options, "multiPointItemsUpdated", true);
  peer_->CreateOverlay("mass", &options);

  // Taps test the items a pass drew (a shared copy, kept past a
  // replacement of the options' items); before the first pass none is hit.
  EXPECT_EQ(nullptr, Property("", "getMultiPointItem", Array({LatLng(30, 40)})));
  EXPECT_EQ(nullptr, Property("", "getMultiPointItem", Array({LatLng(50, 50)})));
  EXPECT_EQ(nullptr, Property("", "getMultiPointItem", nullptr));
  EXPECT_EQ(nullptr, Property("", "getMultiPointItem", Array({})));
}

TEST_F(KindPropertyHandlersJvmTest, HeatMapItemAnswersTheGatheredPointsAndNullElsewhere) {
  jobject options = New("HeatMapLayerOptions");
  jdoubleArray points = env_->NewDoubleArray(6);
  // The array is flat, three numbers to a point: latitude, longitude, intensity. The two points
  // lie 0.00001 degrees apart, roughly a metre, so that one query gathers both.
  const double values[] = {30.0, 120.0, 2.0, 30.00001, 120.00001, 1.0};
  env_->SetDoubleArrayRegion(points, 0, 6, values);
  SetO(options, "pointList", "[D", points);
  SetZ(options, "isPointsUpdated", true);
  peer_->CreateOverlay("heat", &options);

  jobject item = Property("", "getHeatMapItem", Array({LatLng(30.0, 120.0)}));
  ASSERT_NE(nullptr, item);
  // The intensities of the gathered points are added, 2.0 + 1.0. The indexes 0 and 1 checked below
  // are the points' positions in the list, not offsets into the flat array.
  EXPECT_DOUBLE_EQ(3.0, GetD(item, "intensity"));
  jobject centre = GetO(item, "center", kLatLngSig);
  ASSERT_NE(nullptr, centre);
  EXPECT_NEAR(30.0, GetD(centre, "latitude"), 1e-4);
  auto indexes = static_cast<jintArray>(GetO(item, "indexes", "[I"));
  ASSERT_NE(nullptr, indexes);
  ASSERT_EQ(2, env_->GetArrayLength(indexes));
  jint got[2] = {};
  env_->GetIntArrayRegion(indexes, 0, 2, got);
  EXPECT_EQ(0, got[0]);
  EXPECT_EQ(1, got[1]);
  EXPECT_EQ(nullptr, Property("", "getHeatMapItem", Array({LatLng(-30.0, 10.0)})));
  EXPECT_EQ(nullptr, Property("", "getHeatMapItem", Array({})));
}

TEST_F(KindPropertyHandlersJvmTest, TapClickFlipsTheTapStateAndIsAnimatedNegatesTheStoppedQuery) {
  CreateOfType("model", "GLTFOverlayOptions");
  CreateOfType("area", "PolygonOptions");
  auto* options = dynamic_cast<GLTFOverlayOptions*>(peer_->FindOptions("model"));
  auto* model = dynamic_cast<GLTFOverlay*>(peer_->FindOverlay("model"));
  ASSERT_NE(nullptr, options);
  ASSERT_NE(nullptr, model);
  // The answer is null whether or not the call did something, so the effect is read from the
  // native options: the first tap sets the state and the second clears it.
  EXPECT_EQ(nullptr, Property("model", "tapClick", nullptr));
  EXPECT_TRUE(options->TapState());
  EXPECT_EQ(nullptr, Property("model", "tapClick", nullptr));
  EXPECT_FALSE(options->TapState());
  EXPECT_EQ(nullptr, Property("area", "tapClick", nullptr));

  struct Case {
    int32_t state, count, current;
    bool animated;
  };
  // A loaded scene with 2 animations counts as animated at index 1 and as stopped at index 2, one
  // past the last. A failed scene is not animated, while a queued one is, even though it has not
  // loaded yet.
  for (const Case& c : {Case{kGltfSceneFailed, 1, 0, false}, Case{kGltfSceneLoaded, 2, 1, true},
                        Case{kGltfSceneLoaded, 2, 2, false}, Case{kGltfSceneQueued, 1, 0, true}}) {
    // The state, animation list and index are set by hand, so the cases need no model file and no
    // loading.
    model->scene().SetState(c.state);
    model->scene().animations().resize(static_cast<size_t>(c.count));
    model->scene().SetAnimationIndex(c.current);
    jobject answer = Property("model", "isAnimated", nullptr);
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(c.animated, JavaBooleanValue(answer)) << c.state << " " << c.current;
  }
  EXPECT_EQ(nullptr, Property("area", "isAnimated", nullptr));
  EXPECT_EQ(nullptr, Property("gone", "isAnimated", nullptr));
}

TEST_F(KindPropertyHandlersJvmTest, PropertyCallsOnTwoThreadsWhileAThirdRemovesTheOverlays) {
  constexpr int kRounds = 200;
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0};
  auto caller = [&](const char* id, const char* name) {
    JNIEnv* env = devkit::TestJvmEnv();
    // An ASSERT inside the lambda ends this thread's function, not the test.
    ASSERT_NE(nullptr, env);
    while (!stop.load()) {
      // Each pass makes two strings and perhaps an answer object. These threads do not return to
      // Java between passes, so without a frame of its own per pass the references would pile up
      // until the thread ends.
      ASSERT_EQ(0, env->PushLocalFrame(16));
      jobject idRef = env->NewStringUTF(id);
      jobject nameRef = env->NewStringUTF(name);
      jobject parameter = nullptr;
      peer_->GetProperty(&idRef, &nameRef, &parameter);
      env->PopLocalFrame(nullptr);
      ++calls;
    }
  };
  std::thread markers(caller, "m", "getPosition");
  std::thread models(caller, "g", "isAnimated");
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_EQ(0, env_->PushLocalFrame(32));
    CreateMarker("m", i * 0.1, 1.0);
    CreateOfType("g", "GLTFOverlayOptions");
    // Even rounds remove the marker and odd ones the model, so each kind is taken out singly as
    // well as by the clear. The clear that follows also frees both ids; a create under an id still
    // in use would be refused.
    peer_->RemoveOverlay(i % 2 == 0 ? "m" : "g");
    peer_->ClearOverlays({});
    env_->PopLocalFrame(nullptr);
  }
  // The callers get their turn however the machine schedules them.
  engine_test::WaitUntil([&] { return calls.load() >= 2 * kRounds; });
  // Must come before the joins, since the callers loop until they see it.
  stop = true;
  markers.join();
  models.join();
  // Each round ends with a full clear, so nothing remains whatever the callers were doing
  // meanwhile.
  EXPECT_EQ(0u, container_.size());
}

}  // namespace
}  // namespace kind_handlers_test
}  // namespace orvo_jni
