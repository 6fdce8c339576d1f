// The render and state machine controllers of a per-view framework over
// its own render framework with the built-in map configuration: the fade
// transition in the render framework's registry, the globe switch on the
// 2D layout nodes, scene enables and the mask reaching the common scene,
// the POI-filter and dynamic-scale switches, the layer switches and the
// level-of-detail distances.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "labels/manager/filters/label_filter_constants.h"
#include "labels/manager/filters/poi_filter_set.h"
#include "labels/manager/labels_manager.h"
#include "map_base/common/common_scene.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/layout/lod_distance_controler.h"
#include "map_base/core/param/core_camera_angles.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_modules/base_api/state_machine_controller.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view_framework/controllers/zv_fade_transition_controler.h"
#include "map_modules/framework/view_framework/controllers/zv_lod_controler.h"
#include "map_modules/framework/view_framework/controllers/zv_render_controler.h"
#include "map_modules/framework/view_framework/controllers/zv_view_controlers.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "map_modules/framework/view_framework/zv_runtime_state.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_node.h"
#include "render/framework/layout/layout_pass.h"
#include "render/framework/scenes/scene.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/system/tests/render_system_stub.h"

namespace {

class ViewControlerLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    render_ = std::make_unique<vitrel::Framework>();
    render_->GetStateMachine()->SetupEntries();
    CZvFrameworkStartParam start;
    start.engineId = 33;
    framework_ = std::make_unique<CZvOrvoFramework>(start, "", render_.get(), nullptr);
  }
  void TearDown() override {
    if (started_) {
      framework_->Shut();
      framework_->Destroy();
    }
    framework_.reset();
    render_.reset();
  }
  void Start() {
    framework_->Create();
    framework_->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
    started_ = true;
  }
  vitrel::StateMachine* states() { return render_->GetStateMachine(); }

  std::unique_ptr<vitrel::Framework> render_;
  std::unique_ptr<CZvOrvoFramework> framework_;
  bool started_ = false;
};

TEST_F(ViewControlerLinksTest, TheFadeIsTheRenderFrameworksRegistryObject) {
  vitrel::SmartPtr<vitrel::RegistryObject> object = vitrel::ServiceTable(render_.get()).Find(kFadeTransitionService);
  auto* fade = dynamic_cast<FadeTransitionControler*>(object.Get());
  ASSERT_NE(nullptr, fade);
  EXPECT_EQ(fade, framework_->GetControlerRegistry()->FindAs<FadeTransitionControler>(kControlerFadeTransition));
  // Advanced by the registry's frame update only while bool 42 is set.
  fade->StartFadeOut(0);
  render_->GetObjectRegistry()->UpdateAll(0);
  EXPECT_FALSE(fade->IsIdle());
  states()->SetBool(vitrel::kBoolStateAdvanceFadeTransition, true);
  render_->GetObjectRegistry()->UpdateAll(0);
  EXPECT_TRUE(fade->IsIdle());
  EXPECT_FLOAT_EQ(0.0f, fade->GetProgress());
}

TEST_F(ViewControlerLinksTest, ControllersReachTheLayoutNodesAndScenes) {
  Start();
  veld::CStateMachineController* controller = framework_->GetViewControlers()->GetStateMachineController();
  ASSERT_NE(nullptr, controller);
  ASSERT_TRUE(controller->RegisterObservers());
  vitrel::LayoutTree* tree = render_->GetLayoutTree();
  for (int32_t id : {veld::kSmcLayoutNodeMap2D, veld::kSmcLayoutNodeBase2D, veld::kSmcLayoutNodeTop2D}) {
    ASSERT_TRUE(tree->FindNode(id)) << id;
  }
  states()->SetBool(vitrel::kBoolStateGlobe, true);
  for (int32_t id : {veld::kSmcLayoutNodeMap2D, veld::kSmcLayoutNodeBase2D, veld::kSmcLayoutNodeTop2D}) {
    EXPECT_FALSE(tree->FindNode(id)->GetDispatch()) << id;
  }
  states()->SetBool(vitrel::kBoolStateGlobe, false);
  for (int32_t id : {veld::kSmcLayoutNodeMap2D, veld::kSmcLayoutNodeBase2D, veld::kSmcLayoutNodeTop2D}) {
    EXPECT_TRUE(tree->FindNode(id)->GetDispatch()) << id;
  }

  // The common scene follows bool 99, and its mask layer the mask.
  CZvRenderControler* render = framework_->GetViewControlers()->GetRenderControler();
  vitrel::SmartPtr<vitrel::Scene> common = render_->GetSceneManager()->FindScene(kRenderSceneCommon);
  ASSERT_TRUE(common);
  ASSERT_NE(nullptr, common->GetSwitches());
  for (bool on : {false, true}) {
    states()->SetBool(maco::kBoolStateShowCommon, on);
    render->UpdateSceneState();
    EXPECT_EQ(on, common->GetSwitches()->IsShown()) << on;
  }
  maco::MaskInfo* mask = maco::CommonScene::GetMaskInfo(dynamic_cast<maco::CommonScene*>(common.Get()));
  if (mask != nullptr) {
    render->SetShowMask(true);
    EXPECT_EQ(1, mask->show);
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    render->SetMaskColor(colour);
    EXPECT_FLOAT_EQ(0.5f, mask->rgba[1]);
  }
}

// The layer switches are the user's: a view whose map core has not made its
// scenes yet has drawn nothing, so it is not complete (a missing tile group
// is not ready), however few of its layer states are on.
TEST_F(ViewControlerLinksTest, AViewWithoutItsScenesIsNotComplete) {
  framework_->Create();
  started_ = true;
  CZvRenderControler* render = framework_->GetViewControlers()->GetRenderControler();
  ASSERT_NE(nullptr, render);
  ASSERT_FALSE(render_->GetSceneManager()->FindScene(kRenderSceneStandard));
  EXPECT_FALSE(render->CheckRenderAllComplete());
  EXPECT_FALSE(states()->GetBool(vitrel::kBoolStateStartFinished));
}

// Map state 100 reaches the label scene's POI filter set, and map state 107
// the current camera control.
TEST_F(ViewControlerLinksTest, ThePoiFilterAndDynamicScaleSwitchesReachTheirOwners) {
  Start();
  ASSERT_TRUE(framework_->GetViewControlers()->GetStateMachineController()->RegisterObservers());
  CZvLabelControler* labels = framework_->GetViewControlers()->GetLabelControler();
  ASSERT_NE(nullptr, labels);
  veld::PoiFilterSet* filters = labels->GetPoiFilterSet();
  ASSERT_NE(nullptr, filters);
  ASSERT_EQ(filters, labels->GetLabelsManager() != nullptr
                         ? labels->GetLabelsManager()->Filters().FindFilter(veld::kLabelFilterTypePoiSet)
                         : nullptr);
  CZvCameraControlSet* cameras = framework_->GetUserParameter()->getCameraControlSet();
  ASSERT_NE(nullptr, cameras);
  ASSERT_NE(nullptr, cameras->current());
  for (bool on : {true, false}) {
    states()->SetBool(vitrel::kBoolStateShowPoiFilter, on);
    EXPECT_EQ(on, filters->GetDisplayFlag()) << on;
    states()->SetBool(vitrel::kBoolStateDynamicScale, on);
    EXPECT_EQ(on, cameras->current()->param().dynamicScale) << on;
  }
}

// The layer switches are the runtime state's layer filter: all on while it
// is off, else only the allowed layers. A user who switched the polygon,
// landmark and indoor layers off does not wait for their scenes.
TEST_F(ViewControlerLinksTest, TheLayerSwitchesFollowTheLayerFilter) {
  Start();
  CZvViewControlerLinks* links = framework_->GetViewControlers()->GetControlerLinks();
  ASSERT_NE(nullptr, links);
  // Before the first logic frame there is no filter.
  ASSERT_EQ(nullptr, framework_->GetRuntimeState());
  EXPECT_TRUE(links->IsLayerOn(kRenderLayerPolygon));
  framework_->UpdateRuntimeState();
  ASSERT_NE(nullptr, framework_->GetRuntimeState());
  maco::RuntimeStateTables& tables = framework_->GetRuntimeState()->GetTables();

  struct Case {
    const char* name;
    bool filterOn;
    std::vector<uint8_t> allowed;  // by layer number
    bool polygon, landmark, indoor;
  };
  std::vector<uint8_t> onlyPolygon(kRenderLayerIndoor + 1, 0);
  onlyPolygon[kRenderLayerPolygon] = 1;
  std::vector<uint8_t> landmarkAndIndoor(kRenderLayerIndoor + 1, 0);
  landmarkAndIndoor[kRenderLayerLandmark] = 1;
  landmarkAndIndoor[kRenderLayerIndoor] = 1;
  const Case cases[] = {
      {"filter off", false, {}, true, true, true},
      {"only polygons", true, onlyPolygon, true, false, false},
      {"landmarks and indoor", true, landmarkAndIndoor, false, true, true},
      {"nothing allowed", true, {}, false, false, false},
  };
  for (const Case& c : cases) {
    tables.layerFilterOn = c.filterOn;
    tables.allowedLayers = c.allowed;
    EXPECT_EQ(c.polygon, links->IsLayerOn(kRenderLayerPolygon)) << c.name;
    EXPECT_EQ(c.landmark, links->IsLayerOn(kRenderLayerLandmark)) << c.name;
    EXPECT_EQ(c.indoor, links->IsLayerOn(kRenderLayerIndoor)) << c.name;
  }
}

// The view's LOD controller drives the map core's distance controller that
// the layout rules find in the render framework's registry: the records
// become its two sets, and each update follows the current camera.
TEST_F(ViewControlerLinksTest, TheLodRecordsDriveTheDistanceControlerOfTheLayoutRules) {
  framework_->GetUserParameter()->getCameraControlSet()->mapCamera()->setViewport(0, 0, 400, 600, 1.0f);
  framework_->Create();
  started_ = true;
  maco::LodControler* lod = framework_->GetControlerRegistry()->FindAs<maco::LodControler>(kControlerLod);
  ASSERT_NE(nullptr, lod);
  vitrel::SmartPtr<maco::LodDistanceControler> distances = maco::LodDistanceControler::Find(render_.get());
  ASSERT_TRUE(distances);
  EXPECT_EQ(lod->GetDistances(), distances.Get());
  EXPECT_FALSE(distances->IsUpdatesEnabled());

  maco::LodRecord precision;
  precision.enable = true;
  precision.lod1 = 0.5f;
  precision.lod2 = 0.25f;
  precision.minPitch = 30.0f;
  maco::LodRecord display;
  display.enable = true;
  display.minLevel = 12.0f;
  display.maxLevel = 18.0f;
  lod->SetLodConfig(precision, display);
  ASSERT_TRUE(distances->IsUpdatesEnabled());
  const maco::LodDistanceSet& set0 = distances->GetSet(maco::kLodSetTag);
  EXPECT_EQ(1, set0.enabled);
  EXPECT_FLOAT_EQ(0.5f, set0.near_fraction);
  EXPECT_FLOAT_EQ(0.25f, set0.far_fraction);
  EXPECT_FLOAT_EQ(30.0f, set0.min_elevation_degrees);
  const maco::LodDistanceSet& set1 = distances->GetSet(maco::kLodSetFilter);
  EXPECT_FLOAT_EQ(12.0f, set1.min_zoom);
  EXPECT_FLOAT_EQ(18.0f, set1.max_zoom);

  // A flat view is in no set.
  CZvMapCameraControl* camera = framework_->GetUserParameter()->getCameraControlSet()->current();
  ASSERT_NE(nullptr, camera);
  camera->setZoomLevel(17.0f);
  camera->setPitch(0.0f);
  camera->recalculate();
  ASSERT_TRUE(lod->IsChanged());
  lod->Update();
  EXPECT_EQ(0, distances->GetResult(maco::kLodSetTag).active);
  EXPECT_EQ(0, distances->GetResult(maco::kLodSetFilter).active);

  // Tilted by 50 degrees at zoom 17 the view is in both sets: the update
  // computes ground distances, the near one short of the far one (the near
  // row lies further down the screen, nearer the camera).
  // (The render camera is tilted itself: the view's pitch limits need the
  // profile's level tables.)
  maco::MapCoreCamera* render = camera->getRenderCamera();
  render->SetOrbit(0.0f, 50.0f, 0.0f, render->GetCameraDistance());
  ASSERT_NEAR(50.0f, maco::CameraElevationDegrees(*render), 1e-3f);
  lod->Update();
  EXPECT_FALSE(lod->IsChanged());
  for (int32_t set : {maco::kLodSetTag, maco::kLodSetFilter}) {
    const maco::LodDistanceResult& result = distances->GetResult(set);
    ASSERT_EQ(1, result.active) << set;
    EXPECT_LT(result.near_distance, result.far_distance) << set;
    EXPECT_GT(result.near_distance, 0.0f) << set;
  }
  // Outside the display set's zoom range only the precision set stays on.
  camera->setZoomLevel(18.5f);
  lod->Update();
  EXPECT_EQ(1, distances->GetResult(maco::kLodSetTag).active);
  EXPECT_EQ(0, distances->GetResult(maco::kLodSetFilter).active);
  // A viewport change recomputes on the next update.
  lod->MarkDirty();
  EXPECT_TRUE(lod->IsChanged());
  const int32_t recomputed = lod->GetRecomputeCount();
  lod->Update();
  EXPECT_FALSE(lod->IsChanged());
  EXPECT_EQ(recomputed + 1, lod->GetRecomputeCount());
}

// The render device information: invalid until the render system is
// initialised; the context type is the view's render-system kind.
TEST_F(ViewControlerLinksTest, TheDeviceInformationComesFromTheRenderSystem) {
  CZvViewControlerLinks* links = framework_->GetViewControlers()->GetControlerLinks();
  ASSERT_NE(nullptr, links);
  framework_->SetRenderSystemKind(kRenderContextTypeEs3);
  EXPECT_EQ(kRenderContextTypeEs3, links->GetGlContextType());
  int32_t type = -1;
  int32_t minor = -1;
  EXPECT_FALSE(links->GetDeviceInfo(&type, &minor));
  vitrel::SmartPtr<vitrel::testing_support::BareRenderSystem> system =
      vitrel::MakeSmart<vitrel::testing_support::BareRenderSystem>();
  render_->SetRenderSystem(system.Get());
  EXPECT_FALSE(links->GetDeviceInfo(&type, &minor));
  ASSERT_TRUE(system->Initialize(nullptr, 0));
  system->SetContextVersion(vitrel::kRenderSystemGLES3, 2);
  framework_->SetRenderSystemKind(kRenderContextTypeA);
  ASSERT_TRUE(links->GetDeviceInfo(&type, &minor));
  EXPECT_EQ(kRenderContextTypeA, type);
  EXPECT_EQ(2, minor);
  render_->SetRenderSystem(nullptr);
}

}  // namespace
