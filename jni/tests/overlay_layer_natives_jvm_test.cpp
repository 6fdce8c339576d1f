// The natives of the SDK's option-based overlay layer in a real Java VM:
// the peer's id in mNative, the overlay table, hit-test kinds, bounds, the
// particle rule of the render pass and a release that happens exactly once.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer.h"
#include "devkit/jvm/test_jvm.h"
#include "jni/jni_runtime.h"
#include "jni/native_gl_overlay_layer.h"
#include "platform/log.h"

namespace orvo_jni {
namespace {

// Spells out the exported JNI symbol, so N(nativeCreate) is a direct C++ call of the native with
// the test's own env and layer, without going through a Java method.
#define N(NAME) Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_##NAME

// Each test runs inside one JNI local frame, so the tests create Java objects freely and never
// delete the references themselves.
class OverlayLayerNativesJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    // Comes before any native is called, as the natives rely on the loaded runtime.
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
    // Room for 64 local references is reserved here, and TearDown frees all that a test made in
    // one step.
    ASSERT_EQ(0, env_->PushLocalFrame(64));
    layerClass_ = env_->FindClass("com/tessarin/base/orvo/mapcore/OrvoNativeGlOverlayLayer");
    ASSERT_NE(nullptr, layerClass_);
  }
  void TearDown() override {
    // Popped before the base class tears down, while env_ can still be used; layerClass_ dies with
    // the frame.
    env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }

  jobject NewLayer() { return env_->NewObject(layerClass_, env_->GetMethodID(layerClass_, "<init>", "()V")); }
  // Reads the peer's id straight from the Java field, where 0 means that the layer has no peer.
  jlong NativeOf(jobject layer) { return env_->GetLongField(layer, env_->GetFieldID(layerClass_, "mNative", "J")); }
  // Asks the Java object, so it shows whether a native really called back into Java.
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

  jclass layerClass_ = nullptr;
};

TEST_F(OverlayLayerNativesJvmTest, AZeroEngineMakesNoPeerAndLaterNativesDoNothing) {
  // Has to exist before nativeCreate runs, or the error line would not be captured.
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
  // Taken after the failed create, so the final comparison covers the calls that follow it.
  const size_t layers = overlayLayerCount();
  N(nativeCreateOverlay)(env_, layer, Text("a"), NewObject("java/lang/Object"));
  // Without a peer the answer is a null string; a layer with a peer and no hit returns an empty
  // one, as the next test checks.
  EXPECT_EQ(nullptr, N(nativeContain)(env_, layer, nullptr, 1));
  EXPECT_EQ(0, N(nativeGetNativeOverlayProperties)(env_, layer, Text("a"), 1, 2));
  EXPECT_EQ(0, N(nativeRender)(env_, layer, 0, 0, 0, 0, 0));
  // Destroy and finalize must both cope with an id of 0.
  N(nativeDestroy)(env_, layer);
  N(nativeFinalize)(env_, layer);
  EXPECT_EQ(layers, overlayLayerCount());
}

TEST_F(OverlayLayerNativesJvmTest, OverlaysAreKeptByIdClearedExceptTheKeptOnesAndBoundsTruncated) {
  jobject layer = NewLayer();
  N(nativeCreate)(env_, layer, 7);
  const jlong id = NativeOf(layer);
  ASSERT_NE(0, id);
  std::shared_ptr<NativeGlOverlayLayer> peer = findOverlayLayer(id);
  ASSERT_NE(nullptr, peer);
  EXPECT_EQ(7, peer->engine());
  ASSERT_NE(nullptr, peer->javaLayer());
  // IsSameObject is needed because the peer holds a reference of its own, whose value may differ
  // from the local one.
  EXPECT_TRUE(env_->IsSameObject(layer, peer->javaLayer()->get()));

  for (const char* name : {"a", "b", "c"})
    N(nativeCreateOverlay)(env_, layer, Text(name), NewObject("java/lang/Object"));
  EXPECT_EQ(3u, peer->overlayCount());
  N(nativeRemoveOverlay)(env_, layer, Text("c"));
  EXPECT_FALSE(peer->hasOverlay("c"));

  // Bound (10.5, 20.5, 5.7, 3.6): left 10, top 20, right 16, bottom 24.
  OverlayBound bound;
  // Edges are added first and truncated afterwards: 10.5 + 5.7 = 16.2 gives 16 and 20.5 + 3.6 =
  // 24.1 gives 24. Truncating each part first would give 15 and 23, so these numbers catch the
  // wrong order.
  bound.x = 10.5;
  bound.y = 20.5;
  bound.width = 5.7;
  bound.height = 3.6;
  peer->setOverlayBound("a", bound);
  jobject rect = NewObject("android/graphics/Rect");
  N(nativeGetOverlayBoundRect)(env_, layer, Text("a"), rect);
  EXPECT_EQ(10, RectField(rect, "left"));
  EXPECT_EQ(20, RectField(rect, "top"));
  EXPECT_EQ(16, RectField(rect, "right"));
  EXPECT_EQ(24, RectField(rect, "bottom"));
  // A null rect has to be accepted without a crash; there is no result to check.
  N(nativeGetOverlayBoundRect)(env_, layer, Text("a"), nullptr);

  // No hit yet: an empty id, for any kind.
  jstring hit = N(nativeContain)(env_, layer, nullptr, 3);
  ASSERT_NE(nullptr, hit);
  EXPECT_EQ("", javaStringText(env_, hit));

  // Clearing keeps only the listed ids; an empty list removes all.
  jobjectArray keep = env_->NewObjectArray(1, env_->FindClass("java/lang/String"), Text("b"));
  N(nativeClear)(env_, layer, keep);
  // Only "a" and "b" were left after the removal of "c", so one entry remains.
  EXPECT_EQ(1u, peer->overlayCount());
  EXPECT_TRUE(peer->hasOverlay("b"));
  N(nativeClear)(env_, layer, env_->NewObjectArray(0, env_->FindClass("java/lang/String"), nullptr));
  EXPECT_EQ(0u, peer->overlayCount());
  N(nativeDestroy)(env_, layer);
}

TEST_F(OverlayLayerNativesJvmTest, AParticleOverlayRaisesTheFrameRateBeforeDrawing) {
  jobject layer = NewLayer();
  N(nativeCreate)(env_, layer, 7);
  N(nativeCreateOverlay)(env_, layer, Text("m"), NewObject("java/lang/Object"));
  // The first render has only a plain options object in the layer and sets the baseline for the
  // second.
  EXPECT_EQ(0, N(nativeRender)(env_, layer, 1, 0, 0, 1, 0));
  EXPECT_TRUE(RunLowFrame(layer));  // no particles: Java is not called
  N(nativeCreateOverlay)(env_, layer, Text("p"), NewObject("com/tessarin/base/hostkit/ParticleOverlayOptions"));
  EXPECT_EQ(0, N(nativeRender)(env_, layer, 1, 0, 0, 1, 0));
  // The flag flips during the render that follows the particle overlay's creation, with the same
  // arguments as before.
  EXPECT_FALSE(RunLowFrame(layer));
  EXPECT_EQ(0, N(nativeGetCurrentParticleNum)(env_, layer, Text("p")));
  N(nativeDestroy)(env_, layer);
}

TEST_F(OverlayLayerNativesJvmTest, DestroyAndFinalizeReleaseThePeerOnce) {
  // The count covers the whole process, so the test compares against a starting value instead of
  // 0.
  const size_t before = overlayLayerCount();
  jobject destroyed = NewLayer();
  N(nativeCreate)(env_, destroyed, 7);
  const jlong id = NativeOf(destroyed);
  // A weak pointer watches the peer without keeping it alive. The temporary owner ends with this
  // statement, so expired() below proves that the peer was really freed, not just taken out of the
  // table.
  std::weak_ptr<NativeGlOverlayLayer> peer = findOverlayLayer(id);
  EXPECT_EQ(before + 1, overlayLayerCount());
  N(nativeDestroy)(env_, destroyed);
  // The id is cleared in the Java object too, which is what turns the repeated calls below into
  // no-ops.
  EXPECT_EQ(0, NativeOf(destroyed));
  EXPECT_TRUE(peer.expired());
  N(nativeFinalize)(env_, destroyed);  // after destroy: nothing left to free
  N(nativeDestroy)(env_, destroyed);
  EXPECT_EQ(before, overlayLayerCount());

  // Finalizing without destroy releases the peer as destroy does.
  jobject finalized = NewLayer();
  N(nativeCreate)(env_, finalized, 7);
  peer = findOverlayLayer(NativeOf(finalized));
  N(nativeFinalize)(env_, finalized);
  EXPECT_EQ(0, NativeOf(finalized));
  EXPECT_TRUE(peer.expired());
  EXPECT_EQ(before, overlayLayerCount());

  // A made-up id finds nothing.
  jobject forged = NewLayer();
  // Written straight into the field, so the layer carries a nonzero id that no nativeCreate gave
  // it; a check for 0 alone would not stop it.
  env_->SetLongField(forged, env_->GetFieldID(layerClass_, "mNative", "J"), 987654);
  N(nativeCreateOverlay)(env_, forged, Text("a"), NewObject("java/lang/Object"));
  N(nativeFinalize)(env_, forged);
  // An unchanged count shows that the calls neither made a peer for the id nor released someone
  // else's.
  EXPECT_EQ(before, overlayLayerCount());
}

#undef N

}  // namespace
}  // namespace orvo_jni
