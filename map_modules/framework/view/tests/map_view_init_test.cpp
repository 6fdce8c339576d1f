// A map view between construction and its first frame: the configuration
// pass, the one-time GL-side initialisation, the mode state it starts with,
// the shared text-texture size, the smart-map decision and the profile name.
#include <gtest/gtest.h>

#include <string>

#include "collision/mediator/collision_line_sources.h"
#include "devkit/fixture/fixture_smartmap.h"
#include "glyph/resource/map_texture_cache.h"
#include "labels/card_info/label_style_provider.h"
#include "labels/point/standard_card_labels.h"
#include "labels/point/view_label_component.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_table.h"
#include "map_data/sqlite/sqlite_blob_storage.h"
#include "map_modules/base_api/device_perf_config.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/collision/controller/smart_map_collision_mediator.h"
#include "map_modules/config/zv_map_core_startup.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/collision/map_collision_view_host.h"
#include "map_modules/framework/view/frame/fluency_statistics.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_business_target.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/smart/map_view_smart_controller.h"
#include "map_modules/framework/view/style/map_style.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "map_modules/framework/view_framework/zv_smart_component_factory.h"
#include "overlay/core/i_map_overlay_scene_interface.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "qtk/tests/temp_dir.h"
#include "render/base/state_machine.h"
#include "render/gles/tests/egl_test_support.h"
#include "render/pipeline/base_view.h"
#include "smartmap/dynamic_scene.h"
#include "smartmap/service/smart_map_controller.h"
#include "smartmap/smart_map_helper.h"
#include "style/framework/default_style_set.h"
#include "style/framework/style_framework_constants.h"
#include "style/framework/zv_style_framework.h"
#include "style/service/style_resource_utils.h"

namespace {

using egl_test::LogCollector;

// A view on a base view with a running framework (no device needed).
class MapViewInitTest : public ::testing::Test {
 protected:
  // Every view of a test sits on this one base view, so views of the same test share its state
  // machine. The entries are set up before Init, and the later state reads and writes rest on
  // them. The numbers are chosen to be recognised again: engine id 4, thread ids 11 and 22 and
  // density 2.0 come back in the expectations below.
  void SetUp() override {
    base_ = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
    states()->SetupEntries();
    ASSERT_TRUE(base_->Init());
    param_.engineId = 4;
    param_.screenWidth = 720;
    param_.screenHeight = 1280;
    param_.width = 720;
    param_.height = 1280;
    param_.glThreadId = 11;
    param_.logicThreadId = 22;
    attr_.dpi = 320;
    attr_.density = 2.0f;
  }
  void TearDown() override {
    // Views are locals of the test bodies, so they are destroyed before this runs; the base view
    // is shut down first and only then released.
    base_->Shutdown();
    base_ = nullptr;
  }

  // Goes through the base view's framework each time, so it must not be called once TearDown has
  // cleared base_.
  vitrel::StateMachine* states() { return base_->GetFramework()->GetStateMachine(); }
  // Builds a view from param_ and attr_ as they stand at the call. A test that needs a main view,
  // an extend config or another logic thread must therefore change param_ first. The view gets
  // pointers to the fixture's members, which outlive it.
  vitrel::SmartPtr<veld::CMapView> NewView() {
    return vitrel::SmartPtr<veld::CMapView>::Adopt(
        new veld::CMapView(base_.Get(), nullptr, &attr_, &param_, &resources_, nullptr, nullptr, nullptr));
  }
  // Answers how many messages of the given type the view's business facet has sent so far. The
  // cast relies on kFacetBusinessData being answered by CMapBusinessDataOperatorImpl. The facet
  // comes with a reference the caller must give back, so the count is read before Release.
  static int32_t Sent(veld::CMapView* view, int32_t type) {
    veld::IInterfaceBase* facet = view->getInterfaceInner(veld::kFacetBusinessData);
    int32_t count = static_cast<veld::CMapBusinessDataOperatorImpl*>(facet)->getSentCount(type);
    facet->Release();
    return count;
  }

  vitrel::SmartPtr<vitrel::BaseView> base_;
  veld::MapViewInitParam param_;
  veld::DeviceAttr attr_;
  veld::MapViewResourceManager resources_;
};

TEST_F(MapViewInitTest, InitMapStateAndResRunsOnce) {
  vitrel::SmartPtr<veld::CMapView> view = NewView();
  vitrel::SmartPtr<CMapStyle> style = vitrel::MakeSmart<CMapStyle>();
  // The style is attached before the initialisation, which is what finishes it: isFinished is
  // checked after the call below.
  view->parts().styling.setMapStyle(style.Get());
  // The document the init task hands over; the view's resource directory
  // (none here) has no document of its own.
  std::string builtinDocument = CZvViewHostSettings::GetBuiltinMapConfig();
  view->parts().setup.InitMapStateAndRes(builtinDocument);

  // isReady is the gate for the rest: the texture and resource caches compared below belong to a
  // view whose resources have been made.
  ASSERT_TRUE(view->parts().resources.isReady());
  EXPECT_TRUE(view->getFramework()->IsCreated());
  EXPECT_EQ(builtinDocument, view->getFramework()->GetHostSettings()->GetConfigDocument());
  EXPECT_EQ("", view->getFramework()->GetHostSettings()->GetConfigPath());
  EXPECT_LT(0, view->getFramework()->GetPluginRegistry()->Count());
  // The host value is the logic thread id from SetUp, 22, widened to 64 bits.
  EXPECT_EQ(static_cast<uint64_t>(22), view->getFramework()->GetHostSettings()->GetHostValue());
  zrc::MapTextureCache* textures = view->getTextureCache();
  ASSERT_NE(nullptr, textures);
  EXPECT_TRUE(textures->IsInitialised());
  // The textures register with the view framework's texture resources.
  EXPECT_EQ(view->getFramework()->GetTextureResourceManager(), textures->GetTextureResourceManager());
  // The inner map environment must show the same cache objects as the view itself, not a second
  // set, so the pointers are compared.
  EXPECT_EQ(textures, view->getInnerMapEnv()->getTextureCache());
  EXPECT_EQ(view->parts().resources.getResourceCache(), view->getInnerMapEnv()->getResourceCache());
  EXPECT_TRUE(style->isFinished());
  EXPECT_EQ(1, Sent(view.Get(), 65));  // card resources of a view that is not the main view

  // The second call brings a different document, so a repeated pass would show up in three places:
  // a new texture cache, a changed configuration document, or a second message 65. All three must
  // stay as the first call left them.
  std::string otherDocument = "<mapconfig/>";
  view->parts().setup.InitMapStateAndRes(otherDocument);
  EXPECT_EQ(textures, view->getTextureCache());
  EXPECT_EQ(builtinDocument, view->getFramework()->GetHostSettings()->GetConfigDocument());
  EXPECT_EQ(1, Sent(view.Get(), 65));

  // A bare view has no framework: nothing happens.
  veld::CMapView bare(9);
  bare.parts().setup.InitMapStateAndRes(builtinDocument);
  EXPECT_FALSE(bare.parts().resources.isReady());
  EXPECT_EQ(nullptr, bare.getTextureCache());
}

// The view's standard cards take their labels from the view's point
// labels, over the same label styles; a bare view has none to offer.
TEST_F(MapViewInitTest, StandardCardsGetTheirLabelsFromTheViewsPointLabels) {
  vitrel::SmartPtr<veld::CMapView> view = NewView();
  vitrel::SmartPtr<CMapStyle> style = vitrel::MakeSmart<CMapStyle>();
  view->parts().styling.setMapStyle(style.Get());
  std::string document = CZvViewHostSettings::GetBuiltinMapConfig();
  view->parts().setup.InitMapStateAndRes(document);
  ASSERT_TRUE(view->parts().resources.isReady());
  veld::ViewPointLabels* labels = view->getFramework()->GetPointLabels();
  ASSERT_NE(nullptr, labels);
  ASSERT_NE(nullptr, labels->GetCardLabels());
  // The cast turns the concrete card labels into the interface type before comparing, so that both
  // sides are addresses of the same base part.
  EXPECT_EQ(static_cast<veld::IStandardCardLabels*>(labels->GetCardLabels()), view->getStandardCardLabels());

  // A card of the view whose style is not a label style gets no label.
  auto item = vitrel::MakeSmart<veld::CardItemRecord>();
  item->styleMapKey = maco::StyleKeyOf(0x7FFFFFF0, 1);
  EXPECT_FALSE(view->getStandardCardLabels()->createCardLabel(view->GetMapEnv(), *item, 15));
  // A card that names no style (key 0, as the point style overlay's) gets
  // its label from the style the view shows; so does one named by a
  // category the style does not file, whose key stays 0.
  const uint8_t* data = nullptr;
  size_t length = 0;
  // Yields a pointer and a length for the built-in day style. The bytes go straight into the style
  // framework below, because this test gives its CMapStyle no config table.
  ASSERT_TRUE(FindDefaultStyleResource(kDefaultDayBaseStyleName, &data, &length));
  CZvStyleFramework* styles = view->getFramework()->GetViewControlers()->GetStyleFramework();
  ASSERT_NE(nullptr, styles);
  // SetStyleData answers 0 on success. Without a loaded style the cards below that name no style
  // would have nothing to take their label from.
  ASSERT_EQ(
      0, styles->SetStyleData(data, static_cast<int32_t>(length), 0, style_framework::kStyleTypeStaticBase, 1, 1, 0));
  // A fresh record brings the style key back to 0; the earlier one carried a key that was refused.
  item = vitrel::MakeSmart<veld::CardItemRecord>();
  item->text = "Harbour Cafe";
  EXPECT_TRUE(view->getStandardCardLabels()->createCardLabel(view->GetMapEnv(), *item, 15));
  // The same item is used again with only the category added, so the second label differs from the
  // first in that one input.
  item->categoryName = "A100203";
  EXPECT_TRUE(view->getStandardCardLabels()->createCardLabel(view->GetMapEnv(), *item, 15));
  // Making a label does not write a resolved style back into the item: after two successful calls
  // its key is still 0.
  EXPECT_EQ(0u, item->styleMapKey);

  veld::CMapView bare(9);
  EXPECT_EQ(nullptr, bare.getStandardCardLabels());
}

// The map core makes the overlay scene of the configuration document; the
// overlays facet finds it through the view, binds it to its arrays, and an
// overlay removed from the view leaves the store at the frame after.
TEST_F(MapViewInitTest, TheOverlaysFacetFindsTheOverlaySceneAndItPurgesTheStore) {
  vitrel::SmartPtr<veld::CMapView> view = NewView();
  vitrel::SmartPtr<CMapStyle> style = vitrel::MakeSmart<CMapStyle>();
  view->parts().styling.setMapStyle(style.Get());
  std::string builtinDocument;  // empty: the map core's default
  view->parts().setup.InitMapStateAndRes(builtinDocument);
  ASSERT_TRUE(view->parts().resources.isReady());
  veld::IMapOverlaySceneInterface* scene = view->getOverlayScene();
  ASSERT_NE(scene, nullptr);
  // A scene without animated overlays must not keep the view drawing, so a fresh one asks for no
  // continuous frames.
  EXPECT_FALSE(scene->needsContinuousRender());
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> facet = veld::GetMapOverlaysOperator(view.Get());
  ASSERT_TRUE(facet);
  // The count is taken as a baseline, since the test does not assume an empty store. Later checks
  // are relative to it: one more after the add, the same number again after the frame.
  const size_t stored = facet->getStoredOverlayCount();
  veld::MapOverlayWrap overlay = facet->createOverlay(veld::kMapOverlayTypeDefault, true);
  ASSERT_TRUE(overlay);
  facet->addOverlay(overlay);
  EXPECT_EQ(facet->getStoredOverlayCount(), stored + 1);
  facet->removeOverlay(overlay);
  // The test drops its own handle before the frame, so it holds no reference to the removed
  // overlay when the store is counted again.
  overlay = nullptr;
  vitrel::Framework* framework = base_->GetFramework();
  // Logic update first, then the commit, as one frame. The stored count is read only after both,
  // because removeOverlay alone is not expected to shrink the store at once.
  framework->UpdateLogic(0);
  framework->CommitFrame(0);
  EXPECT_EQ(facet->getStoredOverlayCount(), stored);
  // A bare view has no overlay scene.
  veld::CMapView bare(9);
  EXPECT_EQ(bare.getOverlayScene(), nullptr);
}

// Modes 0 and 3 both count as the default as long as time and state are 0, and then nothing is
// sent. One differing value is enough for a message: 0/1/0 differs by time, 1/0/0 by mode, 3/0/5
// by state, and each sends exactly one.
TEST_F(MapViewInitTest, StartModeStateSendsMessage27OnlyWhenNotTheDefault) {
  struct Case {
    int32_t mode, time, state, sent;
  };
  const Case cases[] = {{3, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {1, 0, 0, 1}, {3, 0, 5, 1}, {0, 0, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << "/" << c.time << "/" << c.state);
    // Each row needs a new view, because the initialisation runs once per view and the sent count
    // belongs to the view's own facet.
    vitrel::SmartPtr<veld::CMapView> view = NewView();
    // The current state is read, changed and written back, so the field the cases do not name
    // keeps its value. It has to be in place before the initialisation, which decides on the
    // message.
    veld::MapModeState current = view->getInnerMapEnv()->getCurrentModeState();
    current.mapMode = c.mode;
    current.mapTime = c.time;
    current.mapState = c.state;
    view->getInnerMapEnv()->setCurrentModeState(current);
    std::string builtinDocument;
    view->parts().setup.InitMapStateAndRes(builtinDocument);
    EXPECT_EQ(c.sent, Sent(view.Get(), 27));
  }
}

// The size is read through a static function, so it is shared between views and not kept per view.
// The first view to run initMapState fixes it at 512; the 1024 of the second is not taken over,
// and the third agrees with what is there.
TEST_F(MapViewInitTest, FirstTextTextureSizeWinsAndADifferentOneIsLogged) {
  LogCollector log;
  vitrel::SmartPtr<veld::CMapView> first = NewView();
  first->getFramework()->GetHostSettings()->SetConfigInt(kMapConfigTypeLabel, kMapConfigKeyTextTextureSize, 512);
  vitrel::SmartPtr<veld::CMapView> second = NewView();
  second->getFramework()->GetHostSettings()->SetConfigInt(kMapConfigTypeLabel, kMapConfigKeyTextTextureSize, 1024);
  vitrel::SmartPtr<veld::CMapView> third = NewView();
  third->getFramework()->GetHostSettings()->SetConfigInt(kMapConfigTypeLabel, kMapConfigKeyTextTextureSize, 512);

  // Only the order of these calls decides which size wins; all three views were built and
  // configured before the first of them ran.
  first->parts().setup.initMapState();
  EXPECT_EQ(512, veld::MapViewSetup::GetTextTextureSize());
  second->parts().setup.initMapState();
  third->parts().setup.initMapState();
  EXPECT_EQ(512, veld::MapViewSetup::GetTextTextureSize());
  // The second view logs its own size against the kept one, 1024 != 512.
  EXPECT_EQ(1, log.Count("different config in other mapprofile, TEXTTEXTURE_SIZE=1024 != 512"));
  // The shorter text would match a line about any size, so a count of 1 also shows that the first
  // and the third view, both with 512, logged nothing.
  EXPECT_EQ(1, log.Count("TEXTTEXTURE_SIZE="));
}

// A device side without frame statistics, for the statistics switches.
class InitTestMeasurements : public veld::IFrameMeasurementSource {
 public:
  // Returns no measurement, so the switches can be turned on without any frame being measured.
  std::unique_ptr<veld::IFrameMeasurement> createFrameMeasurement() override { return nullptr; }
  int32_t getDeviceTargetFrameRate() override { return 0; }
};

TEST_F(MapViewInitTest, InitMapStateStoresThreadIdsAndTheMainViewsStatistics) {
  param_.mainView = true;
  vitrel::SmartPtr<veld::CMapView> view = NewView();
  // The configuration is read, changed and set back, so fields not named here keep their values.
  // This happens before initMapState, which carries the values over into the statistics.
  FluencyStatisticsConfig config = view->parts().config.GetFrameworkEnv()->GetCloudRecords().getFluencyConfig();
  config.enableNavigation = true;
  config.gestureMinStatisticeTime = 0.5f;
  config.showMapStatisticeTime = 2.5f;
  view->parts().config.GetFrameworkEnv()->GetCloudRecords().setFluencyConfig(config);
  // The statistics switch on only with a device to measure on.
  InitTestMeasurements device;
  view->parts().frameStep.getFluency().getFluencyStatistics()->setMeasurementSource(&device);
  view->parts().setup.initMapState();

  // The two thread ids travel from the init parameters into the state machine: 11 for the GL
  // thread and 22 for the logic thread.
  EXPECT_EQ(11, states()->GetValue(vitrel::kValueStateGLThread).AsInt64());
  EXPECT_EQ(22, states()->GetValue(vitrel::kValueStateLogicThread).AsInt64());
  // A single configuration pass was counted, and the settings are marked as applied by the same
  // call.
  EXPECT_EQ(1, view->parts().config.GetFrameworkEnv()->getConfigUpdates());
  EXPECT_TRUE(view->parts().config.GetFrameworkEnv()->GetSetupRecord().isSettingsApplied());
  EXPECT_TRUE(view->getFramework()->GetHostSettings()->IsMainView());
  EXPECT_TRUE(view->parts().frameStep.getFluency().getFluencyStatistics()->isNavigationEnabled());
  // Only navigation was switched on in the configuration, so the gesture statistics stay off
  // although a measurement source is present.
  EXPECT_FALSE(view->parts().frameStep.getFluency().getFluencyStatistics()->isGestureAnimationEnabled());
  // The configuration holds seconds while the two limits use different units: 0.5 s becomes 500000
  // microseconds for the gesture, and 2.5 s becomes 2500 milliseconds for showing the map.
  EXPECT_EQ(500000, veld::GetMapFluencyStatisticsTimes().gestureMinMicros);
  EXPECT_EQ(2500, veld::GetMapFluencyStatisticsTimes().showMapMillis);

  // The show-mask state reaches the render controller through its observer.
  states()->SetBool(vitrel::kBoolStateShowMask, true);
  EXPECT_TRUE(view->getFramework()->GetViewControlers()->GetRenderControler()->IsShowMask());
}

TEST_F(MapViewInitTest, ScaleStatesAtInitialisation) {
  vitrel::SmartPtr<veld::CMapView> view = NewView();
  states()->SetFloat(vitrel::kFloatStateTextScale, 3.0f);
  states()->SetFloat(vitrel::kFloatStateUserTextScale, 1.5f);
  std::string builtinDocument;
  view->parts().setup.InitMapStateAndRes(builtinDocument);
  // The text scale after initialisation is the base scale times the user's scale: 2.0, the density
  // from SetUp, times 1.5 gives 3.0.
  EXPECT_FLOAT_EQ(2.0f * 1.5f, states()->GetFloat(vitrel::kFloatStateTextScale));
  // The base is kept in a state of its own without the user's factor, so it stays 2.0.
  EXPECT_FLOAT_EQ(2.0f, states()->GetFloat(vitrel::kFloatStateTextScaleBase));

  vitrel::SmartPtr<veld::CMapView> external = NewView();
  states()->SetFloat(vitrel::kFloatStateTextScale, 3.0f);
  states()->SetBool(vitrel::kBoolStateExternalTextScale, true);
  external->parts().setup.InitMapStateAndRes(builtinDocument);
  EXPECT_FLOAT_EQ(3.0f, states()->GetFloat(vitrel::kFloatStateTextScale));
}

// A main view holds its card resources back: nothing is sent during the initialisation, unlike the
// other views, which send message 65 there. Setting the state to true sends it once, and setting
// it back to false sends nothing more. The count is read straight after SetBool, so the reaction
// happens within that call.
TEST_F(MapViewInitTest, MainViewRunsTheCardResourcesWhenState41Changes) {
  param_.mainView = true;
  vitrel::SmartPtr<veld::CMapView> view = NewView();
  std::string builtinDocument;
  view->parts().setup.InitMapStateAndRes(builtinDocument);
  EXPECT_EQ(0, Sent(view.Get(), 65));
  states()->SetBool(vitrel::kBoolStateStartFinished, true);
  EXPECT_EQ(1, Sent(view.Get(), 65));
  states()->SetBool(vitrel::kBoolStateStartFinished, false);
  EXPECT_EQ(1, Sent(view.Get(), 65));
}

// Views set up on one render framework share its dynamic scene: the scene
// still makes components through its view's factory after the view that
// first set it up is gone.
TEST_F(MapViewInitTest, TheDynamicSceneMakesComponentsAfterTheViewThatMadeItIsGone) {
  constexpr int32_t kDynamicSceneId = 34;
  std::string builtinDocument = CZvViewHostSettings::GetBuiltinMapConfig();
  {
    // The inner block ends the first view's life before the second is made; the base view and its
    // framework stay.
    vitrel::SmartPtr<veld::CMapView> first = NewView();
    first->parts().setup.InitMapStateAndRes(builtinDocument);
    ASSERT_TRUE(first->parts().resources.isReady());
  }
  vitrel::SmartPtr<veld::CMapView> second = NewView();
  builtinDocument = CZvViewHostSettings::GetBuiltinMapConfig();
  second->parts().setup.InitMapStateAndRes(builtinDocument);
  // The scene is looked up by id in the render framework, not through a view, since it belongs to
  // what the views share. The dynamic_cast gives null for a missing scene or one of another type,
  // which the assertion catches.
  auto* dynamic =
      dynamic_cast<smartmap::DynamicScene*>(base_->GetFramework()->GetSceneManager()->FindScene(kDynamicSceneId).Get());
  ASSERT_NE(nullptr, dynamic);
  auto point = vitrel::MakeSmart<veld::PointData>();
  const int32_t id = static_cast<int32_t>(point->getObjectId());
  // A component goes by the object id of its point, so the id the call returns can be predicted,
  // and a lookup with it must find a component of the point kind.
  EXPECT_EQ(id, dynamic->api()->AddPointComponent(point));
  ASSERT_NE(nullptr, dynamic->api()->GetComponent(id));
  EXPECT_EQ(veld::kComponentKindPoint, dynamic->api()->GetComponent(id)->getKind());
  // Removed here so that the same point can be added again below, this time through the interface
  // from the service registry.
  dynamic->api()->RemoveComponent(id);
  // The view's service registry hands out its dynamic scene's interface
  // under the "dynamic" plugin's service id.
  EXPECT_EQ(maco::GetPluginServiceId(smartmap::kDynamicSceneType), smartmap::kDynamicSceneCreatorId);
  // Services are found in the registry by number, so the dynamic scene's id must not coincide with
  // one of the ids listed here.
  for (uint32_t own : {maco::kIndoorMapInterface, maco::kServerAddressInterface, maco::kPairRegistrationInterface,
                       maco::kVmcrossInterface, maco::kTileCacheInterface}) {
    EXPECT_NE(own, smartmap::kDynamicSceneApiInterface);
  }
  vitrel::SmartPtr<smartmap::DynamicSceneApi> api =
      smartmap::FindDynamicSceneApi(second->getFramework()->GetUserServices()->serviceRegistry.get());
  ASSERT_TRUE(api);
  // Adding the same point gives the same id as before, because the id comes from the point and not
  // from a counter.
  EXPECT_EQ(id, api->AddPointComponent(point));
  ASSERT_NE(nullptr, api->GetComponent(id));
  api->RemoveComponent(id);
  EXPECT_FALSE(api->GetComponent(id));
}

TEST_F(MapViewInitTest, SmartMapFollowsState289TheMainViewAndTheExtendConfig) {
  struct Case {
    const char* config;
    bool need;
  };
  // Only the JSON value true under needSmartMap counts. A number such as 1, a missing key, an
  // array at the top, text that is not JSON and an empty string all mean no, without an error.
  const Case needCases[] = {{"", false},
                            {"{\"needSmartMap\":true}", true},
                            {"{\"needSmartMap\":false}", false},
                            {"{\"other\":1}", false},
                            {"{\"needSmartMap\":1}", false},
                            {"not json", false},
                            {"[true]", false}};
  for (const Case& c : needCases) {
    param_.extendConfig = c.config;
    // The temporary view lives until the end of the full statement, long enough for isNeedSmartMap
    // to be asked.
    EXPECT_EQ(c.need, NewView()->parts().setup.isNeedSmartMap()) << c.config;
  }

  struct ServiceCase {
    bool state289, mainView;
    const char* config;
    bool created;
  };
  // The state is a precondition; after it either the main view or the extend config is enough. Row
  // 1 has both of the latter but not the state, so nothing is made. Row 2 passes as main view, row
  // 3 has neither, and row 4 passes through its config alone.
  const ServiceCase serviceCases[] = {{false, true, "{\"needSmartMap\":true}", false},
                                      {true, true, "", true},
                                      {true, false, "", false},
                                      {true, false, "{\"needSmartMap\":true}", true}};
  // The test thread runs the views' logic (their set-up records scenes).
  param_.logicThreadId = orvo_app::CurrentKernelThreadId();
  for (const ServiceCase& c : serviceCases) {
    SCOPED_TRACE(testing::Message() << c.state289 << c.mainView << c.config);
    states()->SetBool(vitrel::kBoolStateSmartMap, c.state289);
    param_.mainView = c.mainView;
    param_.extendConfig = c.config;
    vitrel::SmartPtr<veld::CMapView> view = NewView();
    std::string builtinDocument;
    view->parts().setup.InitMapStateAndRes(builtinDocument);
    veld::MapViewSmartController* smartMap = view->parts().resources.getSmartMap();
    ASSERT_EQ(c.created, smartMap != nullptr);
    if (c.created) {
      // Set up and started: initialised, with its interface and the
      // global scene's configuration recorded for this view.
      smartmap::CZvSmartMapController* controller = smartMap->controller();
      EXPECT_TRUE(controller->isInitialised());
      EXPECT_NE(nullptr, controller->getSmartInterface());
      EXPECT_EQ(4u, smartMap->getEngineId());
      // This reports the extend config only and not whether a smart map exists: for the main view
      // with an empty config the controller is there, yet the answer is false.
      EXPECT_EQ(c.config[0] != '\0', smartMap->isNeedSmartMap());
      // Exactly one scene is recorded after start, the global one, and it carries the view's
      // engine id 4.
      ASSERT_EQ(1u, controller->sceneConfigs().size());
      EXPECT_EQ(smartmap::SmartMapHelper::GlobalSceneKey(), controller->sceneConfigs()[0].sceneKey);
      EXPECT_EQ(4u, controller->sceneConfigs()[0].engineId);
      EXPECT_EQ(smartmap::kSmartClickStoreName, controller->clickStoreName());
      // The scene's Lottie objects count their displays in its frequency
      // cache.
      vitrel::SmartPtr<veld::SmartSceneStyles> styles = veld::SmartSceneStylesOf(view->GetMapEnv());
      ASSERT_TRUE(styles != nullptr);
      // Checked for null first, because the comparison below would also hold for two null caches.
      EXPECT_NE(nullptr, controller->frequencyCache());
      EXPECT_EQ(controller->frequencyCache(), styles->frequencyCache());
    }
  }
}

// A placemark of the smart-map fixture scene: it always has an item.
class FixturePlacemark : public veld::MapComponent {
 public:
  // The key goes into the placemark data, and the mediator test derives the collision id from the
  // same text to find this object again.
  explicit FixturePlacemark(const std::string& key)
      : MapComponent(0,
                     std::make_shared<veld::ComponentResourceHolder>(std::make_shared<veld::PlacemarkData>(key, ""))) {}
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  // Keeps the framework it was handed and reports an item without filling one in, so the test can
  // see that the mediator reached this component and with which framework.
  bool fillCollisionItems(veld::collision::MapCollisionItem*, vitrel::Framework* framework, bool) override {
    lastFramework = framework;
    return true;
  }
  // Stays null until the mediator asks for items, so a later match cannot come from the starting
  // value.
  vitrel::Framework* lastFramework = nullptr;
};

TEST_F(MapViewInitTest, TheSmartMediatorReadsTheComponentsOfTheViewsSmartMap) {
  states()->SetBool(vitrel::kBoolStateSmartMap, true);
  param_.mainView = true;
  vitrel::SmartPtr<veld::CMapView> view = NewView();
  std::string builtinDocument;
  view->parts().setup.InitMapStateAndRes(builtinDocument);
  veld::MapViewSmartController* service = view->parts().resources.getSmartMap();
  ASSERT_NE(nullptr, service);
  auto placemark = std::make_shared<FixturePlacemark>("fixture,poi");
  // Components are handed over per scene name; here one scene holds the one placemark.
  service->setSceneComponents({{"scene", {placemark}}});

  veld::MapCollisionViewHost host(view.Get());
  EXPECT_EQ(service, host.smartMapComponentSource());
  veld::SmartMapCollisionMediator mediator(&host);
  // The sync has to come first: it takes over the components from the view's smart map, and the
  // refresh then asks them for their items. It answers true when there was a service to read from.
  ASSERT_TRUE(mediator.syncSmartComponents());
  mediator.refreshSmartItems(nullptr);
  EXPECT_EQ(placemark.get(),
            mediator.registeredComponent(veld::SmartMapCollisionMediator::collisionIdOf("fixture,poi")));
  // The refresh was given a null argument, yet the placemark received the view's map environment.
  EXPECT_EQ(view->GetMapEnv(), placemark->lastFramework);

  // A view without a smart map offers no service: nothing changes.
  states()->SetBool(vitrel::kBoolStateSmartMap, false);
  // param_ still asks for a main view; the state switched off is enough to leave this view without
  // a smart map.
  vitrel::SmartPtr<veld::CMapView> plain = NewView();
  plain->parts().setup.InitMapStateAndRes(builtinDocument);
  veld::MapCollisionViewHost plainHost(plain.Get());
  EXPECT_EQ(nullptr, plainHost.smartMapComponentSource());
  veld::SmartMapCollisionMediator idle(&plainHost);
  EXPECT_FALSE(idle.syncSmartComponents());
}

// A lane guide the host installs in a view's user parameters.
class FixtureLaneGuide : public veld::LaneGuideProvider {
 public:
  // Fills all three outputs with fixed values and answers true. The test below compares only the
  // provider's address and does not call this itself.
  bool getGuideLine(std::vector<veld::collision::MapCollisionPointD>& points, float& width,
                    std::vector<int32_t>& groupIds) override {
    points = {{1.0, 2.0, 0.0}, {3.0, 4.0, 0.0}};
    width = 6.0f;
    groupIds = {7};
    return true;
  }
};

TEST_F(MapViewInitTest, EachViewsCollisionHostAnswersTheLaneGuideItsUserParametersHold) {
  vitrel::SmartPtr<veld::CMapView> first = NewView();
  vitrel::SmartPtr<veld::CMapView> second = NewView();
  // Both hosts are made before a guide is installed, so the later answers show that a host looks
  // the provider up at each call and does not keep what it found at construction.
  veld::MapCollisionViewHost firstHost(first.Get());
  veld::MapCollisionViewHost secondHost(second.Get());
  EXPECT_EQ(nullptr, firstHost.laneGuideProvider()) << "none installed";
  FixtureLaneGuide guide;
  CZvViewServiceLinks& links = first->parts().config.GetFrameworkEnv()->GetServiceLinks();
  links.SetLaneGuideProvider(&guide);
  EXPECT_EQ(&guide, firstHost.laneGuideProvider());
  EXPECT_EQ(nullptr, secondHost.laneGuideProvider()) << "the other map has its own";
  // The links hold a plain pointer to a local object that is destroyed before the views, so it is
  // taken out again here; the host then answers null as at the start.
  links.SetLaneGuideProvider(nullptr);
  EXPECT_EQ(nullptr, firstHost.laneGuideProvider());
}

TEST_F(MapViewInitTest, ModeTimeStateLanguageAndProfile) {
  vitrel::SmartPtr<veld::CMapView> view = NewView();
  CZvInnerMapEnv* env = view->getInnerMapEnv();
  // Both states are stored with 0 in the last field, and both come back with 1 there. The argument
  // picks the source: false gives the current state, true the restored one; mode, time and state
  // pass through unchanged.
  env->setCurrentModeState(veld::MapModeState{1, 2, 3, 0});
  env->setRestoredModeState(veld::MapModeState{4, 5, 6, 0});
  veld::MapModeState current = view->getMapModeTimeState(false);
  veld::MapModeState restored = view->getMapModeTimeState(true);
  EXPECT_EQ((veld::MapModeState{1, 2, 3, 1}), current);
  EXPECT_EQ(1, current.bResignActive);
  EXPECT_EQ((veld::MapModeState{4, 5, 6, 1}), restored);
  EXPECT_EQ(1, restored.bResignActive);

  view->InitLanguage("en", 2);
  // The language number goes into the state machine and its name into the setup record, so both
  // places are checked.
  EXPECT_EQ(2, states()->GetInt(vitrel::kIntStateLanguage));
  EXPECT_EQ("en", view->parts().config.GetFrameworkEnv()->GetSetupRecord().getLanguage());

  struct Case {
    bool state208;
    int32_t level;
    const char* profile;
  };
  // With the state off the level does not matter and the default profile is named. With it on, the
  // suffix is the level plus one, at most 3: level 0 gives grade1, level 2 gives grade3, and level
  // 3 would give 4 but is held at grade3.
  const Case cases[] = {{false, 2, "mapprofile_default1"},
                        {true, 0, "mapprofile_grade1"},
                        {true, 2, "mapprofile_grade3"},
                        {true, 3, "mapprofile_grade3"}};
  for (const Case& c : cases) {
    states()->SetBool(vitrel::kBoolStateProfileConfig, c.state208);
    // Raised before each case so that its clearing by setupMapProfile can be seen.
    states()->SetBool(vitrel::kBoolStateProfileFlag, true);
    veld::DevicePerfConfig config;
    config.name = "grade";
    config.level = c.level;
    view->parts().setup.setupMapProfile(config);
    EXPECT_EQ(c.profile, env->getMapProfileName());
    EXPECT_FALSE(states()->GetBool(vitrel::kBoolStateProfileFlag));
  }
}

// The view's style service with the engine's default style set: the first
// style load installs the day style in the view's style framework, and the
// map mode state message switches it to the night style.
TEST_F(MapViewInitTest, DayAndNightStylesReachTheViewsStyleFramework) {
  param_.logicThreadId = orvo_app::CurrentKernelThreadId();  // the test thread runs the view's logic
  vitrel::SmartPtr<veld::CMapView> view = NewView();
  vitrel::SmartPtr<CMapStyle> style = vitrel::MakeSmart<CMapStyle>();
  view->parts().styling.setMapStyle(style.Get());
  // The config table must be chosen before the initialisation, because the first style load
  // happens there.
  ASSERT_TRUE(style->SetConfigTable("config_1_25"));
  std::string builtinDocument;  // empty: the map core's default
  view->parts().setup.InitMapStateAndRes(builtinDocument);
  CZvStyleFramework* framework = view->getFramework()->GetViewControlers()->GetStyleFramework();
  ASSERT_NE(nullptr, framework);

  ASSERT_EQ(1u, style->getPostedStyles().count(5));
  // A copy and not a reference, since the night style is later filed under the same key 5.
  const CMapStyle::PostedStyle day = style->getPostedStyles().at(5);
  EXPECT_EQ(style_service::Djb2Hash("default_day_s_25"), day.nameHash);
  EXPECT_EQ(0, day.result);
  maco::StyleManager* manager = framework->GetCurrentStaticStyleManager();
  ASSERT_NE(nullptr, manager);
  // The shared pointer keeps the day table alive across the switch. Its address therefore cannot
  // be reused by the night table, which makes the later comparison of the two pointers meaningful.
  const std::shared_ptr<maco::StyleTable> dayTable = manager->GetStyleTable();
  ASSERT_NE(nullptr, dayTable);

  CZvMapUserParameter* params = view->parts().config.GetFrameworkEnv();
  ASSERT_NE(nullptr, params);
  EXPECT_FALSE(states()->GetBool(vitrel::kBoolStateTransitionRuns)) << "the first style load does not blend";

  veld::SetMapModeState night;
  night.state.mapMode = 1;
  night.state.mapTime = 1;
  states()->SetBool(vitrel::kBoolStateStyleChangeGradual, true);  // the engine's default
  view->onMapModeStateSet(night);
  // The switch starts the style-change progress from 0; the same state
  // again (below) leaves it running.
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateTransitionRuns));
  EXPECT_FALSE(states()->GetBool(vitrel::kBoolStateTransitionDone));
  EXPECT_EQ(0.0f, states()->GetFloat(vitrel::kFloatStateTransition));
  const CMapStyle::PostedStyle posted = style->getPostedStyles().at(5);
  EXPECT_EQ(style_service::Djb2Hash("default_night_s_25"), posted.nameHash);
  EXPECT_EQ(0, posted.result);
  // Fetched again and not reused, because the style switch may have put another manager in place.
  manager = framework->GetCurrentStaticStyleManager();
  ASSERT_NE(nullptr, manager);
  EXPECT_NE(dayTable, manager->GetStyleTable()) << "the night style replaced the day style's table";
  EXPECT_EQ(1, view->getInnerMapEnv()->getCurrentModeState().mapTime);

  // The night style's background reached the zoom colours; a refresh of the
  // view re-reads them after they were reset.
  const float nightRed = params->GetZoomColorStore().GetZoomColors().first[10].current[0];
  // The red part 0x1B is 27, and 27 / 255 is about 0.106 on the scale from 0 to 1.
  EXPECT_NEAR(0x1B / 255.0f, nightRed, 1e-5f);
  params->GetZoomColorStore().ResetZoomColors();
  // After the reset the red part is 0.95, far from the night value of about 0.106, so the match
  // after refresh can only come from reading the style again.
  EXPECT_NEAR(0.95f, params->GetZoomColorStore().GetZoomColors().first[10].current[0], 1e-5f);
  view->refresh(1, 0, false, 0);
  EXPECT_NEAR(nightRed, params->GetZoomColorStore().GetZoomColors().first[10].current[0], 1e-5f);

  // The same state again changes nothing.
  const int32_t count = style->getPostedCount();
  // Moved to 0.5 by hand, so a blend started over by the second message would be seen as a fall
  // back to 0.
  states()->SetFloat(vitrel::kFloatStateTransition, 0.5f);
  view->onMapModeStateSet(night);
  // The posted count tells a skipped style from one that was loaded again with the same content.
  EXPECT_EQ(count, style->getPostedCount());
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateTransitionRuns));
  EXPECT_EQ(0.5f, states()->GetFloat(vitrel::kFloatStateTransition));

  // Without the gradual style change a switch starts no blend.
  states()->SetBool(vitrel::kBoolStateTransitionRuns, false);
  // The running flag is cleared together with this switch, so a true value after the message could
  // only come from a newly started blend.
  states()->SetBool(vitrel::kBoolStateStyleChangeGradual, false);
  veld::SetMapModeState backToDay;
  view->onMapModeStateSet(backToDay);
  // The style itself still changes: one more post than before, only without the blend.
  EXPECT_EQ(count + 1, style->getPostedCount());
  EXPECT_FALSE(states()->GetBool(vitrel::kBoolStateTransitionRuns));
}

}  // namespace

// The host's open layers reach the global scene of the view's smart map
// through the business target: one tiled layer per layer key, in the
// view's tile store, and traffic layers or broken descriptions add none.
TEST_F(MapViewInitTest, OpenLayersBecomeTiledLayersOfTheGlobalScene) {
  states()->SetBool(vitrel::kBoolStateSmartMap, true);
  param_.mainView = true;
  param_.logicThreadId = orvo_app::CurrentKernelThreadId();
  vitrel::SmartPtr<veld::CMapView> view = NewView();
  std::string builtinDocument;
  view->parts().setup.InitMapStateAndRes(builtinDocument);
  veld::MapViewSmartController* smartMap = view->parts().resources.getSmartMap();
  ASSERT_NE(nullptr, smartMap);
  qtk_test::TempDir dir("open-layers");
  data_engine::SqliteBlobStorage store(dir.path(), dir.path());
  // The store is set before a layer is added, and the tile source made from the layer is checked
  // below to use this very store.
  smartMap->setTileStore(&store);
  // The first recorded configuration is the global scene's, the only one present after the start.
  smartmap::SmartSceneNode* global = smartMap->controller()->findScene(smartMap->controller()->sceneConfigs()[0]);
  ASSERT_NE(nullptr, global);
  ASSERT_NE(nullptr, global->scene()) << "the view's global scene draws";
  smartmap::CZvSmartKMLScene* scene = global->scene();

  std::string layer;
  ASSERT_TRUE(bmd::MakeFixtureSmartLayerConfig("http://127.0.0.1:9/ws/mps/opentile", &layer));
  // The bytes point into layer, so the string must stay unchanged while they are handed to the
  // target.
  const auto* bytes = reinterpret_cast<const uint8_t*>(layer.data());
  const auto size = static_cast<uint32_t>(layer.size());
  veld::MapViewBusinessTarget target(view.Get());
  EXPECT_TRUE(target.hasSmartMapController());
  target.appendOpenLayer(bytes, size);
  // The same description a second time; the layer key is already known, so the scene keeps a
  // single source.
  target.appendOpenLayer(bytes, size);
  ASSERT_EQ(1u, scene->tileSourceCount());
  smartmap::CZvSmartTileSource* source = scene->tileSource(0);
  EXPECT_EQ(smartmap::kSmartLayerTypeWorld, source->config().layerType);
  EXPECT_TRUE(source->config().typeForced);
  EXPECT_EQ(&store, source->services().store);
  // The cache name is put together from the fixed prefix, the layer id and the ending, so each
  // layer id gets a name of its own.
  EXPECT_EQ(std::string(smartmap::kSmartFileCachePrefix) + std::to_string(source->config().layerId) + ".kpz",
            source->dbCacheName);

  // Cutting the description in half leaves text that begins well but cannot be parsed to its end.
  const std::string broken = layer.substr(0, layer.size() / 2);
  const std::string traffic = R"({"id":9003,"url":"http://127.0.0.1:9/t","minzoom":3,"maxzoom":18})";
  for (const std::string& text : {broken, traffic, std::string()}) {
    // The last round passes a size of 0, so empty input must be turned away as quietly as the
    // broken text.
    target.appendOpenLayer(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
  }
  EXPECT_EQ(1u, scene->tileSourceCount());

  // Deleting an id that has no tiled layer in the scene leaves the existing one alone.
  target.deleteOpenLayer(smartmap::kTrafficEventLayerId);
  EXPECT_EQ(1u, scene->tileSourceCount());
  // The id is read from the source before the deletion. The source belongs to the scene, which
  // lets go of it here, so the pointer must not be used afterwards.
  target.deleteOpenLayer(source->config().layerId);
  EXPECT_EQ(0u, scene->tileSourceCount());
  // Runs while the store and its directory still exist: both are declared after the view and are
  // therefore destroyed before it.
  smartMap->releaseResources();
}
