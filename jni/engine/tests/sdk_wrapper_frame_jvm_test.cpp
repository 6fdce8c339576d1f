// Whole frames of a map made through the SDK map-engine wrapper with a real
// VM: the map as the creation native makes it (a wrapper handle with its
// engine callback adaptor, registered for the natives), the app's Java
// engine object as its callback, the app's Java terrain tile provider
// downloading the fixture hill's DEM from a loopback tile server the test
// starts, and its sky faces as Java bitmaps. Every frame runs through the
// render native; the provider's answers reach the engine through the
// overlay layer's "finishTileReqTask" call on the GL thread. The read-back
// frame is compared with a checked-in reference.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/core/gl_overlay_dispatcher.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/tile/gl_contour_line_layer.h"
#include "com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer.h"
#include "com_tessarin_base_qx_tarn_GLMapEngine.h"
#include "devkit/egl/egl_headless.h"
#include "devkit/egl/png_writer.h"
#include "devkit/egl/tests/reference_image.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_dem.h"
#include "devkit/jvm/test_jvm.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "engine/orvo_controller_hub.h"
#include "engine/orvo_engine_handle.h"
#include "engine/sdk/orvo_sdk_map_engine.h"
#include "engine/veld_orvo_engine.h"
#include "jni/engine/engine_adaptor.h"
#include "jni/engine/engine_natives.h"
#include "jni/engine/library_load.h"
#include "jni/engine/native_engines.h"
#include "map_modules/framework/controller/map_controller.h"

namespace orvo_jni {
namespace {

constexpr char kRecordingEngine[] = "com/tessarin/base/hostkit/RecordingMapEngine";
constexpr char kTerrainProvider[] = "com/tessarin/base/hostkit/LoopbackTerrainProvider";
constexpr char kLayerClass[] = "com/tessarin/base/orvo/mapcore/OrvoNativeGlOverlayLayer";

constexpr int32_t kFrameSide = 512;
constexpr int32_t kEngineId = 1;
// The holder kind of a map made through the wrapper.
constexpr int32_t kWrapperHolderKind = 1;
// The app's sources: the elevation (type 3) and the map textures the
// wrapper draws itself (type 4), levels 3 to 14.
constexpr int32_t kElevationSourceId = 1;
constexpr int32_t kElevationSourceType = 3;
constexpr int32_t kTextureSourceId = 2;
constexpr int32_t kTextureSourceType = 4;
constexpr int32_t kSourceMinZoom = 3;
constexpr int32_t kSourceMaxZoom = 14;
constexpr int32_t kDemSide = 256;
constexpr char kDemPath[] = "/dem";
// The overlay id the app's answers name (any id of the app's but the
// terrain overlay's).
constexpr char kAnswerOverlayId[] = "app-terrain";
// The app's sky: its colour straight up and at the horizon, 0xRRGGBB.
constexpr jint kSkyZenithRgb = 0x3C78CD;
constexpr jint kSkyHorizonRgb = 0xB9D2F0;
constexpr jint kSkyFaceSide = 64;
// The camera over the fixture city's tile.
constexpr float kTiltedZoom = 13.0f;
constexpr float kTiltedPitch = 60.0f;
// Frames until the scene settled (bounded, no clock: the downloads need
// only be scheduled), and the frames drawn after it.
constexpr int kMaxFrames = 5000;
constexpr int kFramesAfterSettling = 3;
// The references: at most 1 % of the pixels off by more than 8.
constexpr int kChannelTolerance = 8;
constexpr double kMaxDifferingShare = 0.01;

// The centre of the fixture city's tile in world units.
double CityCentre(uint32_t index) {
  const double span = static_cast<double>(int64_t{1} << (bmd::kWorldLevelBits - bmd::kCityLevel));
  return (static_cast<double>(index) + 0.5) * span;
}

// The hub of this program's wrapper maps; it lives with the process, as the
// engine application's hub does.
OrvoControllerHub* WrapperHub() {
  static OrvoControllerHub* hub = [] {
    auto* made = new OrvoControllerHub();
    made->getController()->initialize(veld::MapEnv());
    return made;
  }();
  return hub;
}

class SdkWrapperFrameJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
    devkit::HeadlessEglOptions options;
    options.width = options.height = kFrameSide;
    if (!egl_.Init(options) || egl_.es_major_version() < 3) GTEST_SKIP() << "no OpenGL ES 3 context";
    ASSERT_EQ(0, env_->PushLocalFrame(64));
    framed_ = true;
  }
  void TearDown() override {
    if (layer_ != nullptr) {
      Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeDestroy(env_, layer_);
    }
    // The map goes on the thread of its context.
    if (map_ != 0) Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeDestroy(env_, nullptr, map_);
    if (provider_ != nullptr) Call(provider_, "close", "()V");
    server_.stop();
    if (framed_) env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }

  jobject NewObject(const char* classPath) {
    jclass cls = env_->FindClass(classPath);
    if (cls == nullptr) return nullptr;
    return env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "()V"));
  }
  void Call(jobject target, const char* name, const char* signature) {
    jclass cls = env_->GetObjectClass(target);
    env_->CallVoidMethod(target, env_->GetMethodID(cls, name, signature));
    EXPECT_FALSE(env_->ExceptionCheck());
    env_->ExceptionClear();
  }
  jint IntCall(jobject target, const char* name) {
    jclass cls = env_->GetObjectClass(target);
    const jint value = env_->CallIntMethod(target, env_->GetMethodID(cls, name, "()I"));
    EXPECT_FALSE(env_->ExceptionCheck());
    env_->DeleteLocalRef(cls);
    return value;
  }
  void SetObject(jobject target, const char* field, const char* signature, jobject value) {
    jclass cls = env_->GetObjectClass(target);
    env_->SetObjectField(target, env_->GetFieldID(cls, field, signature), value);
    env_->DeleteLocalRef(cls);
  }

  // The loopback tile server: the fixture hill's DEM PNG for every tile.
  void ServeDem() {
    const std::vector<uint8_t> pixels = bmd::MakeFixtureDemPixels(kDemSide);
    std::string png;
    ASSERT_TRUE(devkit::EncodePngRgba(pixels.data(), kDemSide, kDemSide, size_t{kDemSide} * 4,
                                      devkit::PngRowOrder::kTopDown, &png));
    host_network::LoopbackRoute route;
    route.body = png;
    route.contentType = "image/png";
    server_.setRoute(kDemPath, route);
    ASSERT_TRUE(server_.start());
  }

  // The app's Java engine object with its terrain provider and sky faces.
  jobject MakeJavaEngine() {
    jobject engine = NewObject(kRecordingEngine);
    jclass providerClass = env_->FindClass(kTerrainProvider);
    jstring base = env_->NewStringUTF((server_.baseUrl() + kDemPath).c_str());
    provider_ =
        env_->NewObject(providerClass, env_->GetMethodID(providerClass, "<init>", "(Ljava/lang/String;IIIIII)V"), base,
                        kElevationSourceId, kElevationSourceType, kTextureSourceId, kTextureSourceType,
                        kSourceMinZoom, kSourceMaxZoom);
    EXPECT_FALSE(env_->ExceptionCheck());
    SetObject(engine, "tileProvider", "Lcom/tessarin/base/qx/tarn/bean/TileProviderInner;", provider_);
    jobject faces = env_->CallStaticObjectMethod(
        providerClass, env_->GetStaticMethodID(providerClass, "skyFaces", "(III)Ljava/util/List;"), kSkyFaceSide,
        kSkyZenithRgb, kSkyHorizonRgb);
    EXPECT_FALSE(env_->ExceptionCheck());
    SetObject(engine, "skyBoxImages", "Ljava/util/List;", faces);
    return engine;
  }

  // The map as the creation native makes it, of the wrapper's kind, on the
  // program's hub; then the natives: the Java callback, the contour switch
  // and the view.
  void MakeWrapperMap(jobject javaEngine, bool contours) {
    auto wrapper = std::make_unique<OrvoSdkMapEngine>(true);
    wrapper->getInnerEngine()->viewBinding().setHubForTest(WrapperHub());
    wrapper_ = wrapper.get();
    OrvoEngineHandle* handle =
        CreateEngineHandle(std::make_unique<OrvoEngineHolder>(std::move(wrapper), kWrapperHolderKind));
    std::unique_ptr<EngineAdaptor> adaptor = createEngineAdaptor(handle);
    ASSERT_NE(nullptr, adaptor);
    handle->setEngineCallback(adaptor->engineCallback());
    handle->setMapCallback(adaptor->mapCallback());
    EngineInitRecord record = engineCreateRecord(JNI_FALSE, 1.0f, 1.0f, 160.0f);
    handle->init(&record);
    map_ = addNativeEngine(handle, std::move(adaptor));
    ASSERT_NE(0, map_);
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeInitOrvoEngineCallback(env_, nullptr, map_, javaEngine);
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeInitContourLineOptions(env_, nullptr, map_,
                                                                            contours ? JNI_TRUE : JNI_FALSE);
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeCreateOrvoEngineWithFrame(
        env_, nullptr, map_, kEngineId, 0, 0, kFrameSide, kFrameSide, kFrameSide, kFrameSide, 2);
    // The app's overlay layer on the map, through which its answers go.
    layer_ = NewObject(kLayerClass);
    ASSERT_NE(nullptr, layer_);
    Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeCreate(env_, layer_, map_);
  }

  // One frame through the render natives, after the app answered the tiles
  // downloaded since the last one.
  void Frame() {
    jclass cls = env_->GetObjectClass(provider_);
    auto answers = static_cast<jobjectArray>(env_->CallObjectMethod(
        provider_, env_->GetMethodID(cls, "takeAnswers", "()[Lcom/tessarin/base/qx/tarn/bean/TileReqTaskHandle;")));
    ASSERT_FALSE(env_->ExceptionCheck());
    env_->DeleteLocalRef(cls);
    jclass objectClass = env_->FindClass("java/lang/Object");
    jstring id = env_->NewStringUTF(kAnswerOverlayId);
    jstring name = env_->NewStringUTF("finishTileReqTask");
    for (jsize i = 0; answers != nullptr && i < env_->GetArrayLength(answers); ++i) {
      jobject handle = env_->GetObjectArrayElement(answers, i);
      jobjectArray parameter = env_->NewObjectArray(1, objectClass, handle);
      jobject result = Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeGetNativeOverlayProperties(
          env_, layer_, id, name, parameter);
      if (result != nullptr) env_->DeleteLocalRef(result);
      env_->DeleteLocalRef(parameter);
      env_->DeleteLocalRef(handle);
    }
    if (answers != nullptr) env_->DeleteLocalRef(answers);
    env_->DeleteLocalRef(name);
    env_->DeleteLocalRef(id);
    env_->DeleteLocalRef(objectClass);
    glViewport(0, 0, kFrameSide, kFrameSide);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeRenderOrvo(env_, nullptr, map_, kEngineId);
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativePostRenderOrvo(env_, nullptr, map_, kEngineId);
  }

  // Frames until every elevation tile asked for was answered, then a few
  // more; false when that never happened.
  bool RenderUntilSettled() {
    bool settled = false;
    for (int frame = 0; frame < kMaxFrames && !settled; ++frame) {
      Frame();
      settled = IntCall(provider_, "answered") > 0 && IntCall(provider_, "waiting") == 0;
      if (!settled) std::this_thread::yield();
    }
    for (int frame = 0; frame < kFramesAfterSettling; ++frame) Frame();
    return settled;
  }

  // The frame read back, top row first.
  std::vector<uint8_t> ReadFrame() {
    std::vector<uint8_t> bottomUp(size_t{kFrameSide} * kFrameSide * 4);
    glReadPixels(0, 0, kFrameSide, kFrameSide, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<uint8_t> image(bottomUp.size());
    const size_t row = size_t{kFrameSide} * 4;
    for (int y = 0; y < kFrameSide; ++y) {
      std::copy(bottomUp.begin() + static_cast<std::ptrdiff_t>(y * row),
                bottomUp.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                image.begin() + static_cast<std::ptrdiff_t>((kFrameSide - 1 - y) * row));
    }
    return image;
  }

  void ExpectReference(const std::vector<uint8_t>& image, const std::string& name) {
    bool matches = false;
    const devkit::testing::ImageComparison result = devkit::testing::CompareWithReference(
        image, kFrameSide, kFrameSide, std::string(JNI_ENGINE_TEST_DATA_DIR) + "/" + name, kChannelTolerance,
        kMaxDifferingShare, std::string(JNI_ENGINE_TEST_OUTPUT_DIR) + "/diff_" + name, &matches);
    EXPECT_TRUE(result.reference_read) << name;
    EXPECT_TRUE(matches) << result.differing << " of " << result.total << " pixels differ; diff "
                         << result.diff_path;
  }

  devkit::HeadlessEgl egl_;
  host_network::LoopbackTileServer server_;
  bool framed_ = false;
  jlong map_ = 0;
  OrvoSdkMapEngine* wrapper_ = nullptr;
  jobject provider_ = nullptr;
  jobject layer_ = nullptr;
};

// Tilted over the fixture city's tile: the terrain lifts the wrapper's map
// textures over the app's hill (the hills' outline against the sky), and
// the app's sky shows above the terrain's far edge. The contour switch the
// native set made the height-line layer, filed with the inner map's
// container, where the inner map's frames draw it.
TEST_F(SdkWrapperFrameJvmTest, TheTiltedFrameDrawsTheAppsTerrainUnderItsSky) {
  ServeDem();
  jobject javaEngine = MakeJavaEngine();
  ASSERT_NE(nullptr, javaEngine);
  MakeWrapperMap(javaEngine, true);
  ASSERT_NE(0, map_);
  ASSERT_EQ(wrapper_, OrvoEngineHandle::GetEngine(useNativeEngine(map_).handle));
  orvo_app::MapStateAccessor* state = wrapper_->getCurrentMapState(kEngineId);
  ASSERT_NE(nullptr, state);
  state->setMapCenter(CityCentre(bmd::kCityColumn14), CityCentre(bmd::kCityRow14));
  state->setMapZoomer(kTiltedZoom);
  state->setCameraDegree(kTiltedPitch);
  ASSERT_TRUE(RenderUntilSettled()) << IntCall(provider_, "answered") << " answered, "
                                        << IntCall(provider_, "waiting") << " waiting";
  EXPECT_EQ(0, IntCall(provider_, "failed"));
  GLOverlayDispatcher* dispatcher = wrapper_->Dispatcher();
  EXPECT_NE(nullptr, dispatcher->SkyBox()) << "the sky box of the app's faces";
  ASSERT_NE(nullptr, dispatcher->ContourOptions());
  ASSERT_NE(nullptr, dispatcher->EngineContainer());
  EXPECT_NE(nullptr, dynamic_cast<ContourLineLayerRenderer*>(dispatcher->EngineContainer()->Find(dispatcher->ContourOptions())));
  float altitude = 0.0f;
  EXPECT_TRUE(wrapper_->getTerrainElevation(&altitude, CityCentre(bmd::kCityColumn14),
                                            CityCentre(bmd::kCityRow14), 0));
  EXPECT_GT(altitude, bmd::kFixtureDemBaseMetres / 2) << "the hill under the centre";
  ExpectReference(ReadFrame(), "sdk_wrapper_tilted_terrain.png");
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

}  // namespace
}  // namespace orvo_jni
