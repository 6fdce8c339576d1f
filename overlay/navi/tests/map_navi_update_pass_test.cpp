// One positioning fix through the navigation controller: the render request,
// the 2D and 3D records, the car logo's auxiliary parameters, the compass
// sectors, the arc colours, the end point and the end line.
#include <gtest/gtest.h>
#include <math.h>

#include "overlay/animation/overlay_animation_kinds.h"
#include "overlay/navi/tests/navi_controller_test_support.h"

namespace veld {
namespace {

using navi_test::NaviControllerFixture;

// The tests feed fixes, labels, arc records and end points in through m_controller and read the
// effects back from the items, from the records held by m_inner or from the view's render count.
// The 2D and 3D fixes are kept as separate records, and an unset 3D position falls back to the 2D
// one. State carries over from call to call within a test, so later checks depend on the order of
// the earlier calls. renders() counts only the requests made for the position reason, so other
// causes of a render do not disturb the numbers.
class NaviUpdatePassTest : public NaviControllerFixture {
 protected:
  int32_t renders() { return m_view->renderCount(navi::kRenderReasonPosition); }
};

TEST_F(NaviUpdatePassTest, OnlyAChangedFixAsksForARender) {
  m_controller->setNaviPositionInfo(Fix(116.0, 40.0, 10.0f), kOverlayCoordLonLat);
  // The first fix counts as a change, since no earlier one equals it.
  EXPECT_EQ(renders(), 1);
  m_controller->setNaviPositionInfo(Fix(116.0, 40.0, 10.0f), kOverlayCoordLonLat);
  EXPECT_EQ(renders(), 1);
  // Each row differs from the fix before it in exactly one field: longitude, latitude, bearing,
  // then pitch. One render more per row shows that each of the four is compared.
  struct Row {
    NaviPositionInfo info;
  } rows[] = {{Fix(116.0001, 40.0, 10.0f)},
              {Fix(116.0001, 40.0001, 10.0f)},
              {Fix(116.0001, 40.0001, 11.0f)},
              {Fix(116.0001, 40.0001, 11.0f, 5.0f)}};
  int32_t expected = 1;
  for (const Row& r : rows) {
    m_controller->setNaviPositionInfo(r.info, kOverlayCoordLonLat);
    EXPECT_EQ(renders(), ++expected);
  }
  // A 3D fix asks for none.
  m_controller->setNaviPositionInfo3d(Fix(117.0, 41.0, 20.0f), kOverlayCoordLonLat);
  EXPECT_EQ(renders(), expected);
}

TEST_F(NaviUpdatePassTest, FixesReachTheCarLayerItems) {
  m_controller->setNaviPositionInfo(Fix(116.5, 39.5, 45.0f), kOverlayCoordLonLat);
  // These ten items take the position of a 2D fix, among them some that do not turn with it.
  for (int32_t index : {NaviItemIndexCar, NaviItemIndexNetCar, NaviItemIndexCarStencil, NaviItemIndexNetCarStencil,
                        NaviItemIndexCompass, NaviItemIndexShine, NaviItemIndexAuxA, NaviItemIndexAuxB,
                        NaviItemIndexUserPhoto, NaviItemIndexSearchRadar}) {
    Coord3D<double> p;
    point(index)->getPosition(p, kOverlayCoordLonLat);
    // The position is read back as longitude and latitude, so a small tolerance allows for
    // conversion rounding.
    EXPECT_NEAR(p.x, 116.5, 1e-6) << index;
    EXPECT_NEAR(p.y, 39.5, 1e-6) << index;
  }
  // A shorter list than the one for positions. The compass is left out here because its angle is
  // checked together with its labels in a test of its own.
  for (int32_t index : {NaviItemIndexCar, NaviItemIndexNetCar, NaviItemIndexCarStencil, NaviItemIndexShine,
                        NaviItemIndexAuxA, NaviItemIndexAuxB}) {
    EXPECT_DOUBLE_EQ(point(index)->getRotateAngle(), 45.0) << index;
  }
  // The user photo does not turn.
  EXPECT_DOUBLE_EQ(point(NaviItemIndexUserPhoto)->getRotateAngle(), 0.0);
  float pitch = 0, roll = 0, yaw = 0;
  // The skeleton takes the bearing as its third angle.
  skeleton()->pose().getRotateAngles(pitch, roll, yaw);
  EXPECT_FLOAT_EQ(yaw, 45.0f);
  // In 3D the car keeps its angle, the stencil turns, tilts follow the pitch.
  m_controller->setNaviPositionInfo3d(Fix(116.5, 39.5, 90.0f, 30.0f), kOverlayCoordLonLat);
  EXPECT_DOUBLE_EQ(point(NaviItemIndexCar)->getRotateAngle(), 45.0);
  EXPECT_DOUBLE_EQ(point(NaviItemIndexCarStencil)->getRotateAngle(), 90.0);
  // The custom value of these items carries the tilt: with no logo parameters set it is the pitch
  // of the 3D fix, unchanged.
  EXPECT_DOUBLE_EQ(point(NaviItemIndexCar)->HostValues().getCustomValue(), 30.0);
  EXPECT_DOUBLE_EQ(point(NaviItemIndexSearchRadar)->HostValues().getCustomValue(), 30.0);
}

TEST_F(NaviUpdatePassTest, AnAnimatedFixTurnsTheCarWithAnAttributeChange) {
  NaviPositionInfo info = Fix(116.0, 40.0, 60.0f);
  // This flag decides between starting an animation and setting the angle at once.
  info.animate = true;
  m_controller->setNaviPositionInfo(info, kOverlayCoordLonLat);
  OverlayAnimationWrap turn = point(NaviItemIndexCar)->getAnimation();
  // Only the kind of animation and its duration are checked; no frame has run yet, so the car's
  // angle is not looked at.
  ASSERT_NE(dynamic_cast<AnimationOverlayAttibuteChange*>(turn.Get()), nullptr);
  EXPECT_EQ(turn->getDuration(), navi::kTurnDurationMs);
  ASSERT_NE(dynamic_cast<AnimationOverlayAttibuteChange*>(point(NaviItemIndexAuxB)->getAnimation().Get()), nullptr);
  // The stencils are set directly.
  EXPECT_DOUBLE_EQ(point(NaviItemIndexCarStencil)->getRotateAngle(), 60.0);
}

TEST_F(NaviUpdatePassTest, AnUnset3DPositionTakesTheWhole2DRecord) {
  NaviPositionInfo fix2D = Fix(1000.0, 2000.0, 12.0f, 7.0f);
  fix2D.animate = true;
  m_controller->setNaviPositionInfo(fix2D, kOverlayCoordWorld20);
  // The x value marks the position as unset. The y of 5, the bearing of 99 and the pitch of 1 are
  // there to show that nothing of this record gets through.
  NaviPositionInfo unset = Fix(-9999999.0, 5.0, 99.0f, 1.0f);
  // The call names longitude and latitude while the stored 2D fix is in world units. The
  // coordinate type must therefore come with the 2D record: 1000 read as a longitude would be out
  // of range.
  m_controller->setNaviPositionInfo3d(unset, kOverlayCoordLonLat);
  const NaviPositionInfo r = m_inner->getPosition3D();
  EXPECT_DOUBLE_EQ(r.postion.x, 1000.0);
  EXPECT_DOUBLE_EQ(r.postion.y, 2000.0);
  EXPECT_FLOAT_EQ(r.carBearing, 12.0f);
  EXPECT_FLOAT_EQ(r.carPitch, 7.0f);
  // Even the animation flag comes from the 2D record.
  EXPECT_TRUE(r.animate);
  Coord3D<double> p;
  dynamic_cast<MapPoint3DOverlayItem*>(item(NaviItemIndexCar))->getPosition3D(p, kOverlayCoordWorld20);
  EXPECT_NEAR(p.x, 1000.0, 1e-6);
  EXPECT_NEAR(p.y, 2000.0, 1e-6);
}

TEST_F(NaviUpdatePassTest, AnInvalidFixKeepsTheLastValidPosition) {
  m_controller->setNaviPositionInfo(Fix(116.0, 40.0, 10.0f), kOverlayCoordLonLat);
  const int32_t before = renders();
  // Each entry breaks one coordinate: longitude out of range, latitude out of range, not a number,
  // infinite. The bearing equals the stored 10, so a render request could only come from the
  // position.
  const NaviPositionInfo bad[] = {Fix(500.0, 40.0, 10.0f), Fix(116.0, -95.0, 10.0f), Fix(NAN, 40.0, 10.0f),
                                  Fix(116.0, INFINITY, 10.0f)};
  for (const NaviPositionInfo& b : bad) {
    m_controller->setNaviPositionInfo(b, kOverlayCoordLonLat);
    m_controller->setNaviPositionInfo3d(b, kOverlayCoordLonLat);
    // Checked after the 2D and the 3D call together, so neither path may write a bad position into
    // the 2D record.
    EXPECT_DOUBLE_EQ(m_inner->getPosition2D().postion.x, 116.0);
    EXPECT_DOUBLE_EQ(m_inner->getPosition2D().postion.y, 40.0);
  }
  EXPECT_EQ(renders(), before);
  Coord3D<double> p;
  point(NaviItemIndexCar)->getPosition(p, kOverlayCoordLonLat);
  EXPECT_NEAR(p.x, 116.0, 1e-6);
}

TEST_F(NaviUpdatePassTest, LogoTypesChangeHeightTiltAndSkeletonPitch) {
  // Both records start with a pitch of 20, which differs from the auxiliary pitch of 15, so a tilt
  // shows which of the two it came from.
  m_controller->setNaviPositionInfo(Fix(116.0, 40.0, 10.0f, 20.0f), kOverlayCoordLonLat);
  m_controller->setNaviPositionInfo3d(Fix(116.0, 40.0, 10.0f, 20.0f), kOverlayCoordLonLat);
  // Type 0 changes nothing.
  m_controller->setCarLogoAuxParams(0, 15.0f, 3.0f);
  EXPECT_DOUBLE_EQ(m_inner->getPosition2D().postion.z, 0.0);
  EXPECT_DOUBLE_EQ(point(NaviItemIndexCar)->HostValues().getCustomValue(), 20.0);
  // Type 1: the stored records gain the offset, tilts take the aux pitch.
  m_controller->setCarLogoAuxParams(1, 15.0f, 3.0f);
  // The stored height goes from 0 to 0 + 3 as soon as the parameters are set, without a new fix.
  EXPECT_DOUBLE_EQ(m_inner->getPosition2D().postion.z, 3.0);
  // The auxiliary pitch enters negated: 15 gives -15 and replaces the 20 of the fix.
  EXPECT_DOUBLE_EQ(point(NaviItemIndexCar)->HostValues().getCustomValue(), -15.0);
  // The search radar keeps the raw pitch.
  EXPECT_DOUBLE_EQ(point(NaviItemIndexSearchRadar)->HostValues().getCustomValue(), 20.0);
  // Read while type 1 is in force, to be compared with the angle under type 2.
  float first = 0, second = 0, heading = 0;
  skeleton()->pose().getRotateAngles(first, second, heading);
  const float before = first;
  // Type 2: the skeleton's first angle becomes aux pitch + 90.
  m_controller->setCarLogoAuxParams(2, 15.0f, 3.0f);
  skeleton()->pose().getRotateAngles(first, second, heading);
  // The pitch is negated here as well: -15 + 90 = 75.
  EXPECT_FLOAT_EQ(first, 75.0f);
  // Shows that the angle was not already 75 under type 1, so the change comes from the type.
  EXPECT_NE(before, 75.0f);
}

TEST_F(NaviUpdatePassTest, TheCompassShowsTheLabelOfTheBearingsSector) {
  NaviCompassLabels labels;
  // Label i gets texture 300 + i and is later found under id i.
  for (int32_t i = 0; i < 8; ++i) labels.labels[i] = NaviTextureRecord{300 + i, 1.0f, 8.0f, 8.0f};
  const int32_t distances[8] = {10, 10, 10, 10, 10, 10, 10, 10};
  m_controller->setCompassLabels(labels, distances);
  MapNaviPointOverlayItem* compass = point(NaviItemIndexCompass);
  // Setting the eight labels also switches the label mode on; in this mode the bearing selects the
  // one label to show.
  EXPECT_TRUE(compass->isLabelMode());
  EXPECT_EQ(compass->getBillboardType(), navi::kRotateLabelRing);
  struct Row {
    float bearing;
    int32_t label;
  } rows[] = {{0.0f, 6},   {22.4f, 6},  {22.5f, 7},  {67.4f, 7},  {67.5f, 0},  {112.5f, 1}, {157.5f, 2},
              {202.5f, 3}, {247.5f, 4}, {292.5f, 5}, {337.4f, 5}, {337.5f, 6}, {359.9f, 6}};
  // The expected ids fit (floor((bearing + 22.5) / 45) + 6) mod 8. For 67.5 that is 90 / 45 = 2,
  // plus 6 is 8, so label 0; for 67.4 the floor is 1 and the label 7. A boundary belongs to the
  // sector above it, and 337.5 wraps round to label 6, the same as bearing 0.
  for (const Row& r : rows) {
    m_controller->setNaviPositionInfo(Fix(116.0, 40.0, r.bearing), kOverlayCoordLonLat);
    int32_t shownCount = 0;
    for (int32_t i = 0; i < compass->subIcons().getSubIconCount(); ++i) {
      const PointSubIcon* label = compass->subIcons().getSubIconAt(i);
      if (label->visible) {
        ++shownCount;
        EXPECT_EQ(label->id, r.label) << r.bearing;
      }
    }
    // Each new bearing must also hide the label shown before, hence the count of exactly one.
    EXPECT_EQ(shownCount, 1) << r.bearing;
    EXPECT_DOUBLE_EQ(compass->getRotateAngle(), r.bearing);
  }
  // Rotations and offsets of the ring.
  EXPECT_DOUBLE_EQ(compass->subIcons().getSubIconAt(0)->rotateAngle, 270.0);
  EXPECT_DOUBLE_EQ(compass->subIcons().getSubIconAt(2)->rotateAngle, 180.0);
  EXPECT_DOUBLE_EQ(compass->subIcons().getSubIconAt(4)->rotateAngle, 90.0);
  EXPECT_DOUBLE_EQ(compass->subIcons().getSubIconAt(7)->rotateAngle, 0.0);
  // No texture at all: the labels are gone and the mode stays.
  m_controller->setCompassLabels(NaviCompassLabels(), distances);
  EXPECT_EQ(compass->subIcons().getSubIconCount(), 0);
}

TEST_F(NaviUpdatePassTest, FourLabelsSitAroundTheCompassAllShown) {
  NaviCompassLabels4 labels;
  for (int32_t i = 0; i < 4; ++i) labels.labels[i] = NaviTextureRecord{310 + i, 1.0f, 8.0f, 8.0f};
  labels.useLabels = true;
  m_controller->setCompassLabels4Uniform(labels, 20);
  MapNaviPointOverlayItem* compass = point(NaviItemIndexCompass);
  ASSERT_EQ(compass->subIcons().getSubIconCount(), 4);
  // Unlike the ring of eight, four labels leave the label mode off, so no label is picked by
  // bearing and all of them stay visible.
  EXPECT_FALSE(compass->isLabelMode());
  EXPECT_TRUE(compass->areLabelsEnabled());
  // Label i sits at i * 90 degrees on a circle of radius 20: (20 cos, 20 sin) gives (20, 0), (0,
  // 20), (-20, 0), (0, -20). The tolerance below allows for a cosine of 90 degrees that is not
  // quite 0.
  const double expected[4][2] = {{20, 0}, {0, 20}, {-20, 0}, {0, -20}};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(compass->subIcons().getSubIconAt(i)->offsetX, expected[i][0], 1e-9) << i;
    EXPECT_NEAR(compass->subIcons().getSubIconAt(i)->offsetY, expected[i][1], 1e-9) << i;
    EXPECT_TRUE(compass->subIcons().getSubIconAt(i)->visible);
  }
}

TEST_F(NaviUpdatePassTest, ArcColourFollowsTheSpan) {
  NaviArcOption option;
  // Three different values, so the colour read back tells which range was chosen.
  option.rightColor = 1;
  option.warnningColor = 2;
  option.errorColor = 3;
  m_controller->setArcColorsAndAngles(option);
  // The span is the difference d of the two angles, taken as 360 - d when d is above 180. It gives
  // the right colour up to 45, the warning colour above that up to 90, and the error colour
  // beyond. So 350 to 10 has d = 340 and a span of 20.
  struct Row {
    int32_t start, end, color;
  } rows[] = {
      {350, 10, 1},               // span 20
      {10, 200, 3},               // 190 becomes 170
      {0, 45, 1},                 // exactly the warning angle
      {0, 46, 2},   {0, 90, 2},   // exactly the error angle
      {0, 91, 3},   {0, 180, 3},  // 180 becomes 180
      {0, 300, 2},                // 300 becomes 60
  };
  int32_t width = 5;
  for (const Row& r : rows) {
    NaviArcInfo info;
    info.radius = 80;
    info.width = ++width;  // a changed record refreshes
    info.startAngle = r.start;
    info.endAngle = r.end;
    m_controller->setNaviArcInfo(info);
    // The colour is checked both where it is remembered and on the arc item itself, since the two
    // could drift apart.
    EXPECT_EQ(m_inner->marks().getLastArcColor(), r.color) << r.start << "->" << r.end;
    EXPECT_EQ(arc()->getColor(), r.color);
    double s = 0, e = 0, step = 0;
    arc()->getAngles(&s, &e, &step);
    // The arc gets the start and end angles as they were given; only the choice of colour uses the
    // folded span.
    EXPECT_DOUBLE_EQ(s, r.start);
    EXPECT_DOUBLE_EQ(e, r.end);
    EXPECT_DOUBLE_EQ(arc()->getArcWidth(), width);
  }
  // An unchanged record does not refresh: the new option waits.
  option.rightColor = 9;
  m_controller->setArcColorsAndAngles(option);
  NaviArcInfo same;
  same.radius = 80;
  same.width = width;
  same.startAngle = 0;
  same.endAngle = 300;
  m_controller->setNaviArcInfo(same);
  EXPECT_EQ(m_inner->marks().getLastArcColor(), 2);
}

TEST_F(NaviUpdatePassTest, TheArcFollowsTheCar) {
  m_controller->setNaviPositionInfo(Fix(116.25, 39.75, 0.0f), kOverlayCoordLonLat);
  const Coord3D<double> c2 = arc()->getCenter();
  m_controller->setNaviPositionInfo3d(Fix(116.5, 39.5, 0.0f), kOverlayCoordLonLat);
  // The centre is read after each kind of fix. Were the 3D fix ignored, both x values would be the
  // same.
  const Coord3D<double> c3 = arc()->getCenter();
  EXPECT_NE(c2.x, c3.x);
}

TEST_F(NaviUpdatePassTest, TheEndLineWaitsForAnEndPointAndACar) {
  EndLineInfo info;
  info.lineWidth = 6;
  info.color = 0x7f00ff00;
  info.res = 55;
  m_controller->setEndLine(info);
  // The record is held by value, so it shows the line at this moment and has to be fetched again
  // after each later step.
  MapNaviLineOverlayItem::Record r = line()->getRecord();
  EXPECT_FLOAT_EQ(r.startWidth, 6.0f);
  // The single line width is used for both ends.
  EXPECT_FLOAT_EQ(r.endWidth, 6.0f);
  EXPECT_TRUE(r.switches[0]);
  EXPECT_FALSE(r.switches[1] || r.switches[2]);
  EXPECT_EQ(r.colors[0], 0x7f00ff00);
  EXPECT_EQ(r.textureRes, 55);
  EXPECT_FLOAT_EQ(r.style[3], 0.1f);
  // The style is set at once, but points need both an end point and a car, and neither exists yet.
  EXPECT_EQ(r.pointsSetCount, 0);
  // A position alone gives no points, nor an end point alone.
  m_controller->setNaviPositionInfo(Fix(116.0, 40.0, 0.0f), kOverlayCoordLonLat);
  EXPECT_EQ(line()->getRecord().pointsSetCount, 0);
  m_controller->setEndPoint({116.2, 40.2, 0.0}, kOverlayCoordLonLat);
  r = line()->getRecord();
  ASSERT_EQ(r.pointsSetCount, 1);
  // The line runs from the end point to the car: point 0 is the end point, point 1 the position of
  // the fix.
  EXPECT_DOUBLE_EQ(r.points[0].x, 116.2);
  EXPECT_DOUBLE_EQ(r.points[1].x, 116.0);
  // Without a 3D position yet the 3D points follow too; both lists reach
  // the line's own point setters.
  EXPECT_EQ(r.points3DSetCount, 1);
  EXPECT_EQ(line()->Points().getPointCount(), 2);
  EXPECT_EQ(line()->getPoints3DCount(), 2);
  Coord3D<double> endAt;
  dynamic_cast<MapPointOverlayItem*>(item(NaviItemIndexEndPoint))->getPosition(endAt, kOverlayCoordLonLat);
  EXPECT_NEAR(endAt.x, 116.2, 1e-6);
  // A 3D car: the 3D line runs from the 2D end point to the 3D car.
  m_controller->setNaviPositionInfo3d(Fix(116.1, 40.1, 0.0f, 25.0f), kOverlayCoordLonLat);
  r = line()->getRecord();
  EXPECT_DOUBLE_EQ(r.points3D[0].x, 116.2);
  EXPECT_DOUBLE_EQ(r.points3D[1].x, 116.1);
  EXPECT_FLOAT_EQ(r.pitch, 25.0f);
  // Remembered so that the next 2D fix can be shown not to set the 3D points again.
  const int32_t set3D = r.points3DSetCount;
  // Later 2D fixes no longer touch the 3D points.
  m_controller->setNaviPositionInfo(Fix(116.05, 40.0, 0.0f), kOverlayCoordLonLat);
  EXPECT_EQ(line()->getRecord().points3DSetCount, set3D);
  // The 2D points still follow the 2D fix, independently of the 3D ones.
  EXPECT_DOUBLE_EQ(line()->getRecord().points[1].x, 116.05);
  // A 3D end point takes over the first 3D point.
  m_controller->setEndPoint3d({116.3, 40.3, 5.0}, kOverlayCoordLonLat);
  EXPECT_DOUBLE_EQ(line()->getRecord().points3D[0].x, 116.3);
}

TEST_F(NaviUpdatePassTest, EndPointAwayFromCenterComparesWithTheMapCentre) {
  double cx = 0, cy = 0;
  // The centre is read from the posture in use and passed on in the same world units, so the first
  // comparison is with an identical position.
  m_view->getPosture()->getMapCenter(cx, cy);
  m_controller->setEndPoint({cx, cy, 0.0}, kOverlayCoordWorld20);
  EXPECT_FALSE(m_controller->isEndPointAwayFromCenter());
  // A single world unit along one axis is enough to count as away.
  m_controller->setEndPoint({cx + 1.0, cy, 0.0}, kOverlayCoordWorld20);
  EXPECT_TRUE(m_controller->isEndPointAwayFromCenter());
}

}  // namespace
}  // namespace veld
