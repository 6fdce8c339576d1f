// The coloured line items: colour arrays under declared totals, colour-run
// thinning, the builder kinds and modes, streamed appends, the colour
// gradient, the flow step, and the multi-segment line.
#include "overlay/route/items/map_polyline3d_color_overlay_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/line/color_polyline_constants.h"
#include "overlay/line/polyline_textures.h"
#include "overlay/line/route_line_builders.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/route/items/map_polymultiline3d_color_overlay_item.h"
#include "overlay/route/items/tests/route_items_test_support.h"

namespace veld {
namespace color_line_test {
namespace {

using route_item_test::kCentre;
using route_item_test::Pixel;

// Checks the coloured line item and its multi-segment variant by feeding them points, colours and
// styles, then reading back arrays, skip marks, builder kinds and meshes. The fixtures join a test
// view, an overlay and an item; tests set the view's zoom and units per pixel to steer thinning. A
// recording subclass notes the points a build emits and still passes them on, so both the calls
// and the mesh can be checked. The gradient and the flow step are also tested as plain functions,
// without an item.
constexpr int32_t kRed = static_cast<int32_t>(0xFF0000FFu);
// The top byte is alpha, bits 16 to 23 are blue and the lowest byte is red; the gradient test
// reads blue back with a shift by 16.
constexpr int32_t kBlue = static_cast<int32_t>(0xFFFF0000u);

// Records what the builds feed to the builder.
template <class Base>
class Recording : public Base {
 public:
  Recording(int32_t code, bool lock) : Base(code, lock) {}
  // One emitted point: `start` is true for a moveTo, which opens a strip, and false for a lineTo.
  // The height tells 2D from 3D points in the mode tests.
  struct Emit {
    bool start;
    int32_t index;
    double z;
  };
  // Notes the call first and then forwards it unchanged, so the base class still builds a real
  // mesh.
  void moveTo(double x, double y, double z, bool first, int32_t index) override {
    emits.push_back({true, index, z});
    Base::moveTo(x, y, z, first, index);
  }
  void lineTo(double x, double y, double z, int32_t index) override {
    emits.push_back({false, index, z});
    Base::lineTo(x, y, z, index);
  }
  // The point index at which each strip opens, in call order; two segments that both count from
  // zero give {0, 0}.
  std::vector<int32_t> starts() const {
    std::vector<int32_t> out;
    for (const Emit& e : emits)
      if (e.start) out.push_back(e.index);
    return out;
  }
  std::vector<Emit> emits;
};

using Line = Recording<MapPolyline3DColorOverlayItem>;
using MultiLine = Recording<MapPolyMultiLine3DColorOverlayItem>;

// Fixture for the single line. The item is reached through a raw pointer that is valid only while
// its proxy lives, and it needs an owner whose overlay knows the view.
class ColorLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, false);
    overlay_->getImpl()->setMapView(&view_);
    proxy_ = vitrel::MakeSmart<MapOverlayItemProxyOf<Line>>(0, false);
    item_ = proxy_->impl();
    item_->setOwner(overlay_->getImpl());
    item_->setWidths(8, 2);
  }
  // Undoes the links while all parties still exist: first the item's owner, then the overlay's
  // pointer to the view, which is a plain member of this fixture.
  void TearDown() override {
    item_->setOwner(nullptr);
    overlay_->getImpl()->setMapView(nullptr);
  }
  // n points along x, `step` pixels apart, from the view's centre.
  static std::vector<Coord3D<double>> Row(int32_t n, double step, double z = 0.0) {
    std::vector<Coord3D<double>> out;
    for (int32_t i = 0; i < n; ++i) out.push_back(Pixel(-100.0 + step * i, 0.0, z));
    return out;
  }
  void SetLine(const std::vector<Coord3D<double>>& p) {
    item_->setPoints(p.data(), static_cast<int32_t>(p.size()), kOverlayCoordWorld20);
  }

  // Declared before the overlay and the proxy, so it is destroyed after them.
  route_item_test::RouteTestView view_;
  MapOverlayWrap overlay_;
  vitrel::SmartPtr<MapOverlayItemProxyOf<Line>> proxy_;
  Line* item_ = nullptr;
};

// --- colour arrays ------------------------------------------------------------------

TEST_F(ColorLineTest, ColourCountFollowsTheDeclaredTotal) {
  // `count` is the expected array size and `logged` tells whether the size message must appear.
  struct Case {
    int32_t total;
    int32_t given;
    int32_t count;
    bool logged;
  };
  // A declared total that holds the colours sets the size: total 100 with 40 given makes 100
  // entries, the last 60 zero. Total 0 means none was declared, so 40 are allocated silently.
  // Total 20 is too small: the array still gets 40 entries, but the message is logged.
  const Case cases[] = {{100, 40, 100, false}, {0, 40, 40, false}, {40, 40, 40, false}, {20, 40, 40, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "total " << c.total << " given " << c.given);
    maptest::MapLogCapture log;
    // A new item per case, so no array or total carries over from the case before.
    auto proxy = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPolyline3DColorOverlayItem>>(0, false);
    MapPolyline3DColorOverlayItem* item = proxy->impl();
    item->Points().setPointsTotalNum(c.total);
    std::vector<int32_t> colors(static_cast<size_t>(c.given), 7);
    item->setColors(colors.data(), colors.data(), c.given);
    const std::vector<int32_t> stored = item->getColors(false);
    ASSERT_EQ(static_cast<int32_t>(stored.size()), c.count);
    EXPECT_EQ(item->getColorCount(), c.count);
    for (int32_t i = 0; i < c.count; ++i) EXPECT_EQ(stored[static_cast<size_t>(i)], i < c.given ? 7 : 0) << i;
    EXPECT_EQ(item->getSideColors(false).size(), stored.size());
    EXPECT_EQ(log.Contains("numPoint > _pointsTotalNum"), c.logged);
  }
}

TEST_F(ColorLineTest, NullSideColoursKeepOnlyMatchingSideColours) {
  const int32_t a[3] = {1, 2, 3};
  const int32_t s[3] = {4, 5, 6};
  item_->setColors(a, s, 3);
  const int32_t b[3] = {7, 8, 9};
  // Three colours replace three, so the old side colours still match their points and stay.
  item_->setColors(b, nullptr, 3);
  EXPECT_EQ(item_->getColors(false), (std::vector<int32_t>{7, 8, 9}));
  EXPECT_EQ(item_->getSideColors(false), (std::vector<int32_t>{4, 5, 6}));
  // Grown: the old side colours would belong to other points.
  const int32_t c[5] = {1, 1, 1, 1, 1};
  item_->setColors(c, nullptr, 5);
  EXPECT_TRUE(item_->getSideColors(false).empty());
  // Refusals leave everything.
  item_->setColors(nullptr, s, 3);
  // Null colours and a zero count are both ignored; the five colours set before must survive.
  item_->setColors(a, s, 0);
  EXPECT_EQ(item_->getColors(false).size(), 5u);
}

TEST_F(ColorLineTest, GradientSwitchInvalidatesOnlyOnChange) {
  SetLine(Row(4, 50.0));
  const struct {
    bool value;
    bool staysBuilt;
  } steps[] = {{false, true}, {true, false}, {true, true}, {false, false}};
  // Each step rebuilds first, so the validity read afterwards shows the effect of this one switch.
  // The first step sets false on a new item and keeps the mesh, as the gradient starts off.
  for (const auto& s : steps) {
    item_->recalculate(&view_, false);
    ASSERT_TRUE(item_->isMeshValid());
    item_->setColorGradientEnabled(s.value);
    EXPECT_EQ(item_->isMeshValid(), s.staysBuilt) << s.value;
    EXPECT_EQ(item_->isColorGradientEnabled(), s.value);
  }
}

TEST_F(ColorLineTest, MinimumRunLengthByZoom) {
  // Chosen so that the product is not whole: 3 px x 2.5 units = 7.5, which is cut to 7 in the
  // table below.
  view_.route.units = 2.5f;
  const struct {
    float zoom;
    int32_t length;
  } cases[] = {{14.0f, 0}, {13.5f, 0}, {13.0f, 7}, {6.0f, 7}, {5.9f, 52000}, {5.0f, 52000}};
  // The zooms sit on both sides of each limit: 13.0 and 6.0 still belong to the middle range,
  // while 13.5 has no minimum and 5.9 takes the large one.
  for (const auto& c : cases) {
    view_.route.zoom = c.zoom;
    EXPECT_EQ(item_->getMinColorRunLength(&view_, 3), c.length) << c.zoom;
  }
  // Without a view there is no zoom to judge by, and the result is 0, which drops no run.
  EXPECT_EQ(item_->getMinColorRunLength(nullptr, 3), 0);
}

TEST_F(ColorLineTest, ShortColourRunsVanishBetweenZoom6And13) {
  // 15 points 2 px apart: 6 red, 3 blue, 6 red. The blue run measures 6
  // px up to the next colour; at 2 units a pixel the minimum run is 3 x 2.
  view_.route.units = 2.0f;
  SetLine(Row(15, 2.0));
  std::vector<int32_t> colors(15, kRed);
  for (int32_t i = 6; i < 9; ++i) colors[static_cast<size_t>(i)] = kBlue;
  item_->setColors(colors.data(), nullptr, 15);
  struct Case {
    float zoom;
    bool blueDropped;
  };
  // The same item serves all three zooms. Zoom 14 comes last, so it also shows that marks from the
  // earlier passes are cleared and not added up.
  for (const Case& c : {Case{12.0f, true}, Case{6.0f, true}, Case{14.0f, false}}) {
    view_.route.zoom = c.zoom;
    item_->markSkippedPoints(&view_);
    const uint8_t* skip = item_->Points().skipFlags();
    EXPECT_EQ(skip[14], 0) << "the last point stays";
    EXPECT_EQ(skip[0], 0) << "the long first run stays";
    for (int32_t i = 6; i < 9; ++i) EXPECT_EQ(skip[i] == kPolylinePointSkipped, c.blueDropped) << c.zoom << " " << i;
  }
  // A protected point keeps its run.
  std::vector<uint8_t> flags(15, 0);
  // Index 7 is the middle of the blue run 6 to 8; flagging it alone must also keep its unflagged
  // neighbours 6 and 8.
  flags[7] = kColorPointFlagProtectA;
  item_->setPointFlags(flags.data(), 15);
  view_.route.zoom = 12.0f;
  item_->markSkippedPoints(&view_);
  for (int32_t i = 6; i < 9; ++i) EXPECT_EQ(item_->Points().skipFlags()[i], 0) << i;
}

// The builder kind is chosen when the builder is created and kept for later builds. Colours that
// arrive afterwards change nothing until the builder is destroyed.
TEST_F(ColorLineTest, BuilderKindFollowsTheColoursAtItsCreation) {
  SetLine(Row(4, 50.0));
  ASSERT_TRUE(item_->recalculate(&view_, false));
  EXPECT_EQ(item_->getBuilderKind(), kLineBuilderKindPlain);
  const int32_t colors[4] = {kRed, kRed, kBlue, kBlue};
  item_->setColors(colors, nullptr, 4);
  // Forces the next recalculate to build, since it returns false while the mesh is valid and the
  // mode unchanged.
  item_->setMeshValid(false);
  ASSERT_TRUE(item_->recalculate(&view_, false));
  EXPECT_FALSE(item_->isColorBuilderInUse()) << "the plain builder stays";
  // With the builder gone, the next build picks a kind again, and this time it finds colours.
  item_->destroyLineBuilder();
  item_->setMeshValid(false);
  ASSERT_TRUE(item_->recalculate(&view_, false));
  EXPECT_EQ(item_->getBuilderKind(), kLineBuilderKindColor);
  ASSERT_TRUE(item_->isColorBuilderInUse());
  // The cast relies on the check just above; with another kind in use it would read the wrong
  // class.
  auto* builder = static_cast<ColorLineBuilder*>(item_->lineBuilder());
  EXPECT_EQ(builder->getStride(), kColorBuilderStride);
  ASSERT_GT(builder->getVertexCount(), 0);
  int32_t bytes = 0;
  EXPECT_NE(builder->getStream(kRouteStreamColorA, bytes), nullptr);
  // The stream pointer starts at the first vertex's colour inside the interleaved data, so the
  // bytes left are the whole buffer less that offset.
  EXPECT_EQ(bytes, builder->getVertexCount() * kColorBuilderStride - kColorBuilderOffsetColor);
  // No side colours: side colour 0 throughout.
  for (uint32_t c : builder->mesh()->colors_b) EXPECT_EQ(c, 0u);
}

TEST_F(ColorLineTest, PointsPastTheColoursTakeTheLastColour) {
  SetLine(Row(5, 50.0));
  // Two colours for five points: point 0 is red, point 1 blue, and points 2 to 4 repeat the blue.
  const int32_t colors[2] = {kRed, kBlue};
  item_->setColors(colors, colors, 2);
  ASSERT_TRUE(item_->recalculate(&view_, false));
  ASSERT_TRUE(item_->isColorBuilderInUse());
  const std::vector<uint32_t>& a = static_cast<ColorLineBuilder*>(item_->lineBuilder())->mesh()->colors_a;
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a.front(), static_cast<uint32_t>(kRed));
  EXPECT_EQ(a.back(), static_cast<uint32_t>(kBlue));
}

// --- streaming ----------------------------------------------------------------------

TEST_F(ColorLineTest, AppendedPointsAndColoursLandInOrder) {
  struct Case {
    int32_t total;
    int32_t allocated;
  };
  // With total 0 the array has to grow on the second append; with total 10 there is room already,
  // yet only the 6 points given may be returned.
  for (const Case& c : {Case{0, 6}, Case{10, 10}}) {
    SCOPED_TRACE(c.total);
    auto proxy = vitrel::MakeSmart<MapOverlayItemProxyOf<MapPolyline3DColorOverlayItem>>(0, false);
    MapPolyline3DColorOverlayItem* item = proxy->impl();
    item->Points().setPoints3DTotalNum(c.total);
    // The heights 5 and 9 mark the two pieces, so entries 2 and 3 show the join.
    const std::vector<Coord3D<double>> a = Row(3, 1.0, 5.0);
    const std::vector<Coord3D<double>> b = Row(3, 1.0, 9.0);
    item->addPoints3D(a.data(), 3, kOverlayCoordWorld20);
    item->addPoints3D(b.data(), 3, kOverlayCoordWorld20);
    const std::vector<Coord3D<double>> all = item->getPoints3D();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[2].z, 5.0);
    EXPECT_EQ(all[3].z, 9.0);
  }

  std::vector<Coord3D<double>> p = Row(10, 3.0);
  item_->addPoints(p.data(), 6, kOverlayCoordWorld20);
  item_->addPoints(p.data() + 6, 4, kOverlayCoordWorld20);
  EXPECT_EQ(item_->Points().getPointCount(), 10);
  std::vector<vitrel::Vector3d> stored;
  item_->getPoints(stored);
  ASSERT_EQ(stored.size(), 10u);
  EXPECT_EQ(stored[9].x, p[9].x);
  // The bound reaches the last point of the second piece, so an append must widen it and not only
  // store the points.
  EXPECT_EQ(item_->getItemBound().maxX, p[9].x);
  const int32_t four[4] = {1, 2, 3, 4};
  item_->addColors(four, nullptr, 4);
  // Colours are aligned to the end of the points: with 10 points, 4 colours land in entries 6 to 9
  // and the entries before them are 0. This is why points must be appended before their colours.
  EXPECT_EQ(item_->getColors(false), (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 1, 2, 3, 4}));
  // More colours than points are refused.
  const std::vector<int32_t> many(11, 5);
  item_->addColors(many.data(), nullptr, 11);
  EXPECT_EQ(item_->getColors(false)[0], 0);

  const uint8_t flags[3] = {1, 2, 3};
  item_->addPointFlags(flags, 3);
  // Flags, unlike colours, follow the flags already stored: two appends of 3 give 6 although the
  // line has 10 points.
  item_->addPointFlags(flags, 3);
  ASSERT_EQ(item_->Points().pointsFlagCount(), 6);
  EXPECT_EQ(item_->Points().pointsFlag()[5], 3);
}

TEST_F(ColorLineTest, ThreeDColoursRefuseMoreColoursThanPoints) {
  const std::vector<Coord3D<double>> p = Row(10, 1.0);
  item_->setPoints3D(p.data(), 10, kOverlayCoordWorld20);
  const int32_t four[4] = {1, 2, 3, 4};
  // The item has no 2D points here, so the colours are placed and limited by the count of the 3D
  // points.
  item_->addColors3D(four, four, 4);
  EXPECT_EQ(item_->getColors(true), (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 1, 2, 3, 4}));
  EXPECT_EQ(item_->getSideColors(true).size(), 10u);
  const std::vector<int32_t> many(11, 5);
  item_->addColors3D(many.data(), nullptr, 11);
  EXPECT_EQ(item_->getColors(true).size(), 10u);
}

// --- gradient -----------------------------------------------------------------------

TEST(ColorGradientTest, RunsBlendBetweenTheirMidpoints) {
  // Entries 0 to 9 are red and 10 to 19 blue. The blend spans the middle of one run to the middle
  // of the next, here entries 6 to 13; the outer halves keep their pure colour.
  std::vector<int32_t> colors(10, kRed);
  colors.insert(colors.end(), 10, kBlue);
  ASSERT_TRUE(ApplyColorGradient(nullptr, colors));
  for (int32_t i = 0; i <= 5; ++i) EXPECT_EQ(colors[static_cast<size_t>(i)], kRed) << i;
  for (int32_t i = 14; i < 20; ++i) EXPECT_EQ(colors[static_cast<size_t>(i)], kBlue) << i;
  uint32_t previousBlue = 0;
  for (int32_t i = 6; i <= 13; ++i) {
    const uint32_t c = static_cast<uint32_t>(colors[static_cast<size_t>(i)]);
    EXPECT_NE(c, static_cast<uint32_t>(kRed)) << i;
    EXPECT_NE(c, static_cast<uint32_t>(kBlue)) << i;
    const uint32_t blue = (c >> 16) & 0xFF;
    // Blue must rise at every step, so a flat stretch or a jump back inside the blend fails.
    EXPECT_GT(blue, previousBlue) << i;
    previousBlue = blue;
    EXPECT_EQ(c >> 24, 0xFFu) << "alpha stays";
  }
}

TEST(ColorGradientTest, TooFewColoursOrChangesLeaveTheInput) {
  const struct {
    std::vector<int32_t> colors;
    const char* message;
  } cases[] = {
      {{kRed}, "vecColors size < 2"},
      {{kRed, kBlue}, "changeIndexList size < 3"},
      {{kRed, kRed, kRed}, "changeIndexList size < 3"},
  };
  // One colour fails the size test. Two different colours pass it but give too few change indexes,
  // as does a row of one colour. All three return false and leave the vector as it was.
  for (const auto& c : cases) {
    maptest::MapLogCapture log;
    std::vector<int32_t> colors = c.colors;
    EXPECT_FALSE(ApplyColorGradient(nullptr, colors));
    EXPECT_EQ(colors, c.colors);
    EXPECT_TRUE(log.Contains(c.message)) << c.message;
  }
}

TEST_F(ColorLineTest, ColourListWithGradientColoursTheLine) {
  std::vector<int32_t> colors(10, kRed);
  colors.insert(colors.end(), 10, kBlue);
  item_->setColorGradientEnabled(true);
  item_->setColorList(colors.data(), nullptr, 20);
  // The list holds the raw colours while the colour array gets the blended ones, so the two differ
  // once the gradient is on.
  EXPECT_EQ(item_->getColorList(), colors) << "the list keeps what was given";
  const std::vector<int32_t> stored = item_->getColors(false);
  ASSERT_EQ(stored.size(), 20u);
  // Entry 8 lies in the first run but past its middle, inside the blended part.
  EXPECT_NE(stored[8], kRed);
  // Appending without the gradient writes the tail of the points.
  item_->setColorGradientEnabled(false);
  const std::vector<Coord3D<double>> p = Row(20, 1.0);
  // The append needs points to align to: with 20 points, the two colours go to entries 18 and 19.
  SetLine(p);
  const int32_t tail[2] = {3, 4};
  item_->appendColorList(tail, nullptr, 2);
  EXPECT_EQ(item_->getColors(false)[19], 4);
  // The list simply grows, 20 + 2, while the colour array is written in place at its tail.
  EXPECT_EQ(item_->getColorList().size(), 22u);
}

// --- modes --------------------------------------------------------------------------

TEST_F(ColorLineTest, ThreeDModeNeedsPermissionAndTwoPoints) {
  SetLine(Row(4, 50.0));
  // The 3D points share the 2D positions but have height 30, so the emitted heights tell which set
  // a build used.
  const std::vector<Coord3D<double>> p3 = Row(4, 50.0, 30.0);
  item_->setPoints3D(p3.data(), 4, kOverlayCoordWorld20);
  ASSERT_TRUE(item_->recalculate(&view_, false));
  EXPECT_FALSE(item_->isMode3D());
  for (const auto& e : item_->emits) EXPECT_EQ(e.z, 0.0);
  // Cleared so that the heights checked below come from the rebuild alone.
  item_->emits.clear();
  EXPECT_FALSE(item_->recalculate(&view_, false)) << "built";
  // A valid mesh is built again here because allowing 3D changes the mode; the call before it,
  // with the same mode, returned false.
  ASSERT_TRUE(item_->recalculate(&view_, true)) << "allowing 3D rebuilds";
  EXPECT_TRUE(item_->isMode3D());
  ASSERT_FALSE(item_->emits.empty());
  for (const auto& e : item_->emits) EXPECT_EQ(e.z, 30.0);

  // 3D points but one 2D point: nothing is built.
  auto proxy = vitrel::MakeSmart<MapOverlayItemProxyOf<Line>>(0, false);
  Line* lone = proxy->impl();
  lone->setOwner(overlay_->getImpl());
  lone->setWidths(8, 2);
  const std::vector<Coord3D<double>> one = Row(1, 1.0);
  lone->setPoints(one.data(), 1, kOverlayCoordWorld20);
  // Four 3D points and permission are not enough: the single 2D point stops the build before
  // anything is emitted.
  lone->setPoints3D(p3.data(), 4, kOverlayCoordWorld20);
  EXPECT_FALSE(lone->recalculate(&view_, true));
  EXPECT_TRUE(lone->emits.empty());
  lone->setOwner(nullptr);
}

TEST_F(ColorLineTest, HitTestsFollowTheGeometryOfTheMode) {
  // The 2D line goes round the view's centre 50 px off, the 3D line
  // through it (both within the one item bound).
  SetLine({Pixel(-100.0, -50.0), Pixel(-100.0, 50.0), Pixel(100.0, 50.0), Pixel(100.0, -50.0)});
  const std::vector<Coord3D<double>> through = {Pixel(-100.0, 0.0), Pixel(100.0, 0.0)};
  item_->setPoints3D(through.data(), 2, kOverlayCoordWorld20);
  item_->setClickable(true);
  // The view's centre on screen, used for both coordinates; the nearest 2D leg is 50 px away, far
  // beyond the radius of 2.
  const double centre = view_.route.width / 2;
  ASSERT_TRUE(item_->recalculate(&view_, false));
  EXPECT_FALSE(item_->isIntersectCircle(centre, centre, 2)) << "2D mode tests the 2D points";
  // Only the mode changes between the two queries; the points and the circle are the same.
  ASSERT_TRUE(item_->recalculate(&view_, true));
  EXPECT_TRUE(item_->isIntersectCircle(centre, centre, 2)) << "3D mode tests the 3D points";
}

TEST_F(ColorLineTest, FlowModeBuildsWithDistancesAlongTheLine) {
  SetLine(Row(4, 50.0));
  PolylineFlowStyle style;
  style.textureId = 0;
  // Texture id 0 is a valid style that the setter accepts; it just doesn't turn flow mode on.
  ASSERT_TRUE(item_->setFlowStyle(style));
  ASSERT_TRUE(item_->recalculate(&view_, false));
  EXPECT_NE(item_->getBuilderKind(), kLineBuilderKindFlow) << "texture id 0 is not flow mode";
  style.textureId = 3;
  ASSERT_TRUE(item_->setFlowStyle(style));
  item_->setMeshValid(false);
  ASSERT_TRUE(item_->recalculate(&view_, false));
  // The builder made by the first build was of another kind. A switch to flow mode replaces it
  // without the explicit destroy that the colour test needs.
  EXPECT_EQ(item_->getBuilderKind(), kLineBuilderKindFlow);
  // Four points 50 apart make three legs: 3 x 50 = 150.
  EXPECT_NEAR(item_->getFlowState().totalLength, 150.0, 1e-6);
  auto* flow = static_cast<RouteLineBuilder*>(item_->lineBuilder());
  ASSERT_GT(flow->getVertexCount(), 0);
  // The per-vertex values are distances along the line, so the last vertex carries the full
  // length.
  EXPECT_EQ(flow->mesh()->values.back(), 150);
}

TEST_F(ColorLineTest, FlowStylesOutsideTheirRangeAreRefused) {
  const struct {
    float period;
    int32_t divisor;
    bool accepted;
  } cases[] = {{4000.0f, 1, true}, {0.0f, 1, false}, {-1.0f, 1, false}, {1000.0f, 0, false}, {1000.0f, 4, true}};
  for (const auto& c : cases) {
    PolylineFlowStyle style;
    style.periodMs = c.period;
    style.divisor = c.divisor;
    style.textureId = 7;
    EXPECT_EQ(item_->setFlowStyle(style), c.accepted) << c.period << " " << c.divisor;
    EXPECT_EQ(item_->getFlowStyle().textureId == 7, true);
  }
}

TEST(PolylineFlowStepTest, OffsetAndProgressOverTime) {
  const double length = 1000.0;
  struct Case {
    const char* name;
    float period;
    int32_t divisor;
    int32_t repeat;
    int64_t priorMs;  // a frame before `atMs` (-1: none)
    int64_t atMs;
    double offset;
  };
  // The offset is time / period x length / divisor, modulo the length. At 6000 ms: 1.5 x 1000 =
  // 1500, which wraps to 500. With divisor 4 at 2000 ms: 0.5 x 250 = 125.
  const Case cases[] = {
      {"half a period", 4000.0f, 1, -1, -1, 2000, 500.0},
      {"one and a half periods, modulo the length", 4000.0f, 1, -1, -1, 6000, 500.0},
      {"a quarter of the length per period", 4000.0f, 4, -1, -1, 2000, 125.0},
      {"frozen after two repeats", 1000.0f, 1, 2, 1900, 3000, 900.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PolylineFlowStyle style;
    style.periodMs = c.period;
    style.divisor = c.divisor;
    style.repeatCount = c.repeat;
    PolylineFlowState state;
    state.totalLength = length;
    // At 1900 ms the offset is 1.9 x 1000, wrapped to 900. By 3000 ms the two repeats are over, so
    // the second step keeps the stored 900 and computes no new one.
    if (c.priorMs >= 0) StepPolylineFlow(style, state, c.priorMs);
    StepPolylineFlow(style, state, c.atMs);
    EXPECT_NEAR(state.flowOffset, c.offset, 1e-3);
  }
}

TEST(PolylineFlowStepTest, ProgressFactorIsNotClamped) {
  struct Case {
    float duration;
    uint8_t direction;
    int64_t atMs;
    float progress;
    bool animating;
  };
  // Direction 1 counts up from 0 and direction 0 down from the length: at 250 of 1000 ms that is
  // 1000 - 250 = 750. At 1500 ms the progress runs past the length to 1500, and only `animating`
  // shows the end. Duration 0 stays at the starting value.
  const Case cases[] = {{0.0f, 1, 500, 0.0f, false},
                        {0.0f, 0, 500, 1000.0f, false},
                        {1000.0f, 1, 500, 500.0f, true},
                        {1000.0f, 1, 1500, 1500.0f, false},
                        {1000.0f, 0, 250, 750.0f, true}};
  for (const Case& c : cases) {
    PolylineFlowStyle style;
    style.progressDurationMs = c.duration;
    style.progressDirection = c.direction;
    PolylineFlowState state;
    state.totalLength = 1000.0;
    // The return value tells the state before the step, so it is true even for duration 0;
    // `animating` holds the state after it.
    EXPECT_TRUE(StepPolylineFlow(style, state, c.atMs)) << "animating before the first step";
    EXPECT_NEAR(state.progressLength, c.progress, 1e-3) << c.duration << " " << c.atMs;
    EXPECT_EQ(state.animating, c.animating);
  }
}

// --- item types ---------------------------------------------------------------------

TEST(ColorLineTypesTest, EachClassAddsItsBit) {
  MapOverlayItemWrap line = CreateOverlayItemByType(kMapOverlayItemTypePolyline3DColor, 0, false);
  ASSERT_TRUE(line);
  const uint64_t lineBits =
      kMapOverlayItemTypePlainPolyline | kMapOverlayItemTypePolyline3DColor | kMapOverlayItemTypePolyline3DColorAlt;
  // Masks first and compares with the full set, so every listed bit must be present while other
  // bits of the type don't matter.
  EXPECT_EQ(line->getItemType() & lineBits, lineBits);
  EXPECT_NE(dynamic_cast<MapPolyline3DColorOverlayItem*>(line->getImpl()), nullptr);
  MapOverlayItemWrap multi = CreateOverlayItemByType(kMapOverlayItemTypePolyMultiLine3DColor, 0, false);
  ASSERT_TRUE(multi);
  EXPECT_EQ(multi->getItemType() & (lineBits | kMapOverlayItemTypePolyMultiLine3DColor),
            lineBits | kMapOverlayItemTypePolyMultiLine3DColor);
  // The class is checked apart from the bits, as a factory could set the right type on the wrong
  // class.
  EXPECT_NE(dynamic_cast<MapPolyMultiLine3DColorOverlayItem*>(multi->getImpl()), nullptr);
}

// --- multi-segment line -------------------------------------------------------------

class MultiLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, false);
    overlay_->getImpl()->setMapView(&view_);
    proxy_ = vitrel::MakeSmart<MapOverlayItemProxyOf<MultiLine>>(0, false);
    item_ = proxy_->impl();
    item_->setOwner(overlay_->getImpl());
    // The tolerance test relies on this width of 16.
    item_->setWidths(16, 2);
  }
  void TearDown() override {
    item_->setOwner(nullptr);
    overlay_->getImpl()->setMapView(nullptr);
  }
  // Gives world coordinates around the centre; with the default step, three points lie at -100,
  // -60 and -20.
  static std::vector<vitrel::Vector3d> Segment(int32_t n, double y, double step = 40.0) {
    std::vector<vitrel::Vector3d> out;
    for (int32_t i = 0; i < n; ++i) out.push_back({kCentre - 100.0 + step * i, kCentre + y, 0.0});
    return out;
  }

  route_item_test::RouteTestView view_;
  MapOverlayWrap overlay_;
  vitrel::SmartPtr<MapOverlayItemProxyOf<MultiLine>> proxy_;
  MultiLine* item_ = nullptr;
};

TEST_F(MultiLineTest, SegmentsBuildAsTheirOwnStripsFromColourZero) {
  maptest::MapLogCapture log;
  item_->setMultiPoints({Segment(3, 0.0), Segment(4, 50.0)}, kOverlayCoordWorld20);
  EXPECT_TRUE(log.Contains("segment count: 2, points count: 7"));
  // Four colours serve seven points: each segment counts from colour 0 again, so the first uses
  // entries 0 to 2 and the second 0 to 3.
  const int32_t colors[4] = {kRed, kBlue, kBlue, kRed};
  item_->setColors(colors, nullptr, 4);
  // A flow style plays no part.
  PolylineFlowStyle style;
  style.textureId = 5;
  ASSERT_TRUE(item_->setFlowStyle(style));
  ASSERT_TRUE(item_->recalculate(&view_, false));
  EXPECT_EQ(item_->starts(), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(item_->getBuilderKind(), kLineBuilderKindColor);
  const std::vector<uint32_t>& a = static_cast<ColorLineBuilder*>(item_->lineBuilder())->mesh()->colors_a;
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a.front(), static_cast<uint32_t>(kRed));
  // The bound covers the points only.
  const PolylineWorldRegion bound = item_->getItemBound();
  EXPECT_EQ(bound.minX, kCentre - 100.0);
  EXPECT_EQ(bound.maxY, kCentre + 50.0);
}

// The segments and the 3D line may draw with different textures: a switch
// between them drops the cached line texture, a rebuild in the same mode
// keeps it.
TEST_F(MultiLineTest, SwitchBetween2DAnd3DDropsTheCachedLineTexture) {
  item_->setMultiPoints({Segment(3, 0.0), Segment(4, 50.0)}, kOverlayCoordWorld20);
  ASSERT_TRUE(item_->recalculate(&view_, false));
  ASSERT_FALSE(item_->isMode3D());
  // A placeholder texture put in the cache by hand, so that a drop can be seen without loading a
  // real one.
  item_->Textures().cachedLine() = vitrel::MakeSmart<CMapOverlayTexture>(nullptr);
  item_->recalculate(&view_, false);
  EXPECT_TRUE(item_->Textures().cachedLine()) << "same mode";
  // The item has no 3D points, yet allowing 3D still switches its mode. The result is not checked,
  // because the mode and the cache are what count here.
  item_->recalculate(&view_, true);
  ASSERT_TRUE(item_->isMode3D());
  EXPECT_FALSE(item_->Textures().cachedLine());
}

TEST_F(MultiLineTest, NoSegmentsBuildNothing) {
  item_->setMultiPoints({}, kOverlayCoordWorld20);
  EXPECT_FALSE(item_->recalculate(&view_, false));
  maptest::MapLogCapture log;
  // An empty segment is logged but keeps its place, so segment indexes still match the caller's
  // list.
  item_->setMultiPoints({{}, Segment(2, 0.0)}, kOverlayCoordWorld20);
  EXPECT_TRUE(log.Contains("Segment to copy is empty."));
  EXPECT_EQ(item_->getSegments()[1].size(), 2u);
  EXPECT_EQ(item_->getSegments()[0].size(), 0u);
}

TEST_F(MultiLineTest, ToleranceBySegmentAndZoom) {
  view_.route.units = 3.0f;
  view_.route.zoom = 16.0f;
  // The second segment's points lie at 0, 2, 4, 6 and 8. With tolerance 2 px x 3 units = 6, the
  // points at 2 and 4 are too near the first and drop, the one at 6 is far enough, and the last
  // stays although it is only 2 further.
  item_->setMultiPoints({Segment(2, 0.0), Segment(5, 20.0, 2.0)}, kOverlayCoordWorld20);
  item_->thinSegments(&view_);
  // Two points: never thinned; width 16 at zoom 16: 16 / 8 = 2 px.
  EXPECT_EQ(item_->getSegmentTolerances(), (std::vector<int32_t>{0, 6}));
  // Points 2 px apart at a 6-unit tolerance: the inner points drop.
  EXPECT_EQ(item_->getSegmentMarks()[1], (std::vector<uint8_t>{0, 1, 1, 0, 0}));
  // The same zoom thins nothing again.
  item_->thinSegments(&view_);
  EXPECT_EQ(item_->getSegmentMarks()[1], (std::vector<uint8_t>{0, 1, 1, 0, 0}));
  // A new zoom makes the next call thin again: the tolerance doubles from 6 to 12 units, or 4 px
  // at 3 units a pixel.
  view_.route.zoom = 18.0f;
  item_->thinSegments(&view_);
  EXPECT_EQ(item_->getSegmentTolerances()[1], 12);
}

}  // namespace
}  // namespace color_line_test
}  // namespace veld
