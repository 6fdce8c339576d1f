// Whole frames of a map made through the SDK map-engine wrapper with a real
// VM, flat, with the app's tile overlays: the map as the creation native
// makes it (a wrapper handle with its engine callback adaptor), the app's
// Java engine object as its callback, and through the overlay layer's
// natives an image tile overlay and a vector (MVT) tile overlay whose Java
// providers download their tiles from a loopback tile server the test
// starts. The vector tiles are drawn with the app's layer style document.
// Every frame runs through the render native; the providers' answers reach
// the engine through the layer's "finishTileReqTask" call on the GL thread.
// Also the app's terrain sources and the disk tile store: a source whose
// cache mode is on has its tiles stored and taken back by a later map
// without asking the app; one without is always asked.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvoEngineOpenAdapter/open_storage/open_storage.h"
#include "com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer.h"
#include "com_tessarin_base_qx_tarn_GLMapEngine.h"
#include "devkit/egl/egl_headless.h"
#include "devkit/egl/png_writer.h"
#include "devkit/egl/tests/reference_image.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_dem.h"
#include "devkit/fixture/fixture_overlay_tiles.h"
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
#include "jni/engine/tests/sdk_wrapper_jvm_support.h"
#include "map_modules/framework/controller/map_controller.h"
#include "qtk/tests/temp_dir.h"
#include "qtk/thread/executor.h"

namespace orvo_jni {
// Named apart: the program's files share unity units.
namespace wrapper_tiles_test {
namespace {

using namespace wrapper_jvm;

constexpr char kProviderClass[] = "com/tessarin/base/hostkit/LoopbackTileOverlayProvider";
constexpr char kLayerClass[] = "com/tessarin/base/hostkit/RecordingOverlayLayer";
constexpr char kImageOptionsClass[] = "com/orvo/api/maps/model/TileOverlayOptions";
constexpr char kVectorOptionsClass[] = "com/orvo/api/maps/model/MVTTileOverlayOptions";
constexpr char kProviderSig[] = "Lcom/tessarin/base/qx/tarn/bean/TileProviderInner;";

// The app's overlays, their tile server paths and z-indexes: the vector
// tiles over the image tiles.
constexpr char kImageOverlayId[] = "app-image-tiles";
constexpr char kVectorOverlayId[] = "app-vector-tiles";
constexpr char kImagePath[] = "/image";
constexpr char kVectorPath[] = "/vector";
constexpr float kImageZIndex = 0.0f;
constexpr float kVectorZIndex = 1.0f;
constexpr float kImageOverVectorZIndex = 2.0f;
// The road crossing the image tiles covers at least this many pixels.
constexpr int kMinCoveredPixels = 500;
// The share of those pixels that take the image's colour itself (the rest
// are its filtered edges).
constexpr double kMostShare = 0.75;
// The overlay layer's render steps the app draws in its GL slot.
constexpr jint kLayerRenderSteps = 5;
// The camera over the fixture city's tile, flat.
constexpr float kFlatZoom = 15.2f;

// The terrain of the store checks: the app's elevation source, levels 3 to
// 14, served as the fixture hill's DEM; a small tilted view.
constexpr char kDemImageName[] = "terrain-dem";
constexpr int32_t kStoreFrameSide = 512;
constexpr float kStoreZoom = 12.5f;
constexpr float kStorePitch = 50.0f;
constexpr int32_t kStoreVersion = 1;
constexpr jint kStoreMaxFiles = 4096;
constexpr jlong kStoreMaxFileBytes = 1 << 20;
// The store's key of a tile: its source id times this, plus its Morton id.
constexpr int64_t kStoreSourceFactor = 10000000000LL;

// The centre of the fixture city's tile in world units.
double CityCentre(uint32_t index) {
  const double span = static_cast<double>(int64_t{1} << (bmd::kWorldLevelBits - bmd::kCityLevel));
  return (static_cast<double>(index) + 0.5) * span;
}

// The hub of this program's wrapper maps; it lives with the process, as the
// engine application's hub does.
// Counts the logic frames of the device it observes.
class LogicFrameCounter : public veld::IMapFrameObserver {
 public:
  void onLogicFrame(const veld::MapLogicFrameInfo&) override { ++frames; }
  int frames = 0;
};

OrvoControllerHub* WrapperHub() {
  static OrvoControllerHub* hub = [] {
    auto* made = new OrvoControllerHub();
    made->getController()->initialize(veld::MapEnv());
    return made;
  }();
  return hub;
}

// The program's disk tile store directory: the store keeps the first
// settings it was started with, for the whole program.
const std::string& StoreDirectory() {
  static qtk_test::TempDir* dir = new qtk_test::TempDir("wrapper-jvm-store");
  return dir->path();
}

// The store's thread has written everything posted before this call.
bool StoreWritesDone() {
  std::promise<void> written;
  qtk::Scheduler::GetExecutor(kOpenStorageExecutorId)
      ->Post(new qtk::FunctionClosure([&written] { written.set_value(); }), 0);
  return written.get_future().wait_for(std::chrono::seconds(120)) == std::future_status::ready;
}

// The stored records of one source.
std::vector<OpenStorageEntry> StoredOf(int32_t sourceId) {
  std::vector<OpenStorageEntry> out;
  for (const OpenStorageEntry& entry : OpenStorage::instance().entries()) {
    if (entry.key / kStoreSourceFactor == sourceId) out.push_back(entry);
  }
  return out;
}

class SdkWrapperTilesJvmTest : public SdkWrapperJvmTest {
 protected:
  SdkWrapperTilesJvmTest() : SdkWrapperJvmTest(kFrameSide) {}

  void TearDown() override {
    DestroyMap();
    for (jobject provider : providers_) Call(provider, "close", "()V");
    server_.stop();
    SdkWrapperJvmTest::TearDown();
  }

  void SetFloat(jobject target, const char* field, float value) {
    jclass cls = env_->GetObjectClass(target);
    env_->SetFloatField(target, env_->GetFieldID(cls, field, "F"), value);
    env_->DeleteLocalRef(cls);
  }

  void Serve(const char* path, std::string body, const char* contentType) {
    host_network::LoopbackRoute route;
    route.body = std::move(body);
    route.contentType = contentType;
    server_.setRoute(path, route);
  }
  static std::string Png(const std::vector<uint8_t>& pixels, int32_t side) {
    std::string png;
    EXPECT_TRUE(devkit::EncodePngRgba(pixels.data(), side, side, size_t{static_cast<uint32_t>(side)} * 4,
                                      devkit::PngRowOrder::kTopDown, &png));
    return png;
  }

  // An app provider downloading from `path` of the loopback server; image
  // tiles as bitmaps named `imageName`, else the bodies as they came.
  jobject MakeProvider(const char* path, bool images, const char* imageName) {
    jclass cls = env_->FindClass(kProviderClass);
    if (cls == nullptr) return nullptr;
    jstring base = env_->NewStringUTF((server_.baseUrl() + path).c_str());
    jstring name = env_->NewStringUTF(imageName);
    jobject provider =
        env_->NewObject(cls, env_->GetMethodID(cls, "<init>", "(Ljava/lang/String;ZLjava/lang/String;)V"), base,
                        images ? JNI_TRUE : JNI_FALSE, name);
    EXPECT_FALSE(env_->ExceptionCheck());
    env_->DeleteLocalRef(name);
    env_->DeleteLocalRef(base);
    env_->DeleteLocalRef(cls);
    if (provider != nullptr) providers_.push_back(provider);
    return provider;
  }
  void AddSource(jobject provider, int32_t id, int32_t type, bool cacheEnabled) {
    jclass cls = env_->GetObjectClass(provider);
    env_->CallVoidMethod(provider, env_->GetMethodID(cls, "addSource", "(IIIIZ)V"), id, type, kSourceMinZoom,
                         kSourceMaxZoom, cacheEnabled ? JNI_TRUE : JNI_FALSE);
    EXPECT_FALSE(env_->ExceptionCheck());
    env_->DeleteLocalRef(cls);
  }

  // The map as the creation native makes it, of the wrapper's kind, on the
  // program's hub; then the natives: the Java callback and the view; and
  // the app's overlay layer on the map.
  void MakeWrapperMap(jobject javaEngine, int32_t side) {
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
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeCreateOrvoEngineWithFrame(env_, nullptr, map_, kEngineId, 0, 0,
                                                                               side, side, side, side, 2);
    layer_ = NewObject(kLayerClass);
    ASSERT_NE(nullptr, layer_);
    // The app's built-in line images: white, tinted by the styles.
    jclass providerClass = env_->FindClass(kProviderClass);
    jobject white = env_->CallStaticObjectMethod(
        providerClass,
        env_->GetStaticMethodID(providerClass, "whiteLineImage", "()Lcom/orvo/api/maps/model/BitmapDescriptor;"));
    ASSERT_FALSE(env_->ExceptionCheck());
    SetObject(layer_, "builtIn", "Lcom/orvo/api/maps/model/BitmapDescriptor;", white);
    env_->DeleteLocalRef(white);
    env_->DeleteLocalRef(providerClass);
    Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeCreate(env_, layer_, map_);
    side_ = side;
  }
  void DestroyMap() {
    if (layer_ != nullptr) Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeDestroy(env_, layer_);
    layer_ = nullptr;
    // The map goes on the thread of its context.
    if (map_ != 0) Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeDestroy(env_, nullptr, map_);
    map_ = 0;
    wrapper_ = nullptr;
    answering_.clear();
  }
  void CreateOverlay(const char* id, jobject options) {
    jstring name = env_->NewStringUTF(id);
    Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeCreateOverlay(env_, layer_, name, options);
    EXPECT_FALSE(env_->ExceptionCheck());
    env_->DeleteLocalRef(name);
  }

  // Answers what `provider` downloaded through the layer's call on the
  // overlay `id`.
  void Answer(jobject provider, const char* id) { ASSERT_TRUE(AnswerDownloadedTiles(env_, layer_, provider, id)); }

  // One frame through the render natives, after the app answered the tiles
  // downloaded since the last one.
  void Frame() {
    for (const auto& entry : answering_) Answer(entry.first, entry.second);
    glViewport(0, 0, side_, side_);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeRenderOrvo(env_, nullptr, map_, kEngineId);
    // The app's own GL slot: its overlay layer draws its render steps.
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativePushRendererState(env_, nullptr, kEngineId, map_);
    for (jint step = 0; step < kLayerRenderSteps; ++step) {
      Java_com_tessarin_base_orvo_mapcore_OrvoNativeGlOverlayLayer_nativeRender(env_, layer_, step, 0, 0, JNI_TRUE,
                                                                                JNI_TRUE);
    }
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativePopRenderState(env_, nullptr, kEngineId, map_);
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativePostRenderOrvo(env_, nullptr, map_, kEngineId);
  }
  bool Settled() {
    for (const auto& entry : answering_) {
      if (IntCall(entry.first, "answered") == 0 || IntCall(entry.first, "waiting") != 0) return false;
    }
    return !answering_.empty();
  }
  // Frames until every tile asked for was answered, then a few more; false
  // when that never happened.
  bool RenderUntilSettled() {
    bool settled = false;
    for (int frame = 0; frame < kMaxFrames && !settled; ++frame) {
      Frame();
      settled = Settled();
      if (!settled) std::this_thread::yield();
    }
    for (int frame = 0; frame < kFramesAfterSettling; ++frame) Frame();
    return settled && Settled();
  }

  // The frame read back, top row first.
  std::vector<uint8_t> ReadFrame() {
    const size_t row = size_t{static_cast<uint32_t>(side_)} * 4;
    std::vector<uint8_t> bottomUp(row * side_);
    glReadPixels(0, 0, side_, side_, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<uint8_t> image(bottomUp.size());
    for (int y = 0; y < side_; ++y) {
      std::copy(bottomUp.begin() + static_cast<std::ptrdiff_t>(y * row),
                bottomUp.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                image.begin() + static_cast<std::ptrdiff_t>((side_ - 1 - y) * row));
    }
    return image;
  }
  void ExpectReference(const std::vector<uint8_t>& image, const std::string& name) {
    bool matches = false;
    const devkit::testing::ImageComparison result = devkit::testing::CompareWithReference(
        image, side_, side_, std::string(JNI_ENGINE_TEST_DATA_DIR) + "/" + name, kChannelTolerance, kMaxDifferingShare,
        std::string(JNI_ENGINE_TEST_OUTPUT_DIR) + "/diff_" + name, &matches);
    EXPECT_TRUE(result.reference_read) << name;
    EXPECT_TRUE(matches) << result.differing << " of " << result.total << " pixels differ; diff " << result.diff_path;
  }

  std::vector<uint8_t> FlatTilesFrame(float imageZIndex, float vectorZIndex);

  host_network::LoopbackTileServer server_;
  jlong map_ = 0;
  int32_t side_ = kFrameSide;
  OrvoSdkMapEngine* wrapper_ = nullptr;
  jobject layer_ = nullptr;
  std::vector<jobject> providers_;
  // The providers whose downloads each frame answers, with their overlay.
  std::vector<std::pair<jobject, const char*>> answering_;
};

// The app's layer style of the fixture's vector tiles: parks and blocks
// filled by their "kind" with dark outlines, roads 6 px wide, the 3D shapes
// with their roofs and walls.
std::string AppLayerStyle() {
  return std::string("{\"") + bmd::kFixtureVectorTileLayer +
         "\":{\"line\":{\"name\":\"roads\",\"visible\":true,\"color\":\"ffe8c040\",\"lineWidth\":6},"
         "\"polygon\":{\"name\":\"areas\",\"visible\":true,\"color\":{\"conditional\":\"prop\",\"value\":"
         "\"ff4caf50\",\"nodes\":[{\"key\":\"kind\",\"operation\":\"==\",\"value\":\"block\",\"style\":"
         "\"ffb0a090\"}]},\"borderColor\":\"ff303030\",\"borderWidth\":2},"
         "\"polyhedron\":{\"name\":\"buildings\",\"visible\":true,\"topColor\":\"ffd05050\",\"sideColor\":"
         "\"ff803030\"}}}";
}

// The flat frame of the app's two tile overlays at these z-indexes, read
// back once every tile asked for was answered (empty when that failed).
std::vector<uint8_t> SdkWrapperTilesJvmTest::FlatTilesFrame(float imageZIndex, float vectorZIndex) {
  jobject javaEngine = NewObject(kRecordingEngine);
  EXPECT_NE(nullptr, javaEngine);
  MakeWrapperMap(javaEngine, kFrameSide);
  if (map_ == 0 || layer_ == nullptr) return {};
  EXPECT_EQ(wrapper_, OrvoEngineHandle::GetEngine(useNativeEngine(map_).handle));
  // The app's layer style document, as its native hands it to the map.
  const std::string style = AppLayerStyle();
  useNativeEngine(map_)->setCustomThirdLayerStyle(style.data(), static_cast<int32_t>(style.size()));

  jobject images = MakeProvider(kImagePath, true, "app-image-tile");
  jobject vectors = MakeProvider(kVectorPath, false, "");
  if (images == nullptr || vectors == nullptr) return {};
  jobject imageOptions = NewObject(kImageOptionsClass);
  SetObject(imageOptions, "mTileProvider", kProviderSig, images);
  SetFloat(imageOptions, "mZIndex", imageZIndex);
  CreateOverlay(kImageOverlayId, imageOptions);
  jobject vectorOptions = NewObject(kVectorOptionsClass);
  SetObject(vectorOptions, "tileProviderInner", kProviderSig, vectors);
  SetFloat(vectorOptions, "zIndex", vectorZIndex);
  jstring layerId = env_->NewStringUTF(bmd::kFixtureVectorTileLayer);
  SetObject(vectorOptions, "layerId", "Ljava/lang/String;", layerId);
  env_->DeleteLocalRef(layerId);
  CreateOverlay(kVectorOverlayId, vectorOptions);
  answering_ = {{images, kImageOverlayId}, {vectors, kVectorOverlayId}};

  orvo_app::MapStateAccessor* state = wrapper_->getCurrentMapState(kEngineId);
  state->setMapCenter(CityCentre(bmd::kCityColumn14), CityCentre(bmd::kCityRow14));
  state->setMapZoomer(kFlatZoom);
  state->setCameraDegree(0.0f);
  const size_t servedBefore = server_.requests().size();
  const bool settled = RenderUntilSettled();
  EXPECT_TRUE(settled) << IntCall(images, "answered") << " images and " << IntCall(vectors, "answered")
                       << " vector tiles answered";
  EXPECT_EQ(0, IntCall(images, "failed"));
  EXPECT_EQ(0, IntCall(vectors, "failed"));
  // Every tile answered came over loopback.
  EXPECT_GE(server_.requests().size() - servedBefore,
            static_cast<size_t>(IntCall(images, "answered") + IntCall(vectors, "answered")));
  std::vector<uint8_t> frame = settled ? ReadFrame() : std::vector<uint8_t>();
  EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
  DestroyMap();
  return frame;
}

// Flat over the fixture city's tile: the image tiles (a frame along each
// tile's west and north edges and a pond) under the vector tiles (a park,
// an outlined block, a road over the pond, two buildings), both from the
// app's Java providers over loopback, through the wrapper's dispatcher.
// With the z-indexes the other way round, the image tiles cover the vector
// tiles where they meet, and nothing else changes.
TEST_F(SdkWrapperTilesJvmTest, TheFlatFrameDrawsTheAppsImageAndVectorTilesFromItsProvidersInTheirOrder) {
  Serve(kVectorPath, bmd::MakeFixtureVectorTile(), "application/vnd.mapbox-vector-tile");
  Serve(kImagePath, Png(bmd::MakeFixtureImageTilePixels(), bmd::kFixtureImageTileSide), "image/png");
  ASSERT_TRUE(server_.start());
  const std::vector<uint8_t> under = FlatTilesFrame(kImageZIndex, kVectorZIndex);
  ASSERT_FALSE(under.empty());
  ExpectReference(under, "sdk_wrapper_flat_tiles.png");

  const std::vector<uint8_t> over = FlatTilesFrame(kImageOverVectorZIndex, kVectorZIndex);
  ASSERT_EQ(under.size(), over.size());
  // Where the image tiles' filtered edges blend over the vector tiles'
  // colours, the pixel is part image colour: every changed pixel turned
  // toward the image tiles' blue, and most of them are that blue.
  int changed = 0, image = 0, notTowardImage = 0;
  for (size_t i = 0; i < under.size(); i += 4) {
    bool differs = false;
    for (size_t c = 0; c < 3; ++c) differs = differs || std::abs(under[i + c] - over[i + c]) > kChannelTolerance;
    if (!differs) continue;
    ++changed;
    bool isImage = true;
    for (size_t c = 0; c < 3; ++c)
      isImage = isImage && std::abs(over[i + c] - bmd::kFixtureImageTileRgb[c]) <= kChannelTolerance;
    if (isImage) ++image;
    if (over[i + 2] <= under[i + 2]) ++notTowardImage;
  }
  EXPECT_GT(changed, kMinCoveredPixels) << "the image tiles over the road where it crosses them";
  EXPECT_EQ(0, notTowardImage) << "what changed took the image tiles' colour";
  EXPECT_GT(image, changed * kMostShare) << image << " of " << changed << " changed pixels the image tiles' blue";
}

// The app's terrain provider lists its elevation source; the map's
// storage settings name a directory of the disk tile store. A source with
// its cache mode on has every tile it answers stored, and a later map takes
// them from there without asking the app. With the cache mode off nothing
// is stored and every tile is asked of the app, even where the store holds
// it.
TEST_F(SdkWrapperTilesJvmTest, TheCacheModeOfTheAppsSourceDecidesWhatTheStoreKeepsAndGivesBack) {
  Serve(kDemPath, Png(bmd::MakeFixtureDemPixels(kDemSide), kDemSide), "image/png");
  ASSERT_TRUE(server_.start());
  ASSERT_FALSE(StoreDirectory().empty());
  jclass storageClass = env_->FindClass("com/tessarin/base/qx/tarn/bean/InitStorageParam");
  ASSERT_NE(nullptr, storageClass);
  jstring directory = env_->NewStringUTF(StoreDirectory().c_str());
  jobject storage = env_->NewObject(storageClass, env_->GetMethodID(storageClass, "<init>", "(IJILjava/lang/String;)V"),
                                    kStoreVersion, kStoreMaxFileBytes, kStoreMaxFiles, directory);
  ASSERT_NE(nullptr, storage);
  // One map over the city's tile, tilted, whose terrain provider is
  // `provider`; frames until every tile it was asked for is answered, or
  // (`lifted`) until the ground under the centre has its height.
  auto run = [&](jobject provider, bool lifted) {
    jobject javaEngine = NewObject(kRecordingEngine);
    SetObject(javaEngine, "tileProvider", kProviderSig, provider);
    SetObject(javaEngine, "storageParam", "Lcom/tessarin/base/qx/tarn/bean/InitStorageParam;", storage);
    MakeWrapperMap(javaEngine, kStoreFrameSide);
    orvo_app::MapStateAccessor* state = wrapper_->getCurrentMapState(kEngineId);
    state->setMapCenter(CityCentre(bmd::kCityColumn14), CityCentre(bmd::kCityRow14));
    state->setMapZoomer(kStoreZoom);
    state->setCameraDegree(kStorePitch);
    answering_ = {{provider, "app-terrain"}};
    bool done = false;
    float altitude = 0.0f;
    const double x = CityCentre(bmd::kCityColumn14), y = CityCentre(bmd::kCityRow14);
    // Each render call of the flat map runs one frame of the inner map, the
    // host's: the terrain's map textures, which a flat frame does not draw,
    // are not rendered meanwhile (each would be a frame of its own).
    LogicFrameCounter logic;
    const int32_t device = wrapper_->getInnerEngine()->viewBinding().deviceId();
    ASSERT_NE(-1, device);
    WrapperHub()->getController()->frameLoop().setFrameObserver(device, &logic);
    int frames = 0;
    for (int frame = 0; frame < kMaxFrames && !done; ++frame) {
      Frame();
      ++frames;
      EXPECT_EQ(frames, logic.frames) << "frame " << frame;
      done = lifted ? wrapper_->getTerrainElevation(&altitude, x, y, 0) : Settled();
      if (!done) std::this_thread::yield();
    }
    WrapperHub()->getController()->frameLoop().setFrameObserver(device, nullptr);
    EXPECT_TRUE(done) << IntCall(provider, "requests") << " asked, " << IntCall(provider, "answered") << " answered";
    if (lifted) EXPECT_GT(altitude, bmd::kFixtureDemBaseMetres / 2) << "the hill under the centre";
    EXPECT_EQ(0, IntCall(provider, "failed"));
    DestroyMap();
    EXPECT_TRUE(StoreWritesDone());
  };
  auto provider = [&](int32_t sourceId, bool cacheEnabled) {
    jobject made = MakeProvider(kDemPath, true, kDemImageName);
    AddSource(made, sourceId, kElevationSourceType, cacheEnabled);
    return made;
  };

  // Cache mode on: stored, then taken back without asking.
  jobject first = provider(kElevationSourceId, true);
  run(first, false);
  const std::vector<OpenStorageEntry> stored = StoredOf(kElevationSourceId);
  ASSERT_GT(IntCall(first, "answered"), 0);
  EXPECT_GE(stored.size(), static_cast<size_t>(IntCall(first, "answered"))) << "every answered tile stored";
  jobject later = provider(kElevationSourceId, true);
  run(later, true);
  EXPECT_EQ(0, IntCall(later, "requests")) << "the app is not asked for stored tiles";

  // Cache mode off, over the tiles stored above: every one asked of the app
  // again, nothing written.
  int64_t lastWrite = 0;
  for (const OpenStorageEntry& entry : OpenStorage::instance().entries())
    lastWrite = std::max(lastWrite, entry.writeTime);
  const size_t entries = OpenStorage::instance().entries().size();
  jobject uncached = provider(kElevationSourceId, false);
  run(uncached, false);
  EXPECT_GE(IntCall(uncached, "answered"), IntCall(first, "answered")) << "every tile asked of the app";
  int64_t lastWriteAfter = 0;
  for (const OpenStorageEntry& entry : OpenStorage::instance().entries()) {
    lastWriteAfter = std::max(lastWriteAfter, entry.writeTime);
  }
  EXPECT_EQ(entries, OpenStorage::instance().entries().size());
  EXPECT_EQ(lastWrite, lastWriteAfter) << "nothing written";
  env_->DeleteLocalRef(directory);
  env_->DeleteLocalRef(storageClass);
}

}  // namespace
}  // namespace wrapper_tiles_test
}  // namespace orvo_jni
