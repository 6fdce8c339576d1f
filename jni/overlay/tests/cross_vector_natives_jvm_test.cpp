// The junction view's natives and image callback in a real VM: the
// configuration groups, the data and rectangle handed on, and the images
// that reach CrossVectorOverlay.imageContentResult (from Java threads and
// native ones), with sizes refused before any copy.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <thread>
#include <vector>

#include "com_tessarin_base_qx_tarn_gloverlay_GLCrossVector.h"
#include "devkit/jvm/test_jvm.h"
#include "jni/engine/library_load.h"
#include "jni/overlay/cross_vector_natives.h"
#include "jni/overlay/overlay_natives.h"
#include "jni/values/jni_runtime.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/navi/map_vector_overlay.h"
#include "overlay/navi/map_vector_overlay_inner_impl.h"
#include "platform/log.h"
#include "qtk/geo_converter.h"

namespace orvo_jni {
namespace {

// The literal is above the int32 maximum, so it is written as unsigned and cast; as a Java int the
// colour is negative.
constexpr int32_t kArgb = static_cast<int32_t>(0xFF102030u);  // A 255, R 16, G 32, B 48

// Shows how a flat int array becomes a configuration: ten values make a group, edges become a
// width and height, and a group that is not complete changes nothing.
TEST(VectorConfigTest, GroupsOfTenFillTheRecordAndTheLastWholeOneWins) {
  struct Case {
    const char* name;
    std::vector<int32_t> values;
    int32_t left, top, width, height;
    float firstSize;
    uint8_t enabled;
  };
  // The first four values are left, top, right and bottom, so the width is 110 - 10 = 100 and the
  // height 70 - 20 = 50. Index 4 is the first colour, 5 the first size, 7 the second size and 9
  // the enabled flag.
  const std::vector<int32_t> example = {10, 20, 110, 70, kArgb, 5, 0, 3, 0, 1};
  std::vector<int32_t> twoGroups = example;
  // The second group differs in each checked field, so a result that mixed the two groups would
  // fail. Its size is 3 - 1 = 2 by 4 - 2 = 2.
  twoGroups.insert(twoGroups.end(), {1, 2, 3, 4, 0, 6, 0, 7, 0, 0});
  std::vector<int32_t> trailing = example;
  trailing.insert(trailing.end(), {99, 99, 99});
  // Nine values and none must give the same result, the record's starting values of 400 by 400 and
  // size 20. In the wrapping row, right minus left is -2147483648 - 2147483647, which wraps to 1
  // in 32 bits. Its flag of -3 shows that a negative value does not enable.
  const Case cases[] = {
      {"one group", example, 10, 20, 100, 50, 5.0f, 1},
      {"two groups", twoGroups, 1, 2, 2, 2, 6.0f, 0},
      {"a trailing partial group", trailing, 10, 20, 100, 50, 5.0f, 1},
      {"nine values", std::vector<int32_t>(example.begin(), example.end() - 1), 0, 0, 400, 400, 20.0f, 1},
      {"none", {}, 0, 0, 400, 400, 20.0f, 1},
      {"wrapping edges", {2147483647, 0, -2147483647 - 1, 5, 0, 0, 0, 0, 0, -3}, 2147483647, 0, 1, 5, 0.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new record for each case keeps one row's values from hiding a field that the next row
    // fails to set.
    orvo_app::VectorConfigRecord config;
    FillVectorConfig(c.values.data(), static_cast<int32_t>(c.values.size()), &config);
    EXPECT_EQ(config.left, c.left);
    EXPECT_EQ(config.top, c.top);
    EXPECT_EQ(config.width, c.width);
    EXPECT_EQ(config.height, c.height);
    EXPECT_EQ(config.firstSize, c.firstSize);
    EXPECT_EQ(config.enabled, c.enabled);
  }
  orvo_app::VectorConfigRecord config;
  FillVectorConfig(example.data(), 10, &config);
  // The colour is stored as red, green, blue, alpha, although the packed int has alpha in its top
  // byte.
  EXPECT_EQ(std::vector<uint8_t>(config.firstColor, config.firstColor + 4), (std::vector<uint8_t>{16, 32, 48, 255}));
  EXPECT_EQ(config.secondSize, 3.0f);
  // Neither 0.001 nor 0.75 is among the ten ints; both are expected in the record beside the
  // values that were passed.
  EXPECT_FLOAT_EQ(config.threshold, 0.001f);
  EXPECT_FLOAT_EQ(config.secondFloatColor[1], 0.75f);
}

// Sets up a real VM, one junction overlay, one route overlay and a Java receiver. The natives are
// called directly as C++ functions with the registry handles, and their effects are read back
// through the wrapper, the engine overlay or the receiver's getters. The route overlay serves as a
// valid handle of the wrong kind.
class CrossVectorNativesJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    // The runtime is loaded before any native or callback runs, and a failed load ends the setup
    // here.
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
    // Local references made from here on, receiver_ and those of the test bodies included, belong
    // to this frame and are dropped by the PopLocalFrame in TearDown.
    ASSERT_EQ(0, env_->PushLocalFrame(64));
    facet_ = vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl>::Adopt(new veld::CMapOverlaysOperatorImpl(nullptr));
    orvo_app::OverlayFacade facade(facet_.Get());
    // The registry shares ownership of the wrapper and returns the number that Java would hold as
    // its handle.
    junction_ = nativeOverlays().add(std::shared_ptr<orvo_app::OverlayWrapper>(facade.createVectorOverlay(false)));
    route_ = nativeOverlays().add(std::shared_ptr<orvo_app::OverlayWrapper>(facade.createRouteOverlay(false)));
    jclass cls = env_->FindClass("com/tessarin/base/qx/tarn/gloverlay/CrossVectorOverlay");
    receiver_ = env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "()V"));
  }
  void TearDown() override {
    // The overlays leave the registry and the frame is popped before the base class tears down,
    // while env_ is still usable.
    nativeOverlays().remove(junction_);
    nativeOverlays().remove(route_);
    env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }

  std::shared_ptr<orvo_app::VectorOverlayWrapper> Wrapper() {
    return findNativeOverlayOf<orvo_app::VectorOverlayWrapper>(junction_);
  }
  // The cast is unchecked and relies on junction_ having been made by createVectorOverlay. The raw
  // pointer outlives the temporary shared_ptr because the registry holds the wrapper until
  // TearDown.
  veld::MapVectorOverlay* Overlay() { return static_cast<veld::MapVectorOverlay*>(Wrapper()->handle()->overlay()); }
  VectorCrossOverlayData Values() { return Overlay()->inner()->getSceneData(); }
  // Calls a getter of the receiver that takes no arguments and returns an int. The exception check
  // matters because most JNI calls are not allowed while a Java exception is pending.
  jint IntCall(const char* method) {
    const jint value =
        env_->CallIntMethod(receiver_, env_->GetMethodID(env_->GetObjectClass(receiver_), method, "()I"));
    EXPECT_FALSE(env_->ExceptionCheck());
    return value;
  }
  // Copies the receiver's last image out of Java. A null array and one of length 0 both give an
  // empty vector, so pair this with getImageCount when the difference matters.
  std::vector<jint> LastImage() {
    auto array = static_cast<jintArray>(
        env_->CallObjectMethod(receiver_, env_->GetMethodID(env_->GetObjectClass(receiver_), "getLastImage", "()[I")));
    EXPECT_FALSE(env_->ExceptionCheck());
    std::vector<jint> pixels;
    if (array == nullptr) return pixels;
    pixels.resize(static_cast<size_t>(env_->GetArrayLength(array)));
    env_->GetIntArrayRegion(array, 0, static_cast<jsize>(pixels.size()), pixels.data());
    return pixels;
  }
  // Makes a buffer to be handed over: the receiving side frees it, so a test must neither free nor
  // reuse it. It comes from malloc, and a count of 0 still asks for one byte to get a real
  // pointer. Values rise by one from first, which makes a missing or shifted pixel visible.
  static uint32_t* Pixels(size_t count, uint32_t first) {
    auto* pixels = static_cast<uint32_t*>(malloc(count > 0 ? count * sizeof(uint32_t) : 1));
    for (size_t i = 0; i < count; ++i) pixels[i] = first + static_cast<uint32_t>(i);
    return pixels;
  }
  jintArray Ints(const std::vector<jint>& values) {
    jintArray a = env_->NewIntArray(static_cast<jsize>(values.size()));
    env_->SetIntArrayRegion(a, 0, static_cast<jsize>(values.size()), values.data());
    return a;
  }

  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> facet_;
  jlong junction_ = 0;
  jlong route_ = 0;
  // A local reference, valid just on the test's own thread and until TearDown pops the frame.
  jobject receiver_ = nullptr;
};

// The refused calls run first, while the overlay is untouched, so the checks after them can show
// that none left a trace.
TEST_F(CrossVectorNativesJvmTest, VectorDataCarriesTheConfigurationAndTheRectangle) {
  const jbyte bytes[] = {1, 2, 3, 4, 5};
  jbyteArray data = env_->NewByteArray(5);
  env_->SetByteArrayRegion(data, 0, 5, bytes);
  jintArray config = Ints({10, 20, 110, 70, kArgb, 5, 0, 3, 0, 1});
  // Nulls and other kinds answer -1 and hand nothing on.
  EXPECT_EQ(Java_com_tessarin_base_qx_tarn_gloverlay_GLCrossVector_nativeAddVectorData(env_, nullptr, junction_, config,
                                                                                       nullptr),
            -1);
  EXPECT_EQ(Java_com_tessarin_base_qx_tarn_gloverlay_GLCrossVector_nativeAddVectorData(env_, nullptr, junction_,
                                                                                       nullptr, data),
            -1);
  EXPECT_EQ(Java_com_tessarin_base_qx_tarn_gloverlay_GLCrossVector_nativeAddVectorData(env_, nullptr, 0, config, data),
            -1);
  // This handle is registered but belongs to a route overlay, so it tests the check of the kind,
  // not just the lookup.
  EXPECT_EQ(
      Java_com_tessarin_base_qx_tarn_gloverlay_GLCrossVector_nativeAddVectorData(env_, nullptr, route_, config, data),
      -1);
  EXPECT_FALSE(Overlay()->inner()->hasData());
  // The width is still 0, so none of the four refused calls stored the rectangle, although three
  // of them passed a valid configuration.
  EXPECT_EQ(Wrapper()->getViewRect().values[2], 0.0);

  // A junction view that is not on a map view refuses the package; the
  // rectangle is still taken.
  EXPECT_EQ(Java_com_tessarin_base_qx_tarn_gloverlay_GLCrossVector_nativeAddVectorData(env_, nullptr, junction_, config,
                                                                                       data),
            -1);
  EXPECT_FALSE(Overlay()->inner()->hasData());
  const orvo_app::VectorViewRect rect = Wrapper()->getViewRect();
  // The rectangle holds left, top, width and height, not the four edges: 110 - 10 gives 100 and 70
  // - 20 gives 50.
  EXPECT_EQ(rect.values[0], 10.0);
  EXPECT_EQ(rect.values[1], 20.0);
  EXPECT_EQ(rect.values[2], 100.0);
  EXPECT_EQ(rect.values[3], 50.0);
}

TEST_F(CrossVectorNativesJvmTest, ResourceIdsAndTheCarReachTheJunctionView) {
  Java_com_tessarin_base_qx_tarn_gloverlay_GLCrossVector_nativeSetArrowResId(env_, nullptr, junction_, 2, 31);
  Java_com_tessarin_base_qx_tarn_gloverlay_GLCrossVector_nativeSetCarResId(env_, nullptr, junction_, 32);
  Java_com_tessarin_base_qx_tarn_gloverlay_GLCrossVector_nativeSetBackgroundResId(env_, nullptr, junction_, 33);
  Java_com_tessarin_base_qx_tarn_gloverlay_GLCrossVector_nativeAddVectorCar(env_, nullptr, junction_, 5, 6, 90, 116.3,
                                                                            39.9);
  // The same calls with no overlay and with one of another kind must do nothing. The id 99 differs
  // from the 32 set above, so a write that reached the junction view would show in carTextureId.
  for (jlong other : {jlong{0}, route_}) {
    Java_com_tessarin_base_qx_tarn_gloverlay_GLCrossVector_nativeSetCarResId(env_, nullptr, other, 99);
    Java_com_tessarin_base_qx_tarn_gloverlay_GLCrossVector_nativeInitTextureCallback(env_, nullptr, other, receiver_,
                                                                                     JNI_TRUE);
  }
  // The values are read after the ignored calls, so one set of checks covers both the accepted and
  // the ignored ones.
  const VectorCrossOverlayData v = Values();
  EXPECT_EQ(v.arrowTextureIdOn, 31);
  EXPECT_EQ(v.carTextureId, 32);
  EXPECT_EQ(v.bkTextureResId, 33);
  EXPECT_EQ(v.carAngle, 90);
  // The coordinates are not taken: the car stands at longitude and
  // latitude 0.
  double x = 0.0, y = 0.0;
  // The expected position is computed with the projection itself at longitude and latitude 0, not
  // written as pixel numbers. The 116.3 and 39.9 passed above would give another point.
  veld::LonLatToPixel(kVectorCrossDefaultZoomLevel, 0.0, 0.0, x, y);
  EXPECT_DOUBLE_EQ(v.carX, x);
  EXPECT_DOUBLE_EQ(v.carY, y);
  EXPECT_EQ(v.carZ, 0.0);
}

TEST_F(CrossVectorNativesJvmTest, EnabledCallbacksHandImagesToJavaAndDisablingOnlySwitchesTheMode) {
  auto wrapper = Wrapper();
  // Before the relay is bound images are only freed.
  wrapper->deliverJunctionImage(Pixels(4, 1), 2, 2);
  EXPECT_EQ(IntCall("getImageCount"), 0);

  // Enabling binds the relay, sets the display mode in the wrapper and in the engine overlay, and
  // creates the callback; the checks below cover each of these.
  Java_com_tessarin_base_qx_tarn_gloverlay_GLCrossVector_nativeInitTextureCallback(env_, nullptr, junction_, receiver_,
                                                                                   JNI_TRUE);
  EXPECT_TRUE(wrapper->textureRelayBound());
  EXPECT_EQ(wrapper->getDisplayMode(), 1);
  EXPECT_EQ(Overlay()->getDisplayMode(), 1);
  ASSERT_TRUE(wrapper->getTextureCallback());

  // Six pixels for 3 by 2, numbered 0xFF000010 to 0xFF000015. Checking the first and the last
  // shows that the whole buffer arrived in order.
  wrapper->deliverJunctionImage(Pixels(6, 0xFF000010u), 3, 2);
  EXPECT_EQ(IntCall("getImageCount"), 1);
  EXPECT_EQ(IntCall("getLastWidth"), 3);
  EXPECT_EQ(IntCall("getLastHeight"), 2);
  const std::vector<jint> image = LastImage();
  ASSERT_EQ(image.size(), 6u);
  EXPECT_EQ(static_cast<uint32_t>(image[0]), 0xFF000010u);
  EXPECT_EQ(static_cast<uint32_t>(image[5]), 0xFF000015u);

  // From a native thread, which the callback attaches to the VM.
  std::thread render([&] { wrapper->deliverJunctionImage(Pixels(1, 7), 1, 1); });
  // Joining before the checks makes sure the delivery has ended, so the count is not read while it
  // may still change.
  render.join();
  EXPECT_EQ(IntCall("getImageCount"), 2);
  EXPECT_EQ(LastImage(), std::vector<jint>{7});

  // Disabling switches the mode off and keeps the callback.
  auto kept = wrapper->getTextureCallback();
  // Disabling passes no receiver, so the callback that stays must be the one bound before.
  Java_com_tessarin_base_qx_tarn_gloverlay_GLCrossVector_nativeInitTextureCallback(env_, nullptr, junction_, nullptr,
                                                                                   JNI_FALSE);
  EXPECT_EQ(wrapper->getDisplayMode(), 0);
  EXPECT_EQ(wrapper->getTextureCallback().Get(), kept.Get());
}

// Junction images are handed to CrossVectorOverlay's method: another
// object is refused with a log line and nothing is bound.
TEST_F(CrossVectorNativesJvmTest, AReceiverOfAnotherClassIsRefused) {
  auto wrapper = Wrapper();
  // The plain object is a valid reference without the image method, so the refusal has to come
  // from its class and not from a null check.
  jclass objectClass = env_->FindClass("java/lang/Object");
  jobject plain = env_->NewObject(objectClass, env_->GetMethodID(objectClass, "<init>", "()V"));
  // The capture has to exist before the native runs in order to see its log line.
  platform::LogCapture log;
  Java_com_tessarin_base_qx_tarn_gloverlay_GLCrossVector_nativeInitTextureCallback(env_, nullptr, junction_, plain,
                                                                                   JNI_TRUE);
  EXPECT_TRUE(log.Contains(platform::kMapcoreLogTag,
                           "nativeInitTextureCallback refused a host object that is not a "
                           "com/tessarin/base/qx/tarn/gloverlay/CrossVectorOverlay"));
  EXPECT_FALSE(wrapper->textureRelayBound());
  EXPECT_FALSE(wrapper->getTextureCallback());
  // Delivering after the refusal confirms that no image reaches Java; the count is read from
  // receiver_, which was never bound here.
  wrapper->deliverJunctionImage(Pixels(4, 1), 2, 2);
  EXPECT_EQ(IntCall("getImageCount"), 0);
}

TEST_F(CrossVectorNativesJvmTest, EmptyImagesReachJavaAndOversizedOnesAreRefusedUncopied) {
  // The callback is built directly on the receiver, without the wrapper, so its own size checks
  // are what is tested.
  auto callback = vitrel::MakeSmart<CrossVectorTextureCallback>(receiver_);
  // An image of 0 by 0 is a valid delivery: it raises the count to 1 and arrives with an empty
  // array. The later checks expect the count to stay at that 1.
  callback->onImage(Pixels(0, 0), 0, 0);
  EXPECT_EQ(IntCall("getImageCount"), 1);
  EXPECT_EQ(IntCall("getLastWidth"), 0);
  EXPECT_TRUE(LastImage().empty());

  // Each buffer holds one pixel: a copy of the stated size would read far
  // past it (AddressSanitizer builds catch that).
  struct Case {
    int32_t width, height;
  };
  // The sizes aim at different mistakes: 65536 x 65536 is 2^32, which wraps to 0 in 32 bits;
  // 2147483647 x 2 wraps to -2; the next two have one negative side each; and 4097 x 4096 is
  // 16781312, which overflows nothing and is refused for its size alone.
  for (const Case& c : {Case{65536, 65536}, Case{2147483647, 2}, Case{-1, 4}, Case{4, -1}, Case{4097, 4096}}) {
    SCOPED_TRACE(c.width);
    callback->onImage(Pixels(1, 0), c.width, c.height);
    // A count still at 1 shows that the image was refused before any call into Java.
    EXPECT_EQ(IntCall("getImageCount"), 1);
  }
  callback->onImage(nullptr, 2, 2);  // nothing to free or hand on
  EXPECT_EQ(IntCall("getImageCount"), 1);

  // Without a Java object the buffer is freed all the same.
  auto unbound = vitrel::MakeSmart<CrossVectorTextureCallback>(nullptr);
  // With no receiver there is nothing to call, so the count on receiver_ stays the same; a leak
  // checker would report the buffer if it were not freed.
  unbound->onImage(Pixels(4, 0), 2, 2);
  EXPECT_EQ(IntCall("getImageCount"), 1);
}

}  // namespace
}  // namespace orvo_jni
