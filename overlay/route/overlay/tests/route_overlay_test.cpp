// The route overlay: which calls it takes, what a failing buffer leaves,
// how appended pieces accumulate distances and car-flagged points, the host
// operations on its items, clearing, and the car position on the route.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/route/items/tests/route_items_test_support.h"
#include "overlay/route/overlay/map_route_overlay.h"
#include "overlay/route/overlay/route_overlay_constants.h"
#include "overlay/route/overlay/tests/route_overlay_test_support.h"
#include "overlay/route/tests/route_forms_test_support.h"
#include "overlay/route/tests/route_log_capture.h"

namespace veld {
namespace route_overlay_test {
namespace {

using route_item_test::RouteTestView;
using route_overlay_test::FakeRouteParser;
using route_overlay_test::RouteItem;
using route_overlay_test::RouteItemImpl;
using route_overlay_test::TrafficRecord;

// Gives each test a new route overlay made by the factory, with a view attached and a table of
// looks to pass in. Tests drive the overlay through its host calls and read the result through
// inner(), which exposes the accumulated distances, the flagged point indexes and the item
// registry.
class RouteOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wrap_ = CreateOverlayByType(kMapOverlayTypeRoute, false);
    ASSERT_TRUE(wrap_);
    overlay_ = dynamic_cast<MapRouteOverlay*>(wrap_->getImpl());
    ASSERT_NE(overlay_, nullptr);
    overlay_->setMapView(&view_);
    // One look more than the limit, so the call with one look too many still points at storage for
    // every look it claims. Keys repeat after 40 entries: index 40 gets key 0 again.
    looks_.resize(kRouteMaxParamNum + 1);
    for (size_t i = 0; i < looks_.size(); ++i) looks_[i].routeTexture = static_cast<int32_t>(i % 40);
  }
  void TearDown() override { overlay_->setMapView(nullptr); }
  // Feeds a structured record through the overload that takes the data object, offering the first
  // `paramNum` looks. With the default, just the look of key 0 is offered.
  void Add(const MapRouteOverlayData& data, int32_t paramNum = 1) {
    overlay_->addRouteItem(0, looks_.data(), paramNum, 1, data, nullptr, nullptr);
  }
  MapRouteOverlayInnerImpl& inner() { return *overlay_->inner(); }

  // Declared before wrap_ so that it is destroyed after it: members go in reverse order, and the
  // overlay is given this view's address.
  RouteTestView view_;
  MapOverlayWrap wrap_;
  // Points into the object wrap_ holds and owns nothing; it is valid only as long as wrap_ keeps
  // that object.
  MapRouteOverlay* overlay_ = nullptr;
  std::vector<RouteOverlayParam> looks_;
};

TEST_F(RouteOverlayTest, IsTheOverlayOfTypeSixteen) {
  // The number is spelled out next to the constant, so a renumbering of the overlay types fails
  // here instead of passing unnoticed.
  EXPECT_EQ(wrap_->getType(), 16);
  EXPECT_EQ(overlay_->getType(), kMapOverlayTypeRoute);
}

TEST_F(RouteOverlayTest, CallsWithTooManyOrNoLooksOrNoBufferDoNothing) {
  const MapRouteOverlayData data = TrafficRecord(3);
  const std::vector<uint8_t> bytes(64, 0);
  struct Case {
    const char* what;
    int32_t paramNum;
    bool looks;
    bool buffer;
    bool accepted;
  } cases[] = {
      {"40 looks", 40, true, true, true},    {"41 looks", 41, true, true, false},
      {"no looks", 0, true, true, false},    {"negative count", -2, true, true, false},
      {"null looks", 1, false, true, false}, {"null buffer", 1, true, false, false},
  };
  for (const Case& c : cases) {
    // A new overlay for each case: distances left by an accepted call would otherwise make the
    // next, refused call look accepted.
    MapOverlayWrap fresh = CreateOverlayByType(kMapOverlayTypeRoute, false);
    auto* route = static_cast<MapRouteOverlay*>(fresh->getImpl());
    routetest::RouteLogCapture log;
    const RouteOverlayParam* looks = c.looks ? looks_.data() : nullptr;
    // A data object cannot be null, so the null buffer case has to go through the overload that
    // takes raw bytes and a size.
    if (c.buffer) route->addRouteItem(0, looks, c.paramNum, 1, data, nullptr, nullptr);
    else route->addRouteItem(0, looks, c.paramNum, 1, nullptr, 0, nullptr, kRouteBufferBinary, nullptr);
    // Accumulated distances serve as the sign that a call was taken: an accepted record of three
    // points leaves some, a refused call leaves the new overlay's list empty.
    EXPECT_EQ(!route->inner()->distances2D().empty(), c.accepted) << c.what;
    // The entry line is logged in every case, the start line only when taken.
    EXPECT_TRUE(log.Contains("MapRouteOverlay::addRouteItem, this=")) << c.what;
    EXPECT_EQ(log.Contains("addRouteItem, routeScene="), c.accepted) << c.what;
  }
}

TEST_F(RouteOverlayTest, AFailingBufferKeepsTheRouteShownEvenOfTypeTwo) {
  Add(TrafficRecord(3));
  MapOverlayItemWrap shown = RouteItem(3);
  // Added by hand so that this very item can be looked up later. The count of 1 expected below is
  // this item alone, so the record before it must not have brought in one of its own.
  overlay_->addItemInner(shown);
  const std::vector<float> before = inner().distances2D();
  ASSERT_EQ(before.size(), 3u);

  routetest::RouteLogCapture log;
  MapRouteOverlayData broken = TrafficRecord(4, kRouteUpdateReplace);
  // Clearing the check flag is what makes an otherwise good record fail to parse. It asks for a
  // replacement, so the test fails if the overlay clears the old route before the parse has
  // succeeded.
  broken.checkFlag = 0;
  Add(broken);
  const uint8_t junk[40] = {1, 2, 3};
  // The same failure through raw bytes. The two log lines tell the forms apart: bufType 2 is the
  // structured record, bufType 0 the binary buffer.
  overlay_->addRouteItem(0, looks_.data(), 1, 1, junk, sizeof junk, nullptr, kRouteBufferBinary, nullptr);
  EXPECT_TRUE(log.Contains("routeParser.ParseRoute error ! bufType : 2"));
  EXPECT_TRUE(log.Contains("routeParser.ParseRoute error ! bufType : 0"));
  EXPECT_EQ(log.LevelOf("routeParser.ParseRoute error"), kMapLogError);
  EXPECT_EQ(inner().distances2D(), before);
  EXPECT_EQ(overlay_->getItemCount(), 1);

  // A good buffer of type 2 clears the route first.
  Add(TrafficRecord(5, kRouteUpdateReplace));
  EXPECT_EQ(overlay_->indexOf(shown), -1);
  EXPECT_EQ(inner().distances2D().size(), 5u);
}

// A damaged route that replaces the shown one is refused in every form
// before anything shown is cleared; the reason is logged.
TEST_F(RouteOverlayTest, ARefusedRouteInAnyFormLeavesTheShownRoute) {
  Add(TrafficRecord(3));
  MapOverlayItemWrap shown = RouteItem(3);
  overlay_->addItemInner(shown);
  const std::vector<float> before = inner().distances2D();
  ASSERT_EQ(before.size(), 3u);
  // Each case breaks one rule of an otherwise sound route. Coordinates count 3600000 units to the
  // degree, so 95 * 3600000 is a latitude of 95 degrees, beyond the 90 a latitude can reach. The
  // lambdas capture nothing, which lets them convert to the plain function pointer.
  struct Case {
    const char* what;
    void (*damage)(routetest::FormRoute&);
  } cases[] = {
      {"latitude 95 degrees", [](routetest::FormRoute& r) { r.points[1].lat = 95 * 3600000; }},
      {"status -1", [](routetest::FormRoute& r) { r.states[1].state = -1; }},
      {"statuses out of point order",
       [](routetest::FormRoute& r) {
         // The second field is the point a status starts at. It runs 0, 2, 1 here, so the third
         // status starts before the second.
         r.states = {{1, 0, 0, 0}, {2, 2, 0, 0}, {3, 1, 0, 0}};
       }},
      {"road past the points", [](routetest::FormRoute& r) { r.roads[0].point2DSize = 9; }},
      {"one point",
       [](routetest::FormRoute& r) {
         // Statuses and roads are cut down along with the points; otherwise they would refer to
         // points that are gone, and the refusal could come from them and not from the single
         // point.
         r.points.resize(1);
         r.states = {{1, 0, 0, 0}};
         r.roads.clear();
       }},
  };
  for (const Case& c : cases) {
    routetest::FormRoute route;
    route.updateType = kRouteUpdateReplace;
    c.damage(route);
    const std::vector<uint8_t> binary = routetest::BinaryForm(route, true);
    const std::string json = routetest::JsonForm(route);
    // The same damaged route goes in as binary, JSON and record, so a check made for one form only
    // would show up here. The shown route is never rebuilt between rounds: one wrong clearing
    // fails the rounds after it too.
    for (uint8_t form : {kRouteBufferBinary, kRouteBufferJson, kRouteBufferRecord}) {
      SCOPED_TRACE(std::string(c.what) + ", form " + std::to_string(form));
      routetest::RouteLogCapture log;
      if (form == kRouteBufferBinary) {
        overlay_->addRouteItem(0, looks_.data(), 1, 1, binary.data(), static_cast<uint32_t>(binary.size()), nullptr,
                               form, nullptr);
      } else if (form == kRouteBufferJson) {
        overlay_->addRouteItem(0, looks_.data(), 1, 1, reinterpret_cast<const uint8_t*>(json.data()),
                               static_cast<uint32_t>(json.size()), nullptr, form, nullptr);
      } else {
        Add(routetest::RecordForm(route));
      }
      EXPECT_TRUE(log.Contains("route refused: "));
      EXPECT_TRUE(log.Contains("routeParser.ParseRoute error ! bufType : " + std::to_string(form)));
      EXPECT_EQ(inner().distances2D(), before);
      EXPECT_EQ(overlay_->getItemCount(), 1);
      EXPECT_EQ(overlay_->indexOf(shown), 0);
    }
  }
  // The sound route replaces it.
  routetest::FormRoute sound;
  sound.updateType = kRouteUpdateReplace;
  // The counterpart to the refusals: an undamaged replacing route does remove the shown item, so
  // the refusals above are not just a form that never gets through.
  Add(routetest::RecordForm(sound));
  EXPECT_EQ(overlay_->indexOf(shown), -1);
}

TEST_F(RouteOverlayTest, AppendedPiecesContinueTheDistancesAndIndexFlagsInThem) {
  Add(TrafficRecord(3));
  const float last = inner().distances2D().back();
  ASSERT_GT(last, 0.0f);
  // The end of the route so far is kept as the start distance for the next piece.
  EXPECT_EQ(overlay_->getStart2DDist(), last);
  const int32_t items = overlay_->getItemCount();
  Add(TrafficRecord(2, route_data::kUpdateTypeContinue));
  Add(TrafficRecord(2, route_data::kUpdateTypeContinue));
  const std::vector<float>& d = inner().distances2D();
  // 3 + 2 + 2 points. The point where two pieces meet is not merged, so its distance appears
  // twice, at d[2] and d[3] and again at d[4] and d[5].
  ASSERT_EQ(d.size(), 7u);
  // Each piece starts where the route before it ended.
  EXPECT_FLOAT_EQ(d[3], last);
  EXPECT_GT(d[4], d[3]);
  EXPECT_FLOAT_EQ(d[5], d[4]);
  // Flags arrive as indexes within their own piece and are stored shifted by the distances already
  // held: point 0 of the second piece becomes 3, point 0 of the third becomes 5.
  EXPECT_EQ(inner().flagged2D(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
  // The items of keys 0 and 1 are extended, not duplicated.
  EXPECT_LE(overlay_->getItemCount(), std::max(items, 2));
  EXPECT_LE(inner().registry().size(), 2u);

  // A new route (type 0) starts again.
  Add(TrafficRecord(2));
  EXPECT_EQ(inner().distances2D().size(), 2u);
  EXPECT_EQ(inner().flagged2D(), (std::vector<int32_t>{0, 1}));
}

TEST_F(RouteOverlayTest, APieceWithoutDistancesLeavesTheAccumulationAlone) {
  FakeRouteParser first;
  first.dists2D = {0, 100, 300};
  first.dists3D = {0, 50};
  first.flags2D = {4, 0, 4};
  first.flags3D = {4, 4};
  // Goes straight to the accumulation with prepared arrays, so distances and flags can disagree in
  // ways chosen by the test.
  inner().accumulate(first);
  FakeRouteParser second;
  second.updateType = route_data::kUpdateTypeContinue;
  second.n2D = 4;  // points, but no distances
  // Point 1 of this piece is flagged. With three distances already held it is stored as 1 + 3 = 4,
  // though the list still ends at index 2.
  second.flags2D = {0, 4, 0, 0};
  inner().accumulate(second);
  EXPECT_EQ(inner().distances2D(), (std::vector<float>{0, 100, 300}));
  EXPECT_EQ(inner().distances3D(), (std::vector<float>{0, 50}));
  EXPECT_EQ(overlay_->getStart2DDist(), 300.0f);
  EXPECT_EQ(overlay_->getStart3DDist(), 50.0f);
  // The flag after the piece's distances names no distance: the car
  // refuses it rather than reading past them.
  EXPECT_EQ(inner().flagged2D(), (std::vector<int32_t>{0, 2, 4}));
  routetest::RouteLogCapture log;
  // Flagged entry 1 is distance index 2 and the next entry is index 4. Interpolating would need
  // distances()[4] of a list of three, so the call must stop with a warning.
  inner().setCar2DPosition(1, 0.5f);
  EXPECT_TRUE(log.Contains("warning: this="));
}

TEST_F(RouteOverlayTest, HostOperationsReachTheItemsTheyName) {
  MapOverlayItemWrap line = RouteItem(3);
  MapOverlayItemWrap arrow = RouteItem(7, true);
  MapOverlayItemWrap other = RouteItem(5);
  overlay_->addItem(std::vector<MapOverlayItemWrap>{line, arrow, other});
  MapRouteOverlayItem* l = RouteItemImpl(line);
  MapRouteOverlayItem* a = RouteItemImpl(arrow);
  MapRouteOverlayItem* o = RouteItemImpl(other);
  l->setWidths(4, 6);

  // Turning the arrows off raises the flag on the plain lines; the item carrying the arrow bit is
  // passed over.
  overlay_->setShowArrow(false);
  EXPECT_TRUE(l->Options().getFlagD());
  EXPECT_FALSE(a->Options().getFlagD());
  EXPECT_TRUE(o->Options().getFlagD());

  int32_t w = 0, b = 0;
  // A zero in either place refuses the whole pair: neither the 5 of the first call nor that of the
  // second is applied, and 4 and 6 stay.
  overlay_->setLine2DWidth(0, 5);
  overlay_->setLine2DWidth(5, 0);
  l->getWidths(w, b);
  EXPECT_EQ(std::make_pair(w, b), std::make_pair(4, 6));
  overlay_->setLine2DWidth(8, 9);
  o->getWidths(w, b);
  EXPECT_EQ(std::make_pair(w, b), std::make_pair(8, 9));

  overlay_->setLineWidthScale(1.5f);
  EXPECT_FLOAT_EQ(a->getWidthScale(), 1.5f);
  overlay_->setArrowFlow(true);
  EXPECT_TRUE(a->getArrowFlow());
  EXPECT_FALSE(l->getArrowFlow());
  overlay_->setSelectStatus(true);
  EXPECT_TRUE(l->Avoidance().isAvoidanceOnTop());
  EXPECT_TRUE(o->Avoidance().isAvoidanceOnTop());
  // The mode is both pushed to the present items and remembered, which is why the item added below
  // gets it without another call.
  overlay_->setRenderMode(2);
  EXPECT_EQ(o->getRenderMode(), 2);
  // An item added later takes the overlay's render mode.
  MapOverlayItemWrap late = RouteItem(3);
  overlay_->addItemInner(late);
  EXPECT_EQ(RouteItemImpl(late)->getRenderMode(), 2);
  overlay_->set2DSplitPosition(42.0f);
  EXPECT_EQ(l->getSplit2DPosition(), 42.0f);

  // A look reaches the items of its key only.
  RouteOverlayParam look;
  look.routeTexture = 5;
  look.fillMarker = 11;
  look.canBeCovered = 1;
  // The look's key 5 is matched against the tag given to the items, so it reaches `other`. Its
  // fill marker becomes the line texture, and being coverable switches avoidance off.
  overlay_->setRouteItemParam(look);
  EXPECT_EQ(o->Textures().getLineTextures().lineTextureId, 11);
  EXPECT_TRUE(o->Avoidance().isAvoidanceDisabled());
  EXPECT_NE(l->Textures().getLineTextures().lineTextureId, 11);

  const int32_t highlight[5] = {0x10, 0x20, 0x30, 0x40, 0x50};
  overlay_->setHighlightType(1);
  overlay_->setHighlightParam(highlight);
  EXPECT_EQ(inner().highlightType(), 1);
  EXPECT_EQ(inner().highlight().colors[4], 0x50u);
}

// The size-grow animation's sizes reach every route item as its widths
// (rounded; nothing below 0); the overlay's stored sizes stay.
TEST_F(RouteOverlayTest, LineSizesBecomeTheRouteItemsWidths) {
  MapOverlayItemWrap line = RouteItem(3);
  MapOverlayItemWrap other = RouteItem(5);
  overlay_->addItem(std::vector<MapOverlayItemWrap>{line, other});
  overlay_->setLineSizes(12.0, 4.0);
  struct Case {
    double first;
    double second;
    int32_t width;
    int32_t border;
  };
  // 6.4 rounds to 6 and the half in 2.5 rounds up to 3; -3.0 and NAN both end as 0. Zero is
  // accepted here, unlike in setLine2DWidth, where it leaves the widths as they were.
  for (const Case& c : {Case{6.4, 2.5, 6, 3}, Case{0.0, 0.0, 0, 0}, Case{-3.0, NAN, 0, 0}, Case{12.0, 4.0, 12, 4}}) {
    SCOPED_TRACE(c.first);
    overlay_->applyLineSizes(c.first, c.second);
    for (const MapOverlayItemWrap& item : {line, other}) {
      // Starts at -1 so that a getWidths that writes nothing cannot pass for the expected 0 and 0.
      int32_t w = -1, b = -1;
      RouteItemImpl(item)->getWidths(w, b);
      EXPECT_EQ(std::make_pair(w, b), std::make_pair(c.width, c.border));
    }
  }
  // The last case applied the same 12 and 4 as the stored sizes, but the cases before it did not;
  // the stored pair is read back to show they are kept apart from what is applied.
  double first = 0.0, second = 0.0;
  overlay_->getLineSizes(first, second);
  EXPECT_DOUBLE_EQ(first, 12.0);
  EXPECT_DOUBLE_EQ(second, 4.0);
}

TEST_F(RouteOverlayTest, ClearAllDropsTheItemsTheirBuffersAndTheRegistry) {
  // A colour route item: it builds and uploads without a palette.
  MapOverlayItemWrap line = vitrel::MakeSmart<MapRouteOverlayItemProxy>(0, true, false);
  overlay_->addItemInner(line);
  MapRouteOverlayItem* l = RouteItemImpl(line);
  const std::vector<Coord3D<double>> points = {route_item_test::Pixel(-100, 0), route_item_test::Pixel(100, 0)};
  l->Points().setPointsTotalNum(2);
  l->setPoints(points.data(), 2, kOverlayCoordWorld20);
  l->setWidths(8, 10);
  const float dists[] = {0.0f, 200.0f};
  l->set2DPointDistance(dists, 2);
  const int32_t colors[] = {static_cast<int32_t>(0xFFFF0000u), static_cast<int32_t>(0xFF00FF00u)};
  l->colors().setColors(colors, colors, 2);
  l->recalculate(&view_, false);
  // Entered by hand, since addItemInner was called directly; without an entry the empty registry
  // after clearing would prove nothing.
  inner().registry()[0] = line;
  ASSERT_TRUE(l->meshBuffers().present);
  routetest::RouteLogCapture log;
  overlay_->clearAll();
  EXPECT_TRUE(log.Contains("routeoverlay nCount = 1"));
  EXPECT_EQ(overlay_->getItemCount(), 0);
  EXPECT_TRUE(inner().registry().empty());
  // `line` still holds the item after the overlay has let go of it, so `l` can be read here. The
  // buffers must therefore be released by the clearing itself and not by the item's destruction.
  EXPECT_FALSE(l->meshBuffers().present);
}

// --- car position

class RouteCarTest : public RouteOverlayTest {
 protected:
  // Puts a route with every point flagged into the accumulation, so a car index equals the
  // distance index: 2D points at 0, 100, 300 and 600, 3D points at 0, 10 and 30. The added item is
  // where the tests read the resulting position.
  void SetUp() override {
    RouteOverlayTest::SetUp();
    FakeRouteParser route;
    route.dists2D = {0, 100, 300, 600};
    route.flags2D = {4, 4, 4, 4};
    route.dists3D = {0, 10, 30};
    route.flags3D = {4, 4, 4};
    inner().accumulate(route);
    item_ = RouteItem(3);
    overlay_->addItemInner(item_);
  }
  MapOverlayItemWrap item_;
};

TEST_F(RouteCarTest, IndexAndRatioGiveTheDistanceOrAreRefused) {
  // The position is the distance at the flagged point plus the ratio of the way to the next
  // flagged one: index 1 with 0.5 gives 100 + 0.5 * 200 = 200, and index 2 with 1.5 gives 300 +
  // 1.5 * 300 = 750.
  struct Case {
    uint32_t index;
    float ratio;
    float expected;  // -1: refused, the item keeps its value
  } cases[] = {
      {0, 0.0f, 0.0f},   {1, 0.0f, 100.0f}, {1, 1.0f, 300.0f},
      {1, 0.5f, 200.0f}, {2, 1.5f, 750.0f},  // above 1 extrapolates
      {3, 0.0f, -1.0f},                      // the last flagged point has no next one
      {9, 0.5f, -1.0f},  {0, -0.1f, -1.0f},
  };
  for (const Case& c : cases) {
    // Reset before every call, so a refused one leaves -1 and not the position of the case before.
    RouteItemImpl(item_)->setSplit2DPosition(-1.0f);
    overlay_->setCar2DPosition(c.index, c.ratio);
    EXPECT_EQ(RouteItemImpl(item_)->getSplit2DPosition(), c.expected) << c.index << " " << c.ratio;
  }
  // The 3D list is separate: 10 + 0.5 * 20 = 20. Index 2 is its last flagged point, so the next
  // call is refused and 20 stays.
  overlay_->setCar3DPosition(1, 0.5f);
  EXPECT_EQ(RouteItemImpl(item_)->getSplit3DPosition(), 20.0f);
  overlay_->setCar3DPosition(2, 0.0f);
  EXPECT_EQ(RouteItemImpl(item_)->getSplit3DPosition(), 20.0f);
}

TEST_F(RouteCarTest, AStartAtZeroWarnsAndStillApplies) {
  routetest::RouteLogCapture log;
  // A value other than 0, so the 0 read at the end must have come from the call.
  RouteItemImpl(item_)->setSplit2DPosition(55.0f);
  overlay_->setCar2DPosition(0, 0.0f);
  EXPECT_TRUE(log.Contains("warning: position  < 0.0001f "));
  EXPECT_EQ(log.LevelOf("warning: position"), kMapLogWarn);
  EXPECT_EQ(RouteItemImpl(item_)->getSplit2DPosition(), 0.0f);
  // The greyed position line stays off by default.
  EXPECT_FALSE(log.Contains("置灰"));
}

TEST_F(RouteCarTest, AppendedPiecesReadTheDistancesOfTheirOwnPoints) {
  FakeRouteParser first;
  first.dists2D = {0, 100};
  first.flags2D = {4, 4};
  // The update type is 0, so this piece starts a new route and the one from SetUp is gone.
  inner().accumulate(first);
  FakeRouteParser second;
  second.updateType = route_data::kUpdateTypeContinue;
  // The piece already begins at 100, where the first ended; accumulate stores the distances as
  // given and adds no offset to them.
  second.dists2D = {100, 250};
  second.flags2D = {0, 4};
  inner().accumulate(second);
  EXPECT_EQ(inner().flagged2D(), (std::vector<int32_t>{0, 1, 3}));
  // Between the first piece's end (100) and the second's flagged end (250).
  overlay_->setCar2DPosition(1, 0.5f);
  // Entry 1 is distance index 1 and entry 2 is index 3, so the result is 100 + 0.5 * (250 - 100) =
  // 175. Using the entry numbers as distance indexes would read the repeated 100 at index 2
  // instead.
  EXPECT_EQ(RouteItemImpl(item_)->getSplit2DPosition(), 175.0f);
}

TEST_F(RouteOverlayTest, GreyedPositionLineIsADebugLineBoundToTheNamedPoints) {
  // Two pieces with road names: the parsed name group holds the second
  // piece's points only, while the car's indexes count every point.
  MapRouteOverlayData first = TrafficRecord(3);
  first.roadNameVector.push_back({"Elm Street", 0, 3, 0, 0, 300, 1});
  Add(first);
  MapRouteOverlayData second = TrafficRecord(3, route_data::kUpdateTypeContinue);
  second.roadNameVector.push_back({"Oak Street", 0, 3, 0, 0, 300, 1});
  Add(second);
  ASSERT_EQ(inner().flagged2D().size(), 6u);
  MapOverlayItemWrap item = RouteItem(3);
  overlay_->addItemInner(item);
  // The switch is static and outlives this overlay, so it is turned off again at the end to keep
  // the line out of later tests.
  MapRouteOverlay::SetDebugLog(true);
  routetest::RouteLogCapture log;
  overlay_->setCar2DPosition(0, 0.5f);
  EXPECT_TRUE(log.Contains("置灰"));
  EXPECT_EQ(log.LevelOf("置灰"), kMapLogDetail);
  // Without this the line logged for index 0 would still be found, and the check that index 3 logs
  // none would fail.
  log.Clear();
  // Indexes past the group's points give no line (and read nothing past
  // them); the position is applied all the same.
  overlay_->setCar2DPosition(3, 0.5f);
  EXPECT_FALSE(log.Contains("置灰"));
  EXPECT_FLOAT_EQ(RouteItemImpl(item)->getSplit2DPosition(), (inner().distances2D()[3] + inner().distances2D()[4]) / 2);
  MapRouteOverlay::SetDebugLog(false);
}

TEST_F(RouteCarTest, WithoutItemsTheCarIsLoggedAndNothingElse) {
  // This was the item added in SetUp, so the overlay is left empty while the accumulated route
  // stays. The position line is still logged, together with the warning about the count.
  overlay_->removeItem(item_);
  routetest::RouteLogCapture log;
  overlay_->setCar2DPosition(1, 0.5f);
  EXPECT_TRUE(log.Contains("warning: _overlay->getCount() < 1"));
  EXPECT_TRUE(log.Contains("position: this="));
}

}  // namespace
}  // namespace route_overlay_test
}  // namespace veld
