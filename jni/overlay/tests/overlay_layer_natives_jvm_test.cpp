// The natives of the SDK's option-based overlay layer in a real Java VM:
// the peer's id in mNative, the overlay table, hit-test kinds, bounds, the
// particle rule of the render pass and a release that happens exactly once.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "OrvoCommon/core/gl_overlay_dispatcher.h"
#include "com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer.h"
#include "com_tessarin_base_qx_tarn_GLMapEngine.h"
#include "devkit/jvm/test_jvm.h"
#include "engine/orvo_engine_handle.h"
#include "engine/veld_orvo_engine.h"
#include "jni/engine/library_load.h"
#include "jni/engine/native_engines.h"
#include "jni/overlay/java_binding.h"
#include "jni/overlay/native_gl_overlay_layer.h"
#include "platform/log.h"

namespace orvo_jni {
namespace {

#define N(NAME) Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_##NAME

class OverlayLayerNativesJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
    ASSERT_EQ(0, env_->PushLocalFrame(64));
    layerClass_ = env_->FindClass("com/tessarin/base/orvo/mapcore/OrvoNativeGlOverlayLayer");
    ASSERT_NE(nullptr, layerClass_);
    map_ = addNativeEngine(
        CreateEngineHandle(std::make_unique<OrvoEngineHolder>(std::make_unique<VeldOrvoEngine>(false), 0)), nullptr);
  }
  void TearDown() override {
    if (std::shared_ptr<NativeEngine> map = nativeEngines().remove(map_)) map->close();
    env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }

  jobject NewLayer() { return env_->NewObject(layerClass_, env_->GetMethodID(layerClass_, "<init>", "()V")); }
  jlong NativeOf(jobject layer) { return env_->GetLongField(layer, env_->GetFieldID(layerClass_, "mNative", "J")); }
  bool RunLowFrame(jobject layer) {
    const jboolean value = env_->CallBooleanMethod(layer, env_->GetMethodID(layerClass_, "isRunLowFrame", "()Z"));
    EXPECT_FALSE(env_->ExceptionCheck());
    return value != JNI_FALSE;
  }
  jobject NewObject(const char* cls) {
    jclass c = env_->FindClass(cls);
    return env_->NewObject(c, env_->GetMethodID(c, "<init>", "()V"));
  }
  jstring Text(const char* text) { return env_->NewStringUTF(text); }
  jint RectField(jobject rect, const char* name) {
    return env_->GetIntField(rect, env_->GetFieldID(env_->GetObjectClass(rect), name, "I"));
  }

  jobject Options(const char* type) {
    jclass c = env_->FindClass("com/tessarin/base/hostkit/FixtureOptions");
    return env_->NewObject(c, env_->GetMethodID(c, "<init>", "(Ljava/lang/String;)V"), Text(type));
  }

  jclass layerClass_ = nullptr;
  int64_t map_ = 0;
};

TEST_F(OverlayLayerNativesJvmTest, AZeroEngineMakesNoPeerAndLaterNativesDoNothing) {
  platform::LogCapture log;
  jobject layer = NewLayer();
  N(nativeCreate)(env_, layer, 0);
  bool logged = false;
  for (const platform::LogEntry& e : log.Entries()) {
    if (e.prio == platform::kLogError && e.tag == "mapcore" &&
        e.message == "error nativeCreate  orvoEngineInstance is null!!!") {
      logged = true;
    }
  }
  EXPECT_TRUE(logged);
  EXPECT_EQ(0, NativeOf(layer));
  const size_t layers = overlayLayerCount();
  N(nativeCreateOverlay)(env_, layer, Text("a"), NewObject("java/lang/Object"));
  EXPECT_EQ(nullptr, N(nativeContain)(env_, layer, nullptr, 1));
  EXPECT_EQ(nullptr, N(nativeGetNativeOverlayProperties)(env_, layer, Text("a"), Text("isClickable"), nullptr));
  EXPECT_EQ(0, N(nativeRender)(env_, layer, 0, 0, 0, 0, 0));
  N(nativeDestroy)(env_, layer);
  N(nativeFinalize)(env_, layer);
  EXPECT_EQ(layers, overlayLayerCount());
}

TEST_F(OverlayLayerNativesJvmTest, OverlaysAreKeptByIdClearedExceptTheKeptOnesAndBoundsTruncated) {
  jobject layer = NewLayer();
  N(nativeCreate)(env_, layer, map_);
  const jlong id = NativeOf(layer);
  ASSERT_NE(0, id);
  std::shared_ptr<NativeGlOverlayLayer> peer = findOverlayLayer(id);
  ASSERT_NE(nullptr, peer);
  EXPECT_EQ(map_, peer->engine());
  ASSERT_NE(nullptr, peer->javaLayer());
  EXPECT_TRUE(env_->IsSameObject(layer, peer->javaLayer()->get()));

  for (const char* name : {"a", "b", "c"}) N(nativeCreateOverlay)(env_, layer, Text(name), Options("MarkerOptions"));
  // Objects that are no options, null ids and options create nothing lasting.
  N(nativeCreateOverlay)(env_, layer, Text("x"), NewObject("java/lang/Object"));
  N(nativeCreateOverlay)(env_, layer, Text("y"), nullptr);
  N(nativeUpdateOptions)(env_, layer, Text("a"), nullptr);
  N(nativeUpdateOptions)(env_, layer, Text("a"), NewObject("java/lang/Object"));
  EXPECT_EQ(3u, peer->overlayCount());
  N(nativeRemoveOverlay)(env_, layer, Text("c"));
  N(nativeRemoveOverlay)(env_, layer, nullptr);
  EXPECT_FALSE(peer->hasOverlay("c"));

  // Bound (10.5, 20.5, 5.7, 3.6): left 10, top 20, right 16, bottom 24.
  const double xy[] = {10.5, 20.5, 16.2, 24.1};
  peer->FindOptions("a")->SetPoints(xy, 2, true);
  jobject rect = NewObject("android/graphics/Rect");
  N(nativeGetOverlayBoundRect)(env_, layer, Text("a"), rect);
  EXPECT_EQ(10, RectField(rect, "left"));
  EXPECT_EQ(20, RectField(rect, "top"));
  EXPECT_EQ(16, RectField(rect, "right"));
  EXPECT_EQ(24, RectField(rect, "bottom"));
  N(nativeGetOverlayBoundRect)(env_, layer, Text("unknown"), rect);
  EXPECT_EQ(-1, RectField(rect, "left"));
  EXPECT_EQ(-1, RectField(rect, "top"));
  N(nativeGetOverlayBoundRect)(env_, layer, Text("a"), nullptr);

  // No hit: an empty id, for any kind and for a null point.
  for (jint kind : {0, 1, 2, 3, 9}) {
    jstring hit = N(nativeContain)(env_, layer, nullptr, kind);
    ASSERT_NE(nullptr, hit);
    EXPECT_EQ("", javaStringText(env_, hit));
  }
  EXPECT_EQ(nullptr, N(nativeGetNativeOverlayProperties)(env_, layer, Text("a"), Text("noSuchName"), nullptr));
  EXPECT_EQ(nullptr, N(nativeGetNativeOverlayProperties)(env_, layer, Text("a"), nullptr, nullptr));

  // Clearing keeps only the listed ids (a null element keeps nothing); an
  // empty list removes all.
  jobjectArray keep = env_->NewObjectArray(2, env_->FindClass("java/lang/String"), Text("b"));
  env_->SetObjectArrayElement(keep, 1, nullptr);
  N(nativeClear)(env_, layer, keep);
  EXPECT_EQ(1u, peer->overlayCount());
  EXPECT_TRUE(peer->hasOverlay("b"));
  N(nativeClear)(env_, layer, env_->NewObjectArray(0, env_->FindClass("java/lang/String"), nullptr));
  EXPECT_EQ(0u, peer->overlayCount());
  N(nativeDestroy)(env_, layer);
}

// The property native reaches the layer module of the peer that
// nativeCreate made over the map: the pop-up, the top marker, the tile
// overlays and the map's view bound (empty for a map without a view).
TEST_F(OverlayLayerNativesJvmTest, LayerPropertiesThroughTheNativeDriveThePeer) {
  jobject layer = NewLayer();
  N(nativeCreate)(env_, layer, map_);
  std::shared_ptr<NativeGlOverlayLayer> peer = findOverlayLayer(NativeOf(layer));
  ASSERT_NE(nullptr, peer);
  N(nativeCreateOverlay)(env_, layer, Text("m"), Options("MarkerOptions"));
  N(nativeCreateOverlay)(env_, layer, Text("t"), Options("TileOverlayOptions"));

  EXPECT_EQ(nullptr, N(nativeGetNativeOverlayProperties)(env_, layer, Text("m"), Text("showInfoWindow"), nullptr));
  ASSERT_NE(nullptr, peer->PopupOverlay());
  EXPECT_EQ(peer->FindOverlay("m"), peer->PopupOverlay()->BoundOverlay());
  EXPECT_TRUE(peer->hasOverlay(kPopupOverlayId));

  N(nativeGetNativeOverlayProperties)(env_, layer, Text("m"), Text("set2Top"), nullptr);
  EXPECT_EQ(9, peer->FindOptions("m")->GetLevel());

  const double away[] = {5000.0, 5000.0};
  peer->FindOptions("m")->SetPoints(away, 1, true);
  jobject answer = N(nativeGetNativeOverlayProperties)(env_, layer, Text("m"), Text("checkInBounds"), nullptr);
  ASSERT_NE(nullptr, answer);
  EXPECT_FALSE(JavaBooleanValue(answer));  // the view of a map without one is empty at the origin
  EXPECT_EQ(nullptr, N(nativeGetNativeOverlayProperties)(env_, layer, Text("gone"), Text("checkInBounds"), nullptr));

  // The pop-up goes with a clear that does not keep it.
  N(nativeClear)(env_, layer, env_->NewObjectArray(0, env_->FindClass("java/lang/String"), nullptr));
  EXPECT_EQ(nullptr, peer->PopupOverlay());
  EXPECT_EQ(0u, peer->overlayCount());
  N(nativeDestroy)(env_, layer);
}

TEST_F(OverlayLayerNativesJvmTest, AParticleOverlayRaisesTheFrameRateBeforeDrawing) {
  jobject layer = NewLayer();
  N(nativeCreate)(env_, layer, map_);
  N(nativeCreateOverlay)(env_, layer, Text("m"), Options("MarkerOptions"));
  EXPECT_EQ(0, N(nativeRender)(env_, layer, 1, 0, 0, 1, 0));
  EXPECT_TRUE(RunLowFrame(layer));  // no particles: Java is not called
  N(nativeCreateOverlay)(env_, layer, Text("p"), Options("ParticleOptions"));
  EXPECT_EQ(0, N(nativeRender)(env_, layer, 1, 0, 0, 1, 0));
  EXPECT_FALSE(RunLowFrame(layer));
  EXPECT_EQ(0, N(nativeGetCurrentParticleNum)(env_, layer, Text("p")));
  N(nativeDestroy)(env_, layer);
}

TEST_F(OverlayLayerNativesJvmTest, AnUnknownMapGivesAPeerWithoutOverlays) {
  jobject layer = NewLayer();
  N(nativeCreate)(env_, layer, 987654);
  std::shared_ptr<NativeGlOverlayLayer> peer = findOverlayLayer(NativeOf(layer));
  ASSERT_NE(nullptr, peer);
  N(nativeCreateOverlay)(env_, layer, Text("m"), Options("MarkerOptions"));
  EXPECT_EQ(0u, peer->overlayCount());
  EXPECT_EQ(0, N(nativeRender)(env_, layer, 2, 10, 0, 0, 0));
  N(nativeDestroy)(env_, layer);
}

TEST_F(OverlayLayerNativesJvmTest, DestroyAndFinalizeReleaseThePeerOnce) {
  const size_t before = overlayLayerCount();
  jobject destroyed = NewLayer();
  N(nativeCreate)(env_, destroyed, map_);
  const jlong id = NativeOf(destroyed);
  std::weak_ptr<NativeGlOverlayLayer> peer = findOverlayLayer(id);
  EXPECT_EQ(before + 1, overlayLayerCount());
  N(nativeDestroy)(env_, destroyed);
  EXPECT_EQ(0, NativeOf(destroyed));
  EXPECT_TRUE(peer.expired());
  N(nativeFinalize)(env_, destroyed);  // after destroy: nothing left to free
  N(nativeDestroy)(env_, destroyed);
  EXPECT_EQ(before, overlayLayerCount());

  // Finalizing without destroy takes the peer out as destroy does; the
  // map's next render (its GL thread) tears it down, not the finalizer.
  jobject finalized = NewLayer();
  N(nativeCreate)(env_, finalized, map_);
  peer = findOverlayLayer(NativeOf(finalized));
  N(nativeFinalize)(env_, finalized);
  EXPECT_EQ(0, NativeOf(finalized));
  EXPECT_FALSE(peer.expired());
  EXPECT_EQ(before, overlayLayerCount());
  Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeRenderOrvo(env_, nullptr, map_, 0);
  EXPECT_TRUE(peer.expired());

  // A peer finalized before its map is destroyed goes with the map.
  jobject late = NewLayer();
  N(nativeCreate)(env_, late, map_);
  peer = findOverlayLayer(NativeOf(late));
  N(nativeFinalize)(env_, late);
  EXPECT_FALSE(peer.expired());
  std::weak_ptr<NativeEngine> map = findNativeEngine(map_);
  Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeDestroy(env_, nullptr, map_);
  EXPECT_TRUE(peer.expired());
  EXPECT_TRUE(map.expired());

  // A made-up id finds nothing.
  jobject forged = NewLayer();
  env_->SetLongField(forged, env_->GetFieldID(layerClass_, "mNative", "J"), 987654);
  N(nativeCreateOverlay)(env_, forged, Text("a"), NewObject("java/lang/Object"));
  N(nativeFinalize)(env_, forged);
  EXPECT_EQ(before, overlayLayerCount());
}

// A layer made by nativeCreate over a map of the SDK map-engine wrapper
// files through the map's overlay dispatcher: Java markers in its own
// container, Java polylines in the engine container.
TEST_F(OverlayLayerNativesJvmTest, OnAWrapperMapTheLayerFilesThroughTheMapsDispatcher) {
  OrvoEngineHandle* handle = CreateEngineHandle(1);
  GLOverlayDispatcher* dispatcher = GetEngineOverlayDispatcher(handle);
  ASSERT_NE(nullptr, dispatcher);
  const int64_t map = addNativeEngine(handle, nullptr);
  jobject layer = NewLayer();
  N(nativeCreate)(env_, layer, map);
  std::shared_ptr<NativeGlOverlayLayer> peer = findOverlayLayer(NativeOf(layer));
  ASSERT_NE(nullptr, peer);
  N(nativeCreateOverlay)(env_, layer, Text("m"), Options("MarkerOptions"));
  N(nativeCreateOverlay)(env_, layer, Text("p"), Options("PolylineOptions"));
  ASSERT_EQ(2u, peer->overlayCount());
  EXPECT_NE(nullptr, dispatcher->OwnContainer()->Find(peer->FindOptions("m")));
  EXPECT_NE(nullptr, dispatcher->EngineContainer()->Find(peer->FindOptions("p")));
  EXPECT_EQ(1u, dispatcher->OwnContainer()->size());
  EXPECT_EQ(1u, dispatcher->EngineContainer()->size());
  N(nativeRemoveOverlay)(env_, layer, Text("p"));
  EXPECT_EQ(0u, dispatcher->EngineContainer()->size());
  N(nativeDestroy)(env_, layer);
  peer.reset();
  if (std::shared_ptr<NativeEngine> engine = nativeEngines().remove(map)) engine->close();
}

#undef N

}  // namespace
}  // namespace orvo_jni
