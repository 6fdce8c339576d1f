// The overlay layer's call-backs into a recording Java layer: the images
// Java draws or holds, the resource hand-over, the info windows of the
// pop-up, the frame-rate and redraw requests, the answers without a Java
// layer, and a release of the Java layer that waits for a running call.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/gl_marker_overlay.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/gl_popup_overlay.h"
#include "devkit/jvm/test_jvm.h"
#include "jni/engine/library_load.h"
#include "jni/overlay/native_gl_overlay_layer.h"
#include "jni/overlay/overlay_layer_callbacks.h"
#include "jni/overlay/tests/overlay_jvm_fixtures.h"
#include "jni/values/java_ref_holders.h"
#include "platform/tests/wait_until.h"

namespace orvo_jni {
namespace {

using namespace overlay_fixtures;

constexpr char kRecordingLayer[] = "com/tessarin/base/hostkit/RecordingOverlayLayer";
constexpr char kLayerDescriptorSig[] = "Lcom/orvo/api/maps/model/BitmapDescriptor;";

class OverlayLayerCallbacksJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
    ASSERT_EQ(0, env_->PushLocalFrame(256));
    layer_ = NewObjectOf(env_, kRecordingLayer);
    ASSERT_NE(nullptr, layer_);
    peer_ = std::make_unique<NativeGlOverlayLayer>(1, &container_, nullptr);
    peer_->setJavaLayer(std::make_unique<GlobalRefHolder>(layer_));
    callbacks_ = peer_->Callbacks();
  }
  void TearDown() override {
    callbacks_.reset();
    peer_.reset();
    env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }
  // Sets the layer's answer field `name` to a descriptor of a bitmap of
  // `config` (null: a null answer).
  void Answer(const char* name, const char* config, int32_t width = 2, int32_t height = 3) {
    jobject descriptor = nullptr;
    if (config != nullptr) descriptor = NewDescriptor(env_, NewBitmap(env_, width, height, config));
    SetObjectField(env_, layer_, name, kLayerDescriptorSig, descriptor);
  }
  std::vector<std::string> Calls() { return TakeCalls(env_, layer_); }

  GLOverlayContainer container_{nullptr, nullptr};
  std::unique_ptr<NativeGlOverlayLayer> peer_;
  std::shared_ptr<OverlayLayerCallbacks> callbacks_;
  jobject layer_ = nullptr;
};

TEST_F(OverlayLayerCallbacksJvmTest, BuiltInImagesComeFromTheJavaBitmap) {
  struct Case {
    const char* config;  // null: Java answers null
    bool image;
  };
  const Case cases[] = {{"ARGB_8888", true}, {"RGB_565", true}, {"ALPHA_8", false}, {nullptr, false}};
  for (const Case& c : cases) {
    Answer("builtIn", c.config);
    std::shared_ptr<GLOverlayImage> image = callbacks_->GetBuiltInImage(42);
    EXPECT_EQ(c.image, image != nullptr) << (c.config ? c.config : "null");
    if (image != nullptr) {
      EXPECT_EQ(2.0, image->width);
      EXPECT_EQ(3.0, image->height);
    }
    EXPECT_EQ(std::vector<std::string>{"getBuildInImageData 42"}, Calls());
  }
  // A descriptor without a bitmap gives no image either.
  SetObjectField(env_, layer_, "builtIn", kLayerDescriptorSig, NewDescriptor(env_, nullptr));
  EXPECT_EQ(nullptr, callbacks_->GetBuiltInImage(1));
}

// The line renderers ask the container's style for the line images; with
// the layer registered, kinds 0-3 are Java's built-in images of those ids
// and any other kind never reaches Java.
TEST_F(OverlayLayerCallbacksJvmTest, LineImagesAreTheLayersBuiltInImagesOfTheirKind) {
  Answer("builtIn", "ARGB_8888", 2, 8);
  for (int32_t kind = 0; kind < 4; ++kind) {
    std::shared_ptr<GLOverlayImage> image = container_.GetStyleConfig()->GetLineImage(kind);
    ASSERT_NE(nullptr, image) << kind;
    EXPECT_EQ(8.0, image->height);
    EXPECT_EQ(std::vector<std::string>{"getBuildInImageData " + std::to_string(kind)}, Calls());
  }
  for (int32_t kind : {-1, 4, 42}) {
    EXPECT_EQ(nullptr, container_.GetStyleConfig()->GetLineImage(kind)) << kind;
    EXPECT_TRUE(Calls().empty()) << kind;
  }
  // A layer without a line image of a kind answers none.
  Answer("builtIn", nullptr);
  EXPECT_EQ(nullptr, container_.GetStyleConfig()->GetLineImage(1));
}
TEST_F(OverlayLayerCallbacksJvmTest, ImageRequestsReachJavaAsImageOptions) {
  struct Case {
    std::vector<double> rgba;
    std::string content;
    const char* answer;
  };
  const Case cases[] = {
      {{0.25, 0.5, 0.75, 1.0}, "Main St", "ARGB_8888"},
      {{}, "", nullptr},  // an empty rgba still gives an array, of length 0
  };
  for (const Case& c : cases) {
    Answer("imaged", c.answer, 4, 4);
    GLImageRequest request;
    request.type = 3;
    request.color = static_cast<int32_t>(0xFF00FF00);
    request.rgba = c.rgba;
    request.radius = 2.5f;
    request.content = c.content;
    request.fontSize = 14;
    std::shared_ptr<GLOverlayImage> image = callbacks_->GetImageForRequest(request);
    EXPECT_EQ(c.answer != nullptr, image != nullptr);
    EXPECT_EQ(std::vector<std::string>{"getImagedData"}, Calls());

    jobject options = GetObjectField(env_, layer_, "lastOptions", "Lcom/orvo/api/maps/model/ImageOptions;");
    ASSERT_NE(nullptr, options);
    EXPECT_EQ(3, env_->GetIntField(options, FieldOf(env_, options, "type", "I")));
    EXPECT_EQ(static_cast<jint>(0xFF00FF00), env_->GetIntField(options, FieldOf(env_, options, "color", "I")));
    EXPECT_EQ(2.5f, env_->GetFloatField(options, FieldOf(env_, options, "radius", "F")));
    EXPECT_EQ(14, env_->GetIntField(options, FieldOf(env_, options, "fontSize", "I")));
    auto rgba = static_cast<jdoubleArray>(GetObjectField(env_, options, "rgba", "[D"));
    ASSERT_NE(nullptr, rgba);
    ASSERT_EQ(static_cast<jsize>(c.rgba.size()), env_->GetArrayLength(rgba));
    std::vector<double> back(c.rgba.size());
    if (!back.empty()) env_->GetDoubleArrayRegion(rgba, 0, static_cast<jsize>(back.size()), back.data());
    EXPECT_EQ(c.rgba, back);
    auto content = static_cast<jstring>(GetObjectField(env_, options, "content", "Ljava/lang/String;"));
    ASSERT_NE(nullptr, content);  // the empty string, not null
    EXPECT_EQ(c.content, javaStringText(env_, content));
  }
}

TEST_F(OverlayLayerCallbacksJvmTest, ResourceRequestsCarryTheHandleAndReturnAtOnce) {
  GLResourceRequest request;
  request.url = "style://icons/bus.png";
  request.resourceType = 4;
  request.contextId = 11;
  request.expectWidth = 64;
  request.expectHeight = 32;
  EXPECT_TRUE(callbacks_->RequestResource(request, 0x1234567890ull));
  // generateCallback ran before getOrvoResource: Java saw the handle.
  EXPECT_EQ(std::vector<std::string>{"getOrvoResource style://icons/bus.png contextId=78187493520"}, Calls());
  jobject param = GetObjectField(env_, layer_, "lastRequest", "Lcom/tessarin/base/qx/tarn/OrvoAppRequestParam;");
  ASSERT_NE(nullptr, param);
  EXPECT_EQ(4, env_->GetIntField(param, FieldOf(env_, param, "resourceType", "I")));
  EXPECT_EQ(64, env_->GetIntField(param, FieldOf(env_, param, "expectWidth", "I")));
  EXPECT_EQ(32, env_->GetIntField(param, FieldOf(env_, param, "expectHeight", "I")));
}

TEST_F(OverlayLayerCallbacksJvmTest, ThePopupTakesItsWindowFromJava) {
  GLMarkerOptions options;
  options.SetName("shop");
  GLMarkerOverlay marker;
  marker.ApplyOptions(&options);

  struct Case {
    const char* window;
    const char* contents;
    std::vector<std::string> calls;
    bool image;
  };
  const Case cases[] = {
      {"ARGB_8888", nullptr, {"getInfoWindow shop"}, true},
      {nullptr, "RGB_565", {"getInfoWindow shop", "getInfoContents shop"}, true},
      {nullptr, nullptr, {"getInfoWindow shop", "getInfoContents shop"}, false},
  };
  for (const Case& c : cases) {
    Answer("window", c.window);
    Answer("contents", c.contents);
    GLPopupOverlay popup;
    popup.SetInfoWindowProvider(callbacks_);
    popup.ShowFor(&marker);
    EXPECT_EQ(c.calls, Calls());
    EXPECT_EQ(c.image, popup.HasWindowImage());
  }

  // The redraw time: nothing asked for a null overlay or one without
  // options.
  env_->SetLongField(layer_, FieldOf(env_, layer_, "offsetTime", "J"), 1500);
  int64_t millis = -1;
  GLMarkerOverlay bare;
  EXPECT_FALSE(callbacks_->GetInfoWindowUpdateOffsetTime(nullptr, &millis));
  EXPECT_FALSE(callbacks_->GetInfoWindowUpdateOffsetTime(&bare, &millis));
  EXPECT_EQ(nullptr, callbacks_->GetInfoWindow(&bare));
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(callbacks_->GetInfoWindowUpdateOffsetTime(&marker, &millis));
  EXPECT_EQ(1500, millis);
  EXPECT_EQ(std::vector<std::string>{"getInfoWindowUpdateOffsetTime shop"}, Calls());
}

TEST_F(OverlayLayerCallbacksJvmTest, FrameRateAndRedrawRequestsAndNothingWithoutALayer) {
  jclass cls = env_->GetObjectClass(layer_);
  jmethodID isRunLowFrame = env_->GetMethodID(cls, "isRunLowFrame", "()Z");
  EXPECT_TRUE(env_->CallBooleanMethod(layer_, isRunLowFrame));
  EXPECT_FALSE(env_->ExceptionCheck());
  callbacks_->RequestFullFrameRate();
  EXPECT_FALSE(env_->CallBooleanMethod(layer_, isRunLowFrame));
  EXPECT_FALSE(env_->ExceptionCheck());
  callbacks_->RequestInfoWindowRedraw();
  EXPECT_EQ(std::vector<std::string>{"redrawInfoWindow"}, Calls());

  // Released: every call answers empty and calls nothing.
  Answer("builtIn", "ARGB_8888");
  peer_->setJavaLayer(nullptr);
  EXPECT_EQ(nullptr, peer_->javaLayer());
  GLMarkerOptions options;
  options.SetName("m");
  GLMarkerOverlay marker;
  marker.ApplyOptions(&options);
  int64_t millis = 0;
  int32_t engineId = 0;
  EXPECT_EQ(nullptr, callbacks_->GetBuiltInImage(1));
  EXPECT_EQ(nullptr, callbacks_->GetImageForRequest(GLImageRequest{}));
  EXPECT_FALSE(callbacks_->RequestResource(GLResourceRequest{}, 1));
  EXPECT_EQ(nullptr, callbacks_->GetInfoWindow(&marker));
  EXPECT_FALSE(callbacks_->GetInfoWindowUpdateOffsetTime(&marker, &millis));
  EXPECT_FALSE(callbacks_->GetEngineId(&engineId));
  callbacks_->RequestInfoWindowRedraw();
  EXPECT_TRUE(Calls().empty());
  env_->DeleteLocalRef(cls);
}

TEST_F(OverlayLayerCallbacksJvmTest, ReleasingTheLayerWaitsForARunningCallBack) {
  jclass latchClass = env_->FindClass("java/util/concurrent/CountDownLatch");
  jmethodID latchInit = env_->GetMethodID(latchClass, "<init>", "(I)V");
  jmethodID countDown = env_->GetMethodID(latchClass, "countDown", "()V");
  jobject entered = env_->NewObject(latchClass, latchInit, 1);
  EXPECT_FALSE(env_->ExceptionCheck());
  jobject release = env_->NewObject(latchClass, latchInit, 1);
  EXPECT_FALSE(env_->ExceptionCheck());
  SetObjectField(env_, layer_, "entered", "Ljava/util/concurrent/CountDownLatch;", entered);
  SetObjectField(env_, layer_, "release", "Ljava/util/concurrent/CountDownLatch;", release);
  Answer("imaged", "ARGB_8888");

  // The style's loader asks for an image; Java holds the call.
  std::shared_ptr<GLOverlayImage> drawn;
  std::thread loader([&] { drawn = callbacks_->GetImageForRequest(GLImageRequest{}); });
  engine_test::WaitUntil([&] { return callbacks_->RunningCalls() != 0; }, std::chrono::seconds(60));
  ASSERT_EQ(1, callbacks_->RunningCalls());

  // The destroy's release of the Java layer waits for it.
  std::atomic<bool> released{false};
  std::thread destroyer([&] {
    peer_->setJavaLayer(nullptr);
    released = true;
  });
  for (int i = 0; i < 50 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_FALSE(released);
  env_->CallVoidMethod(release, countDown);
  EXPECT_FALSE(env_->ExceptionCheck());
  destroyer.join();
  loader.join();
  EXPECT_TRUE(released);
  EXPECT_NE(nullptr, drawn);  // the call finished with the layer it began with
  EXPECT_EQ(0, callbacks_->RunningCalls());
  EXPECT_EQ(std::vector<std::string>{"getImagedData"}, Calls());
  // Later calls find no layer.
  EXPECT_EQ(nullptr, callbacks_->GetImageForRequest(GLImageRequest{}));
  EXPECT_TRUE(Calls().empty());
  env_->DeleteLocalRef(latchClass);
}

TEST_F(OverlayLayerCallbacksJvmTest, TheStylesProviderOutlivesThePeerOnlyWhileACallHoldsIt) {
  std::shared_ptr<GLOverlayResourceProvider> held = container_.GetStyleConfig()->ResourceProvider();
  ASSERT_EQ(callbacks_, held);
  callbacks_.reset();
  peer_.reset();
  // The peer is gone and the style no longer hands the provider out, but
  // the call that got it still has a whole object (with no Java layer).
  EXPECT_EQ(nullptr, container_.GetStyleConfig()->ResourceProvider());
  EXPECT_EQ(nullptr, held->GetBuiltInImage(7));
  EXPECT_TRUE(Calls().empty());
}

}  // namespace
}  // namespace orvo_jni
