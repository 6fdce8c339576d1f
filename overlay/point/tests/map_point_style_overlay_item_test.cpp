// The point style item: the card item it builds from a style record (its
// priority from the overlay's priority, the template, no rebuild for an
// unchanged record), focus switching the card's style state, and card
// taps answered with the click event JSON; the card's collision item
// filled from its label's card boxes, and the result handed back.
#include "overlay/point/map_point_style_overlay_item.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "collision/core/collision_item.h"
#include "collision/core/collision_records.h"
#include "collision/smartmap/standard_card_collision_fill.h"
#include "glyph/label_base/label_collision_state.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/level_collision_values.h"
#include "map_modules/base_api/map_poi.h"
#include "map_modules/components/map_standard_card_component.h"
#include "overlay/point/map_point_style_overlay.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "qtk/geo_converter.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {
namespace point_style_test {
namespace {

using point_test::PointTestView;

PointStyleRecord Record() {
  PointStyleRecord r;
  r.width = 40;
  r.height = 20;
  r.templateText = "poi_card";
  r.lon = 116.0;
  r.lat = 39.0;
  r.params = {{"zeta", "1"}, {"alpha", "2"}};
  return r;
}

class PointStyleItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay_ = vitrel::MakeSmart<MapPointStyleOverlay>(false);
    overlay_->setMapView(&view_);
    overlay_->Attributes().setFeatureCode("pois");
    proxy_ = vitrel::MakeSmart<MapPointStyleOverlayItemProxy>(0, false);
    item_ = proxy_->impl();
    item_->setOwner(overlay_.Get());
    // The card's position is the screen centre of the flat test view.
    Pixel20ToLonLat(view_.posture.cx, view_.posture.cy, true, lon_, lat_);
  }
  void TearDown() override {
    item_->setOwner(nullptr);
    overlay_->setMapView(nullptr);
  }
  PointStyleRecord Centred() {
    PointStyleRecord r = Record();
    r.lon = lon_;
    r.lat = lat_;
    return r;
  }
  MapStandardCardComponent* Card() const { return item_->getCardComponent(); }

  PointTestView view_;
  vitrel::SmartPtr<MapPointStyleOverlay> overlay_;
  vitrel::SmartPtr<MapPointStyleOverlayItemProxy> proxy_;
  MapPointStyleOverlayItem* item_ = nullptr;
  double lon_ = 0.0, lat_ = 0.0;
};

TEST(PointStyleCardPriorityTest, LayerPrioritiesMapToCardPriorityCodes) {
  const struct {
    int32_t layer, code;
  } cases[] = {{0, 40},    {50, 250},  {60, 295},   {80, 390}, {100, 390}, {90, 338},
               {120, 410}, {140, 410}, {1000, 410}, {95, 899}, {-1, 899}};
  for (const auto& c : cases) EXPECT_EQ(c.code, PointStyleCardPriority(c.layer)) << c.layer;
}

TEST_F(PointStyleItemTest, TheCardItemTakesTheOwnersPriorityTrackAndFirstTemplate) {
  EXPECT_EQ(kMapOverlayItemTypePointStyle, item_->getItemType());
  overlay_->Attributes().setOverlayPriority(95, 0);
  PointStyleRecord r = Record();
  r.width = 0;
  r.height = 40;
  r.templateText = "first|second";
  r.secondTemplateText = "other";
  item_->setStyleData(r);
  ASSERT_NE(nullptr, Card());
  const CardItemRecord* card = Card()->getCardItem();
  EXPECT_EQ(899, card->priorityCode);
  EXPECT_EQ("first", card->templateText);
  EXPECT_EQ("other", card->secondTemplateText);
  EXPECT_EQ("StyleOverlay_pois", card->trackName);
  EXPECT_EQ(std::to_string(item_->getGuid()), card->idText);

  overlay_->Attributes().setOverlayPriority(1000, 0);
  item_->setStyleData(Record());
  EXPECT_EQ(410, Card()->getCardItem()->priorityCode);

  // Without owner: priority of layer 1000, plain track name and the
  // default tracking code.
  MapPointStyleOverlayItem bare(0, false);
  bare.setStyleData(Record());
  EXPECT_EQ(410, bare.getCardComponent()->getCardItem()->priorityCode);
  EXPECT_EQ("StyleOverlay", bare.getCardComponent()->getCardItem()->trackName);
  EXPECT_EQ("QXT100004", bare.getTrackCode());
}

TEST_F(PointStyleItemTest, AnUnchangedRecordRebuildsNothing) {
  item_->setStyleData(Centred());
  item_->Layout(nullptr);
  ASSERT_EQ(1, Card()->getBuildCount());
  EXPECT_FALSE(item_->isCardItemPending());
  const CardItemRecord* first = Card()->getCardItem();

  // The same record at another place: only the position moves.
  PointStyleRecord moved = Centred();
  moved.lon += 0.001;
  item_->setStyleData(moved);
  EXPECT_FALSE(item_->isCardItemPending());
  EXPECT_EQ(first, Card()->getCardItem());
  EXPECT_DOUBLE_EQ(moved.lon, Card()->getCardItem()->lon);
  item_->Layout(nullptr);
  EXPECT_EQ(1, Card()->getBuildCount());

  // Another state: a new card item and a rebuild.
  moved.state = 3;
  item_->setStyleData(moved);
  EXPECT_TRUE(item_->isCardItemPending());
  item_->Layout(nullptr);
  EXPECT_EQ(2, Card()->getBuildCount());
  EXPECT_EQ(2, Card()->getRebuildCount());
  // The same layout with new parameters updates the card in place.
  moved.params.emplace_back("beta", "3");
  item_->setStyleData(moved);
  item_->Layout(nullptr);
  EXPECT_EQ(3, Card()->getBuildCount());
  EXPECT_EQ(2, Card()->getRebuildCount());
}

TEST_F(PointStyleItemTest, LayoutOutsideTheDisplayLevelsDoesNothing) {
  item_->setDisplayLevel(16.0, 18.0);
  item_->setStyleData(Centred());
  view_.posture.zoom = 12.0f;
  item_->Layout(nullptr);
  EXPECT_TRUE(item_->isCardItemPending());
  EXPECT_EQ(0, Card()->getBuildCount());
  view_.posture.zoom = 17.0f;
  item_->Layout(nullptr);
  EXPECT_FALSE(item_->isCardItemPending());
  EXPECT_EQ(1, Card()->getBuildCount());
}

// A card label with one card box once `built`.
class BoxLabel : public BaseLabelItem {
 public:
  bool GetCollisionShapes(vitrel::Framework*, std::vector<LabelCollisionShape>* out) override {
    out->clear();
    if (!built) return false;
    LabelCollisionShape shape;
    shape.main = 1;
    shape.valid = 1;
    shape.screenX = 30.0f;
    shape.screenY = 15.0f;
    shape.boxes.push_back({0.0f, 0.0f, 60.0f, 30.0f});
    out->push_back(shape);
    return true;
  }
  bool built = false;
};

class BoxLabels : public IStandardCardLabels {
 public:
  BaseLabelItemRef createCardLabel(vitrel::Framework*, CardItemRecord&, int32_t) override {
    label = vitrel::MakeSmart<BoxLabel>();
    return BaseLabelItemRef(label.Get());
  }
  bool placeCardLabel(vitrel::Framework*, BaseLabelItem&, const vitrel::Vector3d&) override { return true; }
  vitrel::SmartPtr<BoxLabel> label;
};

TEST_F(PointStyleItemTest, TheCardFillsItsCollisionItemFromItsLabelsBoxesOnceBuilt) {
  BoxLabels labels;
  view_.cardLabels = &labels;
  item_->setStyleData(Centred());
  PointStyleCollisionQueries& queries = *item_;
  collision::MapCollisionItem filled(3, 1);
  EXPECT_FALSE(queries.isCardCollisionReady()) << "no card built before the first layout";
  item_->Layout(nullptr);
  ASSERT_TRUE(queries.isCardCollisionReady());
  ASSERT_NE(nullptr, labels.label.Get());
  EXPECT_FALSE(queries.fillCardCollisionItem(filled)) << "the label's card still builds";
  labels.label->built = true;
  ASSERT_TRUE(queries.fillCardCollisionItem(filled));
  EXPECT_FLOAT_EQ(60.0f, filled.getPointData()->width);
  EXPECT_FLOAT_EQ(30.0f, filled.getPointData()->height);
  EXPECT_EQ(Card()->getCardItem()->priorityCode, filled.getPriority());

  // Results reach the card and its label.
  collision::MapCollisionResult result;
  result.shown = false;
  result.state = 0;
  collision::MapCollisionPartResult part;
  part.resultId = 7;
  part.resultWord = 2;
  result.primaryParts.push_back(part);
  queries.applyCollisionResult(result);
  EXPECT_FALSE(Card()->collision().state().visible);
  ASSERT_EQ(1u, Card()->collision().state().mainPairs.size());
  EXPECT_EQ(std::make_pair(7, 2), Card()->collision().state().mainPairs[0]);
  EXPECT_EQ(0, labels.label->collision_visible);
  EXPECT_TRUE(Card()->getCardData()->hasCollisionResult);
  result.shown = true;
  queries.applyCollisionResult(result);
  EXPECT_TRUE(Card()->collision().state().visible);
  EXPECT_EQ(1, labels.label->collision_visible);
  item_->setItemVisible(false);
  EXPECT_FALSE(queries.isCardCollisionReady()) << "a hidden item takes no part";
  view_.cardLabels = nullptr;
}

LabelCollisionShape Shape(int32_t id, bool main, float left, float top, float right, float bottom) {
  LabelCollisionShape shape;
  shape.id = id;
  shape.main = main ? 1 : 0;
  shape.valid = right > left && bottom > top ? 1 : 0;
  shape.screenX = (left + right) * 0.5f;
  shape.screenY = (top + bottom) * 0.5f;
  shape.boxes.push_back({left, top, right, bottom});
  return shape;
}

// The view's two level collision values of the current zoom.
class ViewWithCollisionValues : public CoreUserParameter, public maco::LevelCollisionValues {
 public:
  explicit ViewWithCollisionValues(vitrel::Framework* framework) : CoreUserParameter(framework) {}
  uint8_t GetLevelCollisionValueA() override { return 3; }
  uint8_t GetLevelCollisionValueB() override { return 5; }
};

// A card's collision margins are its view's level collision values,
// negated; a view without user parameters gives none.
TEST(StandardCardCollisionItemTest, TheMarginsAreTheViewsLevelCollisionValuesNegated) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.GetStateMachine()->SetupEntries();
  int32_t x = 1;
  int32_t y = 1;
  StandardCardCollisionMargins(&framework, &x, &y);
  EXPECT_EQ(0, x);
  EXPECT_EQ(0, y);
  StandardCardCollisionMargins(nullptr, &x, &y);
  EXPECT_EQ(0, x);
  EXPECT_EQ(0, y);
  auto values = vitrel::MakeSmart<ViewWithCollisionValues>(&framework);
  ASSERT_TRUE(maco::SetCullServices(&framework, values.Get()));
  StandardCardCollisionMargins(&framework, &x, &y);
  EXPECT_EQ(-3, x);
  EXPECT_EQ(-5, y);
  maco::SetCullServices(&framework, nullptr);
  values.Reset();
  framework.Uninit();
}

TEST(StandardCardCollisionItemTest, TheMainBoxMakesTheItemAndTheOthersCandidates) {
  StandardCardBox box;
  box.world = {1000.0, 2000.0, 5.0};
  box.minZoom = 10.0f;
  box.maxZoom = 18.0f;
  box.priority = 700;
  box.sortKey = 77;
  box.selected = true;
  box.coordType = kCardCoordWorldWithHeight;
  // No main box, or one without area, makes no item.
  const std::vector<std::vector<LabelCollisionShape>> refused = {
      {}, {Shape(8, false, 0.0f, 0.0f, 10.0f, 10.0f)}, {Shape(7, true, 10.0f, 10.0f, 10.0f, 30.0f)}};
  for (const auto& shapes : refused) {
    collision::MapCollisionItem item(3, 1);
    EXPECT_FALSE(FillStandardCardCollisionItem(item, box, shapes, 4, 6)) << shapes.size();
  }
  // The main box (80 x 40 around (140, 70)) and a second box below it.
  collision::MapCollisionItem item(3, 1);
  ASSERT_TRUE(FillStandardCardCollisionItem(
      item, box, {Shape(8, false, 100.0f, 90.0f, 150.0f, 110.0f), Shape(7, true, 100.0f, 50.0f, 180.0f, 90.0f)}, 4, 6));
  const collision::MapCollisionPointData* data = item.getPointData();
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(7, data->anchorWord);
  EXPECT_FLOAT_EQ(80.0f, data->width);
  EXPECT_FLOAT_EQ(40.0f, data->height);
  EXPECT_FLOAT_EQ(0.5f, data->anchorX);
  EXPECT_FLOAT_EQ(0.5f, data->anchorY);
  EXPECT_EQ(4, data->left);
  EXPECT_EQ(4, data->right);
  EXPECT_EQ(6, data->top);
  EXPECT_EQ(6, data->bottom);
  EXPECT_TRUE(data->ownBoxIncluded);
  EXPECT_EQ(kStandardCardProjectWorldHeight, data->projectionMode);
  EXPECT_EQ(700, item.getPriority());
  EXPECT_EQ(77u, item.getOrderKey());
  EXPECT_EQ(std::make_pair(10.0f, 18.0f), item.getLevelRange());
  EXPECT_TRUE(item.isPreferred());
  EXPECT_DOUBLE_EQ(1000.0, item.getWorldPosition().x);
  EXPECT_DOUBLE_EQ(2000.0, item.getWorldPosition().y);
  collision::MapCollisionCandidateList* candidates = item.getCandidateList(true);
  ASSERT_NE(nullptr, candidates);
  ASSERT_EQ(1u, candidates->size());
  ASSERT_EQ(1u, (*candidates)[0].candidates.size());
  ASSERT_EQ(1u, (*candidates)[0].candidates[0].glyphs.size());
  const collision::MapCollisionGlyphSource& glyph = (*candidates)[0].candidates[0].glyphs[0];
  EXPECT_EQ(0, glyph.offsetX);
  EXPECT_EQ(40, glyph.offsetY) << "placed from the main box's corner";
  EXPECT_FLOAT_EQ(50.0f, glyph.width);
  EXPECT_FLOAT_EQ(20.0f, glyph.height);
}

TEST_F(PointStyleItemTest, FocusSwitchesTheStyleStateOnlyOnChange) {
  item_->setStyleData(Centred());
  // The overlay's focus style switch is off: focus changes leave the card.
  item_->setFocus(true);
  EXPECT_EQ(0, Card()->getStyleState());
  item_->setFocus(false);

  overlay_->setFocusStyleEnabled(true);
  item_->setFocus(true);
  EXPECT_TRUE(item_->isFocus());
  EXPECT_EQ(kPointStyleStateFocused, Card()->getStyleState());
  EXPECT_EQ(kPointStyleStateFocused, Card()->getCardState());
  // Repeating the current focus does not touch the card.
  item_->updateStyleState(7);
  item_->setFocus(true);
  EXPECT_EQ(7, Card()->getStyleState());
  item_->setFocus(false);
  EXPECT_EQ(kPointStyleStateNormal, Card()->getStyleState());
  EXPECT_FALSE(item_->isFocus());
}

TEST_F(PointStyleItemTest, ACardTapGivesTheClickEventInDataOrderWithinItsTolerance) {
  item_->setStyleData(Centred());
  item_->Layout(nullptr);
  // The card (40 x 20) is centred on (256, 256); it hits 25 pixels beyond
  // its box whatever radius is asked for.
  const struct {
    double x, y;
    int32_t radius;
    bool hit;
  } cases[] = {{256, 256, 0, true},
               {256 + 20 + 24, 256, 0, true},
               {256 + 20 + 26, 256, 0, false},
               {256, 256 - 10 - 24, 0, true},
               {256 + 20 + 26, 256, 500, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.hit, item_->isIntersectCircle(c.x, c.y, c.radius)) << c.x << "," << c.y;
  }

  ItemClickResult result;
  ASSERT_TRUE(item_->hitTestDefault(256, 256, 0, result));
  const std::string id = std::to_string(item_->getGuid());
  EXPECT_EQ("{\"divId\":\"" + id +
                "\",\"mapEvents\":[{\"name\":\"zeta\",\"parameter\":\"1\"},"
                "{\"name\":\"alpha\",\"parameter\":\"2\"}]}",
            result.textA);
  EXPECT_EQ("StyleOverlay_pois", result.textB);
  EXPECT_EQ(4, Card()->getCardData()->eventCode);
  // A business extension text is added after the events.
  Card()->getCardData()->bizExtInfo = "ext";
  ASSERT_TRUE(item_->hitTestDefault(256, 256, 0, result));
  EXPECT_NE(std::string::npos, result.textA.find("}],\"bizExtInfo\":\"ext\"}")) << result.textA;

  // A hidden or unclickable item is not hit.
  item_->setClickable(false);
  EXPECT_FALSE(item_->isIntersectCircle(256, 256, 0));
  item_->setClickable(true);
  item_->setItemVisible(false);
  EXPECT_FALSE(item_->hitTestDefault(256, 256, 0, result));
}

// A card answers as a POI only with a "poiInfo" whose "poiFlag" is set;
// its id is the info's "poiId", else the item's guid; its name the card's
// "${name}", cut to 64 units; its info the host's JSON.
TEST_F(PointStyleItemTest, ACardWithPoiContentFillsThePoiOfItsTap) {
  item_->setGuid(77);
  const std::string longName(80, 'n');
  struct Case {
    const char* what;
    const char* poiInfo;  // null: none
    std::string name;
    bool poi;
    const char* id;
    size_t nameUnits;
  };
  const Case cases[] = {
      {"no POI info", nullptr, "Cafe", false, "", 0},
      {"POI flag off", R"({"poiFlag":"0","poiId":"B0X"})", "Cafe", false, "", 0},
      {"not JSON", "poi", "Cafe", false, "", 0},
      {"POI with an id", R"({"poiFlag":"1","poiId":"B0X"})", "Cafe", true, "B0X", 4},
      {"POI without an id", R"({"poiFlag":"1"})", "Cafe", true, "77", 4},
      {"a long name", R"({"poiFlag":"1","poiId":"B0X"})", longName, true, "B0X", 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PointStyleRecord r = Centred();
    r.params = {{"${name}", c.name}};
    if (c.poiInfo != nullptr) r.params.emplace_back(kPointStylePoiInfoParam, c.poiInfo);
    item_->setStyleData(r);
    item_->Layout(nullptr);
    MapPoi poi;
    EXPECT_EQ(c.poi, item_->hasCardPoi());
    ASSERT_EQ(c.poi, item_->fillMapPoi(poi));
    if (!c.poi) {
      EXPECT_TRUE(poi.poiId.empty()) << "nothing is written";
      continue;
    }
    EXPECT_EQ(c.id, poi.poiId);
    EXPECT_EQ(c.nameUnits, poi.nameLength);
    EXPECT_EQ(c.poiInfo, poi.info);
    EXPECT_EQ(kPointStylePoiType, poi.poiType);
    EXPECT_NEAR(256, poi.winx, 1);
    EXPECT_NEAR(256, poi.winy, 1);
    double x = 0.0, y = 0.0;
    LonLatToPixel20(lon_, lat_, x, y);
    EXPECT_NEAR(x, poi.mapx, 1.0);
    EXPECT_NEAR(y, poi.mapy, 1.0);
  }
  // Without an owner view there is no screen to place the POI on.
  item_->setOwner(nullptr);
  MapPoi poi;
  EXPECT_FALSE(item_->fillMapPoi(poi));
  item_->setOwner(overlay_.Get());
}

TEST_F(PointStyleItemTest, ClustersExpandAtTheNextStepAndCollapseBack) {
  item_->setStyleData(Centred());
  item_->setClusterExpanded(2, true);  // step -1: only index 0 expands
  EXPECT_FALSE(item_->isClusterExpanded());
  item_->setClusterExpanded(0, true);
  EXPECT_TRUE(item_->isClusterExpanded());
  item_->setClusterExpanded(3, false);
  EXPECT_FALSE(item_->isClusterExpanded());
  EXPECT_EQ(2, Card()->owner().step);
}

TEST_F(PointStyleItemTest, PositionHooksMoveTheCardInDegreesOrWorldUnits) {
  Coord3D<double> out{1.0, 2.0, 3.0};
  item_->getPosition(out, kOverlayCoordLonLat, true);  // no card: untouched
  EXPECT_EQ(1.0, out.x);
  item_->setStyleData(Centred());
  item_->setPositionHook({0.5, 0.25, 10.0}, kOverlayCoordLonLat);
  item_->getPosition(out, kOverlayCoordLonLat, true);
  EXPECT_DOUBLE_EQ(lon_ + 0.5, out.x);
  EXPECT_DOUBLE_EQ(lat_ + 0.25, out.y);
  EXPECT_DOUBLE_EQ(10.0, out.z);
  Coord3D<double> world;
  item_->getPosition(world, kOverlayCoordWorld20, true);
  item_->setPositionHook({100.0, 0.0, 0.0}, kOverlayCoordWorld20);
  Coord3D<double> moved;
  item_->getPosition(moved, kOverlayCoordWorld20, true);
  // The card keeps degrees: the way back through world units adds the
  // half unit of the world conversion's rounding.
  EXPECT_NEAR(world.x + 100.0, moved.x, 0.51);
  EXPECT_NEAR(world.y, moved.y, 0.51);
  // Screen offsets and a zero position change nothing.
  item_->setPositionHook({5.0, 5.0, 0.0}, kOverlayCoordScreen);
  item_->updatePosition(0.0, 0.0, 0.0);
  Coord3D<double> same;
  item_->getPosition(same, kOverlayCoordWorld20, true);
  EXPECT_DOUBLE_EQ(moved.x, same.x);
}

// The cluster configuration's description records carry the style item's
// fields: the result item is built from the result description's style
// record (its card), and the records copy deeply and reset to their
// defaults.
TEST_F(PointStyleItemTest, ClusterRecordsCarryTheStyleItemsDescription) {
  ClusterGroupConfig config;
  config.resultItemData.guid = 700;
  config.resultItemData.kind = 3;
  config.resultItemData.businessId = 123456789012LL;
  config.resultItemData.record = Centred();
  config.resultItemData.properties["count"] = "4";
  overlay_->setClusterGroup(config);
  MapOverlayItemWrap result = overlay_->getItemById(700);
  ASSERT_TRUE(result);
  auto* style = dynamic_cast<MapPointStyleOverlayItem*>(result->getImpl());
  ASSERT_NE(nullptr, style);
  ASSERT_NE(nullptr, style->getCardComponent());
  EXPECT_FALSE(style->isItemVisible());
  const ClusterStateCopy state = overlay_->getClusterState();
  EXPECT_EQ(3, state.config.resultItemData.kind);
  EXPECT_EQ(123456789012LL, state.config.resultItemData.businessId);
  EXPECT_EQ(config.resultItemData.record.templateText, state.config.resultItemData.record.templateText);
  EXPECT_EQ("4", state.config.resultItemData.properties.at("count"));

  // A description without a card layout names the item only.
  ClusterGroupConfig bare;
  bare.resultItemData.guid = 701;
  overlay_->setClusterGroup(bare);
  MapOverlayItemWrap plain = overlay_->getItemById(701);
  ASSERT_TRUE(plain);
  EXPECT_EQ(nullptr, dynamic_cast<MapPointStyleOverlayItem*>(plain->getImpl())->getCardComponent());

  PointStyleItemData copy = config.resultItemData;
  copy.reset();
  EXPECT_EQ(-1, copy.guid);
  EXPECT_EQ(PointStyleItemData::kNoKind, copy.kind);
  EXPECT_EQ(PointStyleItemData::kNoBusinessId, copy.businessId);
  EXPECT_TRUE(copy.record.templateText.empty());
  EXPECT_TRUE(copy.properties.empty());
  EXPECT_EQ("4", config.resultItemData.properties.at("count"));
}

}  // namespace
}  // namespace point_style_test
}  // namespace veld
