// The map view's selector and its gesture object on a view with stand-in
// labels in its labels manager: which label a tap picks, the POI record it
// fills, the selection record of business data 63, the messages the
// observers receive and the tap records.
#include "map_modules/framework/view/map_view_selector.h"

#include <gtest/gtest.h>
#include <math.h>

#include <memory>
#include <string>
#include <vector>

#include "glyph/label_base/base_label_item.h"
#include "labels/manager/labels_manager.h"
#include "labels/manager/sources/zv_highlight_label_mgr.h"
#include "labels/scene/label_scene.h"
#include "map_modules/base_api/map_gesture.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/business/event_track_manager.h"
#include "map_modules/business/exposure_manager.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/messages/map_message.h"
#include "map_modules/business/track_utilities.h"
#include "map_modules/camera/zv_camera_control_set.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "map_modules/config/zv_inner_map_env.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "overlay/core/map_overlay_types.h"
#include "overlay/navi/facet/map_overlay_event_processor.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/map_point_style_overlay_item.h"
#include "overlay/route/items/map_route_overlay_item.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"

namespace veld {
namespace {

constexpr int32_t kSelectorTestEngine = 73;
constexpr int32_t kSelectorTestSide = 256;
// Half the side of a stand-in label's hit rectangle.
constexpr float kSelectorTestHalf = 8.0f;

// A point label that a tap may hit: its hit rectangle is centred on its
// anchor's screen point.
class SelectorTestLabel : public BaseLabelItem {
 public:
  SelectorTestLabel(uint64_t id, float sx, float sy, int32_t showClass) : id_(id), sx_(sx), sy_(sy), cls_(showClass) {
    kind = kLabelKindPoint;
  }
  bool AllowsPicking() const override { return true; }
  int32_t UsesFirstCandidate() const override { return cls_; }
  uint64_t GetLabelKey() override { return id_; }
  uint64_t GetFeatureId() const override { return id_; }
  uint16_t GetPriorityChecked(bool, int32_t, int32_t, float) const override { return 1; }
  void GetHitRectangles(vitrel::Framework*, std::vector<LabelHitRect>* out) override {
    out->push_back(
        {sx_ - kSelectorTestHalf, sy_ - kSelectorTestHalf, sx_ + kSelectorTestHalf, sy_ + kSelectorTestHalf});
  }

 private:
  uint64_t id_;
  float sx_, sy_;
  int32_t cls_;
};

// Keeps every message and gesture event it hears of.
class SelectorTestObserver : public IMapViewObserver {
 public:
  void onMapClick(int32_t, const MapClickResult& result) override { clicks.push_back(result); }
  void onMapLongPress(int32_t, const MapClickResult& result) override { longPresses.push_back(result); }
  void onGestureEvent(int32_t, const qtk::shared_ptr<vitrel::Variants>& event) override {
    events.push_back(event->Get(1)->AsInt32());
  }
  void onSubPoisSelected(int32_t, const MapSubPoiSelection& selection) override {
    subPois.push_back(selection.kind);
    subPoiIds = selection.ids;
  }
  std::vector<MapClickResult> clicks;
  std::vector<MapClickResult> longPresses;
  std::vector<int32_t> events;
  std::vector<int32_t> subPois;
  std::vector<int64_t> subPoiIds;
};

// The host's behaviour tracker as the tests see it: every tap record.
struct SelectorTrackRecord {
  std::string event;
  TrackRecord fields;
};
class SelectorRecordingTracker : public IBehaviorTracker {
 public:
  std::vector<SelectorTrackRecord>* records = nullptr;
  bool isEnabled() override { return true; }
  void trackAction(const std::string& eventName, const TrackRecord& record) override {
    if (records != nullptr) records->push_back({eventName, record});
  }
  void trackExposure(const std::string& eventName, const TrackRecord& record) override {
    if (records != nullptr) records->push_back({"exposure " + eventName, record});
  }
};

class MapViewSelectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_ = maptest::MakeTestView(
        maptest::SameThreadViewInit(kSelectorTestEngine, 0, kSelectorTestSide, kSelectorTestSide), &resources_);
    ASSERT_TRUE(view_->isUsable());
    camera()->setViewport(0, 0, kSelectorTestSide, kSelectorTestSide, 1.0f);
    camera()->setWindowSize(kSelectorTestSide, kSelectorTestSide, 1.0f);
    camera()->setCenter(vitrel::Vector3d(134217728.0, 134217728.0, 0.0), 15.0f);
    camera()->setPitch(0.0f);
    camera()->recalculate();
    ASSERT_NE(labels(), nullptr) << "the view has its label scene";
    map().addObserver(&observer_);
    tracker_.records = &records_;
    IBehaviorTracker::Install(&tracker_);
  }
  void TearDown() override {
    IBehaviorTracker::Install(nullptr);
    map().removeObserver(&observer_);
    view_ = nullptr;
  }

  CMapView& map() { return view_->getMapView(); }
  MapViewSelector* selector() { return map().parts().selector.get(); }
  CMapGesture* gesture() { return map().getMapGesture(); }
  vitrel::StateMachine* states() { return map().getStateMachine(); }
  LabelsManager* labels() { return FindViewLabelsManager(map().GetMapEnv()); }
  CZvMapCameraControl* camera() { return map().getFramework()->GetUserParameter()->getCameraControlSet()->mapCamera(); }
  // A label at the screen point (sx, sy), its anchor where the camera puts
  // that point on the ground.
  SelectorTestLabel* AddLabel(uint64_t id, float sx, float sy, const std::string& name, int32_t showClass = 0) {
    vitrel::SmartPtr<SelectorTestLabel> made = vitrel::MakeSmart<SelectorTestLabel>(id, sx, sy, showClass);
    SelectorTestLabel* label = made.Get();
    vitrel::Vector3d world;
    EXPECT_TRUE(camera()->screenToWorld(sx, sy, world));
    label->world_x = world.x;
    label->world_y = world.y;
    label->name = name;
    label->label_type = 0x10400;
    BaseLabelItemRef ref(label);
    labels()->AddShowLabel(label);
    kept_.push_back(ref);
    return label;
  }
  int32_t SentRecords() {
    vitrel::SmartPtr<CMapBusinessDataOperatorImpl> business = GetMapBusinessDataOperator(&map());
    return business ? business->getSentCount(kSelectorBusinessData) : -1;
  }
  std::vector<std::string> Actions() {
    std::vector<std::string> out;
    for (const SelectorTrackRecord& r : records_) {
      auto it = r.fields.find("action");
      out.push_back(r.event + " " + (it != r.fields.end() ? it->second : std::string()));
    }
    return out;
  }

  MapViewResourceManager resources_;
  vitrel::SmartPtr<MapBaseViewImpl> view_;
  SelectorTestObserver observer_;
  std::vector<BaseLabelItemRef> kept_;
  std::vector<SelectorTrackRecord> records_;
  SelectorRecordingTracker tracker_;
};

TEST_F(MapViewSelectorTest, NoLabelNearbyGivesNoRecordAndASelectionRecordOfNothing) {
  AddLabel(1001, 40.0f, 40.0f, "Far");
  const int32_t before = SentRecords();
  int32_t count = -1;
  EXPECT_EQ(selector()->selectMapPois(200, 200, 25, &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(SentRecords(), before + 2) << "both passes record";
  const MapSelectionRecord& record = selector()->getLastSelectionRecord();
  EXPECT_EQ(record.found, 0);
  EXPECT_EQ(record.kind, kSelectorKindSecondPass);
  EXPECT_TRUE(observer_.subPois.empty());
}

TEST_F(MapViewSelectorTest, TheNearestLabelIsPickedAndTheFirstOnATie) {
  AddLabel(36 * 36 + 1, 120.0f, 128.0f, "West");
  AddLabel(2002, 136.0f, 128.0f, "East");
  AddLabel(3003, 131.0f, 128.0f, "Near");
  int32_t count = 0;
  std::unique_ptr<MapPoi> poi = selector()->selectMapPois(128, 128, 25, &count);
  ASSERT_NE(poi, nullptr);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(poi->nameText(), u"Near");
  EXPECT_EQ(poi->poiId, "2BF");
  EXPECT_EQ(poi->poiType, kMapPoiTypeSubway);
  EXPECT_NEAR(poi->winx, 131, 1);
  EXPECT_NEAR(poi->winy, 128, 1);
  EXPECT_EQ(selector()->getLastSelectionRecord().kind, kSelectorKindFirstPass);
  EXPECT_EQ(selector()->getLastSelectionRecord().found, 1);
  EXPECT_EQ(observer_.subPois, (std::vector<int32_t>{kSelectorSubPoiRecordKind}));
  // The picked label's anchor and id go into the view's value states.
  EXPECT_EQ(states()->GetValue(kSelectorValuePoiId).ToString(), "2BF");
  EXPECT_EQ(states()->GetValue(kSelectorValueSource).ToString(), kSelectorSourceText);

  // West and East lie at the same distance from 128: the first listed wins.
  labels()->RemoveShowLabel(0, kept_[2].Get());
  poi = selector()->selectMapPois(128, 128, 25, &count);
  ASSERT_NE(poi, nullptr);
  EXPECT_EQ(poi->nameText(), u"West");
  EXPECT_EQ(poi->poiId, "101");
}

TEST_F(MapViewSelectorTest, TheSecondPassRunsOnlyAfterAMiss) {
  AddLabel(11, 128.0f, 128.0f, "Card", 1);
  int32_t count = 0;
  std::unique_ptr<MapPoi> poi = selector()->selectMapPois(128, 128, 25, &count);
  ASSERT_NE(poi, nullptr);
  EXPECT_EQ(selector()->getLastSelectionRecord().kind, kSelectorKindSecondPass);
  AddLabel(12, 128.0f, 128.0f, "Plain", 0);
  poi = selector()->selectMapPois(128, 128, 25, &count);
  ASSERT_NE(poi, nullptr);
  EXPECT_EQ(poi->nameText(), u"Plain");
  EXPECT_EQ(selector()->getLastSelectionRecord().kind, kSelectorKindFirstPass);
}

TEST_F(MapViewSelectorTest, ALongNameIsCutAndTheGlobeNeedsItsPickingState) {
  AddLabel(21, 128.0f, 128.0f, std::string(300, 'n'));
  maptest::MapLogCapture log;
  int32_t count = 0;
  std::unique_ptr<MapPoi> poi = selector()->selectMapPois(128, 128, 25, &count);
  ASSERT_NE(poi, nullptr);
  EXPECT_EQ(poi->nameLength, kMapPoiNameMaxUnits);
  EXPECT_EQ(poi->name[kMapPoiNameMaxUnits], u'\0');
  EXPECT_TRUE(log.Contains("LabelName Len > JQ_MAX_PARAMSTRVALUELEN 300"));

  states()->SetBool(kSelectorBoolGlobe, true);
  states()->SetBool(kSelectorBoolGlobePicking, false);
  EXPECT_EQ(selector()->selectMapPois(128, 128, 25, &count), nullptr);
  EXPECT_EQ(count, 0);
  states()->SetBool(kSelectorBoolGlobePicking, true);
  EXPECT_NE(selector()->selectMapPois(128, 128, 25, &count), nullptr);
}

TEST_F(MapViewSelectorTest, TapsReachTheObserversAsPoiAndBlankMessagesWithTheirRecords) {
  AddLabel(46655, 100.0f, 100.0f, "Station");
  // A tap on the label: the POI message, then its records.
  EXPECT_TRUE(gesture()->isClicked(101.0f, 99.0f, 0.0f, 5));
  ASSERT_EQ(observer_.clicks.size(), 1u);
  const MapClickResult& poi = observer_.clicks[0];
  EXPECT_EQ(poi.kind, kMapClickPois);
  ASSERT_EQ(poi.values->Count(), kTapPoiMessageCount);
  EXPECT_EQ(poi.values->Get(0)->AsInt32(), 5);
  EXPECT_EQ(poi.values->Get(3)->ToString(), "ZZZ");
  EXPECT_EQ(poi.values->Get(4)->ToString(), "Station");
  EXPECT_EQ(poi.values->Get(19)->AsInt32(), kSelectorTestEngine);
  ASSERT_EQ(poi.pois.size(), 1u);
  EXPECT_EQ(poi.pois[0].name, "Station");
  EXPECT_EQ(Actions(), (std::vector<std::string>{"orvo.P00063.0.mapClick click", "orvo..map_poi.show&click click"}));
  EXPECT_EQ(records_[0].fields.at("ID"), "ZZZ");

  // The same POI again sends nothing.
  EXPECT_FALSE(gesture()->isClicked(100.0f, 100.0f, 0.0f, 5));
  EXPECT_EQ(observer_.clicks.size(), 1u);

  // Empty ground ends the selection first (nothing is sent), then gives the
  // blank message and "clickEmpty"; a long press there "longPressEmpty".
  EXPECT_FALSE(gesture()->isClicked(220.0f, 30.0f, 0.0f, 6));
  EXPECT_EQ(observer_.clicks.size(), 1u);
  records_.clear();
  EXPECT_FALSE(gesture()->isClicked(220.0f, 30.0f, 0.0f, 6));
  ASSERT_EQ(observer_.clicks.size(), 2u);
  EXPECT_EQ(observer_.clicks[1].kind, kMapClickBlank);
  EXPECT_EQ(observer_.clicks[1].values->Count(), kTapBlankMessageCount);
  EXPECT_EQ(observer_.clicks[1].x, 220.0);
  EXPECT_FALSE(gesture()->isLongPress(220.0f, 30.0f, 6));
  ASSERT_EQ(observer_.longPresses.size(), 1u);
  EXPECT_EQ(observer_.longPresses[0].kind, kMapClickBlank);
  EXPECT_EQ(Actions(),
            (std::vector<std::string>{"orvo.P00063.0.mapClick clickEmpty", "orvo.P00063.0.mapClick longPressEmpty"}));
  EXPECT_EQ(records_[0].fields.at("function"), kTrackFunctionBlank);

  // The POI is no longer selected: a tap sends it again.
  EXPECT_TRUE(gesture()->isClicked(100.0f, 100.0f, 0.0f, 5));
  EXPECT_EQ(observer_.clicks.size(), 3u);

  // Gesture events reach the observers.
  gesture()->notifyGestureEvent(kMapGestureEventRotate);
  EXPECT_EQ(observer_.events, (std::vector<int32_t>{kMapGestureEventRotate}));
}

// A tapped label is the view's selected label on the label side: the tap
// leaves its map-POI record and a clicked state of type map POI; a tap that
// sends nothing clears the records. The other map's label side is apart.
TEST_F(MapViewSelectorTest, ATappedLabelStaysSelectedOnTheLabelSideUntilATapClearsIt) {
  MapViewResourceManager otherResources;
  vitrel::SmartPtr<MapBaseViewImpl> other = maptest::MakeTestView(
      maptest::SameThreadViewInit(kSelectorTestEngine + 1, 0, kSelectorTestSide, kSelectorTestSide), &otherResources);
  ASSERT_TRUE(other->isUsable());
  CZvLabelControler* mine = map().getFramework()->GetViewControlers()->GetLabelControler();
  CZvLabelControler* theirs = other->getMapView().getFramework()->GetViewControlers()->GetLabelControler();
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(theirs, nullptr);
  SelectorTestLabel* station = AddLabel(46655, 100.0f, 100.0f, "Station");
  SelectorTestLabel* museum = AddLabel(46654, 30.0f, 200.0f, "Museum");

  EXPECT_TRUE(gesture()->isClicked(101.0f, 99.0f, 0.0f, 5));
  ASSERT_EQ(mine->GetSelectionRecords().records().size(), 1u);
  EXPECT_EQ(mine->GetSelectionRecords().records()[0].kind, kLabelSelectionMapPoi);
  EXPECT_EQ(mine->GetClickState().selectedType(), MapGestureSelectedTypeMapPoi);
  EXPECT_TRUE(mine->GetClickState().clicked());
  EXPECT_TRUE(mine->IsLabelSelected(station));
  EXPECT_FALSE(mine->IsLabelSelected(museum));
  EXPECT_TRUE(theirs->GetSelectionRecords().records().empty()) << "the other map";
  EXPECT_FALSE(theirs->GetClickState().clicked());

  // Another label takes the selection over.
  EXPECT_TRUE(gesture()->isClicked(30.0f, 200.0f, 0.0f, 5));
  EXPECT_TRUE(mine->IsLabelSelected(museum));
  EXPECT_FALSE(mine->IsLabelSelected(station));

  // Empty ground ends the selection and sends nothing: no record stays.
  EXPECT_FALSE(gesture()->isClicked(220.0f, 30.0f, 0.0f, 6));
  EXPECT_TRUE(mine->GetSelectionRecords().records().empty());
  EXPECT_FALSE(mine->IsLabelSelected(museum));
  EXPECT_EQ(mine->GetClickState().selectedType(), MapGestureSelectedTypeNone);

  // The records go with the labels.
  EXPECT_TRUE(gesture()->isClicked(100.0f, 100.0f, 0.0f, 5));
  EXPECT_TRUE(mine->IsLabelSelected(station));
  mine->ResetLabels();
  EXPECT_FALSE(mine->IsLabelSelected(station));
  other = nullptr;
}

// The host's immersive scene: one object, answered within the radius of
// its screen point.
class SelectorTestImmersive : public IMapImmersive {
 public:
  void setImmersiveGesture(const MapImmersiveGesture&) override {}
  bool query() override { return true; }
  void release() override {}
  bool selectPoi(float x, float y, int32_t radius, MapPoi* poi) override {
    radii.push_back(radius);
    if (fabsf(x - 60.0f) > radius || fabsf(y - 60.0f) > radius) return false;
    poi->poiId = "B0IMMERSIVE";
    poi->poiType = 3;
    poi->subType = 9;
    return true;
  }
  ~SelectorTestImmersive() override {}
  std::vector<int32_t> radii;
};

// A tap on an immersive object answers that object as a POI of type 8
// (over a label under it), asked with the tap radius; the other map, whose
// host gave no immersive scene, answers its own label.
TEST_F(MapViewSelectorTest, ATapOnAnImmersiveObjectAnswersThatObject) {
  MapViewResourceManager otherResources;
  vitrel::SmartPtr<MapBaseViewImpl> other = maptest::MakeTestView(
      maptest::SameThreadViewInit(kSelectorTestEngine + 2, 0, kSelectorTestSide, kSelectorTestSide), &otherResources);
  ASSERT_TRUE(other->isUsable());
  SelectorTestObserver otherObserver;
  other->getMapView().addObserver(&otherObserver);
  SelectorTestImmersive immersive;
  map().getInnerMapEnv()->setImmersive(&immersive);
  AddLabel(46655, 60.0f, 60.0f, "Station");

  EXPECT_FALSE(gesture()->isClicked(62.0f, 61.0f, 0.0f, 5)) << "an immersive tap answers false";
  ASSERT_EQ(observer_.clicks.size(), 1u);
  const MapClickResult& poi = observer_.clicks[0];
  EXPECT_EQ(poi.kind, kMapClickPois);
  EXPECT_EQ(poi.values->Get(0)->AsInt32(), 0) << "user data 0";
  EXPECT_EQ(poi.values->Get(3)->ToString(), "B0IMMERSIVE");
  EXPECT_EQ(poi.values->Get(6)->AsInt32(), kMapPoiTypeImmersive);
  EXPECT_EQ(poi.values->Get(7)->AsInt32(), 0);
  EXPECT_EQ(immersive.radii, (std::vector<int32_t>{kMapGestureTapRadius}));

  // Away from the object the label answers.
  SelectorTestLabel* far = AddLabel(46654, 200.0f, 200.0f, "Museum");
  (void)far;
  EXPECT_TRUE(gesture()->isClicked(200.0f, 200.0f, 0.0f, 5));
  ASSERT_EQ(observer_.clicks.size(), 2u);
  EXPECT_EQ(observer_.clicks[1].values->Get(4)->ToString(), "Museum");

  EXPECT_FALSE(other->getMapView().getMapGesture()->isClicked(62.0f, 61.0f, 0.0f, 5));
  EXPECT_EQ(immersive.radii.size(), 2u) << "the other map does not ask this map's scene";
  other->getMapView().removeObserver(&otherObserver);
  map().getInnerMapEnv()->setImmersive(nullptr);
  other = nullptr;
}

// A point style card that carries POI content answers a tap as a POI of
// the host (its POI id, name and the host's JSON); a card without it
// answers as an overlay click. The other map has no such card and answers
// neither.
TEST_F(MapViewSelectorTest, ATapOnAPointStyleCardWithPoiContentAnswersItsPoi) {
  MapViewResourceManager otherResources;
  vitrel::SmartPtr<MapBaseViewImpl> other = maptest::MakeTestView(
      maptest::SameThreadViewInit(kSelectorTestEngine + 3, 0, kSelectorTestSide, kSelectorTestSide), &otherResources);
  ASSERT_TRUE(other->isUsable());
  SelectorTestObserver otherObserver;
  other->getMapView().addObserver(&otherObserver);

  vitrel::SmartPtr<CMapOverlaysOperatorImpl> overlays = GetMapOverlaysOperator(&map());
  ASSERT_TRUE(overlays);
  MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypePointStyle, false);
  ASSERT_TRUE(overlay);
  overlays->addOverlay(overlay);
  const std::string poiInfo = R"({"poiFlag":"1","poiId":"B0CAFE","tag":"brunch"})";
  auto addCard = [&](int32_t guid, float sx, float sy, bool withPoi) {
    auto proxy = vitrel::MakeSmart<MapPointStyleOverlayItemProxy>(0, false);
    MapPointStyleOverlayItem* item = proxy->impl();
    overlay->addItem(MapOverlayItemWrap(proxy.Get()));
    item->setGuid(guid);
    vitrel::Vector3d world;
    EXPECT_TRUE(camera()->screenToWorld(sx, sy, world));
    PointStyleRecord record;
    record.width = 40;
    record.height = 20;
    record.templateText = "poi_card";
    Pixel20ToLonLat(world.x, world.y, true, record.lon, record.lat);
    record.params = {{"${name}", "Corner Cafe"}};
    if (withPoi) record.params.emplace_back(kPointStylePoiInfoParam, poiInfo);
    item->setStyleData(record);
    item->Layout(nullptr);
    return item;
  };
  addCard(31, 60.0f, 60.0f, true);
  addCard(32, 200.0f, 200.0f, false);
  // A click rule of the overlay fires once, at the tap that ends as its
  // overlay click; the look for a POI under the first tap leaves it.
  OverlayEventRule rule;
  rule.trigger = kEventTriggerClick;
  rule.target = kEventTargetItem;
  overlays->getEventProcessor().addEventRule(static_cast<uint64_t>(overlay->getOverlayGuid()), rule);

  gesture()->isClicked(62.0f, 61.0f, 0.0f, 5);
  ASSERT_EQ(observer_.clicks.size(), 1u);
  const MapClickResult& poi = observer_.clicks[0];
  EXPECT_EQ(poi.kind, kMapClickPois);
  EXPECT_EQ(poi.values->Get(3)->ToString(), "B0CAFE");
  EXPECT_EQ(poi.values->Get(4)->ToString(), "Corner Cafe");
  EXPECT_EQ(poi.values->Get(6)->AsInt32(), kPointStylePoiType);
  EXPECT_EQ(poi.values->Get(11)->ToString(), poiInfo);
  EXPECT_NEAR(poi.values->Get(12)->AsInt32(), 60, 1) << "the card's screen point";
  EXPECT_NEAR(poi.values->Get(13)->AsInt32(), 60, 1);

  gesture()->isClicked(200.0f, 200.0f, 0.0f, 5);
  ASSERT_EQ(observer_.clicks.size(), 2u);
  EXPECT_EQ(observer_.clicks[1].kind, kMapClickOverlay) << "a card without POI content is an overlay";
  EXPECT_EQ(observer_.clicks[1].values->Get(4)->AsInt32(), 32) << "its item guid";
  EXPECT_NE(observer_.clicks[1].values->Get(16)->ToString().find("\"trigger\":1"), std::string::npos)
      << "the rule fired at the overlay click: " << observer_.clicks[1].values->Get(16)->ToString();

  other->getMapView().getMapGesture()->isClicked(62.0f, 61.0f, 0.0f, 5);
  for (const MapClickResult& click : otherObserver.clicks) EXPECT_NE(click.kind, kMapClickPois);
  overlays->removeOverlay(overlay);
  other->getMapView().removeObserver(&otherObserver);
  other = nullptr;
}

// A route line on one map: the overlays facet's tap entry answers the
// route overlay and the tapped line item at a point on the line, nothing a
// little off it, and nothing on the other map at the same place. The view's
// own tap asks the point-like overlays only, so a tap on the bare line is a
// blank tap: no overlay message and no route-click record.
TEST_F(MapViewSelectorTest, ARouteLineAnswersTheFacetsTapOnItsOwnMapOnly) {
  MapViewResourceManager otherResources;
  vitrel::SmartPtr<MapBaseViewImpl> other = maptest::MakeTestView(
      maptest::SameThreadViewInit(kSelectorTestEngine + 4, 0, kSelectorTestSide, kSelectorTestSide), &otherResources);
  ASSERT_TRUE(other->isUsable());
  SelectorTestObserver otherObserver;
  other->getMapView().addObserver(&otherObserver);
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> otherOverlays = GetMapOverlaysOperator(&other->getMapView());
  ASSERT_TRUE(otherOverlays);

  vitrel::SmartPtr<CMapOverlaysOperatorImpl> overlays = GetMapOverlaysOperator(&map());
  ASSERT_TRUE(overlays);
  MapOverlayWrap route = CreateOverlayByType(kMapOverlayTypeRoute, false);
  ASSERT_TRUE(route);
  overlays->addOverlay(route);
  auto proxy = vitrel::MakeSmart<MapRouteOverlayItemProxy>(0, false, false);
  route->addItem(MapOverlayItemWrap(proxy.Get()));
  MapRouteOverlayItem* line = static_cast<MapRouteOverlayItem*>(proxy->getImpl());
  line->setGuid(41);
  line->setWidths(8, 2);
  // A horizontal line across the middle of the screen, in world units.
  vitrel::Vector3d west, east;
  ASSERT_TRUE(camera()->screenToWorld(40.0f, 128.0f, west));
  ASSERT_TRUE(camera()->screenToWorld(216.0f, 128.0f, east));
  const Coord3D<double> points[] = {{west.x, west.y, 0.0}, {east.x, east.y, 0.0}};
  line->setPoints(points, 2, kOverlayCoordWorld20);

  struct Case {
    const char* name;
    float x, y;
    bool hit;
  };
  const Case cases[] = {
      {"on the line", 128.0f, 128.0f, true},
      {"near its west end", 44.0f, 129.0f, true},
      {"well above it", 128.0f, 90.0f, false},
      {"beyond its east end", 250.0f, 128.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<MapClickInfo> info = overlays->isClicked(c.x, c.y);
    ASSERT_EQ(info != nullptr, c.hit);
    if (info) {
      EXPECT_EQ(info->overlayGuid, route->getOverlayGuid());
      EXPECT_EQ(info->itemGuid, 41);
      EXPECT_EQ(info->overlayType, kMapOverlayTypeRoute);
    }
    EXPECT_EQ(otherOverlays->isClicked(c.x, c.y), nullptr) << "the other map holds no route";
  }

  records_.clear();
  gesture()->isClicked(128.0f, 128.0f, 0.0f, 5);
  for (const MapClickResult& click : observer_.clicks) EXPECT_NE(click.kind, kMapClickOverlay);
  for (const SelectorTrackRecord& r : records_) EXPECT_EQ(r.event.find("aigcClickPoi"), std::string::npos);
  other->getMapView().getMapGesture()->isClicked(128.0f, 128.0f, 0.0f, 5);
  for (const MapClickResult& click : otherObserver.clicks) EXPECT_NE(click.kind, kMapClickOverlay);

  overlays->removeOverlay(route);
  other->getMapView().removeObserver(&otherObserver);
  other = nullptr;
}

// A tap commits the view's pending exposure notes before its message goes
// to the observers: the note of the tapped POI, made while it was shown,
// leaves with the tap.
TEST_F(MapViewSelectorTest, ATapCommitsThePendingExposureNotes) {
  CZvMapExposure& exposure = map().getFramework()->GetUserParameter()->GetExposure();
  ExposureConfig config;
  config.enabled = true;
  exposure.SetConfig(config);
  ExposureManager* manager = exposure.GetManager();
  ASSERT_NE(manager, nullptr);
  ExposureCollector* poiCollector = manager->findCollector(kExposureCollectorPoi);
  ASSERT_NE(poiCollector, nullptr);
  AddLabel(46655, 100.0f, 100.0f, "Station");
  auto note = std::make_unique<ExposureNoteInfo>();
  note->poiId = "ZZZ";
  note->needsScreenCheck = 0;
  manager->addNote(poiCollector, std::move(note));
  EXPECT_TRUE(records_.empty()) << "notes wait for a commit";

  EXPECT_TRUE(gesture()->isClicked(101.0f, 99.0f, 0.0f, 5));
  ASSERT_EQ(observer_.clicks.size(), 1u);
  int exposures = 0;
  for (const SelectorTrackRecord& r : records_) {
    if (r.event != std::string("exposure ") + kExposureDefaultPoiEvent) continue;
    ++exposures;
    EXPECT_NE(r.fields.at("ExposureNotes").find("\"poiid\":\"ZZZ\""), std::string::npos);
  }
  EXPECT_EQ(exposures, 1);
  // Nothing is pending any more: the next tap sends no exposure record.
  records_.clear();
  EXPECT_FALSE(gesture()->isClicked(220.0f, 30.0f, 0.0f, 6));
  for (const SelectorTrackRecord& r : records_) EXPECT_EQ(r.event.find("exposure"), std::string::npos);
  config.enabled = false;
  exposure.SetConfig(config);
}

TEST_F(MapViewSelectorTest, AnOverlayClickThatMayNotPassIsTrackedButNotSent) {
  MapClickInfo info;
  info.customFlag = false;
  info.overlayType = 9;
  selector()->trackOverlay(&info, MapGestureTypeClick);
  selector()->sendOverlayMessage(1.0f, 2.0f, &info, 0, MapGestureTypeClick);
  EXPECT_TRUE(observer_.clicks.empty());
  ASSERT_EQ(records_.size(), 1u);
  EXPECT_EQ(records_[0].fields.at("canclickpassed"), "0");
  EXPECT_EQ(info.functionCode, kDefaultFunctionCode) << "an empty code is recorded and kept as the default";

  info.customFlag = true;
  selector()->sendOverlayMessage(1.0f, 2.0f, &info, 4, MapGestureTypeClick);
  ASSERT_EQ(observer_.clicks.size(), 1u);
  EXPECT_EQ(observer_.clicks[0].kind, kMapClickOverlay);
  EXPECT_EQ(observer_.clicks[0].values->Count(), 17);
  EXPECT_EQ(observer_.clicks[0].values->Get(7)->AsInt32(), 9);
}

// A line label of a natural feature whose glyphs the tap meets.
class SelectorTestLineAlong : public LabelAlongLine {
 public:
  bool IsGlyphRunsBuilt() const override { return true; }
  bool HitTestLine(vitrel::Framework*, float, float, float) override { return true; }
};
class SelectorTestLineLabel : public BaseLabelItem {
 public:
  SelectorTestLineLabel() {
    kind = kLabelKindLine;
    label_type = 0x20010;
  }
  LabelAlongLine& AlongLine() const override { return along_; }
  int32_t UsesFirstCandidate() const override { return 0; }
  uint16_t GetPriorityChecked(bool, int32_t, int32_t, float) const override { return 1; }
  uint64_t GetLabelKey() override { return 6006; }
  uint64_t GetFeatureId() const override { return 6006; }

 private:
  mutable SelectorTestLineAlong along_;
};

// What a tap on a label hands on through the view's user parameters: the
// child POIs it highlights, the click kinds of its style word, the
// highlighter's selections and the camera mode of the holder.
class MapViewSelectorUserParameterTest : public MapViewSelectorTest {
 protected:
  CZvMapUserParameter* params() { return map().getFramework()->GetUserParameter(); }
  CZvHighLightLabelMgr* highlighter() { return FindViewHighLightLabelMgr(map().GetMapEnv()); }
  // POI clicks of filter kind 0 (the click names of the current state,
  // with the cloud configuration loaded) and of kind 1 (the navigation
  // click switch, standard map state).
  void SetClickFilters(bool poiKind, bool naviKind) {
    states()->SetBool(vitrel::kBoolStateCloudLoaded, true);
    params()->GetModeRules().SetPoiClickFilter(poiKind, states()->GetInt(vitrel::kIntStateMapModeTimeState),
                                               {kSelectorSourceText});
    params()->GetModeRules().SetNaviClickSwitch(naviKind);
  }
};

TEST_F(MapViewSelectorUserParameterTest, APoiWithChildrenHighlightsThemAndTellsTheObservers) {
  SelectorTestLabel* label = AddLabel(4004, 128.0f, 128.0f, "Mall");
  label->child_poi_ids = {41, 42, 43};
  states()->SetBool(kSelectorBoolChildHighlight, false);
  int32_t count = 0;
  ASSERT_NE(selector()->selectMapPois(128, 128, 25, &count), nullptr);
  EXPECT_EQ(params()->GetServiceLinks().GetHighlightedChildPois(), (std::vector<int64_t>{41, 42, 43}));
  EXPECT_TRUE(states()->GetBool(kSelectorBoolChildHighlight));
  EXPECT_EQ(selector()->getLastSelectionRecord().subPois, 3);
  EXPECT_EQ(observer_.subPoiIds, (std::vector<int64_t>{41, 42, 43}));

  // Without the user parameters' leave nothing is highlighted.
  params()->GetServiceLinks().SetHighlightedChildPois({});
  params()->GetServiceLinks().SetChildHighlightAllowed(false);
  states()->SetBool(kSelectorBoolChildHighlight, false);
  ASSERT_NE(selector()->selectMapPois(128, 128, 25, &count), nullptr);
  EXPECT_TRUE(params()->GetServiceLinks().GetHighlightedChildPois().empty());
  EXPECT_FALSE(states()->GetBool(kSelectorBoolChildHighlight));
  EXPECT_EQ(selector()->getLastSelectionRecord().subPois, 0);
  EXPECT_TRUE(observer_.subPoiIds.empty());
}

TEST_F(MapViewSelectorUserParameterTest, ClickKindsFollowTheStyleWordAndTheFilterKinds) {
  ASSERT_NE(highlighter(), nullptr);
  struct Row {
    uint16_t word;
    bool poiKind;
    bool naviKind;
    int32_t kind;
  };
  const Row rows[] = {
      {0x08, true, false, 2}, {0x08, false, false, 0}, {0x08, false, true, 0}, {0x10, false, true, 6},
      {0x10, true, false, 0}, {0x18, true, true, 6},   {0x00, true, true, 0},
  };
  SelectorTestLabel* label = AddLabel(5005, 128.0f, 128.0f, "Shop");
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "word " << row.word << " filters " << row.poiKind << row.naviKind);
    label->click_style_word = row.word;
    SetClickFilters(row.poiKind, row.naviKind);
    highlighter()->SelectPointLabel(0, nullptr);
    int32_t count = 0;
    std::unique_ptr<MapPoi> poi = selector()->selectMapPois(128, 128, 25, &count);
    ASSERT_NE(poi, nullptr);
    EXPECT_EQ(poi->clickKind, row.kind);
    EXPECT_EQ(poi->clickId, row.kind != 0 ? poi->poiId : std::string());
    // The style word stays with a click of filter kind 0.
    EXPECT_EQ(poi->styleWord, row.poiKind && (row.word & 0x08) != 0 ? row.word : 0);
    // Kind 6 selects the label through the highlighter.
    EXPECT_EQ(highlighter()->GetSelectedPointLabel(), row.kind == 6 ? label : nullptr);
  }
}

TEST_F(MapViewSelectorUserParameterTest, ALineLabelSelectsRouteNamesAndTheCameraModeIsTheHolders) {
  ASSERT_NE(highlighter(), nullptr);
  vitrel::SmartPtr<SelectorTestLineLabel> river = vitrel::MakeSmart<SelectorTestLineLabel>();
  river->name = "River";
  labels()->AddShowLabel(river.Get());
  kept_.push_back(BaseLabelItemRef(river.Get()));
  highlighter()->SelectRouteName(0);
  int32_t count = 0;
  std::unique_ptr<MapPoi> poi = selector()->selectMapPois(128, 128, 25, &count);
  ASSERT_NE(poi, nullptr);
  EXPECT_EQ(poi->clickKind, 1);
  EXPECT_TRUE(highlighter()->IsRouteNameSelected());

  EXPECT_EQ(selector()->cameraMode(), 0);
  params()->GetServiceLinks().SetCameraMode(3);
  EXPECT_EQ(selector()->cameraMode(), 3);
}

}  // namespace
}  // namespace veld
