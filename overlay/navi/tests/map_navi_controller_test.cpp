// The navigation controller's bookkeeping: how its items start, which items
// each item bit reaches, priorities, scale tables and logo scale, textures,
// car types, taps, the lazily made tip and V2X overlays and the skeletal
// car's forwarding.
#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <set>
#include <vector>

#include "overlay/animation/overlay_animation_kinds.h"
#include "overlay/navi/tests/navi_controller_test_support.h"

namespace veld {
namespace {

using navi_test::NaviControllerFixture;

// Adds nothing to the shared fixture but a suite name of its own. Google Test builds a new fixture
// object for each test, so the scales, priorities and overlays changed in one test do not have to
// be put back for the next.
class NaviControllerTest : public NaviControllerFixture {};

TEST_F(NaviControllerTest, ItemsStartWithTheirRotateModesFlagsAndVisibility) {
  struct Row {
    int32_t index;
    int32_t billboard;  // -1: not a point item
    bool occlusion;
    bool occludedOnly;
    bool visible;
    bool flag;  // the item base's further flag
  } rows[] = {
      {NaviItemIndexEndPoint, 0, false, false, true, true},    {NaviItemIndexNetCarStencil, 4, true, true, true, true},
      {NaviItemIndexCarStencil, 4, true, true, true, true},    {NaviItemIndexAuxA, 4, true, false, false, false},
      {NaviItemIndexSearchRadar, 4, true, false, true, false}, {NaviItemIndexCompass, 2, true, false, true, false},
      {NaviItemIndexShine, 4, true, false, true, false},       {NaviItemIndexExplore, 2, false, false, false, false},
      {NaviItemIndexShield, 2, false, false, false, false},    {NaviItemIndexNetCar, 4, true, false, true, true},
      {NaviItemIndexCar, 4, true, false, true, true},          {NaviItemIndexUserPhoto, 1, true, false, true, true},
      {NaviItemIndexAuxB, 4, true, false, true, false},
  };
  // The ASSERT stops the test before a missing item is dereferenced, while the EXPECT lines let
  // the later rows report too; the streamed index tells which row failed.
  for (const Row& r : rows) {
    auto* p = dynamic_cast<MapPointOverlayItem*>(item(r.index));
    ASSERT_NE(p, nullptr) << r.index;
    EXPECT_EQ(p->getBillboardType(), r.billboard) << r.index;
    EXPECT_EQ(p->iconLayers().isGhostDraw(), r.occlusion) << r.index;
    EXPECT_EQ(p->iconLayers().isGhostOnly(), r.occludedOnly) << r.index;
    EXPECT_EQ(p->isItemVisible(), r.visible) << r.index;
    EXPECT_EQ(p->getCustomFlag(), r.flag) << r.index;
  }
  // The direction indicator's first layer is off, the other two on.
  bool a = true, b = false, c = false;
  // The three flags start as the opposite of what is expected, so a getVisible that wrote nothing
  // would fail here as well.
  point(NaviItemIndexDirIndicator)->iconLayers().getVisible(a, b, c);
  EXPECT_FALSE(a);
  EXPECT_TRUE(b && c);
  // The table expects this item to be visible, so the alpha of 0 is a starting value of its own
  // and does not come from the item being hidden. Both have to be right for it to start unseen.
  EXPECT_DOUBLE_EQ(point(NaviItemIndexShine)->getAlpha(), 0.0);
  EXPECT_FALSE(skeleton()->isItemVisible());
  EXPECT_TRUE(skeleton()->pose().isRotateWithMap());
  EXPECT_FALSE(skeleton()->pose().isScaleWithMap());
  EXPECT_FALSE(arc()->isItemVisible());
  // The lazily made overlays do not exist yet.
  EXPECT_FALSE(m_controller->getOverlay(kNaviOverlayAdas));
  EXPECT_FALSE(m_controller->getOverlay(kNaviOverlayV2x));
}

TEST_F(NaviControllerTest, EachItemBitReachesItsItems) {
  // The two stencils are not listed, because no item bit addresses them. An item given a bit of
  // its own has to be added here as well as to the rows, or the loops below will not look at it.
  const std::vector<int32_t> all = {NaviItemIndexEndLine,      NaviItemIndexEndPoint,    NaviItemIndexArc,
                                    NaviItemIndexAuxA,         NaviItemIndexSearchRadar, NaviItemIndexCompass,
                                    NaviItemIndexDirIndicator, NaviItemIndexShine,       NaviItemIndexExplore,
                                    NaviItemIndexShield,       NaviItemIndexNetCar,      NaviItemIndexCar,
                                    NaviItemIndexUserPhoto,    NaviItemIndexSkeleton,    NaviItemIndexAuxB};
  // The bits overlap: 0x4 hides both cars while 0x80 and 0x100 hide one each, and the arc goes
  // with either 0x2 or 0x40. The rows with an empty set name bits that must leave all the listed
  // items shown.
  struct Row {
    int32_t bits;
    std::set<int32_t> hidden;
  } rows[] = {
      {0x1, {NaviItemIndexCompass}},
      {0x2, {NaviItemIndexDirIndicator, NaviItemIndexArc}},
      {0x4, {NaviItemIndexCar, NaviItemIndexNetCar}},
      {0x8, {NaviItemIndexShine}},
      {0x10, {NaviItemIndexEndPoint}},
      {0x20, {NaviItemIndexEndLine}},
      {0x40, {NaviItemIndexArc}},
      {0x80, {NaviItemIndexCar}},
      {0x100, {NaviItemIndexNetCar}},
      {0x200, {NaviItemIndexUserPhoto}},
      {0x400, {NaviItemIndexSkeleton}},
      {0x800, {NaviItemIndexAuxA}},
      {0x1000, {NaviItemIndexSearchRadar}},
      {0x4000, {NaviItemIndexExplore}},
      {0x8000, {NaviItemIndexShield}},
      {0x10000, {NaviItemIndexAuxB}},
      {0x2000, {}},
      {0x40000, {}},
      {0x8 | 0x10, {NaviItemIndexShine, NaviItemIndexEndPoint}},
  };
  for (const Row& r : rows) {
    // Bits 0 to 17 are set to bring back whatever the previous row hid. The ASSERT after it proves
    // the clean start, so an item found hidden later was hidden by this row's bits.
    m_controller->setItemVisible(0x3FFFF, true);
    for (int32_t index : all) ASSERT_TRUE(shown(index)) << index;
    m_controller->setItemVisible(r.bits, false);
    for (int32_t index : all) {
      // Checks both directions at once. For bits 0x2 the direction indicator and the arc are in
      // the set and must be hidden, and the other 13 items must still be shown.
      EXPECT_EQ(shown(index), r.hidden.count(index) == 0) << "bits " << r.bits << " item " << index;
    }
  }
}

TEST_F(NaviControllerTest, RotateModesFollowTheirBits) {
  // Two bits in one call change three items, since 0x4 covers both cars. The compass keeps its
  // starting mode 2 because its bit 0x1 is not in the mask.
  m_controller->setItemRotateMode(0x4 | 0x200, 3);
  EXPECT_EQ(point(NaviItemIndexCar)->getBillboardType(), 3);
  EXPECT_EQ(point(NaviItemIndexNetCar)->getBillboardType(), 3);
  EXPECT_EQ(point(NaviItemIndexUserPhoto)->getBillboardType(), 3);
  EXPECT_EQ(point(NaviItemIndexCompass)->getBillboardType(), 2);
  // The stencils have no bit.
  EXPECT_EQ(point(NaviItemIndexCarStencil)->getBillboardType(), 4);
}

TEST_F(NaviControllerTest, ItemPriorityTakesExactlyOneBitAndResorts) {
  MapOverlayWrap marker = m_controller->getOverlay(kNaviOverlayMarker);
  // One call both stores the code and sorts the overlay's items again, in ascending order. With 9
  // the compass gets the highest code of the marker overlay and moves to the last index. The wrap
  // taken before the call shows the new order.
  m_controller->setItemPriority(0x1, 9);
  EXPECT_EQ(point(NaviItemIndexCompass)->getItemCode(), 9);
  EXPECT_EQ(marker->getItem(marker->getItemCount() - 1)->getGuid(), 0);  // the compass now draws last
  // The rule counts bits, not items: 0x4 is a single bit and is accepted although it reaches two
  // cars.
  m_controller->setItemPriority(0x4, 7);
  EXPECT_EQ(point(NaviItemIndexCar)->getItemCode(), 7);
  EXPECT_EQ(point(NaviItemIndexNetCar)->getItemCode(), 7);
  // Two bits, the end point and unknown bits do nothing.
  for (int32_t bits : {0x1 | 0x8, 0x10, 0x2000, 0}) {
    // The value 42 is held by no item, so a partial write would show. For 0x1 | 0x8 both named
    // items are checked: the compass keeps the 9 from above and the shine its starting 2, so
    // neither half of the mask was applied.
    m_controller->setItemPriority(bits, 42);
    EXPECT_EQ(point(NaviItemIndexCompass)->getItemCode(), 9) << bits;
    EXPECT_EQ(point(NaviItemIndexShine)->getItemCode(), 2) << bits;
  }
}

TEST_F(NaviControllerTest, CarLayerPrioritiesNeedElevenValues) {
  // Eleven different values serve twelve items, because the value at index 3 goes to both cars.
  // The order of the array is the contract: index 0 is the compass and index 10 is AuxB.
  const int32_t values[11] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  EXPECT_FALSE(m_controller->setCarLayerItemsPriority(values, 10));
  EXPECT_FALSE(m_controller->setCarLayerItemsPriority(nullptr, 11));
  // Both refused calls must leave the codes as they were. The compass still has its starting 1,
  // not the 10 that a copy made before the length check would have given it.
  EXPECT_EQ(point(NaviItemIndexCompass)->getItemCode(), 1);
  ASSERT_TRUE(m_controller->setCarLayerItemsPriority(values, 11));
  const std::pair<int32_t, int32_t> expected[] = {
      {NaviItemIndexCompass, 10},  {NaviItemIndexDirIndicator, 11}, {NaviItemIndexShine, 12},
      {NaviItemIndexCar, 13},      {NaviItemIndexNetCar, 13},       {NaviItemIndexUserPhoto, 14},
      {NaviItemIndexSkeleton, 15}, {NaviItemIndexAuxA, 16},         {NaviItemIndexSearchRadar, 17},
      {NaviItemIndexExplore, 18},  {NaviItemIndexShield, 19},       {NaviItemIndexAuxB, 20}};
  for (const auto& e : expected) EXPECT_EQ(item(e.first)->getItemCode(), e.second) << e.first;
}

TEST_F(NaviControllerTest, ScaleFactorsNeedTwentyOneValuesAndKeepUnusableEntries) {
  // Entry i holds 2 + i, so entry 0 is 2 and entry 20 is 22, which shows a shifted table at either
  // end. Entries 3 to 6 are then replaced by one value of each unusable kind: zero, negative, NaN
  // and infinite.
  float factors[21];
  for (int32_t i = 0; i < 21; ++i) factors[i] = 2.0f + i;
  factors[3] = 0.0f;
  factors[4] = -1.0f;
  factors[5] = std::numeric_limits<float>::quiet_NaN();
  factors[6] = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(m_controller->setCarLayerScaleFactors(factors, 20));
  // A table one value short is refused as a whole, so no item may have switched to using a table.
  EXPECT_FALSE(point(NaviItemIndexCompass)->isZoomScaleTableInUse());
  ASSERT_TRUE(m_controller->setCarLayerScaleFactors(factors, 21));
  for (int32_t index :
       {NaviItemIndexCompass, NaviItemIndexDirIndicator, NaviItemIndexCar, NaviItemIndexCarStencil, NaviItemIndexNetCar,
        NaviItemIndexNetCarStencil, NaviItemIndexUserPhoto, NaviItemIndexShine, NaviItemIndexAuxB}) {
    float table[21];
    point(index)->getZoomScaleTable(table);
    EXPECT_FLOAT_EQ(table[0], 2.0f) << index;
    EXPECT_FLOAT_EQ(table[20], 22.0f) << index;
    // Each unusable entry reads 1 instead of the value passed in, while the good entries are still
    // taken. One bad number neither rejects the table nor reaches an item's scale.
    for (int32_t i = 3; i <= 6; ++i) EXPECT_FLOAT_EQ(table[i], 1.0f) << index << " entry " << i;
  }
  // The search radar and AuxA keep no table.
  EXPECT_FALSE(point(NaviItemIndexSearchRadar)->isZoomScaleTableInUse());
}

TEST_F(NaviControllerTest, TipOverlayIsMadeByPriorityTypeSevenButV2xOnlyAfterData) {
  const int32_t before = m_facet->getOverlayCount();
  // Type 8 addresses the V2X overlay, which does not exist before its first data. Setting a
  // priority must not create it, so the facet's overlay count stays the same.
  m_controller->setNaviOverlayTypePrority(8, 1200, 3);
  EXPECT_FALSE(m_controller->getOverlay(kNaviOverlayV2x));
  EXPECT_EQ(m_facet->getOverlayCount(), before);
  // Type 7 behaves differently from type 8: this call makes the tip overlay, adds it to the facet
  // and gives it the pair 1100 and 6.
  m_controller->setNaviOverlayTypePrority(7, 1100, 6);
  MapOverlayWrap adas = m_controller->getOverlay(kNaviOverlayAdas);
  ASSERT_TRUE(adas);
  EXPECT_EQ(m_facet->getOverlayCount(), before + 1);
  int32_t layer = 0, sub = 0;
  adas->getOverlayPriority(layer, sub);
  EXPECT_EQ(layer, 1100);
  EXPECT_EQ(sub, 6);
  EXPECT_FALSE(adas->isClickable());
  // Known types set the pair, unknown ones do nothing.
  m_controller->setNaviOverlayTypePrority(3, 900, 1);
  m_controller->getOverlay(kNaviOverlayMarker)->getOverlayPriority(layer, sub);
  EXPECT_EQ(layer, 900);
  m_controller->setNaviOverlayTypePrority(9, 1, 1);
  m_controller->setNaviOverlayTypePrority(-1, 1, 1);
  EXPECT_EQ(m_facet->getOverlayCount(), before + 1);
  // After the first V2X data the pair reaches the V2X overlay.
  ASSERT_TRUE(m_controller->tips().setV2xAttributeData(NaviV2xsItemData()));
  // The pair is sent again because the type 8 call at the start came before the overlay existed.
  // This time there is a target, and the pair must arrive on it.
  m_controller->setNaviOverlayTypePrority(8, 1200, 3);
  m_controller->getOverlay(kNaviOverlayV2x)->getOverlayPriority(layer, sub);
  EXPECT_EQ(layer, 1200);
  EXPECT_EQ(sub, 3);
}

TEST_F(NaviControllerTest, TapsMissWhileNotClickableAndOnEmptyGround) {
  std::vector<OverlayFocusInfo> focus;
  EXPECT_FALSE(m_controller->singleTap(10, 10, 0, focus));
  m_controller->setClickable(true);
  EXPECT_TRUE(m_controller->isClickable());
  EXPECT_TRUE(m_controller->getOverlay(kNaviOverlayMarker)->isClickable());
  // The clickable flag is passed on to the marker and skeleton overlays but not to the line
  // overlay, which stays out of hit testing.
  EXPECT_TRUE(m_controller->getOverlay(kNaviOverlaySkeleton)->isClickable());
  EXPECT_FALSE(m_controller->getOverlay(kNaviOverlayLine)->isClickable());
  // The same tap misses for another reason now: the overlays accept taps, but no item lies at 10,
  // 10. The focus list must stay empty on a miss.
  EXPECT_FALSE(m_controller->singleTap(10, 10, 0, focus));
  EXPECT_TRUE(focus.empty());
}

TEST_F(NaviControllerTest, OcclusionReachesTheCarLayerButNotTheEndPoint) {
  // The car layer starts with the ghost draw on, so it is switched off first; switching it on
  // first would prove nothing.
  m_controller->setOcclusionCar(false);
  EXPECT_FALSE(m_controller->isOcclusionCar());
  for (int32_t index : {NaviItemIndexCompass, NaviItemIndexDirIndicator, NaviItemIndexShine, NaviItemIndexNetCarStencil,
                        NaviItemIndexCarStencil, NaviItemIndexNetCar, NaviItemIndexCar, NaviItemIndexUserPhoto,
                        NaviItemIndexAuxA, NaviItemIndexSearchRadar, NaviItemIndexAuxB}) {
    EXPECT_FALSE(point(index)->iconLayers().isGhostDraw()) << index;
  }
  m_controller->setOcclusionCar(true);
  EXPECT_TRUE(point(NaviItemIndexCar)->iconLayers().isGhostDraw());
  // The end point starts without the ghost draw, so it has to be checked after the switch goes on.
  // Checked after the switch went off, it would pass even if the call reached it.
  EXPECT_FALSE(dynamic_cast<MapPointOverlayItem*>(item(NaviItemIndexEndPoint))->iconLayers().isGhostDraw());
}

TEST_F(NaviControllerTest, TexturesGoToTheirItemsAndTheArcGetsFourValues) {
  NaviResourceInfo fresh;
  // The default scales differ: record 10 starts at 0 and the car record at 1. A caller who leaves
  // record 10 untouched therefore sends scale 0 to AuxB, which takes its texture from that record.
  EXPECT_FLOAT_EQ(fresh.records[navi::kTextureRecord10].scale, 0.0f);
  EXPECT_FLOAT_EQ(fresh.records[navi::kTextureCar].scale, 1.0f);
  NaviResourceInfo info;
  // All four fields depend on the record index, so a swapped record or field shows up. Record 4,
  // for example, holds id 104, scale 5.5, width 14 and height 24.
  for (int32_t i = 0; i < navi::kTextureRecordCount; ++i) {
    info.records[i] = NaviTextureRecord{100 + i, 1.5f + i, 10.0f + i, 20.0f + i};
  }
  m_controller->setNaviTextures(info);
  // Two records feed two items each. The car record goes to the car and its stencil, and the car
  // stencil record goes to the net car and its stencil, so each car and its own stencil share one
  // picture.
  const std::pair<int32_t, int32_t> expected[] = {
      {NaviItemIndexEndPoint, navi::kTextureEnd},        {NaviItemIndexNetCarStencil, navi::kTextureCarStencil},
      {NaviItemIndexCarStencil, navi::kTextureCar},      {NaviItemIndexAuxA, navi::kTextureRecord8},
      {NaviItemIndexSearchRadar, navi::kTextureRecord9}, {NaviItemIndexCompass, navi::kTextureCompass},
      {NaviItemIndexDirIndicator, navi::kTextureArcDir}, {NaviItemIndexShine, navi::kTextureShine},
      {NaviItemIndexNetCar, navi::kTextureCarStencil},   {NaviItemIndexCar, navi::kTextureCar},
      {NaviItemIndexUserPhoto, navi::kTextureUserPhoto}, {NaviItemIndexAuxB, navi::kTextureRecord10}};
  for (const auto& e : expected) {
    PointIconParam param;
    dynamic_cast<MapPointOverlayItem*>(item(e.first))->iconLayers().getIconParam(param);
    const NaviTextureRecord& r = info.records[e.second];
    EXPECT_EQ(param.layers[0].textureId, r.resId) << e.first;
    EXPECT_FLOAT_EQ(param.layers[0].layerScale, r.scale) << e.first;
    EXPECT_FLOAT_EQ(param.layers[0].displayWidth, r.width) << e.first;
    EXPECT_FLOAT_EQ(param.layers[0].displayHeight, r.height) << e.first;
  }
  // Id 100 and width 10 both belong to record 0, so the arc's marker id and the first value of its
  // pair must come from the same record.
  EXPECT_EQ(arc()->getMarkerResId(), 100);
  float pair[2] = {0, 0};
  arc()->getMarkerPair(pair);
  EXPECT_FLOAT_EQ(pair[0], 10.0f);
  EXPECT_EQ(m_inner->getNaviTextures().records[navi::kTextureShine].resId, 104);
}

TEST_F(NaviControllerTest, CarTypesSwitchBetweenCarsSkeletonAndNothing) {
  struct Row {
    int32_t type;
    bool cars, photo, skeleton;
  } rows[] = {{1, false, false, true}, {0, true, true, false}, {2, false, false, false}, {0, true, true, false}};
  // Type 0 comes twice, once after type 1 and once after type 2, so the cars and the photo have to
  // come back both from the skeletal car and from the state where nothing is shown.
  for (const Row& r : rows) {
    m_controller->setVisibleCarType(r.type);
    EXPECT_EQ(m_controller->getVisibleCarType(), r.type);
    EXPECT_EQ(shown(NaviItemIndexCar), r.cars) << r.type;
    EXPECT_EQ(shown(NaviItemIndexNetCar), r.cars) << r.type;
    EXPECT_EQ(shown(NaviItemIndexUserPhoto), r.photo) << r.type;
    EXPECT_EQ(skeleton()->isItemVisible(), r.skeleton) << r.type;
  }
  // The same type again changes nothing, even after a direct change.
  m_controller->setItemVisible(0x400, true);
  // The last row left type 0 in place, so this call repeats it and must return early. A real
  // change to type 0 would hide the skeletal car that bit 0x400 has just shown.
  m_controller->setVisibleCarType(0);
  EXPECT_TRUE(skeleton()->isItemVisible());
}

TEST_F(NaviControllerTest, LogoScaleRescalesCompassLabelsByTheFactor) {
  NaviCompassLabels labels;
  for (int32_t i = 0; i < 8; ++i) labels.labels[i] = NaviTextureRecord{200 + i, 1.0f, 16.0f, 16.0f};
  const int32_t distances[8] = {40, 40, 40, 40, 40, 40, 40, 40};
  m_controller->setCompassLabels(labels, distances);
  MapNaviPointOverlayItem* compass = point(NaviItemIndexCompass);
  ASSERT_EQ(compass->subIcons().getSubIconCount(), 8);
  // Up is negative y: the first label, at distance 40, sits at offset -40. The labels are stored
  // with their offsets already worked out, which is why a later change of the logo scale has to
  // rewrite them.
  EXPECT_DOUBLE_EQ(compass->subIcons().getSubIconAt(0)->offsetY, -40.0);
  // Labels are multiplied by new scale over old scale. From the starting 1 the factor is 2 / 1 =
  // 2, so the offset goes from -40 to -80 and the label scale from 1 to 2. The items' own scale is
  // set to 2 as well.
  m_controller->setCarLogoScale(2.0f);
  EXPECT_DOUBLE_EQ(compass->subIcons().getSubIconAt(0)->offsetY, -80.0);
  EXPECT_FLOAT_EQ(compass->subIcons().getSubIconAt(0)->scale, 2.0f);
  double sx = 0, sy = 0, sz = 0;
  compass->getScale(sx, sy, sz);
  EXPECT_DOUBLE_EQ(sx, 2.0);
  point(NaviItemIndexCar)->getScale(sx, sy, sz);
  EXPECT_DOUBLE_EQ(sz, 2.0);
  // The same value again: factor 1.
  m_controller->setCarLogoScale(2.0f);
  EXPECT_DOUBLE_EQ(compass->subIcons().getSubIconAt(0)->offsetY, -80.0);
  // A scale that is not above 0 or not finite is refused: the next factor
  // would be infinite.
  for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    m_controller->setCarLogoScale(bad);
    EXPECT_FLOAT_EQ(m_inner->carLogo().getCarLogoScale(), 2.0f);
  }
  // The refused values left 2 stored, so the factor is 1 / 2 = 0.5 and -80 returns to -40. Had a
  // refused value replaced the stored scale, the labels would not come back to where they started.
  m_controller->setCarLogoScale(1.0f);
  EXPECT_DOUBLE_EQ(compass->subIcons().getSubIconAt(0)->offsetY, -40.0);
}

TEST_F(NaviControllerTest, CompassShowsAndHidesWithTheZoomScaleAnimation) {
  struct Row {
    bool show, animated;
    int32_t duration;
  } rows[] = {{true, true, 825}, {false, true, 825}, {true, false, 10}, {false, false, 10}};
  for (const Row& r : rows) {
    if (r.show) {
      m_controller->showCompass(r.animated);
    } else {
      m_controller->hideCompass(r.animated);
    }
    OverlayAnimationWrap animation = point(NaviItemIndexCompass)->getAnimation();
    // Showing and hiding use the same animation type, and so does the call without animation,
    // which runs it for 10 instead of 825 rather than skipping it. The ASSERT also catches a null
    // animation before its duration is read.
    ASSERT_NE(dynamic_cast<AnimationCompassMarkerZoomScale*>(animation.Get()), nullptr);
    EXPECT_EQ(animation->getDuration(), r.duration);
  }
}

TEST_F(NaviControllerTest, HidingTheControllerHidesItsOverlaysAndEmptiesScreenRects) {
  // The tip overlay is made on demand. Without this call the loop below would reach its slot with
  // an empty wrap and dereference it.
  m_controller->setNaviOverlayTypePrority(7, 1000, 4);
  m_controller->setVisible(false);
  EXPECT_FALSE(m_controller->isVisible());
  for (int32_t slot = 0; slot <= kNaviOverlayAdas; ++slot) {
    EXPECT_FALSE(m_controller->getOverlay(slot)->isVisible()) << slot;
  }
  for (int32_t index : {0, 1, 3, 4, 5, 7, 8, 9, 99}) {
    // While the controller is hidden, an item index gives a rectangle of zero width. Index 99 gets
    // the same answer, so callers can test the width without checking the index first.
    const NaviItemRect r = m_controller->getItemScreenRect(index);
    EXPECT_EQ(r.right - r.left, 0) << index;
  }
  m_controller->setVisible(true);
  EXPECT_TRUE(m_controller->getOverlay(kNaviOverlayAdas)->isVisible());
}

TEST_F(NaviControllerTest, ItemAnimationReplacesTheRunningChain) {
  auto first = vitrel::MakeSmart<AnimationOverlayAlpha>(1, AnimationParam(), 0.0);
  auto second = vitrel::MakeSmart<AnimationOverlayAlpha>(2, AnimationParam(), 0.0);
  MapAnimationWrap a;
  a.animation = first;
  MapAnimationWrap b;
  b.animation = second;
  // Animations are compared by pointer, so the test sees which object is attached, not just that
  // there is one. Bit 0x80 and type 1 both reach the car, and the later call wins; type 0 reaches
  // the shine.
  m_controller->setItemAnimation(0x80, a);
  EXPECT_EQ(point(NaviItemIndexCar)->getAnimation().Get(), first.Get());
  m_controller->setNaviOverlayTypeAnimation(1, b);
  EXPECT_EQ(point(NaviItemIndexCar)->getAnimation().Get(), second.Get());
  m_controller->setNaviOverlayTypeAnimation(0, a);
  EXPECT_EQ(point(NaviItemIndexShine)->getAnimation().Get(), first.Get());
  // Unknown types and bits do nothing.
  m_controller->setNaviOverlayTypeAnimation(2, a);
  m_controller->setItemAnimation(0x10, b);
  EXPECT_EQ(point(NaviItemIndexCar)->getAnimation().Get(), second.Get());
  // The V2X bit only looks the item up.
  m_controller->setItemAnimation(0x20000, a);
  // The lookup for bit 0x20000 must not have the side effect of building the overlay that it looks
  // for.
  EXPECT_FALSE(m_controller->getOverlay(kNaviOverlayV2x));
}

TEST_F(NaviControllerTest, SubTypeCameraDegreeAndTiltReachTheirTargets) {
  m_controller->setNaviOverlaySubType(6);
  EXPECT_EQ(m_controller->getOverlay(kNaviOverlayMarker)->getImpl()->Attributes().getSubType(), 6);
  EXPECT_EQ(m_controller->getOverlay(kNaviOverlaySkeleton)->getImpl()->Attributes().getSubType(), 6);
  // The line overlay must not take the subtype; it goes to the marker and skeleton overlays, the
  // same two that take the clickable flag.
  EXPECT_NE(m_controller->getOverlay(kNaviOverlayLine)->getImpl()->Attributes().getSubType(), 6);
  m_controller->setMaxCameraDegree(55.0f);
  for (int32_t index : {NaviItemIndexCompass, NaviItemIndexCar, NaviItemIndexArc, NaviItemIndexEndLine,
                        NaviItemIndexSkeleton, NaviItemIndexAuxB}) {
    EXPECT_DOUBLE_EQ(item(index)->HostValues().getCustomLimit(), 55.0) << index;
  }
  // AuxA is left out of the camera limit, although AuxB and the line, arc and skeleton items all
  // take it.
  EXPECT_NE(item(NaviItemIndexAuxA)->HostValues().getCustomLimit(), 55.0);
  m_controller->setCarLayerTilt(12.0f);
  EXPECT_DOUBLE_EQ(item(NaviItemIndexCar)->HostValues().getCustomValue(), 12.0);
}

// ---------------------------------------------------------------------------
// Tips, V2X and the skeletal car

NaviAdasTipsData Tip(int32_t slot, int32_t sign) {
  // The texture ids are built from the slot so that a mix-up between slots shows: slot 2 gets
  // direction 302 and background 402. The slot is not checked here, which lets the tests pass 3 or
  // -1 to see them refused.
  NaviAdasTipsData data;
  data.slot = slot;
  data.angleOffset = 30.0f;
  data.directionResID = 300 + slot;
  data.directionMode = 2;
  data.signDistance = 50;
  data.signResID = sign;
  data.signBgResID = 400 + slot;
  data.signScale = 1.0f;
  return data;
}

TEST_F(NaviControllerTest, TipSlotsReuseTheirItemsAndIds) {
  // Each slot makes two items, a direction and a sign, so three slots give 6. Sending slot 1 again
  // must update its pair in place and leave the count at 6.
  for (int32_t slot = 0; slot < 3; ++slot) ASSERT_TRUE(m_controller->tips().setAdasItemsData(Tip(slot, 500)));
  MapOverlayWrap adas = m_controller->getOverlay(kNaviOverlayAdas);
  ASSERT_TRUE(adas);
  EXPECT_EQ(adas->getItemCount(), 6);
  ASSERT_TRUE(m_controller->tips().setAdasItemsData(Tip(1, 500)));
  EXPECT_EQ(adas->getItemCount(), 6);
  for (int32_t slot = 0; slot < 3; ++slot) {
    // Ids and codes follow from the slot: slot 2 has ids 104 and 105 and codes 5 and 6. The sign's
    // code is one above its direction's, so the ascending order draws it later, on top.
    EXPECT_EQ(m_inner->tips().getAdasItemId(slot, false), 100 + 2 * slot);
    EXPECT_EQ(m_inner->tips().getAdasItemId(slot, true), 101 + 2 * slot);
    ASSERT_NE(tip(slot, false), nullptr);
    EXPECT_EQ(tip(slot, false)->getItemCode(), 2 * slot + 1);
    EXPECT_EQ(tip(slot, true)->getItemCode(), 2 * slot + 2);
    EXPECT_TRUE(tip(slot, true)->getSignFlag());
    EXPECT_EQ(tip(slot, false)->getAdasMode(), 2);
    PointIconParam param;
    tip(slot, false)->iconLayers().getIconParam(param);
    EXPECT_EQ(param.layers[0].textureId, 300 + slot);
  }
  // Out of range slots are refused.
  EXPECT_FALSE(m_controller->tips().setAdasItemsData(Tip(3, 0)));
  EXPECT_FALSE(m_controller->tips().setAdasItemsData(Tip(-1, 0)));
}

TEST_F(NaviControllerTest, SignLabelsFollowTheFrontTexture) {
  struct Row {
    int32_t signRes;
    int32_t labels;
  } rows[] = {{0, 1}, {-5, 1}, {1, 2}, {77, 2}};
  for (const Row& r : rows) {
    // All rows write to slot 0, so the labels must be replaced, not added to: appended, they would
    // number 6 by the last row. The background is present in all cases, and the front label is
    // added just for a texture id above 0.
    ASSERT_TRUE(m_controller->tips().setAdasItemsData(Tip(0, r.signRes)));
    MapNaviPointOverlayItem* sign = tip(0, true);
    ASSERT_EQ(sign->subIcons().getSubIconCount(), r.labels) << r.signRes;
    EXPECT_EQ(sign->subIcons().getSubIconAt(0)->textureId, 400);
    EXPECT_DOUBLE_EQ(sign->subIcons().getSubIconAt(0)->offsetY, -50.0);
    if (r.labels == 2) {
      EXPECT_EQ(sign->subIcons().getSubIconAt(1)->textureId, r.signRes);
    }
    EXPECT_TRUE(sign->areLabelsEnabled());
  }
}

TEST_F(NaviControllerTest, ClearingOneSlotKeepsTheOthersAndDataRebuildsIt) {
  for (int32_t slot = 0; slot < 3; ++slot) ASSERT_TRUE(m_controller->tips().setAdasItemsData(Tip(slot, 500)));
  // The raw pointers are kept to show that clearing slot 1 leaves the other slots' items in place
  // instead of rebuilding them with equal ids.
  MapNaviPointOverlayItem* kept0 = tip(0, false);
  MapNaviPointOverlayItem* kept2 = tip(2, true);
  m_controller->tips().clearAdasItems(1);
  MapOverlayWrap adas = m_controller->getOverlay(kNaviOverlayAdas);
  EXPECT_EQ(adas->getItemCount(), 4);
  EXPECT_EQ(tip(1, false), nullptr);
  EXPECT_EQ(m_inner->tips().getAdasItemId(1, true), -1);
  EXPECT_EQ(tip(0, false), kept0);
  EXPECT_EQ(tip(2, true), kept2);
  ASSERT_TRUE(m_controller->tips().setAdasItemsData(Tip(1, 500)));
  EXPECT_EQ(adas->getItemCount(), 6);
  // The rebuilt slot gets its old id back, 100 + 2 * 1 = 102, because ids come from the slot and
  // not from a running counter.
  EXPECT_EQ(m_inner->tips().getAdasItemId(1, false), 102);
  // Slot 3 hides (and clears) every tip, rebuilt ones included.
  m_controller->tips().setAdasItemVisible(3, false);
  for (int32_t slot = 0; slot < 3; ++slot) {
    EXPECT_FALSE(tip(slot, false)->isItemVisible()) << slot;
    EXPECT_FALSE(tip(slot, true)->isItemVisible()) << slot;
  }
  m_controller->tips().setAdasItemVisible(1, true);
  EXPECT_TRUE(tip(1, true)->isItemVisible());
  EXPECT_FALSE(tip(0, true)->isItemVisible());
  // Slot 3 stands for all slots here and in setAdasItemVisible, although setAdasItemsData refuses
  // it. Afterwards the overlay is empty and the stored ids are back at -1.
  m_controller->tips().clearAdasItems(3);
  EXPECT_EQ(adas->getItemCount(), 0);
  EXPECT_EQ(m_inner->tips().getAdasItemId(2, true), -1);
}

TEST_F(NaviControllerTest, TipsFollowTheCarWithTheirAngleOffset) {
  ASSERT_TRUE(m_controller->tips().setAdasItemsData(Tip(2, 500)));
  // The tip exists before the fix arrives, so the fix itself has to move and turn it. The angle is
  // the car's bearing plus the tip's offset, 40 + 30 = 70, for the direction and the sign alike.
  m_controller->setNaviPositionInfo(Fix(116.4, 39.9, 40.0f), kOverlayCoordLonLat);
  for (bool sign : {false, true}) {
    MapNaviPointOverlayItem* t = tip(2, sign);
    EXPECT_DOUBLE_EQ(t->getRotateAngle(), 70.0) << sign;
    Coord3D<double> p;
    t->getPosition(p, kOverlayCoordLonLat);
    EXPECT_NEAR(p.x, 116.4, 1e-6);
    EXPECT_NEAR(p.y, 39.9, 1e-6);
  }
}

TEST_F(NaviControllerTest, V2xIsBuiltOnDemandAndRebuiltAfterRemoval) {
  const int32_t before = m_facet->getOverlayCount();
  m_controller->setItemVisible(0x20000, false);
  EXPECT_FALSE(m_controller->getOverlay(kNaviOverlayV2x));
  NaviV2xsItemData data;
  data.resID = 42;
  ASSERT_TRUE(m_controller->tips().setV2xAttributeData(data));
  ASSERT_NE(wave(), nullptr);
  EXPECT_EQ(wave()->getAttributeData().resID, 42);
  EXPECT_EQ(wave()->getBillboardType(), 4);
  EXPECT_EQ(m_facet->getOverlayCount(), before + 1);
  // The direction angle and the rotate angle are separate values: this call sets the first to 33,
  // and the next fix sets the second to the car's bearing of 15.
  m_controller->tips().updateV2xDirectionAngle(33.0);
  EXPECT_DOUBLE_EQ(wave()->getDirectionAngle(), 33.0);
  m_controller->setNaviPositionInfo(Fix(116.0, 40.0, 15.0f), kOverlayCoordLonLat);
  EXPECT_DOUBLE_EQ(wave()->getRotateAngle(), 15.0);
  m_controller->tips().removeV2xsItem();
  EXPECT_FALSE(m_controller->getOverlay(kNaviOverlayV2x));
  // Removal takes the overlay out of the facet too, not just its item, so the count returns to
  // where it began. The rebuild below must then give one overlay with one item, not a second pair.
  EXPECT_EQ(m_facet->getOverlayCount(), before);
  m_controller->tips().removeV2xsItem();  // nothing left to remove
  ASSERT_TRUE(m_controller->tips().setV2xAttributeData(data));
  ASSERT_NE(wave(), nullptr);
  EXPECT_EQ(m_controller->getOverlay(kNaviOverlayV2x)->getItemCount(), 1);
  EXPECT_EQ(m_facet->getOverlayCount(), before + 1);
}

TEST_F(NaviControllerTest, SkeletonScaleGoesToTheBoundScaleOnceLoadedWithABound) {
  // No model is loaded yet, so the scale goes to the plain ratio, and the getter reads it back
  // from there.
  m_controller->skeleton().setSkeletonScale(3.0f, 0);
  EXPECT_FLOAT_EQ(skeleton()->pose().getScaleRation(), 3.0f);
  EXPECT_FLOAT_EQ(m_controller->skeleton().getSkeletonScale(), 3.0f);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  // Loading with a bound changes which value the scale calls use. The bound scale starts at 1 and
  // does not inherit the earlier 3.
  ASSERT_TRUE(m_controller->skeleton().setSkeletonDataAndBound(bytes, 4, "car", NaviItemRect{0, 0, 100, 80}));
  EXPECT_FLOAT_EQ(skeleton()->pose().getBoundScale(), 1.0f);
  m_controller->skeleton().setSkeletonScale(2.5f, 0);
  EXPECT_FLOAT_EQ(skeleton()->pose().getBoundScale(), 2.5f);
  // The plain ratio keeps its 3 after the switch, while the getter now answers 2.5. The two scales
  // are stored apart, and the getter follows the one in use.
  EXPECT_FLOAT_EQ(skeleton()->pose().getScaleRation(), 3.0f);
  EXPECT_FLOAT_EQ(m_controller->skeleton().getSkeletonScale(), 2.5f);
  EXPECT_TRUE(m_controller->skeleton().getSkeletonText(0).empty());
  NaviSkeletonAttr attr;
  attr.bConflict = false;
  m_controller->skeleton().setSkeletonParam(attr);
  m_controller->skeleton().setPickAreaDimensions(30, 40);
  int16_t w = 0, h = 0;
  skeleton()->getCustomBox(w, h);
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 40);
}

TEST_F(NaviControllerTest, SkeletonOperationsWithoutTheItemAnswerNeutralValues) {
  // The overlay stays and just its items go, so the calls below find an overlay with no skeletal
  // car in it. Each must answer with its neutral value instead of using a null item: false, 0 or
  // -1.
  m_controller->getOverlay(kNaviOverlaySkeleton)->getImpl()->clearAll();
  const uint8_t bytes[4] = {1, 2, 3, 4};
  EXPECT_FALSE(m_controller->skeleton().setSkeletonDataAndBound(bytes, 4, "car"));
  EXPECT_FALSE(m_controller->skeleton().SetSkeletonBinaryIbl(bytes, 4, "ibl"));
  EXPECT_FLOAT_EQ(m_controller->skeleton().getSkeletonScale(), 0.0f);
  EXPECT_EQ(m_controller->skeleton().addSkeletonAnimationPlaylist({}, 0, 0), -1);
  EXPECT_FALSE(m_controller->skeleton().isSkeletonActive());
  EXPECT_FALSE(m_controller->skeleton().setRenderMode(1));
  std::vector<SkeletonActionItem> actions;
  EXPECT_FALSE(m_controller->skeleton().getSkeletonActionPlayList(actions));
  // The update pass goes on without it.
  m_controller->setNaviPositionInfo(Fix(116.0, 40.0, 15.0f), kOverlayCoordLonLat);
  EXPECT_DOUBLE_EQ(point(NaviItemIndexCar)->getRotateAngle(), 15.0);
}

}  // namespace
}  // namespace veld
