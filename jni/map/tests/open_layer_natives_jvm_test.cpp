// The host's open layer through GLMapEngine in a real Java VM: a map made
// through the controller hub, rendered on a headless EGL context, is the
// hub's main view, whose smart map takes the layer the host hands
// nativeInitOpenLayer; started as a host starts the engine, its tiles
// stream from a loopback map service into the layer's store and grids.
#include <gtest/gtest.h>
#include <jni.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "com_tessarin_base_qx_tarn_GLMapEngine.h"
#include "com_tessarin_base_qx_tarn_GLMapState.h"
#include "devkit/egl/egl_headless.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_smartmap.h"
#include "devkit/jvm/test_jvm.h"
#include "devkit/tile_server/host_network_proxy.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "engine/map_view_entry.h"
#include "engine/orvo_controller_hub.h"
#include "engine/orvo_engine_app.h"
#include "engine/orvo_engine_handle.h"
#include "engine/veld_orvo_engine.h"
#include "jni/engine/engine_adaptor.h"
#include "jni/engine/library_load.h"
#include "jni/engine/native_engines.h"
#include "jni/glyph/glyph_bridge.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/device/render_device_frame_sync.h"
#include "map_modules/framework/device/render_device_surface.h"
#include "map_modules/framework/view/frame/map_view_frame_step.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resources.h"
#include "map_modules/framework/view/smart/map_view_smart_controller.h"
#include "map_modules/framework/view_framework/scene_points/zv_smart_point_components.h"
#include "network/network_service_manager.h"
#include "network/orvo_network_service.h"
#include "platform/native_window.h"
#include "qtk/file.h"
#include "qtk/tests/temp_dir.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/gles/tests/egl_test_support.h"
#include "smartmap/scene/smart_kml_scene.h"
#include "smartmap/service/smart_map_controller.h"
#include "smartmap/smart_grid.h"
#include "smartmap/tile/smart_tile_source.h"

namespace orvo_jni {
namespace {

constexpr int32_t kMainEngineId = 61;
constexpr int32_t kMapSize = 128;
// Frames a map gets to finish its set-up or take a command; the loops stop
// as soon as the awaited state is there.
constexpr int kMaxFrames = 200;
// Frames after which a command the map refused has surely been handled.
constexpr int kSettleFrames = 10;
// Local references a test makes at most.
constexpr jint kLocalRefs = 64;
// The data folders of the engine's start, as a host names them.
constexpr char kDataPaths[] = "<data>./map/</data>";
// Frames a map gets while an answer of the network is awaited, with a
// pause after each (the cap of a stuck run, not a timing the test needs).
constexpr int kMaxAnsweredFrames = 3000;
constexpr std::chrono::milliseconds kAnswerPause(5);
// The layer's tile path under the loopback map service.
constexpr char kLayerPath[] = "ws/mps/opentile";
constexpr uint64_t kCitySeed = 1;
// Zoom 16 over a fixture placemark: the layer's level-16 tiles around it.
constexpr float kLayerZoom = 16.0f;
// The host's engine of the tests, which keeps what the native side hands it.
constexpr char kRecordingEngine[] = "com/tessarin/base/hostkit/RecordingMapEngine";

// A host starts the process (nativeInitParam, which registers the Java
// glyph host once) before it makes a map; the glyph engines are made with
// the process's first map and take the font loader registered by then, so
// this program registers the glyph host before any of its tests makes a map
// (without it, a map made by an earlier test leaves the later maps' engines
// measuring no text and placing no label).
class JavaGlyphHostEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { registerJavaGlyphHost(); }
};

const ::testing::Environment* const kJavaGlyphHost =
    ::testing::AddGlobalTestEnvironment(new JavaGlyphHostEnvironment);  // gtest owns it

// The hub of this program's maps; it lives with the process, as the engine
// application's hub does, and makes no view before the test's.
OrvoControllerHub* OpenLayerHub() {
  static OrvoControllerHub* hub = [] {
    auto* made = new OrvoControllerHub();
    made->getController()->initialize(veld::MapEnv());
    return made;
  }();
  return hub;
}

class OpenLayerNativesJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    (void)kJavaGlyphHost;
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
    devkit::HeadlessEglOptions options;
    options.width = kMapSize;
    options.height = kMapSize;
    if (!egl_.Init(options)) GTEST_SKIP() << "no headless EGL context";
    // The test's context and the map's device share the one display: a
    // reference held for the program keeps the device's teardown from
    // ending it under the test's context (and the next test's).
    egl_test::DisplayKeeper::Hold();
    ASSERT_EQ(0, env_->PushLocalFrame(kLocalRefs));
    framed_ = true;
  }
  void TearDown() override {
    // The map goes on the thread of its context.
    if (map_ != 0) Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeDestroy(env_, nullptr, map_);
    // The device lets go of what its surface made (window surface, context,
    // render system); the display stays with its other users.
    if (veld::CGLRenderDevice* device = device_.Get()) {
      device->identity().setBeToDestroy(true);
      device->identity().setSurfaceDettach(true);
      device->setSurfaceAttached(false);
      device->frameSync().MutexThreadUnlock();
      device->destroyEGLSurface();
      device->destroyEGLContext();
      device->releaseRenderSystem();
      device_ = nullptr;
    }
    if (window_ != nullptr) platform::NativeWindowRelease(window_);
    if (framed_) env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }

  // The map of `hub` (the program's own hub unless given) with its view;
  // its handle for the natives.
  jlong MakeMap(int32_t engineId, veld::CMapView** view, OrvoControllerHub* hub = nullptr) {
    auto engine = std::make_unique<VeldOrvoEngine>(false);
    engine->viewBinding().setHubForTest(hub != nullptr ? hub : OpenLayerHub());
    EngineInitRecord init;
    engine->init(&init);
    AttachSurface(*engine, hub != nullptr ? hub : OpenLayerHub());
    // The host's callback face, as the creation native gives the map one
    // before its view is made; it reaches a Java engine once a test hands
    // one on (HostCallbacks).
    VeldOrvoEngine* made = engine.get();
    OrvoEngineHandle* handle = CreateEngineHandle(std::make_unique<OrvoEngineHolder>(std::move(engine), 0));
    std::unique_ptr<EngineAdaptor> adaptor = createEngineAdaptor(handle);
    made->setEngineCallback(adaptor->engineCallback());
    made->createEngineWithFrame(engineId, 0, 0, kMapSize, kMapSize, kMapSize, kMapSize, 2);
    veld::MapViewEntry* entry = made->getMapView(engineId);
    *view = entry != nullptr ? entry->getView() : nullptr;
    const jlong map = addNativeEngine(handle, std::move(adaptor));
    map_ = map;
    return map;
  }

  // The host's window surface on the engine's device, as a host attaches
  // it before its first frame: without one the device draws nothing and
  // the render half of its frames (which creates committed tiles) never
  // runs.
  void AttachSurface(VeldOrvoEngine& engine, OrvoControllerHub* hub) {
    window_ = platform::CreateNativeWindow(kMapSize, kMapSize, platform::kWindowFormatRgba8888);
    ASSERT_NE(nullptr, window_);
    veld::CZvOrvoController* controller = hub->getController();
    device_ = controller->getDevicesManager().GetDevice(engine.viewBinding().deviceId());
    veld::CGLRenderDevice* device = device_.Get();
    ASSERT_NE(nullptr, device);
    ASSERT_TRUE(device->createEGLContext() && device->initRenderSystem());
    device->surface().setDisplayAndWindow(0, reinterpret_cast<int64_t>(window_));
    device->identity().setSurfaceDettach(false);
    device->setSurfaceAttached(true);
    device->surface().setSurfaceSize(kMapSize, kMapSize);
    device->createEGLSurface(kMapSize, kMapSize);
  }

  void RenderFrames(int frames) {
    for (int frame = 0; frame < frames; ++frame) {
      Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeRenderOrvo(env_, nullptr, map_, kMainEngineId);
      Java_com_tessarin_base_qx_tarn_GLMapEngine_nativePostRenderOrvo(env_, nullptr, map_, kMainEngineId);
    }
  }
  // Renders frames until `done` holds; false when it never did.
  bool RenderUntil(const std::function<bool()>& done) {
    for (int frame = 0; frame < kMaxFrames && !done(); ++frame) RenderFrames(1);
    return done();
  }

  // Renders frames until `done` holds while work of other threads (the
  // network's) comes in between them; false when it never did.
  bool RenderUntilAnswered(const std::function<bool()>& done) {
    for (int frame = 0; frame < kMaxAnsweredFrames && !done(); ++frame) {
      RenderFrames(1);
      std::this_thread::sleep_for(kAnswerPause);
    }
    return done();
  }

  jbyteArray Bytes(const std::string& text) {
    jbyteArray array = env_->NewByteArray(static_cast<jsize>(text.size()));
    env_->SetByteArrayRegion(array, 0, static_cast<jsize>(text.size()), reinterpret_cast<const jbyte*>(text.data()));
    return array;
  }

  // The camera over a world point (pixel-20 units) through a map state,
  // as the host places it.
  void LookAt(double x, double y, float zoom) {
    const jlong state = Java_com_tessarin_base_qx_tarn_GLMapState_nativeNewInstance(env_, nullptr, kMainEngineId, map_);
    ASSERT_NE(0, state);
    Java_com_tessarin_base_qx_tarn_GLMapState_nativeSetMapZoomer(env_, nullptr, state, zoom);
    Java_com_tessarin_base_qx_tarn_GLMapState_nativeSetMapCenter(env_, nullptr, state, x, y);
    Java_com_tessarin_base_qx_tarn_GLMapState_nativeSetCameraDegree(env_, nullptr, state, 0.0f);
    Java_com_tessarin_base_qx_tarn_GLMapState_nativeSetMapAngle(env_, nullptr, state, 0.0f);
    Java_com_tessarin_base_qx_tarn_GLMapState_nativeRecalculate(env_, nullptr, state);
    Java_com_tessarin_base_qx_tarn_GLMapState_nativeSetMapState(env_, nullptr, kMainEngineId, map_, state);
    Java_com_tessarin_base_qx_tarn_GLMapState_nativeStateDestroy(env_, nullptr, state, map_);
  }
  // The map's callbacks reach `callback` (a Java engine) from now on.
  void HostCallbacks(jobject callback) {
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeInitOrvoEngineCallback(env_, nullptr, map_, callback);
  }
  // The calls a recording engine noted, in order.
  std::string CallsOf(jobject recorder) {
    jclass cls = env_->GetObjectClass(recorder);
    jobject calls = env_->GetObjectField(recorder, env_->GetFieldID(cls, "calls", "Ljava/util/List;"));
    jmethodID toString = env_->GetMethodID(env_->FindClass("java/lang/Object"), "toString", "()Ljava/lang/String;");
    auto text = static_cast<jstring>(env_->CallObjectMethod(calls, toString));
    if (env_->ExceptionCheck()) {
      env_->ExceptionClear();
      return "(no calls)";
    }
    const char* chars = env_->GetStringUTFChars(text, nullptr);
    std::string out = chars != nullptr ? chars : "";
    if (chars != nullptr) env_->ReleaseStringUTFChars(text, chars);
    return out;
  }
  devkit::HeadlessEgl egl_;
  bool framed_ = false;
  jlong map_ = 0;
  platform::NativeWindow* window_ = nullptr;
  veld::RenderDeviceWrap device_;
};

smartmap::CZvSmartKMLScene* GlobalSceneOf(veld::CMapView* view) {
  veld::MapViewSmartController* smartMap = view->parts().resources.getSmartMap();
  smartmap::CZvSmartMapController* controller = smartMap != nullptr ? smartMap->controller() : nullptr;
  if (controller == nullptr || controller->sceneConfigs().empty()) return nullptr;
  smartmap::SmartSceneNode* node = controller->findScene(controller->sceneConfigs()[0]);
  return node != nullptr ? node->scene() : nullptr;
}

size_t LayersOf(veld::CMapView* view) {
  smartmap::CZvSmartKMLScene* scene = GlobalSceneOf(view);
  return scene != nullptr ? scene->tileSourceCount() : 0;
}

// The hub's first map is its main view: its smart map starts with the
// view and takes the host's layer once by its layer key; a broken
// description adds nothing.
TEST_F(OpenLayerNativesJvmTest, TheLayerOfTheHostReachesTheSmartMapOfTheHubsMainView) {
  veld::CMapView* view = nullptr;
  const jlong map = MakeMap(kMainEngineId, &view);
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(kMainEngineId, OpenLayerHub()->mainEngineId());
  EXPECT_TRUE(view->getInitParam().mainView);
  ASSERT_TRUE(RenderUntil([&] { return GlobalSceneOf(view) != nullptr; })) << "the main view's smart map started";

  std::string layer;
  ASSERT_TRUE(bmd::MakeFixtureSmartLayerConfig("http://127.0.0.1:9/ws/mps/opentile", &layer));
  for (int round = 0; round < 2; ++round) {
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeInitOpenLayer(env_, nullptr, kMainEngineId, map, Bytes(layer));
  }
  ASSERT_TRUE(RenderUntil([&] { return LayersOf(view) > 0; })) << "the layer reached the smart map";
  RenderFrames(kSettleFrames);
  ASSERT_EQ(1u, LayersOf(view)) << "one layer per layer key";
  smartmap::CZvSmartTileSource* source = GlobalSceneOf(view)->tileSource(0);
  EXPECT_EQ(bmd::kFixtureSmartLayerId, source->config().layerId);
  EXPECT_TRUE(source->config().typeForced) << "an open layer of the host";

  Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeInitOpenLayer(env_, nullptr, kMainEngineId, map,
                                                                 Bytes(layer.substr(0, layer.size() / 2)));
  RenderFrames(kSettleFrames);
  EXPECT_EQ(1u, LayersOf(view));
}

// What the layer holds, for a failure's message.
std::string DescribeLayer(smartmap::CZvSmartTileSource* source) {
  std::string out = std::to_string(source->GetVisibleGrids()->Count()) + " visible tiles (";
  out += source->CullingVisibleTiles() ? "all built" : "not all built";
  for (size_t i = 0; i < source->GetVisibleGrids()->Count(); ++i) {
    auto* grid = dynamic_cast<smartmap::SmartGrid*>(source->GetVisibleGrids()->GetAt(i).Get());
    if (grid == nullptr) continue;
    const CZvCommonGridResource* resource = grid->GetCurrentResource();
    out += "; state " + std::to_string(resource != nullptr ? resource->GetState() : -1);
    out += ", " + std::to_string(grid->m_items.size()) + " items";
    smartmap::DynamicSceneApi* components = grid->ComponentApi();
    if (components == nullptr) out += ", no components";
    for (const veld::MapDataPtr& item : grid->m_items) {
      if (!item) continue;
      out += " " + item->placemarkId + "/" + std::to_string(static_cast<int>(item->GetType()));
      if (components != nullptr && components->GetComponent(static_cast<int32_t>(item->getObjectId()))) out += "+";
    }
  }
  return out + "), " + std::to_string(source->CrcFailures()) + " dropped";
}

// Every tile of the layer in view created (state 9).
bool LayerTilesCreated(smartmap::CZvSmartTileSource* source) {
  if (source == nullptr || source->GetVisibleGrids()->Count() == 0) return false;
  for (size_t i = 0; i < source->GetVisibleGrids()->Count(); ++i) {
    auto* grid = dynamic_cast<smartmap::SmartGrid*>(source->GetVisibleGrids()->GetAt(i).Get());
    const CZvCommonGridResource* resource = grid != nullptr ? grid->GetCurrentResource() : nullptr;
    if (resource == nullptr || !resource->IsComplete()) return false;
  }
  return true;
}

// The point component of `placemarkId` in a visible tile of the layer once
// it has its label items and placed them; null before.
veld::ScenePointComponent* PlacedLayerPoint(smartmap::CZvSmartTileSource* source, const std::string& placemarkId) {
  if (source == nullptr) return nullptr;
  for (size_t i = 0; i < source->GetVisibleGrids()->Count(); ++i) {
    auto* grid = dynamic_cast<smartmap::SmartGrid*>(source->GetVisibleGrids()->GetAt(i).Get());
    smartmap::DynamicSceneApi* components = grid != nullptr ? grid->ComponentApi() : nullptr;
    if (components == nullptr) continue;
    for (const veld::MapDataPtr& item : grid->m_items) {
      if (!item || item->placemarkId != placemarkId) continue;
      std::shared_ptr<veld::MapComponent> component =
          components->GetComponent(static_cast<int32_t>(item->getObjectId()));
      auto* point = dynamic_cast<veld::ScenePointComponent*>(component.get());
      if (point != nullptr && point->labels() != nullptr && !point->labels()->items().empty() && point->placed()) {
        return point;
      }
    }
  }
  return nullptr;
}

// The label items and placement of each point component of `placemarkId`.
std::string DescribePoints(smartmap::CZvSmartTileSource* source, const std::string& placemarkId) {
  std::string out;
  for (size_t i = 0; source != nullptr && i < source->GetVisibleGrids()->Count(); ++i) {
    auto* grid = dynamic_cast<smartmap::SmartGrid*>(source->GetVisibleGrids()->GetAt(i).Get());
    smartmap::DynamicSceneApi* components = grid != nullptr ? grid->ComponentApi() : nullptr;
    if (components == nullptr) continue;
    for (const veld::MapDataPtr& item : grid->m_items) {
      if (!item || item->placemarkId != placemarkId) continue;
      std::shared_ptr<veld::MapComponent> component =
          components->GetComponent(static_cast<int32_t>(item->getObjectId()));
      auto* point = dynamic_cast<veld::ScenePointComponent*>(component.get());
      out += point == nullptr ? " none"
                              : " " + std::to_string(point->labels() != nullptr ? point->labels()->items().size() : 0) +
                                    (point->placed() ? " placed" : " not placed");
    }
  }
  return out;
}

// Every tile of the layer in view built, each with `placemarkId`.
bool LayerHasPlacemark(smartmap::CZvSmartTileSource* source, const std::string& placemarkId) {
  if (source == nullptr || source->GetVisibleGrids()->Count() == 0 || !source->CullingVisibleTiles()) return false;
  for (size_t i = 0; i < source->GetVisibleGrids()->Count(); ++i) {
    auto* grid = dynamic_cast<smartmap::SmartGrid*>(source->GetVisibleGrids()->GetAt(i).Get());
    if (grid == nullptr) return false;
    bool found = false;
    for (const veld::MapDataPtr& item : grid->m_items) found = found || (item && item->placemarkId == placemarkId);
    if (!found) return false;
  }
  return true;
}

// The engine started through nativeInitParam with the map service's hosts:
// the layer the host opens on the main view over the fixture city asks the
// service once for its tiles, keeps the stream in the layer's store below
// the data folder and builds every tile in view with the fixture's
// placemarks, which the render half of its frames creates.
TEST_F(OpenLayerNativesJvmTest, TheLayerOfTheHostStreamsFromTheMapServiceIntoTheMainViewsSmartMap) {
  host_network::LoopbackTileServer server;
  std::string stream;
  ASSERT_TRUE(bmd::MakeFixtureSmartTileStream(kCitySeed, &stream));
  auto tileRequests = std::make_shared<std::atomic<int>>(0);
  server.setResponder(std::string("/") + kLayerPath, [stream, tileRequests](const host_network::LoopbackRequest&) {
    tileRequests->fetch_add(1);
    host_network::LoopbackRoute route;
    route.body = stream;
    return route;
  });
  ASSERT_TRUE(server.start());
  const std::string base = server.baseUrl() + "/";
  // The engine starts as a host starts it: its data folder, the map
  // service's hosts; the host's network performs the requests.
  qtk_test::TempDir dir("open-layer-jvm");
  const std::string root = dir.path();
  auto text = [this](const std::string& value) { return env_->NewStringUTF(value.c_str()); };
  Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeInitParam(
      env_, nullptr, text(root), text(kDataPaths), text(root + "/cache/"), text(""), text(""), text(base),
      text(server.baseUrl()), text(base), text(base), text(base), 0, 0, nullptr);
  OrvoControllerHub* hub = OrvoEngineApp::GetInstance()->getHub();
  ASSERT_NE(nullptr, hub);
  ASSERT_NE(nullptr, lbs::network::getOrvoNetworkService());
  lbs::network::NetworkServiceManager::instance()->registerRoute(base + kLayerPath,
                                                                 lbs::network::getOrvoNetworkService());
  host_network::InstalledHostNetwork network;

  veld::CMapView* view = nullptr;
  const jlong map = MakeMap(kMainEngineId, &view, hub);
  ASSERT_NE(nullptr, view);
  ASSERT_TRUE(RenderUntil([&] { return GlobalSceneOf(view) != nullptr; })) << "the main view's smart map started";
  const bmd::FixtureCity city(kCitySeed);
  ASSERT_FALSE(city.pois().empty());
  const bmd::FixtureCity::Poi& poi = city.pois()[0];
  ASSERT_NO_FATAL_FAILURE(LookAt(static_cast<double>(poi.at.x), static_cast<double>(poi.at.y), kLayerZoom));

  std::string layer;
  ASSERT_TRUE(bmd::MakeFixtureSmartLayerConfig(base + kLayerPath, &layer));
  Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeInitOpenLayer(env_, nullptr, kMainEngineId, map, Bytes(layer));
  ASSERT_TRUE(RenderUntil([&] { return LayersOf(view) > 0; })) << "the layer reached the smart map";
  smartmap::CZvSmartTileSource* source = GlobalSceneOf(view)->tileSource(0);
  ASSERT_TRUE(RenderUntilAnswered([&] { return LayerHasPlacemark(source, "poi-0"); }))
      << DescribeLayer(source) << ", " << tileRequests->load() << " requests";
  EXPECT_EQ(1, tileRequests->load()) << "one stream for the tiles in view";
  EXPECT_EQ(0, source->CrcFailures());
  EXPECT_TRUE(qtk::PathExists((root + "/map/smart_tiles/" + source->dbCacheName).c_str())) << source->dbCacheName;
  // The render half of the host's frames creates the built tiles.
  EXPECT_TRUE(RenderUntil([&] { return LayerTilesCreated(source); }))
      << DescribeLayer(source) << "; can render " << view->parts().frameStep.getCanRenderFlag() << ", running "
      << view->getStateMachine()->GetBool(vitrel::kBoolStateMapRunning) << ", life "
      << view->GetMapEnv()->GetLifeState();

  // The host's single tap on the placemark's icon (the camera is centred on
  // the placemark) reaches the host's callback as the placemark's POI, its
  // extend information naming the scene's layer.
  veld::ScenePointComponent* point = nullptr;
  ASSERT_TRUE(RenderUntil([&] { return (point = PlacedLayerPoint(source, "poi-0")) != nullptr; }))
      << "the layer's placemark was not placed:" << DescribePoints(source, "poi-0");
  const veld::PlacemarkShape& main = point->collisionItem().main;
  const float x = kMapSize / 2.0f + (0.5f - main.anchor.x) * main.width;
  const float y = kMapSize / 2.0f + (0.5f - main.anchor.y) * main.height;
  jclass recorderClass = env_->FindClass(kRecordingEngine);
  ASSERT_NE(nullptr, recorderClass);
  jobject recorder = env_->NewObject(recorderClass, env_->GetMethodID(recorderClass, "<init>", "()V"));
  ASSERT_NE(nullptr, recorder);
  ASSERT_NO_FATAL_FAILURE(HostCallbacks(recorder));
  jfieldID lastPoi = env_->GetFieldID(recorderClass, "lastPoi", "Lcom/tessarin/base/qx/tarn/MapPoi;");
  ASSERT_NE(nullptr, lastPoi);
  Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeAddGestureSingleTapMessage(env_, nullptr, kMainEngineId, map, x, y);
  ASSERT_TRUE(RenderUntil([&] { return env_->GetObjectField(recorder, lastPoi) != nullptr; }))
      << "no POI for the tap at " << x << "," << y << " (shape " << main.width << "x" << main.height
      << "): " << CallsOf(recorder);
  jobject tapped = env_->GetObjectField(recorder, lastPoi);
  jclass poiClass = env_->GetObjectClass(tapped);
  auto textOf = [&](const char* field) {
    auto value =
        static_cast<jstring>(env_->GetObjectField(tapped, env_->GetFieldID(poiClass, field, "Ljava/lang/String;")));
    if (value == nullptr) return std::string();
    const char* chars = env_->GetStringUTFChars(value, nullptr);
    std::string out = chars != nullptr ? chars : "";
    if (chars != nullptr) env_->ReleaseStringUTFChars(value, chars);
    return out;
  };
  // A layer's click: the open-layer POI type with the layer's sub-layer as
  // its sub-type.
  auto numberOf = [&](const char* field) { return env_->GetLongField(tapped, env_->GetFieldID(poiClass, field, "J")); };
  EXPECT_EQ(4, numberOf("poiType"));
  EXPECT_EQ(bmd::kFixtureSmartSubLayerId, numberOf("subType"));
  // Its extend information names the layer and the placemark's feature
  // code and carries the placemark's properties (its name for its card).
  const std::string extend = textOf("extendInfo");
  EXPECT_NE(std::string::npos, extend.find("\"layerId\":" + std::to_string(bmd::kFixtureSmartLayerId))) << extend;
  EXPECT_NE(std::string::npos, extend.find("\"featurecode\":\"poi\"")) << extend;
  EXPECT_NE(std::string::npos, extend.find("\"value\":\"" + poi.name_en + "\"")) << extend;
  const std::string calls = CallsOf(recorder);
  EXPECT_EQ(std::string::npos, calls.find("onMapBlandClick")) << "one answer, the POI: " << calls;
}

}  // namespace
}  // namespace orvo_jni
