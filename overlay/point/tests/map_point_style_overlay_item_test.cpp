// The point style item: the card item it builds from a style record (its
// priority from the overlay's priority, the template, no rebuild for an
// unchanged record), focus switching the card's style state, and card
// taps answered with the click event JSON.
#include "overlay/point/map_point_style_overlay_item.h"

#include <gtest/gtest.h>

#include <string>

#include "map_modules/components/map_standard_card_component.h"
#include "overlay/point/map_point_style_overlay.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "qtk/geo_converter.h"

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

}  // namespace
}  // namespace point_style_test
}  // namespace veld
