// The map-core start of a per-view framework (InitMapCore): the
// configuration document (a file in the resource directory wins over the
// built-in text), the plugins' server endpoints and services in the user
// parameters' slots, and the tile caches with their sizes and the keep rules
// that read the framework's map state.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "canvas/overlay_mesh_effect_factories.h"
#include "devkit/fixture/fixture_sky.h"
#include "junction/cross_result_codes.h"
#include "junction/vector_cross_plugin.h"
#include "map_base/core/config/default_map_config.h"
#include "map_base/core/config/map_core_layer.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/light/light_style_constants.h"
#include "map_base/core/param/core_user_parameter_records.h"
#include "map_base/indoor/indoor_record_constants.h"
#include "map_base/indoor/parking/indoor_parking_manager.h"
#include "map_base/indoor/senior/senior_indoor_scene.h"
#include "map_base/roads/road/road_layer_ids.h"
#include "map_base/roads/road/road_layers.h"
#include "map_base/roads/road/road_scene.h"
#include "map_base/roads/road/road_source.h"
#include "map_base/sky/env_scene.h"
#include "map_base/sky/env_scene_plugin.h"
#include "map_base/sky/sky_fog_layout.h"
#include "map_base/sky/sky_layouts.h"
#include "map_base/sky/sky_scroll_effect.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_camera_pitch_limits.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/zv_map_core_startup.h"
#include "map_modules/framework/overlay_scene/map_overlay_scene.h"
#include "map_modules/framework/overlay_scene/overlay_scene_services.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "map_modules/framework/view_framework/zv_sky_layout_source.h"
#include "network/network_service_manager.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/layout/layout_pass.h"
#include "render/framework/render_view.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_pipeline.h"

namespace {

// The built-in text a test passes in: one "common" scene, light
// configuration off.
const char kStartupTestBuiltin[] = "<mapconfig><view><scene type=\"common\" id=\"0\"/></view></mapconfig>";

class StartupTestSettings : public lbs::network::NetworkServiceManager {
 public:
  std::string GetHost(const std::string& key) override {
    auto found = values.find(key);
    return found != values.end() ? found->second : std::string();
  }
  std::map<std::string, std::string> values;
};

class MapCoreStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fw_startup_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    render_.reset(new vitrel::Framework());
    render_->GetStateMachine()->SetupEntries();
    start_.engineId = 12;
  }
  void TearDown() override {
    framework_.reset();
    render_.reset();
    std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(0, system(command.c_str()));
  }

  CZvOrvoFramework* Make() {
    framework_.reset(new CZvOrvoFramework(start_, dir_, render_.get(), nullptr));
    return framework_.get();
  }
  void WriteConfig(const std::string& text) {
    std::ofstream out(dir_ + "/orvo_config.xml", std::ios::binary);
    out << text;
  }
  vitrel::CreatorRegistry* services() { return framework_->GetUserServices()->serviceRegistry.get(); }
  vitrel::SmartPtr<maco::MapCorePluginService> Service(const char* plugin, uint32_t interfaceId) {
    return maco::GetPluginService<maco::MapCorePluginService>(services(), plugin, interfaceId);
  }
  vitrel::SmartPtr<maco::TileCache> Cache(const char* plugin) {
    return maco::GetPluginService<maco::TileCache>(services(), plugin, maco::kTileCacheInterface);
  }

  std::string dir_;
  std::unique_ptr<vitrel::Framework> render_;
  CZvFrameworkStartParam start_;
  std::unique_ptr<CZvOrvoFramework> framework_;
};

TEST_F(MapCoreStartupTest, ConfigurationFileWinsOverTheBuiltInDocument) {
  // The file's document builds a "road" scene and switches the light
  // configuration on; the built-in one builds a "common" scene.
  const std::string fileDocument =
      "<?xml version=\"1.0\"?>\n<!-- view -->"
      "<mapconfig enable_light_config=\"true\"><view>"
      "<scene type=\"road\" id=\"2\"/></view></mapconfig>\n";
  enum Kind { kNone, kEmpty, kFile, kDirectory };
  for (Kind kind : {kNone, kEmpty, kFile, kDirectory}) {
    SCOPED_TRACE(kind);
    std::string path = dir_ + "/orvo_config.xml";
    unlink(path.c_str());
    rmdir(path.c_str());
    if (kind == kEmpty) WriteConfig("");
    if (kind == kFile) WriteConfig(fileDocument);
    if (kind == kDirectory) {
      ASSERT_EQ(0, mkdir(path.c_str(), 0700));
    }
    render_.reset(new vitrel::Framework());
    render_->GetStateMachine()->SetupEntries();

    CZvOrvoFramework* fw = Make();
    EXPECT_EQ(dir_, fw->GetUserServices()->innerEnv.GetResourceDirectory());
    fw->Create();
    fw->InitMapCore(kStartupTestBuiltin);
    const bool fromFile = kind == kFile;
    EXPECT_EQ(fromFile ? fileDocument : std::string(kStartupTestBuiltin), fw->GetHostSettings()->GetConfigDocument());
    EXPECT_EQ(fromFile, render_->GetStateMachine()->GetBool(vitrel::kBoolStateConfigFlag));
    vitrel::SceneManager* scenes = render_->GetSceneManager();
    EXPECT_EQ(1u, scenes->GetSceneCount());
    EXPECT_EQ(fromFile, static_cast<bool>(scenes->FindScene(2)));
    EXPECT_EQ(!fromFile, static_cast<bool>(scenes->FindScene(0)));
    framework_.reset();
    rmdir(path.c_str());
  }
}

// The built-in default document builds one scene per scene type that has a
// plugin and skips the others whole; the view keeps its component table.
TEST_F(MapCoreStartupTest, TheDefaultDocumentBuildsTheScenesOfTheRegisteredTypes) {
  CZvOrvoFramework* fw = Make();
  fw->Create();
  fw->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
  EXPECT_EQ(std::string(maco::GetDefaultMapConfigDocument()), fw->GetHostSettings()->GetConfigDocument());
  EXPECT_FALSE(render_->GetStateMachine()->GetBool(vitrel::kBoolStateConfigFlag));
  vitrel::SceneManager* scenes = render_->GetSceneManager();
  // common, custom, standard, road, poi, subway, building, indoor_parking,
  // senior_indoor, dom, env, vmcross, label, overlay, dynamic, and the lane
  // scenes (full and low-level).
  for (int32_t id : {0, 22, 1, 2, 3, 30, 21, 24, 27, 8, 46, 10, 16, 23, 34, 15, 31}) {
    EXPECT_TRUE(scenes->FindScene(id)) << id;
  }
  // debug, IndexModel, Tree, Sketch, LaneModel, dem, hd, topog, earth,
  // highlight_model, click_model.
  for (int32_t id : {17, 32, 35, 36, 40, 28, 12, 9, 19, 37, 43}) EXPECT_FALSE(scenes->FindScene(id)) << id;
  EXPECT_EQ(17u, scenes->GetSceneCount());
  vitrel::SmartPtr<vitrel::Scene> poi = scenes->FindScene(3);
  ASSERT_TRUE(poi);
  EXPECT_EQ(std::vector<int32_t>{1}, poi->GetReferencedScenes());
  // The road plugin builds the road scene: its layers read its source and
  // keep the document's ids; "tmc_base" (8) reads the keys of "tmc_no" (7).
  auto* road = dynamic_cast<maco::RoadScene*>(scenes->FindScene(2).Get());
  ASSERT_NE(nullptr, road);
  ASSERT_NE(nullptr, dynamic_cast<maco::RoadSource*>(road->GetSource()));
  // Every layer of the document; "arrow" comes with the road arrows.
  EXPECT_GE(road->GetLayerCount(), 24u);
  EXPECT_LE(road->GetLayerCount(), 25u);
  vitrel::SmartPtr<maco::MapCoreLayer> tmcNo = road->FindLayer(7);
  vitrel::SmartPtr<maco::MapCoreLayer> tmcBase = road->FindLayer(8);
  ASSERT_TRUE(tmcNo);
  ASSERT_TRUE(tmcBase);
  auto* tmcNoLayer = dynamic_cast<maco::RoadLayerBase*>(tmcNo.Get());
  ASSERT_NE(nullptr, tmcNoLayer);
  EXPECT_EQ(maco::kRoadLayerTmcNo, tmcNoLayer->GetCode());
  EXPECT_EQ(road->GetSource(), tmcBase->GetSource());
  EXPECT_EQ(tmcNo.Get(), tmcBase->GetReferenceLayer());
  EXPECT_NE(nullptr, fw->GetMapCoreRegistrations()->GetComponentTable());
  EXPECT_EQ(16u, fw->GetPluginRegistry()->Count());
  // The overlay mesh builders find their three render-effect creators.
  for (int32_t factory :
       {canvas_2d::kOverlayMeshRenderers, canvas_2d::kOverlayMeshStyles, canvas_2d::kOverlayMeshGeometries}) {
    canvas_2d::OverlayMeshEffectCreator* creator =
        canvas_2d::LookupOverlayMeshCreator(fw->GetMapCoreRegistrations()->GetComponentTable(), factory);
    ASSERT_NE(nullptr, creator) << factory;
    EXPECT_FALSE(creator->Create(1));
    EXPECT_TRUE(creator->Create(3));
  }
}

// Each of two maps registers its own main-map hook service, and its overlay
// scene (id 23) begins a batch on that service, not the other map's, in
// every culling pass.
TEST_F(MapCoreStartupTest, EachMapsOverlayScenePassBeginsABatchOnItsOwnHookService) {
  CZvOrvoFramework* fw = Make();
  fw->Create();
  fw->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
  std::unique_ptr<vitrel::Framework> otherRender(new vitrel::Framework());
  otherRender->GetStateMachine()->SetupEntries();
  CZvFrameworkStartParam otherStart = start_;
  otherStart.engineId = start_.engineId + 1;
  auto other = std::make_unique<CZvOrvoFramework>(otherStart, dir_, otherRender.get(), nullptr);
  other->Create();
  other->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());

  vitrel::SmartPtr<veld::MainMapHookService> hooks = veld::CreateMainMapHookService(services());
  vitrel::SmartPtr<veld::MainMapHookService> otherHooks =
      veld::CreateMainMapHookService(other->GetUserServices()->serviceRegistry.get());
  ASSERT_TRUE(hooks);
  ASSERT_TRUE(otherHooks);
  EXPECT_NE(hooks.Get(), otherHooks.Get());

  auto* scene = dynamic_cast<veld::CMapOverlayScene*>(render_->GetSceneManager()->FindScene(23).Get());
  ASSERT_NE(nullptr, scene);
  qtk::Mutex mutex;
  veld::MapOverlayWrapArray overlays;
  veld::MapOverlayWrapArray store;
  scene->initOverlayScene(&mutex, &overlays, &store);
  vitrel::VisitorParameter visit;
  for (int pass = 1; pass <= 2; ++pass) {
    scene->OnCulling(&visit);
    EXPECT_EQ(pass, hooks->batchCount());
  }
  EXPECT_EQ(0, otherHooks->batchCount());
  scene->initOverlayScene(nullptr, nullptr, nullptr);
  other.reset();
  otherRender.reset();
}

// The default document's "vmcross" scene (id 10) is the junction scene,
// driven through the operator that the view's component table holds.
TEST_F(MapCoreStartupTest, TheJunctionSceneIsReachedThroughItsOperator) {
  CZvOrvoFramework* fw = Make();
  fw->Create();
  fw->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
  auto* scene = dynamic_cast<CZvVectorCrossScene*>(render_->GetSceneManager()->FindScene(kVectorCrossSceneId).Get());
  ASSERT_NE(nullptr, scene);
  EXPECT_EQ(kVectorCrossTraceId, scene->GetTraceId());
  vitrel::SmartPtr<CZvVectorCrossSceneOperatorBase> op =
      FindVectorCrossOperator(fw->GetMapCoreRegistrations()->GetComponentTable());
  auto* cross = dynamic_cast<CZvVectorCrossSceneOperator*>(op.Get());
  ASSERT_NE(nullptr, cross);
  EXPECT_EQ(scene, cross->GetScene());
  EXPECT_EQ(op.Get(), FindVectorCrossOperator(render_.get()).Get());
  // Without cloud resources a buffer is refused before the scene reads it.
  VectorCrossOverlayData overlay;
  CrossViewParams params;
  const uint8_t bytes[8] = {0, 0, 0, 0, 0, 2, 0, 0};
  EXPECT_EQ(kCrossResultNoResources, op->SetVectorData(bytes, sizeof bytes, &overlay, &params));
}

// The default document's "env" scene is the environment scene reading the
// view: its four sky layers, and an interface through which the host
// installs the sunshine provider that is then asked for the map centre.
TEST_F(MapCoreStartupTest, TheEnvironmentSceneReadsTheViewAndTakesTheProvider) {
  class CountingSunshine : public maco::ISunshineProvider {
   public:
    void GetSunshine(int64_t, maco::SunshineInfo* info, double longitude, double latitude) override {
      ++calls;
      lon = longitude;
      lat = latitude;
      info->sunrise = 1.0;
      info->sunset = 2.0;
    }
    int calls = 0;
    double lon = 0.0;
    double lat = 0.0;
  };
  CZvOrvoFramework* fw = Make();
  fw->Create();
  fw->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
  maco::EnvScene* env = maco::FindEnvScene(render_.get());
  ASSERT_NE(nullptr, env);
  ASSERT_EQ(4u, env->GetLayerCount());
  const int32_t codes[] = {109, 110, 111, 110};
  for (uint32_t n = 0; n < 4; ++n) EXPECT_EQ(codes[n], env->LayerAt(n)->GetValue()) << n;
  // The view starts from the cloud configuration's values.
  EXPECT_EQ(1.0, env->GetScrollSkyConfig().duskOffsetSunset);
  EXPECT_EQ(24u, env->GetScrollSkyConfig().states.size());

  vitrel::SmartPtr<vitrel::ComponentHost> host =
      fw->GetMapCoreRegistrations()->GetComponentTable()->Find(maco::GetEnvComponentId());
  ASSERT_NE(nullptr, host.Get());
  vitrel::SmartPtr<maco::EnvSceneInterface> face =
      vitrel::QueryComponentAs<maco::EnvSceneInterface>(host.Get(), maco::EnvSceneInterface::kKey);
  maco::EnvSceneInterface* envFace = face.Get();
  ASSERT_NE(nullptr, envFace);
  CountingSunshine sunshine;
  envFace->SetSunshineProvider(&sunshine);
  EXPECT_EQ(&sunshine, env->GetSunshineProvider());

  maco::SunshineInfo info;
  ASSERT_NE(nullptr, fw->GetUserParameter()->getCameraControlSet()->current());
  EXPECT_TRUE(env->GetSunshineInfo(&info));
  EXPECT_EQ(1, sunshine.calls);
  EXPECT_GE(sunshine.lon, -180.0);
  EXPECT_LE(sunshine.lon, 180.0);
  EXPECT_GE(sunshine.lat, -90.0);
  EXPECT_LE(sunshine.lat, 90.0);
  EXPECT_TRUE(maco::InstallSunshineProvider(render_.get(), nullptr));
  EXPECT_EQ(nullptr, env->GetSunshineProvider());
}

// The default document's sky layout (layout 260) reads the view: nothing
// while the camera looks down, and at pitch 70 the band above the horizon
// with the sky texture of the scene's sky type, which the view's resource
// provider loads from the resource directory.
TEST_F(MapCoreStartupTest, TheSkyLayoutReadsThePitchedCameraAndLoadsTheSkyTexture) {
  ASSERT_EQ(0, mkdir((dir_ + "/sky").c_str(), 0700));
  for (int32_t id : {1201, 1202}) {
    std::string png;
    ASSERT_TRUE(bmd::MakeFixtureSkyPng(id, &png));
    std::ofstream out(dir_ + "/sky/" + std::to_string(id) + ".png", std::ios::binary);
    out << png;
  }
  CZvOrvoFramework* fw = Make();
  CZvMapCameraControl* camera = fw->GetUserParameter()->getCameraControlSet()->mapCamera();
  camera->setViewport(0, 0, 512, 512, 1.0f);
  fw->Create();
  fw->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
  maco::EnvScene* env = maco::FindEnvScene(render_.get());
  ASSERT_NE(nullptr, env);
  vitrel::SmartPtr<vitrel::LayoutNode> node = render_->GetLayoutTree()->FindNode(260);
  auto* sky = dynamic_cast<maco::MapSkyLayout*>(node.Get());
  ASSERT_NE(nullptr, sky);
  CZvMapResourceProvider* resources = fw->GetResourceProvider();
  CZvSkyLayoutSource source(fw->GetUserParameter(), resources);
  EXPECT_EQ(render_->GetRenderSystem(), source.GetRenderSystem());

  const struct {
    float pitch;
    int32_t mapTime;
    int32_t skyType;
    bool skyVisible;
    int32_t loads;  // the texture the layout asks for, 0 none
  } kFrames[] = {
      {0.0f, 0, maco::kSkyDay, false, 0},
      {0.0f, 1, maco::kSkyNight, false, 0},
      {70.0f, 0, maco::kSkyDay, true, 1201},
      {70.0f, 1, maco::kSkyNight, true, 1202},
  };
  for (const auto& f : kFrames) {
    SCOPED_TRACE(testing::Message() << "pitch " << f.pitch << " map time " << f.mapTime);
    camera->setCenter(camera->getTarget(), 16.0f);
    camera->setPitch(f.pitch);
    camera->recalculate();
    maco::MapModeState state;
    state.mapTime = f.mapTime;
    env->UpdateMapModeState(state);
    maco::SkyLayoutFrame frame;
    ASSERT_TRUE(source.GetSkyLayoutFrame(&frame));
    EXPECT_EQ(f.skyType, frame.skyType);
    EXPECT_EQ(f.skyVisible, frame.skyVisible);
    EXPECT_EQ(512.0f, frame.viewport[2]);
    EXPECT_EQ(512.0f, frame.viewport[3]);
    EXPECT_EQ(camera->param().computedSkyHeight, frame.skyHeight);
    if (f.skyVisible) {
      // The far point's row inside the view, the band behind the map near
      // the far plane.
      EXPECT_GT(frame.skyHeight, 0.0f);
      EXPECT_LT(frame.skyHeight, 512.0f);
      EXPECT_GT(frame.depth, 0.5f);
      EXPECT_LE(frame.depth, 1.0f);
    }

    auto queue = vitrel::MakeSmart<vitrel::RefQueue<vitrel::Renderer>>();
    vitrel::LayoutParameter lp;
    lp.SetQueues(queue.Get(), queue.Get());
    sky->Layout(&lp);
    // Without a render system nothing is queued, but the texture is asked
    // for.
    EXPECT_EQ(0u, queue->Size());
    for (int32_t id : {1201, 1202}) {
      const bool asked = id <= f.loads;
      EXPECT_EQ(asked,
                resources->GetEntryState(kMapResourceKindSky, id) == CZvMapResourceProvider::EntryState::kCreating)
          << id;
      if (!asked) {
        EXPECT_EQ(CZvMapResourceProvider::EntryState::kNone, resources->GetEntryState(kMapResourceKindSky, id)) << id;
      }
    }
  }
}

// The sky override of the effect settings names the sky type the frame
// shows and whose texture the view answers as its sky texture (kinds 2 and
// 27); the sky switches of the engine parameters and the camera's sky and
// ground quads reach the sky layouts' frame.
TEST_F(MapCoreStartupTest, TheSkyFrameTakesTheOverrideTheSwitchesAndTheCameraQuads) {
  CZvOrvoFramework* fw = Make();
  CZvMapCameraControl* camera = fw->GetUserParameter()->getCameraControlSet()->mapCamera();
  camera->setViewport(0, 0, 512, 512, 1.0f);
  fw->Create();
  fw->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
  maco::EnvScene* env = maco::FindEnvScene(render_.get());
  ASSERT_NE(nullptr, env);
  env->UpdateMapModeState(maco::MapModeState());
  ASSERT_EQ(maco::kSkyDay, env->GetCurrentSkyType());
  ASSERT_NE(nullptr, fw->GetEffectSettings());
  CZvMapResourceProvider* resources = fw->GetResourceProvider();
  CZvSkyLayoutSource source(fw->GetUserParameter(), resources);
  camera->setCenter(camera->getTarget(), 16.0f);
  camera->setPitch(70.0f);
  camera->recalculate();

  const struct {
    int32_t skyOverride;
    int32_t shown;
    int32_t textureId;
  } kOverrides[] = {
      {0, maco::kSkyDay, 1201},
      {maco::kSkyExtraFirst, maco::kSkyExtraFirst, 1221},
      {maco::kSkyNight, maco::kSkyNight, 1202},
      {7, 7, 0},  // no such sky: no texture
  };
  for (const auto& c : kOverrides) {
    SCOPED_TRACE(c.skyOverride);
    fw->GetEffectSettings()->SetSkyOverride(c.skyOverride);
    maco::SkyLayoutFrame frame;
    ASSERT_TRUE(source.GetSkyLayoutFrame(&frame));
    EXPECT_EQ(c.skyOverride, frame.skyOverride);
    EXPECT_EQ(c.shown, frame.skyType);
    for (int32_t id : {1201, 1202, 1221}) resources->Recycle(kMapResourceKindSky, id);
    // Asked for, the texture starts loading (there is no image here).
    EXPECT_EQ(nullptr, source.GetDefaultSkyTexture());
    EXPECT_EQ(nullptr, source.GetProjectedSkyTexture());
    for (int32_t id : {1201, 1202, 1221}) {
      EXPECT_EQ(id == c.textureId,
                resources->GetEntryState(kMapResourceKindSky, id) != CZvMapResourceProvider::EntryState::kNone)
          << id;
    }
  }
  fw->GetEffectSettings()->SetSkyOverride(0);

  vitrel::StateMachine* states = render_->GetStateMachine();
  const struct {
    int32_t id;
    bool maco::SkyLayoutFrame::*field;
  } kSwitches[] = {
      {vitrel::kBoolStateProjectedSky, &maco::SkyLayoutFrame::projectedSky},
      {vitrel::kBoolStateAnimatedSky, &maco::SkyLayoutFrame::animatedSky},
      {vitrel::kBoolStateSkyTextureScale, &maco::SkyLayoutFrame::skyTextureScale},
      {vitrel::kBoolStateSkyGroundPlane, &maco::SkyLayoutFrame::groundPlane},
  };
  for (const auto& c : kSwitches) {
    SCOPED_TRACE(c.id);
    for (bool on : {true, false}) {
      ASSERT_TRUE(states->SetBool(c.id, on));
      maco::SkyLayoutFrame frame;
      ASSERT_TRUE(source.GetSkyLayoutFrame(&frame));
      EXPECT_EQ(on, frame.*c.field);
      for (const auto& other : kSwitches) {
        if (other.id != c.id) {
          EXPECT_FALSE(frame.*other.field) << other.id;
        }
      }
    }
  }

  maco::SkyCameraFrame cam;
  ASSERT_TRUE(source.GetSkyCameraFrame(&cam));
  const vitrel::Vector3d* sky = camera->viewBounds().getSkyQuad();
  const vitrel::Vector3d* ground = camera->viewBounds().getGroundQuad();
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(sky[n].x, cam.skyQuad[n][0]);
    EXPECT_EQ(sky[n].y, cam.skyQuad[n][1]);
    EXPECT_EQ(sky[n].z, cam.skyQuad[n][2]);
    EXPECT_EQ(ground[n].x, cam.ground[n][0]);
    EXPECT_EQ(ground[n].y, cam.ground[n][1]);
    EXPECT_EQ(ground[n].z, cam.ground[n][2]);
  }
  // The sky quad rises above the map, the ground quad lies on it.
  EXPECT_GT(cam.skyQuad[0][2], 0.0);
  EXPECT_EQ(0.0, cam.ground[3][2]);
}

// The sky frame carries the view's map mode state, the scroll-sky and mix
// switches, the scene's fade, the host sky height, the map angle, the sky
// row at the maximum zoom and the horizon's depth terms; the scene's sky
// settings reach the layouts. The default document's sky layout (260) then
// takes the scrolling band in the scroll-sky states while engine parameter
// 262 is on (its current texture asked for through the view's resource
// provider) and the plain band elsewhere.
TEST_F(MapCoreStartupTest, TheSkyFrameCarriesTheModeStateAndTheSceneSettingsAndPicksTheScrollingBand) {
  CZvOrvoFramework* fw = Make();
  CZvMapUserParameter* user = fw->GetUserParameter();
  CZvMapCameraControl* camera = user->getCameraControlSet()->mapCamera();
  camera->setViewport(0, 0, 512, 512, 1.0f);
  fw->Create();
  fw->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
  maco::EnvScene* env = maco::FindEnvScene(render_.get());
  ASSERT_NE(nullptr, env);
  CZvMapResourceProvider* resources = fw->GetResourceProvider();
  CZvSkyLayoutSource source(user, resources);
  camera->setCenter(camera->getTarget(), 16.0f);
  camera->setPitch(70.0f);
  camera->setRollAngle(30.0f);
  camera->setWindowSize(512, 512, 1.0f);
  ASSERT_TRUE(camera->SetWinSkyHight(40.0f));
  camera->recalculate();
  vitrel::StateMachine* states = render_->GetStateMachine();

  // The scene's settings as it took them when attached.
  maco::ScrollSkyConfig scroll;
  ASSERT_TRUE(source.GetScrollSkyConfig(&scroll));
  EXPECT_EQ(env->GetScrollSkyConfig().states, scroll.states);
  EXPECT_EQ(24u, scroll.states.size());
  maco::TransparentSkyConfig transparent;
  ASSERT_TRUE(source.GetTransparentSkyConfig(&transparent));
  EXPECT_EQ(0, transparent.enable);
  EXPECT_EQ(1.3f, transparent.skyHeightScale);
  EXPECT_EQ(0.96f, transparent.depthFactor);
  ASSERT_NE(nullptr, source.GetSkyTextureSource());

  vitrel::SmartPtr<vitrel::LayoutNode> node = render_->GetLayoutTree()->FindNode(260);
  auto* sky = dynamic_cast<maco::MapSkyLayout*>(node.Get());
  ASSERT_NE(nullptr, sky);
  const struct {
    int32_t mapState;
    bool scrollSky;  // engine parameter 262
    bool mix;        // engine parameter 278
    bool band;       // the scrolling band is laid out
  } kFrames[] = {
      {0, true, false, false},   // not a scroll-sky state
      {22, false, true, false},  // the parameter is off
      {22, true, false, true},
      {15, true, true, true},
  };
  bool banded = false;
  for (const auto& f : kFrames) {
    SCOPED_TRACE(testing::Message() << "state " << f.mapState << " scroll " << f.scrollSky);
    maco::MapModeState mode;
    mode.mapMode = 1;
    mode.mapState = f.mapState;
    user->setMapModeState(mode);
    env->UpdateMapModeState(mode);
    ASSERT_TRUE(states->SetBool(vitrel::kBoolStateScrollSky, f.scrollSky));
    ASSERT_TRUE(states->SetBool(vitrel::kBoolStateSkyMix, f.mix));
    maco::SkyLayoutFrame frame;
    ASSERT_TRUE(source.GetSkyLayoutFrame(&frame));
    EXPECT_EQ(1, frame.mapMode);
    EXPECT_EQ(0, frame.mapTime);
    EXPECT_EQ(f.mapState, frame.mapState);
    EXPECT_EQ(f.scrollSky, frame.scrollSkyOn);
    EXPECT_EQ(f.mix, frame.mixAllowed);
    EXPECT_EQ(env->GetMixStartTime(), frame.mixStartMs);
    EXPECT_EQ(40.0f, frame.hostSkyHeight);
    EXPECT_EQ(30.0f, frame.mapAngleDegrees);
    EXPECT_EQ(CamPitchLimits::skyRowAtMaxZoom(*camera, camera->levelTables()), frame.skyRowAtMaxZoom);
    // The terms give the depth the band is drawn at, that of the far point
    // as the render camera projects it.
    vitrel::Vector3d far = camera->param().farPoint;
    if (far.z > 0.0) far.z = 0.0;
    vitrel::Vector3f screen;
    ASSERT_TRUE(camera->getRenderCamera()->WorldToScreenPoint(far, screen, false));
    EXPECT_NEAR(2.0 * screen.z - 1.0, (frame.depthTerms[0] + frame.depthTerms[1]) / frame.depthTerms[2], 1e-5);
    EXPECT_NEAR(std::min(2.0f * screen.z - 1.0f, 1.0f), frame.depth, 1e-5f);
    EXPECT_GT(frame.depthTerms[2], 0.0);

    for (int32_t id : {1201, 1202}) resources->Recycle(kMapResourceKindSky, id);
    auto queue = vitrel::MakeSmart<vitrel::RefQueue<vitrel::Renderer>>();
    vitrel::LayoutParameter lp;
    lp.SetQueues(queue.Get(), queue.Get());
    sky->Layout(&lp);
    // The band's effect is made by its first frame; without images its
    // texture is never ready, and the plain band is drawn instead. Both ask
    // for the day sky.
    banded = banded || f.band;
    EXPECT_EQ(banded, sky->GetScrollEffect() != nullptr);
    if (banded) {
      EXPECT_EQ(nullptr, sky->GetScrollEffect()->GetCurrentTexture());
    }
    EXPECT_NE(CZvMapResourceProvider::EntryState::kNone, resources->GetEntryState(kMapResourceKindSky, 1201));
  }
}

// The view's sky texture source hands out one texture object per id, not
// ready until the provider made it; handing it back drops the id from the
// provider, and the next request makes a new object.
TEST_F(MapCoreStartupTest, TheSkyTextureSourceKeepsOneTexturePerIdUntilHandedBack) {
  CZvOrvoFramework* fw = Make();
  fw->Create();
  fw->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
  CZvMapResourceProvider* resources = fw->GetResourceProvider();
  CZvSkyTextureSource textures(resources);
  EXPECT_EQ(nullptr, textures.GetTexture(maco::kSkyTextureKind + 1, 1201).Get());
  EXPECT_EQ(nullptr, textures.GetTexture(maco::kSkyTextureKind, 42).Get());  // not served
  vitrel::SmartPtr<maco::SkyTexture> day = textures.GetTexture(maco::kSkyTextureKind, 1201);
  ASSERT_NE(nullptr, day.Get());
  EXPECT_EQ(day.Get(), textures.GetTexture(maco::kSkyTextureKind, 1201).Get());
  EXPECT_NE(day.Get(), textures.GetTexture(maco::kSkyTextureKind, 1202).Get());
  EXPECT_FALSE(day->IsReady());
  EXPECT_EQ(0, day->GetWidth());
  EXPECT_EQ(nullptr, day->GetRenderTexture());
  EXPECT_NE(CZvMapResourceProvider::EntryState::kNone, resources->GetEntryState(kMapResourceKindSky, 1201));
  textures.Recycle(maco::kSkyTextureKind, day.Get());
  EXPECT_EQ(CZvMapResourceProvider::EntryState::kNone, resources->GetEntryState(kMapResourceKindSky, 1201));
  EXPECT_NE(day.Get(), textures.GetTexture(maco::kSkyTextureKind, 1201).Get());
  CZvSkyTextureSource none(nullptr);
  EXPECT_EQ(nullptr, none.GetTexture(maco::kSkyTextureKind, 1201).Get());
}

// The fog layout reads the pitched camera and the fog inputs through the
// view's source and its results reach the engine parameters and the main
// pipeline's fog values: the records of the view's fog settings (or the
// built-in plane fog lists before a light style) while the fog bit is on and
// the mode (or, for -1, the settings' fog type) asks for fog, cleared again
// when the bit or the mode goes.
TEST_F(MapCoreStartupTest, TheFogLayoutReachesTheEngineParametersAndThePipeline) {
  CZvOrvoFramework* fw = Make();
  CZvMapCameraControl* camera = fw->GetUserParameter()->getCameraControlSet()->mapCamera();
  camera->setViewport(0, 0, 512, 512, 1.0f);
  fw->Create();
  fw->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
  vitrel::RenderView* view = render_->GetRenderView();
  ASSERT_NE(nullptr, view);
  std::unique_ptr<vitrel::RenderPipeline> own;
  auto* pipeline = dynamic_cast<vitrel::RenderPipeline*>(view->GetMainPipeline());
  if (pipeline == nullptr) {
    own = std::make_unique<vitrel::RenderPipeline>(render_.get(), false);
    view->SetMainPipeline(own.get());
    pipeline = own.get();
  }
  vitrel::PipelineContext* context = pipeline->GetContext();
  ASSERT_NE(nullptr, context);
  ASSERT_NE(nullptr, context->GetFogParameters());
  vitrel::FogBlockData& values = context->GetFogParameters()->Values();
  vitrel::StateMachine* states = render_->GetStateMachine();

  maco::EnvScene* env = maco::FindEnvScene(render_.get());
  ASSERT_NE(nullptr, env);
  env->UpdateMapModeState(maco::MapModeState());
  CZvSkyLayoutSource source(fw->GetUserParameter(), fw->GetResourceProvider());
  camera->setCenter(camera->getTarget(), 16.0f);
  camera->setPitch(70.0f);
  camera->recalculate();

  // The camera frame: a unit forward looking down past the horizon, the
  // eye above the map, and a fog plane that stands between the far point
  // and the eye, wider than it is deep, upright.
  maco::SkyCameraFrame cam;
  ASSERT_TRUE(source.GetSkyCameraFrame(&cam));
  const float length =
      sqrtf(cam.forward[0] * cam.forward[0] + cam.forward[1] * cam.forward[1] + cam.forward[2] * cam.forward[2]);
  EXPECT_NEAR(1.0f, length, 1e-3f);
  EXPECT_LT(cam.forward[2], 0.0f);
  EXPECT_GT(cam.eye[2], 0.0f);
  float plane[20];
  ASSERT_TRUE(maco::ComputeFogPlane(cam, 0.3f, plane));
  const float width = hypotf(plane[0] - plane[5], plane[1] - plane[6]);
  EXPECT_GT(width, 0.0f);
  EXPECT_NEAR(width, plane[10 + 2] - plane[2], width * 1e-3f);
  maco::SkyLayoutFrame frame;
  ASSERT_TRUE(source.GetSkyLayoutFrame(&frame));
  EXPECT_TRUE(frame.highPitch);
  EXPECT_EQ(camera->param().zoomLevel, frame.zoom);
  EXPECT_EQ(camera->param().pitch, frame.pitchDegrees);

  maco::MapSkyFogLayout fog(&source);
  auto layout = [&]() {
    auto queue = vitrel::MakeSmart<vitrel::RefQueue<vitrel::Renderer>>();
    vitrel::LayoutParameter lp;
    lp.SetQueues(queue.Get(), queue.Get());
    fog.Layout(&lp);
    ASSERT_TRUE(source.PublishSkyFog());
  };
  // The records come from the view's fog settings (key sky type - 1);
  // before a light style wrote them, from the parser's built-in plane fog
  // lists: at zoom 16 the first entry of the key.
  const int32_t key = env->GetCurrentSkyType() - 1;
  ASSERT_GE(key, 0);
  const maco::PlaneFogRow* builtin = nullptr;
  for (const maco::PlaneFogRow& row : maco::kPlaneFogRows) {
    if (row.key == key && builtin == nullptr) builtin = &row;
  }
  ASSERT_NE(nullptr, builtin);
  const PlaneFogEntry styled{0.25f, 0.6f, 1209, 0.0f, 23.0f};
  FogParamRecord styledFull;
  styledFull.fog_color[0] = 0.125f;
  CoreViewTables& tables = fw->GetUserParameter()->GetViewTables();
  const struct {
    const char* what;
    bool fogBit;
    int32_t mode;
    int32_t fogType;  // of the view's fog settings
    bool styledLists;
    bool plane;    // boolean engine parameter 277 afterwards
    bool fullFog;  // the pipeline's fog switched on
  } kFrames[] = {
      {"fog bit off", false, -1, 2, false, false, false},
      {"-1 takes the plane fog type", true, -1, 2, false, true, false},
      {"-1 takes fog type 0: no fog, the last frame's fog cleared", true, -1, 0, false, false, false},
      {"plane mode", true, maco::kFogModePlane, 0, false, true, false},
      {"the light style's plane fog list", true, maco::kFogModePlane, 0, true, true, false},
      {"the light style's full fog list", true, maco::kFogModeFull, 0, true, false, true},
      {"full mode without the light style's list", true, maco::kFogModeFull, 0, false, false, false},
      {"bit off again", false, maco::kFogModePlane, 2, false, false, false},
  };
  for (const auto& f : kFrames) {
    SCOPED_TRACE(f.what);
    uint32_t& flags = context->Settings().frame_flags;
    flags = f.fogBit ? (flags | vitrel::kPipelineFlagFog) : (flags & ~vitrel::kPipelineFlagFog);
    states->SetInt(vitrel::kIntStateFogType, f.mode);
    FogSettings settings;
    settings.fogType = f.fogType;
    if (f.styledLists) {
      settings.planeFogParams[key].push_back(styled);
      settings.fogLists[key].push_back(styledFull);
    }
    tables.SetFogSettings(settings);
    values.fog_depth_enabled = 1.0f;
    values.fog_color_enabled[3] = 1.0f;
    maco::SkyFogFrame inputs;
    ASSERT_TRUE(source.GetSkyFogFrame(&inputs));
    EXPECT_EQ(f.fogBit, inputs.fogOn);
    EXPECT_EQ(f.mode, inputs.fogMode);
    EXPECT_EQ(f.fogType, inputs.defaultFogMode);
    layout();
    EXPECT_EQ(f.plane, states->GetBool(vitrel::kBoolStateFogPlane));
    if (f.plane) {
      EXPECT_FLOAT_EQ(f.styledLists ? styled.paramA : builtin->paramA,
                      states->GetFloat(vitrel::kFloatStateFogPlaneDistance));
      EXPECT_FLOAT_EQ(f.styledLists ? styled.paramB : builtin->paramB,
                      states->GetFloat(vitrel::kFloatStateFogPlaneOpacity));
      EXPECT_EQ(f.styledLists ? styled.kind : builtin->kind, states->GetInt(vitrel::kIntStateFogPlaneTexture));
    }
    if (f.fullFog) {
      EXPECT_EQ(1.0f, values.fog_color_enabled[3]);
      EXPECT_FLOAT_EQ(0.125f, values.fog_color_enabled[0]);
      EXPECT_EQ(1.0f, values.fog_depth_enabled);
    } else if (!f.plane) {
      // The fog switches of the pipeline are cleared.
      EXPECT_EQ(0.0f, values.fog_depth_enabled);
      EXPECT_EQ(0.0f, values.fog_color_enabled[3]);
      EXPECT_EQ(0.0f, values.fog_height_enabled);
    }
  }

  // A sky switch fades the fog plane from the previous sky's record: day to
  // night, half-way after 1000 of the 2000 ms, then night alone.
  int64_t nowMs = 1000000;
  env->SetMicrosClock([&nowMs]() { return nowMs * 1000; });
  states->SetBool(vitrel::kBoolStateSkyMix, true);
  context->Settings().frame_flags |= vitrel::kPipelineFlagFog;
  states->SetInt(vitrel::kIntStateFogType, maco::kFogModePlane);
  tables.SetFogSettings(FogSettings());
  maco::MapModeState night;
  night.mapTime = 1;
  env->UpdateMapModeState(night);
  ASSERT_TRUE(env->IsMixRunning());
  const int32_t nightKey = env->GetCurrentSkyType() - 1;
  const maco::PlaneFogRow* nightRow = nullptr;
  for (const maco::PlaneFogRow& row : maco::kPlaneFogRows) {
    if (row.key == nightKey && nightRow == nullptr) nightRow = &row;
  }
  ASSERT_NE(nullptr, nightRow);
  ASSERT_NE(builtin->paramB, nightRow->paramB);
  nowMs += 1000;
  env->SyncMixState();
  ASSERT_FLOAT_EQ(0.5f, env->GetMixProgress());
  layout();
  EXPECT_FLOAT_EQ(builtin->paramB + (nightRow->paramB - builtin->paramB) * 0.5f,
                  states->GetFloat(vitrel::kFloatStateFogPlaneOpacity));
  EXPECT_EQ(nightRow->kind, states->GetInt(vitrel::kIntStateFogPlaneTexture));
  nowMs += 1100;
  env->SyncMixState();
  layout();
  EXPECT_FLOAT_EQ(nightRow->paramB, states->GetFloat(vitrel::kFloatStateFogPlaneOpacity));
  // Back to the day without a fade.
  states->SetBool(vitrel::kBoolStateSkyMix, false);
  env->UpdateMapModeState(maco::MapModeState());
  ASSERT_EQ(key + 1, env->GetCurrentSkyType());

  // The view's own fog layout (layout 263) hands its results on when the
  // layout pass ends, without a further frame.
  vitrel::SmartPtr<vitrel::LayoutNode> node = render_->GetLayoutTree()->FindNode(263);
  ASSERT_NE(nullptr, dynamic_cast<maco::MapSkyFogLayout*>(node.Get()));
  context->Settings().frame_flags |= vitrel::kPipelineFlagFog;
  states->SetInt(vitrel::kIntStateFogType, -1);
  FogSettings planeSettings;
  planeSettings.fogType = maco::kFogModePlane;
  tables.SetFogSettings(planeSettings);
  states->SetBool(277, false);
  render_->GetLayoutTree()->Layout();
  EXPECT_TRUE(states->GetBool(vitrel::kBoolStateFogPlane));
  EXPECT_FLOAT_EQ(builtin->paramB, states->GetFloat(vitrel::kFloatStateFogPlaneOpacity));
  view->SetMainPipeline(own != nullptr ? nullptr : view->GetMainPipeline());
}

// A new map mode state of the view reaches the environment scene in the
// next logic frame (the frame's runtime-state step), not only at the
// scene's own timed check; an unchanged one is not handed on again.
TEST_F(MapCoreStartupTest, TheSkyTakesANewMapModeStateInTheNextFrame) {
  CZvOrvoFramework* fw = Make();
  fw->Create();
  fw->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
  ASSERT_EQ(vitrel::kFrameworkRunning, render_->GetLifeState());
  maco::EnvScene* env = maco::FindEnvScene(render_.get());
  ASSERT_NE(nullptr, env);
  veld::MapModeState day;
  veld::MapModeState night;
  night.mapTime = 1;

  fw->GetUserParameter()->setMapModeState(day);
  fw->UpdateRuntimeState();
  EXPECT_EQ(maco::kSkyDay, env->GetCurrentSkyType());
  fw->GetUserParameter()->setMapModeState(night);
  fw->UpdateRuntimeState();
  EXPECT_EQ(maco::kSkyNight, env->GetCurrentSkyType());
  EXPECT_EQ(maco::kSkyDay, env->GetPreviousSkyType());

  env->UpdateMapModeState(day);
  fw->UpdateRuntimeState();
  EXPECT_EQ(maco::kSkyDay, env->GetCurrentSkyType()) << "the view's state did not change";
}

TEST_F(MapCoreStartupTest, ServerEndpointsReachThePlugins) {
  for (const char* base : {"https://ozk.test/api", ""}) {
    SCOPED_TRACE(base);
    StartupTestSettings settings;
    settings.values["ozk.m5"] = base;
    // The framework reads the hosts of the process-wide relay as well: while
    // it is made, the relay answers this test's settings, not the hosts an
    // earlier view of the process set.
    lbs::network::NetworkServiceManager::instance()->setDelegate(&settings);
    CZvOrvoFramework* fw = Make();
    fw->GetUserServices()->innerEnv.InitWithSettings(&settings, dir_);
    fw->Create();
    lbs::network::NetworkServiceManager::instance()->setDelegate(nullptr);
    fw->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
    const std::string stored = base[0] != '\0' ? std::string(base) + "/" : std::string();
    vitrel::SmartPtr<maco::MapCorePluginService> indoor = Service("senior_indoor", maco::kIndoorMapInterface);
    ASSERT_TRUE(indoor);
    if (stored.empty()) {
      EXPECT_TRUE(indoor->GetAuthUrls().empty());
    } else {
      EXPECT_EQ(std::vector<std::string>{stored + "ws/transfer/auth/map/indoor_maps"}, indoor->GetAuthUrls());
    }
    EXPECT_TRUE(indoor->GetServerUrls().empty());
    for (const char* plugin : {"common", "indoor_parking"}) {
      vitrel::SmartPtr<maco::MapCorePluginService> server = Service(plugin, maco::kServerAddressInterface);
      ASSERT_TRUE(server);
      EXPECT_EQ(std::vector<std::string>{stored}, server->GetServerUrls()) << plugin;
    }
    // The car park's base URL reaches the car park scene's manager, which
    // sends its parking status requests under it (none while it is empty).
    auto* parking = dynamic_cast<maco::IndoorParkingScene*>(
        render_->GetSceneManager()->FindScene(maco::kIndoorParkingSceneType).Get());
    ASSERT_NE(nullptr, parking);
    ASSERT_NE(nullptr, parking->GetParkingManager());
    EXPECT_EQ(stored, parking->GetParkingManager()->parking_server_url);
    framework_.reset();
  }
}

TEST_F(MapCoreStartupTest, ServiceSlotsAndIntegerPairs) {
  CZvOrvoFramework* fw = Make();
  CZvUserParamServices* services = fw->GetUserServices();
  services->intPairs = {{1, 2}, {3, 4}, {-5, 6}};
  fw->Create();
  fw->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
  vitrel::SmartPtr<maco::MapCorePluginService> common = Service("common", maco::kPairRegistrationInterface);
  ASSERT_TRUE(common);
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{2, 1}, {4, 3}, {6, -5}}), common->GetPairs());

  EXPECT_EQ(Service("senior_indoor", maco::kIndoorMapInterface).Get(), services->serviceSlots[kFwSlotIndoorMap].Get());
  EXPECT_EQ(Service("indoor_parking", maco::kIndoorMapInterface).Get(),
            services->serviceSlots[kFwSlotIndoorParking].Get());
  EXPECT_EQ(nullptr, services->serviceSlots[kFwSlotThird].Get());
  EXPECT_EQ(Service("vmcross", maco::kVmcrossInterface).Get(), services->serviceSlots[kFwSlotVmcross].Get());
  EXPECT_NE(nullptr, services->serviceSlots[kFwSlotVmcross].Get());
  for (int32_t slot = 4; slot < kFwServiceSlots; ++slot) EXPECT_EQ(nullptr, services->serviceSlots[slot].Get());
  EXPECT_EQ(fw, fw->GetViewControlers()->GetLabelControler()->GetBoundFramework());

  fw->Destroy();
  for (int32_t slot = 0; slot < kFwServiceSlots; ++slot) EXPECT_EQ(nullptr, services->serviceSlots[slot].Get());
}

TEST_F(MapCoreStartupTest, TileCachesOfA1080x1920Screen) {
  render_->GetStateMachine()->SetFloat(vitrel::kFloatStateCacheFactor, 1.0f);
  CZvOrvoFramework* fw = Make();
  fw->GetUserParameter()->getCameraControlSet()->mapCamera()->setViewport(0, 0, 1080, 1920, 1.0f);
  fw->Create();
  fw->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());

  struct Expect {
    const char* plugin;
    int32_t capacity;
    uint32_t second;
    std::vector<int32_t> ruleTypes;
  };
  const Expect expected[] = {{"road", 54, 324, {2, 5}}, {"subway", 54, 0, {38}},
                             {"building", 54, 0, {19}}, {"standard", 54, 0, {1}},
                             {"poi", 54, 0, {}},        {"dom", 680, 0, {maco::kKeepRuleAnyType}}};
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.plugin);
    vitrel::SmartPtr<maco::TileCache> cache = Cache(e.plugin);
    ASSERT_TRUE(cache);
    EXPECT_EQ(e.capacity, cache->GetCapacity());
    EXPECT_EQ(e.second, cache->GetSecondCapacity());
    EXPECT_EQ(e.ruleTypes, cache->GetKeepRuleTypes());
  }
  // The caches are the plugins' own: the scenes' tile sources trim by them.
  for (const auto& bound : {std::make_pair(1, "standard"), std::make_pair(2, "road"), std::make_pair(3, "poi")}) {
    SCOPED_TRACE(bound.second);
    auto* scene = dynamic_cast<maco::MapCoreScene*>(render_->GetSceneManager()->FindScene(bound.first).Get());
    ASSERT_NE(nullptr, scene);
    ASSERT_NE(nullptr, scene->GetSource());
    EXPECT_EQ(Cache(bound.second).Get(), scene->GetSource()->GetTileCache());
  }

  // The installed rules read this view: building's rule B keeps an entry at
  // 0.7 of its limit, road's rule A does not; while the map state is 22
  // every rule keeps every entry.
  maco::TileCacheEntry entry;
  entry.usedCount = 7;
  entry.limit = 10;
  EXPECT_TRUE(Cache("building")->ShouldKeep(&entry, 19));
  EXPECT_FALSE(Cache("building")->ShouldKeep(&entry, 2));  // no rule for that type
  EXPECT_FALSE(Cache("road")->ShouldKeep(&entry, 2));
  EXPECT_FALSE(Cache("dom")->ShouldKeep(&entry, 77));
  veld::MapModeState state;
  state.mapState = 22;
  fw->GetMapOperations()->UpdateMapModeState(state);
  EXPECT_TRUE(Cache("road")->ShouldKeep(&entry, 5));
  EXPECT_TRUE(Cache("dom")->ShouldKeep(&entry, 77));
  EXPECT_FALSE(Cache("poi")->ShouldKeep(&entry, 1));  // no rules at all
}

}  // namespace
