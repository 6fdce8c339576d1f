// Taps on engine overlays: the order in which the overlay kinds answer,
// the focus among stacked 3D points (cycling with the focus loop), the
// click info handed back, the clicked icon areas of 3D points, the place of
// the focus overlay, and the view's last focused overlay.
#include "overlay/navi/facet/overlay_tap_focus.h"

#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <string>
#include <vector>

#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "overlay/core/map_group_overlay.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlay_kinds.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/map_3d_point_overlay_item.h"
#include "overlay/point/tests/point_item_test_support.h"

namespace veld {
namespace {

using overlay_test::MakeSquareItem;
using point_test::PointTestView;

// The plain icon has no click areas, so a hit on it reports area 0.
constexpr int32_t kIcon = 1;
// Its two areas carry ids 7 and 8, so the id a lookup returns tells which half of the icon was
// hit.
constexpr int32_t kAreaIcon = 2;
constexpr int32_t kFocusAreaIcon = 3;
// The screen point most items of these tests share. Items placed here lie on one another, so the
// choice among hits decides the result and not the geometry.
constexpr float kTapX = 100.0f, kTapY = 100.0f;

// A w x h opaque texture with its anchor and click areas, under `id`.
void AddAreaTexture(point_test::TextureMap* map, int32_t id, int32_t w, int32_t h, int32_t anchor,
                    const std::vector<OverlayTextureClickArea>& areas) {
  // ASSERT_TRUE returns from the function it stands in, which is why this helper returns void.
  ASSERT_TRUE(point_test::AddTexture(map, id, w, h, anchor, {}, areas));
}

// A 3D point with the radar-wave bit.
class RadarBitPoint : public MapPoint3DOverlayItem {
 public:
  // Keeps all the type bits of a 3D point and adds one more, so a test can show that the extra bit
  // alone changes how the item is treated.
  RadarBitPoint(int32_t code, bool threadSafe) : MapPoint3DOverlayItem(code, threadSafe) {
    addItemType(kMapOverlayItemTypeRadarWave);
  }
};

// Each test gets its own view with its facet. The table tests also call SetUp and TearDown by
// hand, once per row, so that no focus or counter carries over from one row to the next. The
// framework still calls TearDown after the last row, so releasing the overlays of one facet twice
// has to work.
class TapFocusTest : public ::testing::Test {
 protected:
  // The facet is fetched from the view, so the view's facets have to be created first. Running
  // this again replaces both view_ and facet_, while lastGuid_ keeps counting.
  void SetUp() override {
    view_ = vitrel::MakeSmart<PointTestView>();
    view_->createFacets();
    facet_ = GetMapOverlaysOperator(view_.Get());
    ASSERT_TRUE(facet_);
    AddAreaTexture(view_->textures, kIcon, 20, 20, kMapOverlayIconAnchorCenter, {});
    // Two areas side by side over a 31 x 20 icon.
    AddAreaTexture(view_->textures, kAreaIcon, 31, 20, kMapOverlayIconAnchorCenter,
                   {{7, 0, 0, 10, 10}, {8, 11, 0, 30, 19}});
    // One area over the whole icon, with an id the normal icon does not use: any hit that reports
    // 9 must have been looked up in the focus icon.
    AddAreaTexture(view_->textures, kFocusAreaIcon, 31, 20, kMapOverlayIconAnchorCenter, {{9, 0, 0, 30, 19}});
  }
  void TearDown() override { facet_->releaseOverlays(); }

  // The overlay has its priority and guid before the facet takes it. Guids start at 501 and differ
  // between all overlays made here, so comparing guids is enough to tell which overlay answered.
  MapOverlayWrap addOverlay(int32_t type, int32_t layer, int32_t sub) {
    MapOverlayWrap overlay = facet_->createOverlay(type, true);
    overlay->setOverlayPriority(layer, sub);
    overlay->setGuid(++lastGuid_);
    facet_->addOverlay(overlay);
    return overlay;
  }
  // A 3D point whose icon's anchor (and 3D position) lies on screen (x, y).
  vitrel::SmartPtr<MapPoint3DOverlayItemProxy> makePoint3D(double x, double y, int32_t icon = kIcon) {
    // The id 0 is the same for every point made here; the tests tell the points apart by
    // getGuid().
    auto item = vitrel::MakeSmart<MapPoint3DOverlayItemProxy>(0, true);
    const point_test::FlatPosture& p = view_->posture;
    // Undoes the flat posture's projection, which puts the world point (cx, cy) at the middle of
    // the screen. For x = width / 2 and y = height / 2 the offsets cancel and the result is (cx,
    // cy) itself.
    const Coord3D<double> world{x + p.cx - p.width / 2, y + p.cy - p.height / 2, 0.0};
    item->setPosition(world, kOverlayCoordWorld20, false);
    // The flat and the 3D position are set to the same point, so the icon and the item's 3D place
    // agree on the screen.
    item->setPosition3D(world, kOverlayCoordWorld20, false);
    PointIconParam param;
    param.layers[0].textureId = icon;
    item->setIconParam(param);
    return item;
  }
  // A frame of the view, then a tap: a tap tests the items as the last
  // frame laid them out.
  std::unique_ptr<MapClickInfo> frameAndTap(float x, float y) {
    // Lays out every overlay of the facet in list order, including the facet's own focus overlay
    // once it exists. The writer scope lives for one turn of the loop, so none is held when the
    // tap is tested below.
    for (int32_t i = 0, n = facet_->getOverlayCount(); i < n; ++i) {
      MapBaseOverlay* overlay = OverlayImpl(facet_->getOverlayAt(i));
      MapBaseOverlayItem::SoleWriterScope pass(overlay);
      overlay->Layout(nullptr);
    }
    return facet_->isClicked(x, y);
  }
  // Dereferences the item's 3D point part to read its focus counter, so it may be called with 3D
  // points only.
  static int32_t countOf(const MapOverlayItemWrap& item) { return *item->getPoint3DItem(); }
  // The number sent since the view was created. Tests read it before and after a call and compare
  // the difference.
  int32_t sent77() { return GetMapBusinessDataOperator(view_.Get())->getSentCount(kBusinessOverlayChanged); }
  void focusOverlayPair(int32_t& layer, int32_t& sub) { facet_->getOwnOverlayPriority(layer, sub); }

  vitrel::SmartPtr<PointTestView> view_;
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet_;
  // Raised before use, so the first overlay gets 501. It is not reset by SetUp.
  int64_t lastGuid_ = 500;
};

// --- focus among stacked 3D points -----------------------------------------

TEST_F(TapFocusTest, StackedPointsTakeTurnsOnlyWithTheLoopAndMoveNoFocusWithoutAutoFocus) {
  // One row fixes the two switches, then states which of two stacked points each tap finds and how
  // often each was focused in the end.
  struct Case {
    const char* what;
    bool autoFocus, focusLoop;
    const char* focused;  // the item each of three taps resolves to
    int32_t countA, countB;
  };
  // With both switches on, the counters (A, B) go (0,0), (1,0), (1,1), (2,1): a tie goes to A on
  // top, then B has the lower count, then it is a tie again. Without auto-focus the counters stay
  // at 0, so every tap is a tie and A wins all three, loop or not.
  const Case cases[] = {
      {"auto-focus and loop", true, true, "ABA", 2, 1},
      {"auto-focus, no loop", true, false, "AAA", 3, 0},
      {"loop without auto-focus", false, true, "AAA", 0, 0},
      {"neither", false, false, "AAA", 0, 0},
  };
  for (const Case& c : cases) {
    // Replaces the view and facet the framework made, so the counters of the row before cannot
    // decide this one.
    SetUp();
    facet_->setAutoFocusEnabled(c.autoFocus);
    facet_->setFocusLoopEnabled(c.focusLoop);
    MapOverlayWrap overlay = addOverlay(kMapOverlayTypePoint, 100, 0);
    // Added last, A lies on top.
    auto b = makePoint3D(kTapX, kTapY);
    auto a = makePoint3D(kTapX, kTapY);
    overlay->addItem(MapOverlayItemWrap(b));
    overlay->addItem(MapOverlayItemWrap(a));
    // Three taps are the fewest that show the focus moving to B and coming back to A.
    for (int tap = 0; tap < 3; ++tap) {
      std::unique_ptr<MapClickInfo> info = frameAndTap(kTapX, kTapY);
      ASSERT_TRUE(info) << c.what;
      const bool wantA = c.focused[tap] == 'A';
      EXPECT_EQ(info->itemGuid, (wantA ? a : b)->getGuid()) << c.what << ", tap " << tap;
      EXPECT_EQ(info->overlayGuid, overlay->getOverlayGuid()) << c.what;
      // Exactly one of the two points holds the focus after a tap with auto-focus, and neither
      // does without it.
      EXPECT_EQ(a->isFocus(), c.autoFocus && wantA) << c.what << ", tap " << tap;
      EXPECT_EQ(b->isFocus(), c.autoFocus && !wantA) << c.what << ", tap " << tap;
    }
    EXPECT_EQ(countOf(a), c.countA) << c.what;
    EXPECT_EQ(countOf(b), c.countB) << c.what;
    // The facet remembers an overlay only when a tap really focused something; otherwise the
    // handle stays empty.
    EXPECT_EQ(facet_->getLastFocusOverlay(), c.autoFocus ? overlay : MapOverlayWrap()) << c.what;
    // Without auto-focus the facet's focus overlay was not even made.
    EXPECT_EQ(!facet_->getOwnOverlay(), !c.autoFocus) << c.what;
    // The next turn replaces facet_, so this row's overlays are released while it is still at
    // hand.
    TearDown();
  }
}

// Four taps in a row, of which one misses: the stack, empty ground, the point apart, and the stack
// again. Records left over from an earlier tap would turn the miss into a hit or bring a stacked
// point into the answer for the distant one.
TEST_F(TapFocusTest, TheHitsOfOneTapNeverReachTheNext) {
  // The facet keeps a tap's hit records for their storage: a later tap
  // must see only its own hits.
  facet_->setFocusLoopEnabled(true);
  MapOverlayWrap overlay = addOverlay(kMapOverlayTypePoint, 100, 0);
  auto stackedLow = makePoint3D(kTapX, kTapY);
  auto stackedHigh = makePoint3D(kTapX, kTapY);
  auto apart = makePoint3D(kTapX + 200, kTapY + 200);
  overlay->addItem(MapOverlayItemWrap(stackedLow));
  overlay->addItem(MapOverlayItemWrap(stackedHigh));
  overlay->addItem(MapOverlayItemWrap(apart));
  std::unique_ptr<MapClickInfo> info = frameAndTap(kTapX, kTapY);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->itemGuid, stackedHigh->getGuid());
  // The point (200, 200) lies halfway between the stack at (100, 100) and the single point at
  // (300, 300), 100 pixels from each along both axes.
  EXPECT_FALSE(frameAndTap(kTapX + 100, kTapY + 100));
  info = frameAndTap(kTapX + 200, kTapY + 200);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->itemGuid, apart->getGuid());
  // The stack again: the loop moves on to the point focused least often.
  info = frameAndTap(kTapX, kTapY);
  ASSERT_TRUE(info);
  // By now stackedHigh has a count of 1 and stackedLow still 0, so the lower point wins although
  // the other lies on top.
  EXPECT_EQ(info->itemGuid, stackedLow->getGuid());
  // Three hits give a sum of 3; the tap that missed raised no counter.
  EXPECT_EQ(countOf(stackedLow) + countOf(stackedHigh) + countOf(apart), 3);
}

// The two points lie far apart, so each tap hits one overlay only. What is checked is that the
// overlay which was not hit loses the focus it had from the tap before.
TEST_F(TapFocusTest, FocusGoesToTheTappedItemAloneAcrossOverlays) {
  MapOverlayWrap high = addOverlay(kMapOverlayTypePoint, 200, 0);
  MapOverlayWrap low = addOverlay(kMapOverlayTypePoint, 100, 0);
  auto onHigh = makePoint3D(kTapX, kTapY);
  auto onLow = makePoint3D(300, 300);
  high->addItem(MapOverlayItemWrap(onHigh));
  low->addItem(MapOverlayItemWrap(onLow));
  // Focuses the point of the lower overlay first, so there is a focus to take away afterwards.
  ASSERT_TRUE(frameAndTap(300, 300));
  EXPECT_TRUE(onLow->isFocus());
  std::unique_ptr<MapClickInfo> info = frameAndTap(kTapX, kTapY);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->overlayGuid, high->getOverlayGuid());
  EXPECT_TRUE(onHigh->isFocus());
  EXPECT_FALSE(onLow->isFocus());  // the other overlay dropped its focus
  EXPECT_FALSE(low->hasFocus());
  // An overlay that does not auto-focus reports the tap and keeps its items
  // unfocused.
  high->setAutoFocus(false);
  // Drops the focus onHigh still has from the tap above; otherwise the check after the next tap
  // could not tell an old focus from a new one.
  facet_->clearFocusOfOverlays();
  ASSERT_TRUE(frameAndTap(kTapX, kTapY));
  EXPECT_FALSE(onHigh->isFocus());
  // The 1 comes from the earlier tap. The tap on the overlay without auto-focus was reported but
  // not counted.
  EXPECT_EQ(countOf(onHigh), 1);
}

// The remembered overlay changes the result of a repeated tap, so it has to belong to one view,
// and it has to be dropped when its overlay goes, directly or inside a group.
TEST_F(TapFocusTest, TheLastFocusedOverlayIsTheViewsOwnAndLeavesWithItsOverlay) {
  // Two stacked overlays: the upper one's point, the lower one's plain
  // point item (no focus counter, which counts as 0).
  facet_->setFocusLoopEnabled(true);
  MapOverlayWrap upper = addOverlay(kMapOverlayTypePoint, 200, 0);
  MapOverlayWrap lower = addOverlay(kMapOverlayTypePoint, 100, 0);
  auto a = makePoint3D(kTapX, kTapY);
  upper->addItem(MapOverlayItemWrap(a));
  // The item of the lower overlay is not a 3D point, so it has no counter to raise and would look
  // like the least focused item on every tap.
  auto plain = vitrel::MakeSmart<MapPointOverlayItemProxy>(0, true);
  {
    const point_test::FlatPosture& p = view_->posture;
    plain->setPosition({kTapX + p.cx - p.width / 2, kTapY + p.cy - p.height / 2, 0.0}, kOverlayCoordWorld20, false);
    PointIconParam param;
    param.layers[0].textureId = kIcon;
    plain->setIconParam(param);
  }
  lower->addItem(MapOverlayItemWrap(plain));

  // Another view taps its own overlay in between; this view's repeated tap
  // still counts as one on its focused overlay and stays with `a`.
  auto other = vitrel::MakeSmart<PointTestView>();
  // The second view has facets of its own, so its taps are handled apart from facet_.
  other->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> otherFacet = GetMapOverlaysOperator(other.Get());
  MapOverlayWrap otherOverlay = otherFacet->createOverlay(kMapOverlayTypePoint, true);
  otherOverlay->addItem(MakeSquareItem(kTapX, kTapY));
  otherFacet->addOverlay(otherOverlay);

  std::unique_ptr<MapClickInfo> first = frameAndTap(kTapX, kTapY);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->itemGuid, a->getGuid());
  // No frame is needed before this tap: the square item answers without having been laid out.
  ASSERT_TRUE(otherFacet->isClicked(kTapX, kTapY));
  EXPECT_EQ(otherFacet->getLastFocusOverlay(), otherOverlay);
  // The other view's tap has set its own remembered overlay and left this one as it was.
  EXPECT_EQ(facet_->getLastFocusOverlay(), upper);
  std::unique_ptr<MapClickInfo> second = frameAndTap(kTapX, kTapY);
  ASSERT_TRUE(second);
  // By counters alone the plain item with 0 would beat `a` with 1. The answer stays with `a`
  // because its overlay is the one this view focused last.
  EXPECT_EQ(second->overlayGuid, upper->getOverlayGuid());
  EXPECT_TRUE(a->isFocus());
  EXPECT_EQ(countOf(a), 2);

  // Removing the focused overlay forgets it; so does removing a group that
  // holds it.
  facet_->removeOverlay(upper);
  EXPECT_FALSE(facet_->getLastFocusOverlay());
  MapOverlayWrap group = addOverlay(kMapOverlayTypeGroup, 300, 0);
  // The overlay removed above is used again as a group member, so the facet now reaches it only
  // through the group.
  static_cast<MapGroupOverlay*>(group->getImpl())->addOverlay(upper);
  // Set by hand, since no tap takes place in this part of the test.
  facet_->setLastFocusOverlay(upper);
  facet_->removeOverlay(lower);
  EXPECT_EQ(facet_->getLastFocusOverlay(), upper);  // another overlay left
  facet_->removeOverlay(group);
  EXPECT_FALSE(facet_->getLastFocusOverlay());
  // TearDown releases the overlays of facet_ only, so the second view's facet is released here.
  otherFacet->releaseOverlays();
}

// --- which overlay answers -------------------------------------------------

TEST_F(TapFocusTest, GenericOverlaysAnswerBeforeThePointOverlaysAreAsked) {
  // The generic overlay has the far lower layer, 10 against 900. If priority counted between these
  // kinds, the point would answer.
  MapOverlayWrap generic = addOverlay(kMapOverlayTypeBase, 10, 0);
  generic->addItem(MakeSquareItem(kTapX, kTapY));
  MapOverlayWrap points = addOverlay(kMapOverlayTypePoint, 900, 0);
  auto a = makePoint3D(kTapX, kTapY);
  points->addItem(MapOverlayItemWrap(a));
  std::unique_ptr<MapClickInfo> info = frameAndTap(kTapX, kTapY);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->overlayType, kMapOverlayTypeBase);
  EXPECT_EQ(info->overlayGuid, generic->getOverlayGuid());
  EXPECT_FALSE(a->isFocus());
  // A counter of 0 shows that the point was not even considered, not merely that it lost at the
  // end.
  EXPECT_EQ(countOf(a), 0);
}

// Both overlays are hit at the same spot, so only their (layer, sub) pairs and the rule for ties
// decide.
TEST_F(TapFocusTest, PointAndLocationHitsGoByPriorityAndTheLocationWinsTies) {
  struct Case {
    int32_t pointLayer, pointSub, locationLayer, locationSub;
    int32_t expectedType;
  };
  // The layer is compared first and the sub value only between equal layers: (101, 0) beats (100,
  // 9) although 0 is less than 9. The first row is the tie, which the location overlay wins.
  const Case cases[] = {
      {100, 5, 100, 5, kMapOverlayTypeGPS},
      {100, 6, 100, 5, kMapOverlayTypePoint},
      {100, 5, 100, 6, kMapOverlayTypeGPS},
      {101, 0, 100, 9, kMapOverlayTypePoint},
  };
  for (const Case& c : cases) {
    SetUp();
    MapOverlayWrap points = addOverlay(kMapOverlayTypePoint, c.pointLayer, c.pointSub);
    points->addItem(MapOverlayItemWrap(makePoint3D(kTapX, kTapY)));
    MapOverlayWrap location = addOverlay(kMapOverlayTypeGPS, c.locationLayer, c.locationSub);
    location->addItem(MakeSquareItem(kTapX, kTapY));
    std::unique_ptr<MapClickInfo> info = frameAndTap(kTapX, kTapY);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->overlayType, c.expectedType) << c.pointLayer << "," << c.pointSub;
    TearDown();
  }
}

// Starts without any overlay, then adds the kinds one by one, so each new answer can be put down
// to the overlay just added.
TEST_F(TapFocusTest, OtherKindsAnswerInTheirFixedOrderAndMissesGiveNothing) {
  EXPECT_FALSE(frameAndTap(kTapX, kTapY));
  MapOverlayWrap model = addOverlay(kMapOverlayTypeModel, 900, 0);
  model->addItem(MakeSquareItem(kTapX, kTapY));
  std::unique_ptr<MapClickInfo> info = frameAndTap(kTapX, kTapY);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->overlayType, kMapOverlayTypeModel);
  // Skeletons are asked before models, whatever their priority.
  MapOverlayWrap skeleton = addOverlay(kMapOverlayTypeSkeleton, 1, 0);
  skeleton->addItem(MakeSquareItem(kTapX, kTapY));
  info = frameAndTap(kTapX, kTapY);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->overlayType, kMapOverlayTypeSkeleton);
  // Both squares lie at (100, 100), so a tap at (400, 400) passes through every kind without a
  // hit.
  EXPECT_FALSE(frameAndTap(400, 400));
}

TEST_F(TapFocusTest, TapsOutsideTheIntegerRangeHitNothing) {
  MapOverlayWrap generic = addOverlay(kMapOverlayTypeBase, 10, 0);
  // The square lies at the origin, so the other coordinate, which is 0 in every bad tap, would hit
  // it. Only the bad coordinate can cause the miss.
  generic->addItem(MakeSquareItem(0, 0));
  // A 32-bit signed integer ends at 2147483647, so 3.0e9 is finite but still does not fit; NaN and
  // the infinities have no integer value at all.
  const float bad[] = {NAN, INFINITY, -INFINITY, 3.0e9f, -3.0e9f};
  for (float v : bad) {
    EXPECT_FALSE(frameAndTap(v, 0.0f)) << v;
    EXPECT_FALSE(frameAndTap(0.0f, v)) << v;
  }
  // Shows that the item can be hit, so the misses above do come from the coordinates.
  EXPECT_TRUE(frameAndTap(0.5f, -0.5f));
}

// --- the click info --------------------------------------------------------

TEST_F(TapFocusTest, ClickInfoCarriesTheOverlayItemAndRuleEvents) {
  // Every value set here is unusual on purpose, so that two mixed-up fields of the click info
  // would show.
  MapOverlayWrap points = addOverlay(kMapOverlayTypePoint, 120, 7);
  points->setSubType(33);
  points->setFeatureCode("QXT9");
  auto a = makePoint3D(kTapX, kTapY);
  a->setCustomFlag(false);
  points->addItem(MapOverlayItemWrap(a));
  // The rule is filed under the overlay's guid, which is how the tap finds it. It comes back in
  // the info as JSON text with the trigger, action and target as numbers.
  facet_->getEventProcessor().addEventRule(static_cast<uint64_t>(points->getOverlayGuid()),
                                           {0, kEventTriggerClick, kEventActionRemove, kEventTargetItem});
  std::unique_ptr<MapClickInfo> info = frameAndTap(kTapX, kTapY);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->overlayGuid, points->getOverlayGuid());
  EXPECT_EQ(info->itemGuid, a->getGuid());
  EXPECT_EQ(info->resultA, 0);
  EXPECT_EQ(info->resultB, -1);
  // The icon of this point has no click areas, so there is no area to report.
  EXPECT_EQ(info->areaId, 0);
  EXPECT_EQ(info->overlayType, kMapOverlayTypePoint);
  // The overlay code in the info is the sub type set above.
  EXPECT_EQ(info->overlayCode, 33);
  EXPECT_EQ(info->layer, 120);
  EXPECT_EQ(info->sub, 7);
  // A 3D point carries the plain point bit as well, so both bits are expected in the item type.
  EXPECT_EQ(info->itemType, kMapOverlayItemTypePoint | kMapOverlayItemTypePoint3D);
  EXPECT_FALSE(info->customFlag);
  // The feature code fills both the track code and the display text.
  EXPECT_EQ(info->trackCode, "QXT9");
  EXPECT_EQ(info->displayText, "QXT9");
  EXPECT_EQ(info->events, "{\"events\":[{\"trigger\":1,\"action\":1,\"target\":2}]}");
  EXPECT_TRUE(info->styleTextA.empty());
  // Runs what is still waiting in the view's message queue before the test ends.
  view_->getViewMessageQueue()->dispatchPending();
}

// For a hit inside a group the two guids move up one level: the group stands in the overlay's
// place and the member in the item's place. The guid of the square that was really hit is not
// reported.
TEST_F(TapFocusTest, AGroupMemberHitReportsTheGroupAndTheMemberAsItem) {
  MapOverlayWrap group = addOverlay(kMapOverlayTypeGroup, 100, 0);
  MapOverlayWrap member = facet_->createOverlay(kMapOverlayTypeBase, true);
  member->setGuid(77);
  member->setFeatureCode("QXT7");
  MapOverlayItemWrap square = MakeSquareItem(kTapX, kTapY);
  member->addItem(square);
  static_cast<MapGroupOverlay*>(group->getImpl())->addOverlay(member);
  // Asks for one kind directly, without the fixed order of a tap. The group has another type, yet
  // its member of the wanted type is found.
  std::unique_ptr<MapClickInfo> info = facet_->hitTestOverlayType(kMapOverlayTypeBase, kTapRadius, kTapX, kTapY);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->overlayGuid, group->getOverlayGuid());
  // This is the guid given to the member overlay, not that of its square.
  EXPECT_EQ(info->itemGuid, 77);
  EXPECT_EQ(info->overlayType, kMapOverlayTypeBase);
  EXPECT_EQ(info->displayText, "QXT7");
  EXPECT_EQ(info->areaId, 0);
  // The same overlay outside a group reports itself and its item.
  MapOverlayWrap alone = addOverlay(kMapOverlayTypeBase, 50, 0);
  MapOverlayItemWrap aloneItem = MakeSquareItem(300, 300);
  alone->addItem(aloneItem);
  info = facet_->hitTestOverlayType(kMapOverlayTypeBase, kTapRadius, 300, 300);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->overlayGuid, alone->getOverlayGuid());
  EXPECT_EQ(info->itemGuid, aloneItem->getGuid());
}

// --- clicked icon areas ------------------------------------------------------

TEST(IconTopLeftTest, EveryAnchorKindPlacesA31By20Icon) {
  struct Case {
    int32_t anchor;
    int32_t x, y;
  };
  // The anchor point is (100, 100) and the icon 31 x 20. Right anchors give 100 - 31 = 69. The
  // centre gives 84.5, which is expected as 85, and the custom anchor 100 - 0.25 * 31 = 92.25,
  // expected as 92. The anchor kind 42 is not known and yields (0, 0), yet the call succeeds.
  const Case cases[] = {
      {kMapOverlayIconAnchorTopLeft, 100, 100},
      {kMapOverlayIconAnchorTopRight, 69, 100},
      {kMapOverlayIconAnchorBottomLeft, 100, 80},
      {kMapOverlayIconAnchorBottomRight, 69, 80},
      {kMapOverlayIconAnchorCenter, 85, 90},
      {kMapOverlayIconAnchorBottomCenter, 85, 80},
      {kMapOverlayIconAnchorTopCenter, 85, 100},
      {kMapOverlayIconAnchorLeftCenter, 100, 90},
      {kMapOverlayIconAnchorRightCenter, 69, 90},
      {kMapOverlayIconAnchorCustom, 92, 90},
      {42, 0, 0},
  };
  for (const Case& c : cases) {
    // Starts from -1, so an expected 0 must have been written by the call.
    int32_t x = -1, y = -1;
    ASSERT_TRUE(IconTopLeft(c.anchor, 31, 20, 0.25f, 0.5f, 100.0f, 100.0f, x, y)) << c.anchor;
    EXPECT_EQ(x, c.x) << c.anchor;
    EXPECT_EQ(y, c.y) << c.anchor;
  }
  int32_t x = 0, y = 0;
  // A place that cannot be turned into an integer fails the call instead of giving some position:
  // here a NaN, and below an anchor share so large that the offset leaves the integer range.
  EXPECT_FALSE(IconTopLeft(kMapOverlayIconAnchorCenter, 31, 20, 0, 0, NAN, 100.0f, x, y));
  EXPECT_FALSE(IconTopLeft(kMapOverlayIconAnchorCustom, 31, 20, 1e30f, 0, 100.0f, 100.0f, x, y));
}

// Checks the lookup by itself first, in the normal and the focused state, and then through whole
// taps, where the order of focusing and looking up matters.
TEST_F(TapFocusTest, AreasOfTheCurrentIconAreFoundWithTheirBoundsIncluded) {
  MapOverlayWrap points = addOverlay(kMapOverlayTypePoint, 100, 0);
  // The 31 x 20 icon is centred on (100, 100): its top-left is (85, 90).
  auto item = makePoint3D(kTapX, kTapY, kAreaIcon);
  PointIconParam focused;
  focused.layers[0].textureId = kFocusAreaIcon;
  item->getImpl()->setFocus(false);
  // Gives the item a second icon with other areas. It counts only while the item is focused.
  static_cast<MapPoint3DOverlayItem*>(item->getImpl())->iconLayers().setFocusIconParam(focused);
  points->addItem(MapOverlayItemWrap(item));
  struct Case {
    float x, y;
    int32_t area;
  };
  // Area 7 covers x 85 to 95 and y 90 to 100, and area 8 x 96 to 115 and y 90 to 109, bounds
  // included. The tap at 95.9 still belongs to pixel 95 and so to area 7. At (96, 110) the local y
  // is 20, one past the last row, and at x = 84 the local x is -1.
  const Case normal[] = {
      {85, 90, 7}, {95, 100, 7}, {95.9f, 100.9f, 7}, {96, 90, 8}, {115, 109, 8}, {96, 110, 0}, {84, 95, 0},
  };
  for (const Case& c : normal) EXPECT_EQ(getClickedAreaID(points, item, c.x, c.y), c.area) << c.x << "," << c.y;
  // Focused, the focus icon's areas count.
  item->getImpl()->setFocus(true);
  // The same pixel gave 7 in the loop above, so only the focus has changed the answer.
  EXPECT_EQ(getClickedAreaID(points, item, 85, 90), 9);
  item->getImpl()->setFocus(false);

  // Through a tap the item takes the focus first: the focus icon answers.
  std::unique_ptr<MapClickInfo> info = frameAndTap(86, 91);
  ASSERT_TRUE(info);
  // (86, 91) is local (1, 1), which is in area 7 of the normal icon. Getting 9 proves that the
  // focus was set before the area was looked up.
  EXPECT_EQ(info->areaId, 9);
  facet_->setAutoFocusEnabled(false);
  facet_->clearFocusOfOverlays();  // no-op without auto-focus
  EXPECT_TRUE(item->isFocus());
  // Clearing through the overlay itself works even with the facet's auto-focus off.
  points->clearFocus();
  info = frameAndTap(100, 95);
  ASSERT_TRUE(info);
  // (100, 95) is local (15, 5) in the normal icon, right of the first area and inside the second.
  EXPECT_EQ(info->areaId, 8);
}

// Starts from a point that does report an area, then takes away one condition at a time. Each
// variant must answer 0.
TEST_F(TapFocusTest, OnlyPlain3DPointsWithViewAndTextureReportAreas) {
  MapOverlayWrap points = addOverlay(kMapOverlayTypePoint, 100, 0);
  auto withAreas = makePoint3D(kTapX, kTapY, kAreaIcon);
  points->addItem(MapOverlayItemWrap(withAreas));
  EXPECT_EQ(getClickedAreaID(points, withAreas, 85, 90), 7);
  // A radar-wave point carries the 3D point bit too, and reports none.
  auto radar = vitrel::MakeSmart<MapOverlayItemProxyOf<RadarBitPoint>>(0, true);
  PointIconParam icon;
  // Copies the icon of the working point, so a missing texture or missing areas cannot be the
  // reason for the 0.
  withAreas->impl()->iconLayers().getIconParam(icon);
  radar->impl()->iconLayers().setIconParam(icon);
  points->addItem(MapOverlayItemWrap(radar));
  EXPECT_EQ(getClickedAreaID(points, radar, 85, 90), 0);

  auto missing = makePoint3D(kTapX, kTapY, 99);  // no such texture
  points->addItem(MapOverlayItemWrap(missing));
  EXPECT_EQ(getClickedAreaID(points, missing, 85, 90), 0);
  auto noAreas = makePoint3D(kTapX, kTapY, kIcon);
  points->addItem(MapOverlayItemWrap(noAreas));
  // The 20 x 20 icon starts at (90, 90), so (95, 95) lies on it; the 0 comes from its empty list
  // of areas.
  EXPECT_EQ(getClickedAreaID(points, noAreas, 95, 95), 0);
  // Without a view.
  MapOverlayWrap detached = CreateOverlayByType(kMapOverlayTypePoint, false);
  auto loose = makePoint3D(kTapX, kTapY, kAreaIcon);
  // The item and its icon would do, but the overlay was never added to a view, so no texture can
  // be found for it.
  EXPECT_EQ(getClickedAreaID(detached, MapOverlayItemWrap(loose), 85, 90), 0);
  EXPECT_EQ(getClickedAreaID(points, MakeSquareItem(kTapX, kTapY), 85, 90), 0);
}

// --- the focus overlay's place -----------------------------------------------

TEST_F(TapFocusTest, TheFocusOverlaySitsBehindTheHighestQualifyingOverlayAndNeverBelowTheFloor) {
  // A row gives the kind and priority of one overlay, and the focus overlay's pair before and
  // after the update.
  struct Case {
    const char* what;
    int32_t type;
    int32_t layer, sub;
    int32_t startLayer, startSub;
    int32_t endLayer, endSub;
  };
  // The floor is the pair (1000, 10). An ignored kind lifts the focus overlay from 500 to the
  // floor and leaves 1200 alone. A qualifying overlay at (1500, 3) hands on its own pair, while
  // one at (900, 3) lies below the floor and the floor wins.
  const Case cases[] = {
      {"ignored kind, focus overlay below the floor", kMapOverlayTypeWidget, 2000, 0, 500, 0, 1000, 10},
      {"ignored kind, focus overlay above the floor", kMapOverlayTypeWidget, 2000, 0, 1200, 0, 1200, 0},
      {"qualifying kind above the floor", kMapOverlayTypePoint, 1500, 3, 500, 0, 1500, 3},
      {"qualifying kind below the floor", kMapOverlayTypePoint, 900, 3, 500, 0, 1000, 10},
      {"qualifying kind, focus overlay already there", kMapOverlayTypePoint, 1500, 3, 1500, 3, 1500, 3},
  };
  for (const Case& c : cases) {
    SetUp();
    // The facet makes its focus overlay only when needed, so it is made here before it is given a
    // starting priority.
    facet_->ensureOwnOverlay();
    facet_->setOwnOverlayPriority(c.startLayer, c.startSub);
    facet_->sortOverlays();
    MapOverlayWrap overlay = addOverlay(c.type, c.layer, c.sub);
    overlay->addItem(MakeSquareItem(kTapX, kTapY));
    // Read after the set-up, so that only what the update itself sends and asks for is counted.
    const int32_t messages = sent77();
    const int32_t renders = view_->renderCount(kRenderReasonOverlayFocus);
    facet_->updateFocusOverlayPriority();
    int32_t layer = 0, sub = 0;
    focusOverlayPair(layer, sub);
    EXPECT_EQ(layer, c.endLayer) << c.what;
    EXPECT_EQ(sub, c.endSub) << c.what;
    // An update that ends at the pair it started from must cost nothing: no render request and no
    // message.
    const bool moved = c.startLayer != c.endLayer || c.startSub != c.endSub;
    EXPECT_EQ(view_->renderCount(kRenderReasonOverlayFocus) - renders, moved ? 1 : 0) << c.what;
    EXPECT_EQ(sent77() - messages, moved ? 1 : 0) << c.what;
    if (moved && c.type == kMapOverlayTypePoint && c.layer > 1000) {
      // Right behind the overlay that decided it.
      const int32_t at = facet_->getOverlayCount() - 1;
      // Both overlays now have the same pair, so this also checks that the focus overlay comes
      // after its equal in the list.
      EXPECT_EQ(facet_->getOverlayAt(at), facet_->getOwnOverlay()) << c.what;
      EXPECT_EQ(facet_->getOverlayAt(at - 1), overlay) << c.what;
    }
    TearDown();
  }
}

// All three point overlays have higher layers than the focus overlay, and each lacks one thing:
// being visible, auto-focus, or an item.
TEST_F(TapFocusTest, OverlaysThatCannotTakeTheFocusDoNotPlaceTheFocusOverlay) {
  facet_->ensureOwnOverlay();
  // Starts above the floor of (1000, 10), so the floor cannot move the pair and an unchanged 1200
  // means that no overlay counted.
  facet_->setOwnOverlayPriority(1200, 0);
  MapOverlayWrap hidden = addOverlay(kMapOverlayTypePoint, 3000, 0);
  hidden->addItem(MakeSquareItem(kTapX, kTapY));
  hidden->setVisible(false);
  MapOverlayWrap manual = addOverlay(kMapOverlayTypePoint, 3001, 0);
  manual->addItem(MakeSquareItem(kTapX, kTapY));
  manual->setAutoFocus(false);
  addOverlay(kMapOverlayTypePoint, 3002, 0);  // empty
  facet_->updateFocusOverlayPriority();
  int32_t layer = 0, sub = 0;
  focusOverlayPair(layer, sub);
  EXPECT_EQ(layer, 1200);
  EXPECT_EQ(sub, 0);
  // With auto-focus off nothing moves, whatever qualifies.
  manual->setAutoFocus(true);
  facet_->setAutoFocusEnabled(false);
  facet_->updateFocusOverlayPriority();
  focusOverlayPair(layer, sub);
  EXPECT_EQ(layer, 1200);
  facet_->setAutoFocusEnabled(true);
  facet_->updateFocusOverlayPriority();
  focusOverlayPair(layer, sub);
  // Only the overlay at 3001 qualifies now. The empty one at 3002 would have given a higher layer,
  // so it is still passed over.
  EXPECT_EQ(layer, 3001);
}

}  // namespace
}  // namespace veld
