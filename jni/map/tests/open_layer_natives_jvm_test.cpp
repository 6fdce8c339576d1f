// The host's open layer through GLMapEngine in a real Java VM: a map made
// through the controller hub, rendered on a headless EGL context, is the
// hub's main view, whose smart map takes the layer the host hands
// nativeInitOpenLayer.
#include <gtest/gtest.h>
#include <jni.h>

#include <functional>
#include <memory>
#include <string>

#include "com_tessarin_base_qx_tarn_GLMapEngine.h"
#include "devkit/egl/egl_headless.h"
#include "devkit/fixture/fixture_smartmap.h"
#include "devkit/jvm/test_jvm.h"
#include "engine/map_view_entry.h"
#include "engine/orvo_controller_hub.h"
#include "engine/orvo_engine_handle.h"
#include "engine/veld_orvo_engine.h"
#include "jni/engine/library_load.h"
#include "jni/engine/native_engines.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resources.h"
#include "map_modules/framework/view/smart/map_view_smart_controller.h"
#include "smartmap/scene/smart_kml_scene.h"
#include "smartmap/service/smart_map_controller.h"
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
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
    devkit::HeadlessEglOptions options;
    options.width = kMapSize;
    options.height = kMapSize;
    if (!egl_.Init(options)) GTEST_SKIP() << "no headless EGL context";
    ASSERT_EQ(0, env_->PushLocalFrame(16));
    framed_ = true;
  }
  void TearDown() override {
    // The map goes on the thread of its context.
    if (map_ != 0) Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeDestroy(env_, nullptr, map_);
    if (framed_) env_->PopLocalFrame(nullptr);
    JvmTest::TearDown();
  }

  // The map of the hub with its view; its handle for the natives.
  jlong MakeMap(int32_t engineId, veld::CMapView** view) {
    auto engine = std::make_unique<VeldOrvoEngine>(false);
    engine->viewBinding().setHubForTest(OpenLayerHub());
    EngineInitRecord init;
    engine->init(&init);
    engine->createEngineWithFrame(engineId, 0, 0, kMapSize, kMapSize, kMapSize, kMapSize, 2);
    veld::MapViewEntry* entry = engine->getMapView(engineId);
    *view = entry != nullptr ? entry->getView() : nullptr;
    const jlong map =
        addNativeEngine(CreateEngineHandle(std::make_unique<OrvoEngineHolder>(std::move(engine), 0)), nullptr);
    map_ = map;
    return map;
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

  jbyteArray Bytes(const std::string& text) {
    jbyteArray array = env_->NewByteArray(static_cast<jsize>(text.size()));
    env_->SetByteArrayRegion(array, 0, static_cast<jsize>(text.size()), reinterpret_cast<const jbyte*>(text.data()));
    return array;
  }

  devkit::HeadlessEgl egl_;
  bool framed_ = false;
  jlong map_ = 0;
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

}  // namespace
}  // namespace orvo_jni
