// Smart taps through the view's selector on a main view with its smart map
// set up: a tap that hits nothing, a tapped smart POI whose map events reach
// the view's global scene, and the blank tap that drops what taps left
// pending.
#include "map_modules/framework/view/smart/map_view_smart_touch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "labels/manager/sources/smart_map_label_set.h"
#include "labels/scene/label_scene.h"
#include "labels/scene/label_scene_host.h"
#include "labels/scene/label_scene_smart_map_host.h"
#include "map_base/core/style/style_manager.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/messages/map_message.h"
#include "map_modules/business/smartmap/smart_map_text.h"
#include "map_modules/components/map_component.h"
#include "map_modules/components/map_data_items.h"
#include "map_modules/config/zv_inner_map_env.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_business_target.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/map_view_selector.h"
#include "map_modules/framework/view/smart/map_view_smart_controller.h"
#include "map_modules/framework/view/smart/map_view_smart_scenes.h"
#include "map_modules/framework/view_framework/controllers/zv_view_controlers.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/pipeline/base_view.h"
#include "smartmap/dynamic_scene.h"
#include "smartmap/scene/smart_config_scene.h"
#include "smartmap/scene/smart_kml_scene_select.h"
#include "smartmap/service/smart_interface.h"
#include "smartmap/service/smart_label_records.h"
#include "smartmap/smart_grid.h"
#include "smartmap/smart_map_helper.h"
#include "style/framework/map_style_controler_impl.h"
#include "style/framework/zv_style_framework.h"

namespace {

class MapViewSmartTouchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
    states()->SetupEntries();
    ASSERT_TRUE(base_->Init());
    param_.engineId = 4;
    param_.screenWidth = 720;
    param_.screenHeight = 1280;
    param_.width = 720;
    param_.height = 1280;
    param_.mainView = true;
    // The test thread runs the view's logic.
    param_.logicThreadId = orvo_app::CurrentKernelThreadId();
    attr_.dpi = 320;
    attr_.density = 2.0f;
    states()->SetBool(vitrel::kBoolStateSmartMap, true);
    view_ = vitrel::SmartPtr<veld::CMapView>::Adopt(
        new veld::CMapView(base_.Get(), nullptr, &attr_, &param_, &resources_, nullptr, nullptr, nullptr));
    std::string builtinDocument;
    view_->parts().setup.InitMapStateAndRes(builtinDocument);
  }
  void TearDown() override {
    view_ = nullptr;
    base_->Shutdown();
    base_ = nullptr;
  }
  vitrel::StateMachine* states() { return base_->GetFramework()->GetStateMachine(); }
  smartmap::SmartSceneNode* GlobalScene() {
    veld::MapViewSmartController* smart = view_->parts().resources.getSmartMap();
    return smart != nullptr ? smart->controller()->globalScene() : nullptr;
  }

  vitrel::SmartPtr<vitrel::BaseView> base_;
  veld::MapViewInitParam param_;
  veld::DeviceAttr attr_;
  veld::MapViewResourceManager resources_;
  vitrel::SmartPtr<veld::CMapView> view_;
};

TEST_F(MapViewSmartTouchTest, SmartTapsReachTheViewsScenes) {
  smartmap::SmartSceneNode* global = GlobalScene();
  ASSERT_NE(nullptr, global);
  veld::MapViewSelector selector(view_.Get());

  // Nothing of the smart map lies under the point.
  std::string events = "stale";
  bool closed = true;
  int32_t count = 5;
  EXPECT_EQ(nullptr, selector.selectSmartMapPois(100, 200, 20, events, closed, &count));
  EXPECT_FALSE(closed);
  EXPECT_EQ(0, count);

  // A tapped smart POI of the global scene highlights its placemark there.
  veld::MapPoi poi;
  poi.poiId = "pm";
  poi.poiType = veld::kMapPoiTypeSmartLast;
  poi.subType = 1;
  // The extend information carries the key percent-encoded.
  poi.info = "{\"scenekey\":\"" + veld::urlEncode(smartmap::SmartMapHelper::GlobalSceneKey()) + "\"}";
  const std::string highlight = R"({"mapEvents":[{"name":"smart_highlight","parameter":"highlight"}]})";
  EXPECT_TRUE(selector.selectSmartMapPoi(&poi, highlight));
  EXPECT_EQ("pm", global->taps().getActionValue(smartmap::kSceneActionHighlight));
  // Other POI types are not the smart map's.
  poi.poiType = veld::kMapPoiTypeImmersive;
  EXPECT_FALSE(selector.selectSmartMapPoi(&poi, highlight));

  // A tap on nothing drops the pending highlight.
  selector.smartMapBlankTap();
  EXPECT_EQ("", global->taps().getActionValue(smartmap::kSceneActionHighlight));
}

TEST_F(MapViewSmartTouchTest, TheSelectedAliasAndTheBlankTapsSelectionReachTheViewsRenderObjects) {
  smartmap::SmartSceneNode* global = GlobalScene();
  ASSERT_NE(nullptr, global);
  veld::MapViewSmartController* smart = view_->parts().resources.getSmartMap();
  ASSERT_NE(nullptr, smart->existingScenes());
  veld::MapViewSmartRenderObjects& objects = smart->existingScenes()->renderObjectService();

  // The message proxy's alias goes to the view's render objects; the
  // interface clears it through every scene.
  veld::MapViewSmartTouch touch(view_.Get());
  EXPECT_TRUE(touch.setSelectedAliasId("pm"));
  EXPECT_EQ("pm", objects.selectedAliasId());
  smart->smartInterface()->clearSelectedAliasId();
  EXPECT_EQ("", objects.selectedAliasId());

  // A highlight tap, then a blank tap: the scene deselects the placemark
  // and keeps the clearing rule for its data.
  veld::MapViewSelector selector(view_.Get());
  veld::MapPoi poi;
  poi.poiId = "pm";
  poi.poiType = veld::kMapPoiTypeSmartLast;
  poi.subType = 1;
  poi.info = "{\"scenekey\":\"" + veld::urlEncode(smartmap::SmartMapHelper::GlobalSceneKey()) + "\"}";
  ASSERT_TRUE(
      selector.selectSmartMapPoi(&poi, R"({"mapEvents":[{"name":"smart_highlight","parameter":"highlight"}]})"));
  ASSERT_NE(nullptr, global->scene());
  const size_t pending = global->scene()->selection().pendingCallCount();
  selector.smartMapBlankTap();
  EXPECT_EQ(pending + 1, global->scene()->selection().pendingCallCount());
}

// The clone pick answers only for a package scene, and only where one of
// its placemarks is touched.
TEST_F(MapViewSmartTouchTest, TheClonePickNeedsAPackageSceneAndATouchedPlacemark) {
  veld::MapViewSmartController* smart = view_->parts().resources.getSmartMap();
  ASSERT_NE(nullptr, smart);
  smartmap::CZvSmartInterfaceImpl* smartInterface = smart->smartInterface();
  EXPECT_EQ(nullptr, smartInterface->pickBusinessScene(smartmap::SmartMapHelper::GlobalSceneKey(), 100, 200, 20));
  EXPECT_EQ(nullptr, smartInterface->pickBusinessScene("", 100, 200, 20));

  smartmap::SceneConfig config;
  config.sceneKey = "package";
  config.engineId = smart->controller()->getEngineId();
  config.sceneType = smartmap::kSceneTypePackage;
  smartmap::SmartSceneNode* node = smart->controller()->createKMLSceneNode(config);
  ASSERT_NE(nullptr, node);
  auto* package = dynamic_cast<smartmap::CZvSmartPackageScene*>(node->scene());
  ASSERT_NE(nullptr, package) << "the view makes package scenes";
  EXPECT_EQ(nullptr, smartInterface->pickBusinessScene("package", 100, 200, 20));
  EXPECT_EQ(nullptr, package->cloneRegistry()) << "nothing was touched";
}

}  // namespace

// A scene point that is hit wherever it is asked.
class HitProbe : public veld::MapComponent {
 public:
  explicit HitProbe(const veld::MapDataPtr& item) : veld::MapComponent(item) { setKind(veld::kComponentKindPoint); }
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  bool isInView(float) const override { return true; }
  vitrel::SmartPtr<veld::MapComponentPick> hitTest(vitrel::Framework*, int32_t, float, float) override {
    ++hits;
    return vitrel::MakeSmart<veld::MapComponentPick>();
  }
  int hits = 0;
};

TEST_F(MapViewSmartTouchTest, AComponentPickReachesTheDynamicScenesManagerThroughTheServiceRegistry) {
  auto* dynamic = dynamic_cast<smartmap::DynamicScene*>(
      base_->GetFramework()->GetSceneManager()->FindScene(veld::kViewDynamicSceneId).Get());
  ASSERT_NE(nullptr, dynamic);
  veld::MapViewSmartTouch touch(view_.Get());
  EXPECT_FALSE(touch.componentPick(0, 10.0f, 10.0f)) << "nothing registered";
  auto point = vitrel::MakeSmart<veld::PointData>();
  auto probe = std::make_shared<HitProbe>(point);
  dynamic->api()->RegisterComponent(static_cast<int32_t>(point->getObjectId()), probe);
  dynamic->manager().Cull({view_->GetMapEnv(), 15.0f, 0});
  EXPECT_EQ(point.Get(), touch.componentPick(0, 10.0f, 10.0f).Get());
  EXPECT_EQ(1, probe->hits);
}

// A scene card that records the style states it is given and takes part
// in collision.
class StyleProbe : public veld::MapComponent {
 public:
  explicit StyleProbe(const veld::MapDataPtr& item) : veld::MapComponent(item) {
    setKind(veld::kComponentKindStandardCard);
  }
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  bool CanCollision(vitrel::Framework* framework) const override { return framework != nullptr; }
  bool UpdateStyleData(int32_t state) override {
    states.push_back(state);
    return true;
  }
  std::vector<int32_t> states;
};

// A card of a content grid of `node`'s scene, through the view's scene
// components.
std::shared_ptr<StyleProbe> AddCard(veld::MapViewSmartController* smart, smartmap::SmartSceneNode* node,
                                    vitrel::SmartPtr<smartmap::SmartGrid>& grid, int32_t mainKey, int32_t subKey) {
  smartmap::DynamicSceneApi* api = smart->existingScenes() != nullptr ? smart->existingScenes()->components() : nullptr;
  if (api == nullptr || node == nullptr || node->scene() == nullptr) return nullptr;
  if (!grid) {
    grid = vitrel::MakeSmart<smartmap::SmartGrid>(nullptr, nullptr);
    if (node->scene()->handleKMLDataSource(node->config().sceneKey, grid) != 1) return nullptr;
    grid->SetComponentApi(api);
  }
  auto point = vitrel::MakeSmart<veld::PointData>();
  point->mainKey = mainKey;
  point->subKey = subKey;
  auto probe = std::make_shared<StyleProbe>(point);
  api->RegisterComponent(static_cast<int32_t>(point->getObjectId()), probe);
  grid->m_items.push_back(point);
  return probe;
}

// A rule group switched in the view's style framework restyles the cards of
// the view's scenes whose style keys the group names; the rule comes from
// the view's own style manager.
TEST_F(MapViewSmartTouchTest, ASwitchedRuleGroupOfTheViewsStyleRestylesTheNamedCards) {
  smartmap::SmartSceneNode* global = GlobalScene();
  ASSERT_TRUE(global != nullptr && global->scene() != nullptr);
  veld::MapViewSmartController* smart = view_->parts().resources.getSmartMap();
  CZvStyleFramework* styles = view_->getFramework()->GetViewControlers()->GetStyleFramework();
  ASSERT_NE(nullptr, styles);
  maco::StyleManager* manager = styles->GetStyleControler()->GetStaticStyleMgr();
  ASSERT_NE(nullptr, manager);
  const uint64_t named = (uint64_t{7} << 32) | 1;
  maco::StyleRecordGroup group;
  group.recordIds = {named};
  group.level = 3;
  group.value = 1;
  manager->SetRecordGroup(4, group);

  // The view's look-up: one rule of the group, unknown tables and groups
  // none.
  std::vector<smartmap::SmartStyleRule> rules;
  ASSERT_TRUE(smart->findStyleRules(manager->GetId(), 4, rules));
  ASSERT_EQ(1u, rules.size());
  EXPECT_EQ(std::vector<uint64_t>{named}, rules[0].styleKeys);
  EXPECT_EQ(3, rules[0].styleValue);
  EXPECT_EQ(1, rules[0].flag);
  std::vector<smartmap::SmartStyleRule> none;
  EXPECT_FALSE(smart->findStyleRules(manager->GetId(), 5, none));
  EXPECT_FALSE(smart->findStyleRules(manager->GetId() + 1000, 4, none));
  EXPECT_FALSE(smart->findStyleRules(0, 4, none));
  EXPECT_FALSE(smart->findStyleRules(manager->GetId(), 0x80000004u, none));
  EXPECT_TRUE(none.empty());

  // Two cards of the global scene's content: one the rule names.
  vitrel::SmartPtr<smartmap::SmartGrid> grid;
  std::shared_ptr<StyleProbe> namedCard = AddCard(smart, global, grid, 7, 1);
  std::shared_ptr<StyleProbe> otherCard = AddCard(smart, global, grid, 7, 2);
  ASSERT_TRUE(namedCard != nullptr && otherCard != nullptr);

  styles->ApplyStyleRuleGroup(4, true);
  EXPECT_EQ(std::vector<int32_t>{3}, namedCard->states);
  styles->ApplyStyleRuleGroup(4, false);
  EXPECT_EQ((std::vector<int32_t>{3, -1}), namedCard->states);
  // A group the style does not hold changes nothing.
  styles->ApplyStyleRuleGroup(6, true);
  EXPECT_EQ(2u, namedCard->states.size());
  EXPECT_TRUE(otherCard->states.empty());
  grid->ReleaseComponents();
}

// The view's collision reads the shown cards of its scenes whose collision
// switch is on; the global scene has it off.
TEST_F(MapViewSmartTouchTest, CollisionTakesTheShownCardsOfTheViewsScenesWithTheSwitchOn) {
  veld::MapViewSmartController* smart = view_->parts().resources.getSmartMap();
  smartmap::SmartSceneNode* global = GlobalScene();
  ASSERT_NE(nullptr, global);
  smartmap::SceneConfig config;
  config.sceneKey = "package";
  config.engineId = smart->controller()->getEngineId();
  config.sceneType = smartmap::kSceneTypePackage;
  config.guid = smartmap::SmartMapHelper::NextSceneGuid();
  smartmap::SmartSceneNode* package = smart->controller()->createKMLSceneNode(config);
  ASSERT_NE(nullptr, package);
  package->setCollisionOn(true);

  vitrel::SmartPtr<smartmap::SmartGrid> packageGrid;
  vitrel::SmartPtr<smartmap::SmartGrid> globalGrid;
  std::shared_ptr<StyleProbe> taken = AddCard(smart, package, packageGrid, 1, 1);
  std::shared_ptr<StyleProbe> hidden = AddCard(smart, package, packageGrid, 1, 2);
  std::shared_ptr<StyleProbe> outside = AddCard(smart, global, globalGrid, 1, 3);
  ASSERT_TRUE(taken != nullptr && hidden != nullptr && outside != nullptr);
  hidden->getData()->showFlag2 = false;

  std::vector<std::shared_ptr<veld::MapComponent>> out;
  smart->smartInterface()->collectCollisionRenderObjs(out);
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ(taken, out[0]);
  packageGrid->ReleaseComponents();
  globalGrid->ReleaseComponents();
}

// The label-scene candidate of a smart tap comes from the view's label
// scene: nothing is kept there, so nothing is hit.
TEST_F(MapViewSmartTouchTest, TheLabelPickAsksTheViewsLabelScene) {
  ASSERT_NE(nullptr, veld::FindViewLabelScene(view_->GetMapEnv()));
  ASSERT_NE(nullptr, veld::FindViewLabelScene(view_->GetMapEnv())->GetSmartMapLabelSet());
  veld::MapViewSmartTouch touch(view_.Get());
  EXPECT_FALSE(touch.labelPick(100, 200, 20));
  veld::MapViewSmartTouch orphan(nullptr);
  EXPECT_FALSE(orphan.labelPick(100, 200, 20));
}

namespace {

class EventProbe : public smartmap::ISmartEventService {
 public:
  void onMapEvent(const std::string&, const std::string&) override {}
};

}  // namespace

// The host's path to the smart-map labels, as an app takes it: the
// services it installs and the settings it writes into the view's user
// parameters are what the label scene reads, and a GIS focus of a POI
// (the view's target of the GIS state business message) highlights that
// name in the label set until its unfocus ends it.
TEST_F(MapViewSmartTouchTest, TheHostsSettingsServicesAndGisFocusReachTheLabelSet) {
  veld::LabelScene* labels = veld::FindViewLabelScene(view_->GetMapEnv());
  ASSERT_NE(nullptr, labels);
  veld::SmartMapLabelSet* set = labels->GetSmartMapLabelSet();
  ASSERT_NE(nullptr, set);
  smartmap::SmartLabelFieldStore& store =
      view_->getFramework()->GetUserParameter()->GetServiceLinks().GetSmartLabelFields();
  EventProbe events;
  store.setEventService(&events);
  smartmap::SmartHighlightStyle style;
  style.enabled[0] = style.enabled[1] = 1;
  style.styleKey = 3;
  ASSERT_TRUE(store.setHighlightLevels(5, 18));
  ASSERT_TRUE(store.setHighlightStyle(style));
  veld::LabelSceneSmartMapHost host(labels);
  EXPECT_EQ(&events, host.eventService());
  EXPECT_EQ(5, host.settings().highlightLevels[0]);
  EXPECT_EQ(18, host.settings().highlightLevels[1]);
  EXPECT_EQ(3, host.settings().highlightStyle.styleKey);

  // The GIS state message's target on the view.
  veld::MapViewBusinessTarget target(view_.Get());
  veld::MsgDataSetGISState focus;
  focus.value = veld::kGisTypePoi;
  focus.flag = true;
  focus.name = "Q7";
  target.setGisState(focus);
  EXPECT_EQ(1u, set->selectedCount());
  focus.flag = false;
  target.setGisState(focus);
  EXPECT_EQ(0u, set->selectedCount());
  store.setEventService(nullptr);
}

namespace {

class ClickImmersive : public veld::IMapImmersive {
 public:
  void setImmersiveGesture(const veld::MapImmersiveGesture&) override {}
  bool query() override { return false; }
  void release() override {}
  bool clickPoi(const std::string& poiId) override {
    clicked.push_back(poiId);
    return answer;
  }
  bool answer = true;
  std::vector<std::string> clicked;
};

}  // namespace

// The immersive click goes to the view's immersive interface and answers
// what it answers; without one it is false.
TEST_F(MapViewSmartTouchTest, TheImmersiveClickGoesToTheViewsImmersiveInterface) {
  veld::MapViewSmartTouch touch(view_.Get());
  ASSERT_NE(nullptr, view_->getInnerMapEnv());
  EXPECT_FALSE(touch.notifyImmersiveClick("B0001"));
  ClickImmersive immersive;
  view_->getInnerMapEnv()->setImmersive(&immersive);
  EXPECT_TRUE(touch.notifyImmersiveClick("B0001"));
  immersive.answer = false;
  EXPECT_FALSE(touch.notifyImmersiveClick("B0002"));
  EXPECT_EQ((std::vector<std::string>{"B0001", "B0002"}), immersive.clicked);
  view_->getInnerMapEnv()->setImmersive(nullptr);
  EXPECT_FALSE(veld::MapViewSmartTouch(nullptr).notifyImmersiveClick("B0001"));
}

// The view's smart map sets the label scene's smart-map label source: the
// collector finds the component, and shown components without a card
// label give no label.
TEST_F(MapViewSmartTouchTest, TheLabelScenesSmartMapComponentReadsTheDynamicScene) {
  auto* dynamic = dynamic_cast<smartmap::DynamicScene*>(
      base_->GetFramework()->GetSceneManager()->FindScene(veld::kViewDynamicSceneId).Get());
  ASSERT_NE(nullptr, dynamic);
  veld::LabelScene* labels = veld::FindViewLabelScene(view_->GetMapEnv());
  ASSERT_NE(nullptr, labels);
  ASSERT_NE(nullptr, labels->GetSmartMapLabelSource());
  std::shared_ptr<veld::LabelSmartMapComponent> component = labels->GetHost()->GetSmartMapComponent();
  ASSERT_NE(nullptr, component);
  auto point = vitrel::MakeSmart<veld::PointData>();
  dynamic->api()->RegisterComponent(static_cast<int32_t>(point->getObjectId()), std::make_shared<HitProbe>(point));
  dynamic->manager().Cull({view_->GetMapEnv(), 15.0f, 0});
  std::vector<veld::BaseLabelItemRef> out;
  component->QueryLabelsA(&out);
  component->QueryLabelsB(&out);
  EXPECT_TRUE(out.empty());
  component->Finish();
}
