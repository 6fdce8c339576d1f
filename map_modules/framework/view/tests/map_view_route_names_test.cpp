// A navigation route's names through a map view's label frame: a
// route-name group handed to the view's label scene through its
// "AddNaviRouteNameGroup" operation goes to the highlighted route-name
// manager, whose frame step (run from the view's frame step) makes one
// navigation label per named road; the label collector takes the chosen
// names into the labels manager, and the view's collision pass registers
// and shows them with their glyphs placed on the route. (Their layout and
// drawing are the route-name frame test's: this view has no render
// pipeline.)
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "devkit/egl/tests/screen_distance.h"
#include "labels/card_info/label_style_holder.h"
#include "labels/card_info/label_style_provider.h"
#include "labels/collector/label_collector_ids.h"
#include "labels/line/line_label_respace.h"
#include "labels/line/line_label_style.h"
#include "labels/manager/labels_manager.h"
#include "labels/point/view_label_component.h"
#include "labels/route/navi_line_label_item.h"
#include "labels/route/navi_route_name_group.h"
#include "labels/scene/label_scene.h"
#include "labels/scene/label_scene_api.h"
#include "map_base/core/cull/cull_state_ids.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_modules/business/default_map_profile.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/collision/controller/map_collision_controller.h"
#include "map_modules/collision/label/label_collision_mediator.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/collision/map_view_collision_services.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "map_modules/framework/view_framework/controllers/zv_render_controler_view_links.h"
#include "map_modules/framework/view_framework/controllers/zv_view_controlers.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/framework.h"
#include "style/framework/zv_style_framework.h"

namespace map_view_route_names {
namespace {

constexpr int32_t kEngineId = 64;
constexpr int32_t kSide = 512;
constexpr int32_t kFrameArg = 16;
constexpr float kZoom = 19.0f;
constexpr int32_t kLevel = 19;
constexpr float kPitch = 50.0f;
// The view looks at a point of the world near the fixture city.
constexpr double kCentreX = 221000000.0;
constexpr double kCentreY = 101000000.0;
// The route: 201 points 24 world units (about 12 pixels at the view's
// level) apart along a diagonal through the centre that swings 160 units to
// each side, cut into 20 roads of 10 segments; 6 names allowed at the
// view's level.
constexpr int32_t kRoutePoints = 201;
constexpr double kRouteStep = 24.0;
constexpr double kRouteSlope = 0.5;
constexpr double kRouteSwing = 160.0;
constexpr double kRouteSwingPeriod = 15.0;
constexpr int32_t kRoads = 20;
constexpr int32_t kRoadSegments = 10;
constexpr int32_t kLimit = 6;
// The navigation road style of the selected route, and its text.
constexpr int32_t kNaviStyleClass = 20022;
constexpr int32_t kNaviStyleSelected = 1;
constexpr float kFontSize = 20.0f;
// A glyph lies on the route within this many pixels.
constexpr float kOnRoutePixels = 1.5f;
// Names shown at least (the route crosses the view), frames they get to
// show, and the still frames after that in which they must hold.
constexpr size_t kMinShown = 2;
constexpr int32_t kFrameBound = 2000;
constexpr int32_t kStillFrames = 5;

// The view's line label styles with the navigation road style added: this
// view loads no style document, so its style tables hold none.
class NaviStyles : public veld::LineLabelStyleService {
 public:
  explicit NaviStyles(vitrel::SmartPtr<veld::LineLabelStyleService> base) : base_(std::move(base)) {
    set_ = vitrel::MakeSmart<Set>();
  }
  veld::LineLabelStyleSetRef LookUp(int32_t sourceA, int32_t sourceB, int32_t table) override {
    if (sourceA == kNaviStyleSelected && sourceB == kNaviStyleClass && table == veld::kLineLabelStyleTableText) {
      return veld::LineLabelStyleSetRef(set_.Get());
    }
    return base_ ? base_->LookUp(sourceA, sourceB, table) : veld::LineLabelStyleSetRef();
  }
  bool Is3DRoadMode() const override { return base_ && base_->Is3DRoadMode(); }

 private:
  class Set : public veld::LineLabelStyleSet {
   public:
    Set() {
      type = veld::kLineLabelStyleTableText;
      value1 = 3;
      value2 = 20;
      style.fontSize = kFontSize;
      style.fillColor = 0xFFFFFFFFu;
      style.borderColor = 0xFF1A5FB4u;
      style.borderWidth = 2.0f;
    }
    const veld::LineLabelLevelStyle* LevelStyle(int32_t, int32_t mode) const override {
      return mode == veld::kLineLabelStyleModeNormal ? &style : nullptr;
    }
    veld::LineLabelLevelStyle style;
  };
  vitrel::SmartPtr<veld::LineLabelStyleService> base_;
  vitrel::SmartPtr<Set> set_;
};

class MapViewRouteNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const veld::MapViewInitParam param = veld::maptest::SameThreadViewInit(kEngineId, 0, kSide, kSide);
    view_ = veld::maptest::MakeTestView(param, &resources_);
    ASSERT_TRUE(view_->isUsable());
    camera()->setViewport(0, 0, kSide, kSide, 1.0f);
    camera()->setWindowSize(kSide, kSide, 1.0f);
    veld::MapViewInitParam init;
    veld::ApplyDefaultMapProfile(states(), &init, map().getInnerMapEnv());
    states()->SetBool(vitrel::kBoolStateMapRunning, true);
    states()->SetBool(maco::kBoolStateViewStarted, true);
    // Labels on, past the first frame (which waits for every tile's labels).
    states()->SetBool(veld::labelcollect::kBoolLabelsEnabled, true);
    states()->SetBool(vitrel::kBoolStateFirstFrame, false);
    camera()->setCenter(vitrel::Vector3d(kCentreX, kCentreY, 0.0), kZoom);
    camera()->setPitch(kPitch);
    camera()->recalculate();

    vitrel::ServiceTable services(framework());
    ASSERT_TRUE(services.IsOpen());
    vitrel::SmartPtr<veld::LineLabelStyleService> base = veld::FindLineLabelStyleService(framework());
    services.Remove(veld::kLineLabelStyleService);
    styles_ = vitrel::MakeSmart<NaviStyles>(base);
    ASSERT_TRUE(services.Add(veld::kLineLabelStyleService, styles_.Get()));
  }

  void TearDown() override {
    if (group_ && framework() != nullptr) Call("RemoveNaviRouteNameGroup", group_.Get());
    for (int32_t i = 0; i < 2 && view_; ++i) Frame();
    view_ = nullptr;
    group_.Reset();
  }

  veld::CMapView& map() { return view_->getMapView(); }
  vitrel::Framework* framework() { return map().GetMapEnv(); }
  vitrel::StateMachine* states() { return view_->GetFramework()->GetStateMachine(); }
  CZvMapCameraControl* camera() { return map().getFramework()->GetUserParameter()->getCameraControlSet()->mapCamera(); }
  veld::LabelsManager* manager() {
    veld::LabelScene* scene = veld::FindViewLabelScene(framework());
    return scene != nullptr ? scene->GetLabelsManager() : nullptr;
  }
  veld::LabelCollisionMediator* mediator() {
    veld::MapCollisionController* controller = map().parts().resources.getCollisionController();
    return controller != nullptr ? static_cast<veld::LabelCollisionMediator*>(controller->getLabelMediator()) : nullptr;
  }

  void Frame() {
    map().parts().frameStep.Culling(kFrameArg);
    map().parts().frameStep.endOfFrame(kFrameArg);
  }

  // Calls a label scene operation with the group; the boolean answer (false
  // without one).
  bool Call(const char* name, veld::NaviRouteNameGroup* group) {
    vitrel::SmartPtr<veld::LabelSceneApi> api = veld::LabelSceneApi::Find(framework());
    if (!api) return false;
    for (SceneApi::Signature kind : {SceneApi::kInputOutput, SceneApi::kInput}) {
      const int32_t id = api->FindId(kind, name);
      if (id == SceneApi::kInvalidId) continue;
      vitrel::Variants in;
      vitrel::Value value;
      value.SetPointer(group);
      in.Add(value);
      vitrel::Variants out;
      if (api->Call(kind, id, &in, &out) != SceneApi::kCallOk) return false;
      const vitrel::Value* result = out.Get(0);
      return result != nullptr && result->GetKind() == vitrel::kValueBool && result->Data() != nullptr &&
             *static_cast<const uint8_t*>(result->Data()) != 0;
    }
    return false;
  }

  void MakeRoute() {
    for (int32_t i = 0; i < kRoutePoints; ++i) {
      const double t = (i - kRoutePoints / 2) * kRouteStep;
      veld::RoutePoint p;
      p.x = static_cast<int32_t>(kCentreX + t);
      p.y = static_cast<int32_t>(kCentreY + kRouteSlope * t + kRouteSwing * sin(i / kRouteSwingPeriod));
      points_.push_back(p);
    }
    static const char16_t* kNames[kRoads] = {u"Alder", u"Birch", u"Cedar",   u"Dogwood", u"Elm",    u"Fir",   u"Ginkgo",
                                             u"Hazel", u"Ivy",   u"Juniper", u"Kapok",   u"Larch",  u"Maple", u"Nutmeg",
                                             u"Oak",   u"Pine",  u"Quince",  u"Rowan",   u"Spruce", u"Teak"};
    group_ = vitrel::MakeSmart<veld::NaviRouteNameGroup>();
    ASSERT_TRUE(group_->MallocNaviRouteNameBuffer(kRoutePoints, 0, kRoads));
    std::copy(points_.begin(), points_.end(), group_->points2D.begin());
    group_->main = true;
    group_->styleClass = kNaviStyleClass;
    group_->styleSubId = kNaviStyleSelected;
    for (int32_t r = 0; r < kRoads; ++r) {
      veld::NaviRouteNameItem& road = group_->roads[static_cast<size_t>(r)];
      road.name->SetPlainText(reinterpret_cast<const uint16_t*>(kNames[r]));
      road.start2D = r * kRoadSegments;
      road.count2D = kRoadSegments + 1;
      road.rank = 100.0f - static_cast<float>(r);
      road.type = r % 9;
      road.nameHash = 100 + r;
      road.roadNumber = r + 1;
    }
    group_->PrepareNaviRouteNameGroup();
    group_->SetShowNaviRouteNameCountMap({{kLevel, kLimit}});
  }

  // The navigation labels of the labels manager's current map.
  std::vector<veld::NaviLineLabelItem*> CurrentNames() {
    std::vector<veld::NaviLineLabelItem*> out;
    veld::LabelsManager* labels = manager();
    if (labels == nullptr) return out;
    for (const auto& entry : labels->GetCurrentMap()) {
      auto* label = dynamic_cast<veld::NaviLineLabelItem*>(entry.second.Get());
      if (label != nullptr) out.push_back(label);
    }
    return out;
  }
  // Names that are registered with the label mediator and shown by the
  // collision pass.
  std::vector<veld::NaviLineLabelItem*> ShownNames() {
    std::vector<veld::NaviLineLabelItem*> out;
    veld::LabelCollisionMediator* label = mediator();
    for (veld::NaviLineLabelItem* name : CurrentNames()) {
      if (label == nullptr || label->labelEntries().count(name->GetLabelKey()) == 0) continue;
      if (name->Anchors().collisionState != veld::kLineCollisionShown) continue;
      out.push_back(name);
    }
    return out;
  }
  std::string Describe() {
    veld::LabelCollisionMediator* label = mediator();
    return "group items " + std::to_string(group_ ? group_->items.size() : 0) + ", selected " +
           std::to_string(group_ ? group_->shown.size() : 0) + ", current names " +
           std::to_string(CurrentNames().size()) + ", mediator entries " +
           std::to_string(label != nullptr ? label->labelEntryCount() : 0) + ", shown " +
           std::to_string(ShownNames().size());
  }

  // The route on the screen of the view's camera.
  std::vector<vitrel::Vector3f> ProjectedRoute() {
    std::vector<vitrel::Vector3f> out;
    for (const veld::RoutePoint& p : points_) {
      vitrel::Vector3f s;
      if (camera()->getRenderCamera()->WorldToScreenPoint(vitrel::Vector3d(p.x, p.y, p.z), s, true)) out.push_back(s);
    }
    return out;
  }

  veld::MapViewResourceManager resources_;
  vitrel::SmartPtr<veld::MapBaseViewImpl> view_;
  vitrel::SmartPtr<NaviStyles> styles_;
  std::vector<veld::RoutePoint> points_;
  veld::NaviRouteNameGroupRef group_;
};

TEST_F(MapViewRouteNamesTest, ANamedRouteShowsItsNamesAlongTheRoute) {
  MakeRoute();
  ASSERT_TRUE(Call("AddNaviRouteNameGroup", group_.Get()));
  std::vector<veld::NaviLineLabelItem*> names;
  for (int32_t frame = 0; frame < kFrameBound && names.size() < kMinShown; ++frame) {
    Frame();
    names = ShownNames();
  }
  ASSERT_GE(names.size(), kMinShown) << Describe();
  EXPECT_EQ(static_cast<size_t>(kRoads), group_->items.size());

  // Under a still camera the names hold: the same labels, each one the
  // group selected, at most the limit, every glyph on the screen and on
  // the route.
  const std::vector<vitrel::Vector3f> route = ProjectedRoute();
  ASSERT_GE(route.size(), 2u);
  const std::set<veld::NaviLineLabelItem*> first(names.begin(), names.end());
  maco::MapCoreCamera* view = camera()->getRenderCamera();
  for (int32_t frame = 0; frame < kStillFrames; ++frame) {
    Frame();
    names = ShownNames();
    EXPECT_EQ(first, std::set<veld::NaviLineLabelItem*>(names.begin(), names.end())) << Describe();
    EXPECT_LE(CurrentNames().size(), static_cast<size_t>(kLimit));
    for (veld::NaviLineLabelItem* name : names) {
      const veld::NaviRouteNameItem* road = name->GetRoad();
      ASSERT_NE(road, nullptr);
      EXPECT_TRUE(std::any_of(group_->shown.begin(), group_->shown.end(),
                              [&](const veld::NaviLineLabelItemRef& s) { return s.Get() == name; }));
      ASSERT_EQ(road->GlyphCount(), name->Glyphs().Count());
      for (const vitrel::Vector3f& o : name->Glyphs().currentSet.worldOffsets) {
        vitrel::Vector3f s;
        ASSERT_TRUE(view->WorldToScreenPoint(vitrel::Vector3d(name->world_x + o.x, name->world_y + o.y, o.z), s, true));
        EXPECT_GE(s.x, 0.0f);
        EXPECT_LE(s.x, static_cast<float>(kSide));
        EXPECT_GE(s.y, 0.0f);
        EXPECT_LE(s.y, static_cast<float>(kSide));
        EXPECT_LE(pixel_test::DistanceToLine(s.x, s.y, route), kOnRoutePixels) << s.x << ", " << s.y;
      }
    }
  }

  // Removed through the label scene, the names leave the labels manager.
  Call("RemoveNaviRouteNameGroup", group_.Get());
  for (int32_t frame = 0; frame < 2; ++frame) Frame();
  EXPECT_TRUE(CurrentNames().empty()) << Describe();
  EXPECT_TRUE(group_->items.empty());
  group_.Reset();
}

// Names laid out by their own glyph advances (international names) are
// re-spaced for the tilted view by the row scale the view's camera
// publishes each frame: without it the re-spacing fails and they stay
// hidden. The scale the view publishes gives a factor at every row below
// the horizon, growing towards the bottom of the screen.
TEST_F(MapViewRouteNamesTest, TheTiltedViewPublishesTheRowScaleThatReSpacesNames) {
  Frame();
  vitrel::StateMachine* labelStates = framework()->GetStateMachine();
  ASSERT_NE(labelStates, nullptr);
  const vitrel::Value& published = labelStates->GetValue(veld::kRespaceRowScaleState);
  ASSERT_EQ(published.GetKind(), veld::kRespaceRowScaleKind);
  ASSERT_GE(published.GetSize(), 2 * sizeof(float));
  ASSERT_NE(published.Data(), nullptr);
  float pair[2];
  memcpy(pair, published.Data(), sizeof(pair));
  EXPECT_GT(pair[1], 0.0f);

  veld::PerspectiveRespaceView view;
  view.tilted = true;
  view.elevationDegrees = kPitch;
  view.horizonRow = 0.0f;
  view.viewportHeight = static_cast<float>(kSide);
  view.controlViewportHeight = static_cast<float>(kSide);
  view.rowScale = pair[1];
  float previous = 0.0f;
  for (const float share : {0.25f, 0.5f, 0.75f, 1.0f}) {
    SCOPED_TRACE(share);
    float k = 0.0f;
    ASSERT_TRUE(veld::PerspectiveSpacingFactor(view, share * static_cast<float>(kSide), &k));
    EXPECT_GE(k, veld::kRespaceFactorLow);
    EXPECT_LE(k, veld::kRespaceFactorHigh);
    EXPECT_GE(k, previous);
    previous = k;
  }
  EXPECT_GT(previous, 1.0f) << "the nearest row spreads its glyphs";
}

// Two maps with POIs off. The one with a named route keeps its label scene
// running on the route's names and collects them; the other has nothing to
// label and its label scene is off. Once the route goes, the first one's
// scene goes off too.
class TwoMapsLabelSceneTest : public MapViewRouteNamesTest {
 protected:
  void SetUp() override {
    MapViewRouteNamesTest::SetUp();
    if (HasFatalFailure()) return;
    const veld::MapViewInitParam param = veld::maptest::SameThreadViewInit(kEngineId + 1, 0, kSide, kSide);
    other_ = veld::maptest::MakeTestView(param, &otherResources_);
    ASSERT_TRUE(other_->isUsable());
    CZvMapCameraControl* camera = other().getFramework()->GetUserParameter()->getCameraControlSet()->mapCamera();
    camera->setViewport(0, 0, kSide, kSide, 1.0f);
    camera->setWindowSize(kSide, kSide, 1.0f);
    veld::MapViewInitParam init;
    veld::ApplyDefaultMapProfile(otherStates(), &init, other().getInnerMapEnv());
    for (vitrel::StateMachine* s : {states(), otherStates()}) {
      s->SetBool(vitrel::kBoolStateMapRunning, true);
      s->SetBool(maco::kBoolStateViewStarted, true);
      s->SetBool(veld::labelcollect::kBoolLabelsEnabled, true);
      s->SetBool(vitrel::kBoolStateFirstFrame, false);
      s->SetBool(maco::kBoolStateShowPoi, false);
    }
    camera->setCenter(vitrel::Vector3d(kCentreX, kCentreY, 0.0), kZoom);
    camera->setPitch(kPitch);
    camera->recalculate();
  }
  void TearDown() override {
    MapViewRouteNamesTest::TearDown();
    other_ = nullptr;
  }

  veld::CMapView& other() { return other_->getMapView(); }
  vitrel::StateMachine* otherStates() { return other_->GetFramework()->GetStateMachine(); }
  void BothFrames() {
    Frame();
    other().parts().frameStep.Culling(kFrameArg);
    other().parts().frameStep.endOfFrame(kFrameArg);
  }
  static CZvViewControlerLinks* LinksOf(veld::CMapView& view) {
    return view.getFramework()->GetViewControlers()->GetControlerLinks();
  }

  veld::MapViewResourceManager otherResources_;
  vitrel::SmartPtr<veld::MapBaseViewImpl> other_;
};

TEST_F(TwoMapsLabelSceneTest, RouteNamesKeepTheLabelSceneCollectingWithPoisOff) {
  veld::LabelScene* scene = veld::FindViewLabelScene(framework());
  veld::LabelScene* otherScene = veld::FindViewLabelScene(other().GetMapEnv());
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(otherScene, nullptr);
  BothFrames();
  // Nothing to label: both scenes are off, the label components empty.
  for (veld::CMapView* view : {&map(), &other()}) {
    CZvViewControlerLinks* links = LinksOf(*view);
    ASSERT_NE(links, nullptr);
    EXPECT_TRUE(links->HasLabelComponent());
    EXPECT_TRUE(links->LabelItemsEmpty());
    EXPECT_EQ(links->LabelCollectorItems(), 0);
  }
  EXPECT_FALSE(states()->GetBool(vitrel::kBoolStateRuntimePoi));
  EXPECT_FALSE(scene->IsEnabled());
  EXPECT_FALSE(otherScene->IsEnabled());

  MakeRoute();
  ASSERT_TRUE(Call("AddNaviRouteNameGroup", group_.Get()));
  for (int32_t frame = 0; frame < kFrameBound && CurrentNames().empty(); ++frame) BothFrames();
  ASSERT_FALSE(CurrentNames().empty()) << Describe();
  EXPECT_TRUE(scene->IsEnabled());
  EXPECT_FALSE(LinksOf(map())->LabelItemsEmpty());
  EXPECT_EQ(LinksOf(map())->LabelCollectorItems(), static_cast<int32_t>(manager()->GetCurrentMap().size()));
  // The other map's route-less scene stays off and collects nothing.
  EXPECT_FALSE(otherScene->IsEnabled());
  EXPECT_TRUE(LinksOf(other())->LabelItemsEmpty());

  Call("RemoveNaviRouteNameGroup", group_.Get());
  group_.Reset();
  for (int32_t frame = 0; frame < kFrameBound && scene->IsEnabled(); ++frame) BothFrames();
  EXPECT_TRUE(CurrentNames().empty()) << Describe();
  EXPECT_FALSE(scene->IsEnabled());
}

// The map-core label component is ready once it can make labels: its
// provider answers styles (put ones, or those of a current style). Each
// map answers from its own component.
TEST_F(TwoMapsLabelSceneTest, TheLabelComponentIsReadyOnceItsProviderAnswersStyles) {
  BothFrames();
  veld::MapViewCollisionServices* first = map().parts().resources.getCollisionServices();
  veld::MapViewCollisionServices* second = other().parts().resources.getCollisionServices();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  bool styled[2] = {false, false};
  int32_t i = 0;
  for (veld::CMapView* view : {&map(), &other()}) {
    bool* out = &styled[i++];
    view->getFramework()->GetViewControlers()->UseStyleFramework(
        [out](CZvStyleFramework* styles) { *out = styles->GetCurrentStyle() != nullptr; });
  }
  EXPECT_TRUE(first->HasLabelComponent());
  EXPECT_TRUE(second->HasLabelComponent());
  EXPECT_EQ(first->IsLabelComponentReady(), styled[0]);
  EXPECT_EQ(second->IsLabelComponentReady(), styled[1]);

  auto holder = vitrel::MakeSmart<maco::LabelStyleHolder>();
  map().getFramework()->GetPointLabels()->GetProvider()->PutStyle(maco::StyleKeyOf(7, 9), 7, 0, holder);
  EXPECT_TRUE(first->IsLabelComponentReady());
  EXPECT_EQ(second->IsLabelComponentReady(), styled[1]);
}

}  // namespace
}  // namespace map_view_route_names
