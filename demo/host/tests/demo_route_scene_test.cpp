// The fixture city's navigation route end to end: mapdemo (a child
// process) serves the city on loopback and shows one 512 x 512 map pitched
// 50 degrees with the route handed to the route overlay as a binary
// buffer, the car at 40 % of the route, the navigation car marker at the
// car, a turn arrow at the next turn (raised in the pitched view, its head
// wider than its shaft) and two framed route bubbles with their text, with
// the map's labels.
// Nothing in the scene moves, so the frame depends on no clock; the run
// waits until every visible tile is ready and the labels have settled, and
// ends on its own with road names shown. The frame is compared with a
// reference (at most 1 % of the pixels off by more than 8; a diff image on
// failure). Independently of the reference: the passed grey behind the car,
// the status colours ahead of it in route order, the car's colour where the
// map state projects the car (its middle too: the marker draws over the
// route line), and the arrow's colour just behind its head. The JSON
// document and the structured record of the same route give the same
// frame.
#include "demo/host/demo_route_scene.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/tests/temp_dir.h"

namespace demo_route_scene_test {

using e2e::LonLat;

// The route run's camera is the plan's (--route without --lon/--lat).
constexpr e2e::View kRouteView = {"route", 0.0, 0.0, "14.5", "50", "0", "demo_route_scene.png", nullptr, true};
// How far behind the car the passed colour is looked for (world units):
// beyond the car marker, which covers the line around the car.
constexpr double kPassedProbeBehind = 1200.0;
// Status probes lie this far inside their stretch from either end (points),
// away from the blended joins.
constexpr int32_t kStatusProbeInset = 1;
// The arrow's probe: a share of its last segment, just behind the head.
constexpr double kArrowProbeShare = 0.5;
constexpr int kRouteSearchRadiusPx = 3;
constexpr int kCarSearchRadiusPx = 14;
// The turn arrow stands raised over the road: its top lies above its
// ground point on the screen, its walls between.
constexpr int kArrowSearchRadiusPx = 18;
// The turn arrow starts this many points before the turn.
constexpr int32_t kArrowPointsBeforeTurn = 3;
constexpr int kRouteColourTolerance = 28;

std::vector<std::string> RouteArgs(const char* form, const std::vector<LonLat>& probes) {
  std::vector<std::string> args = {"--pitch", kRouteView.pitch, "--route", "--route-form", form};
  e2e::AddProbeArgs(probes, &args);
  return args;
}

bool RouteNear(uint32_t pixel, uint32_t argb) {
  for (int shift = 0; shift <= 16; shift += 8) {
    if (abs(static_cast<int>((pixel >> shift) & 0xff) - static_cast<int>((argb >> shift) & 0xff)) >
        kRouteColourTolerance) {
      return false;
    }
  }
  return true;
}

bool RouteDrawnAround(const e2e::Frame& frame, const e2e::ScreenPoint& at, uint32_t argb, int radius) {
  for (int y = static_cast<int>(at.y) - radius; y <= static_cast<int>(at.y) + radius; ++y) {
    for (int x = static_cast<int>(at.x) - radius; x <= static_cast<int>(at.x) + radius; ++x) {
      if (x < 0 || y < 0 || x >= static_cast<int>(frame.width) || y >= static_cast<int>(frame.height)) continue;
      if (RouteNear(frame.Pixel(x, y), argb)) return true;
    }
  }
  return false;
}

// The car marker's middle: the pixels this close to the car's point are the
// car's (the marker draws over the route line, which is narrower than it).
constexpr int kCarMiddleRadiusPx = 2;

// The road names a run's labels line counts for map 0, once its labels have
// settled; -1 without such a line.
int SettledRoadNames(const std::string& output) {
  const std::string head = "mapdemo: labels 0: ";
  const size_t at = output.find(head);
  if (at == std::string::npos) return -1;
  int points = 0;
  int roads = 0;
  char settled[16] = {};
  if (sscanf(output.c_str() + at + head.size(), "%d point names, %d road names shown (%15[a-z ])", &points, &roads,
             settled) != 3) {
    return -1;
  }
  return std::string(settled) == "settled" ? roads : -1;
}

// Whether every pixel within `radius` of `at` is of colour `argb`.
bool AllAround(const e2e::Frame& frame, const e2e::ScreenPoint& at, uint32_t argb, int radius) {
  for (int y = static_cast<int>(at.y) - radius; y <= static_cast<int>(at.y) + radius; ++y) {
    for (int x = static_cast<int>(at.x) - radius; x <= static_cast<int>(at.x) + radius; ++x) {
      if (x < 0 || y < 0 || x >= static_cast<int>(frame.width) || y >= static_cast<int>(frame.height)) return false;
      if (!RouteNear(frame.Pixel(x, y), argb)) return false;
    }
  }
  return true;
}

std::string Hex(uint32_t rgb) {
  std::ostringstream out;
  out << std::hex << rgb;
  return out.str();
}

LonLat LonLatOfWorld(double x, double y) {
  LonLat p;
  veld::Pixel20ToLonLat(x, y, false, p.lon, p.lat);
  return p;
}

struct Probe {
  std::string what;
  LonLat at;
  uint32_t colour;
  int radius = kRouteSearchRadiusPx;
};

// The probes of the plan: the car, the passed part, the middle of each
// status stretch between the car and the turn arrow, the arrow.
std::vector<Probe> RouteProbes(const demo_host::DemoRoutePlan& plan) {
  std::vector<Probe> probes;
  // The car marker is a 28-pixel image placed on the car's point.
  probes.push_back({"car", {plan.car.longitude, plan.car.latitude}, demo_host::kDemoNaviCarColor, kCarSearchRadiusPx});
  // Just behind the car on its segment's line.
  const size_t k = plan.carIndex;
  const double dx = plan.xs[k + 1] - plan.xs[k];
  const double dy = plan.ys[k + 1] - plan.ys[k];
  const double len = hypot(dx, dy);
  const double cx = plan.xs[k] + plan.carRatio * dx;
  const double cy = plan.ys[k] + plan.carRatio * dy;
  probes.push_back({"passed", LonLatOfWorld(cx - kPassedProbeBehind * dx / len, cy - kPassedProbeBehind * dy / len),
                    demo_host::kDemoRoutePassedColor});
  const int32_t lastAhead = plan.manoeuvre - kArrowPointsBeforeTurn;
  int32_t start = static_cast<int32_t>(k) + 1;
  while (start < lastAhead) {
    int32_t end = start;
    while (end + 1 < lastAhead &&
           plan.statuses[static_cast<size_t>(end + 1)] == plan.statuses[static_cast<size_t>(start)])
      ++end;
    if (end - start >= 2 * kStatusProbeInset) {
      const size_t mid = static_cast<size_t>((start + end) / 2);
      const int32_t status = plan.statuses[mid];
      probes.push_back({"status " + std::to_string(status) + " at point " + std::to_string(mid),
                        {plan.points[mid].longitude, plan.points[mid].latitude},
                        demo_host::DemoRouteStatusColor(status)});
    }
    start = end + 1;
  }
  const demo_host::DemoLonLat& a = plan.arrow[plan.arrow.size() - 2];
  const demo_host::DemoLonLat& b = plan.arrow.back();
  probes.push_back({"arrow head",
                    {a.longitude + kArrowProbeShare * (b.longitude - a.longitude),
                     a.latitude + kArrowProbeShare * (b.latitude - a.latitude)},
                    demo_host::kDemoRouteArrowColor,
                    kArrowSearchRadiusPx});
  return probes;
}

// The share of pixels of `a` and `b` that differ by more than the channel
// tolerance.
double DifferingShare(const e2e::Frame& a, const e2e::Frame& b) {
  if (a.rgba.size() != b.rgba.size() || a.rgba.empty()) return 1.0;
  size_t differing = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) {
      if (abs(static_cast<int>(a.rgba[i + c]) - static_cast<int>(b.rgba[i + c])) > e2e::kChannelTolerance) {
        ++differing;
        break;
      }
    }
  }
  return static_cast<double>(differing) / static_cast<double>(a.rgba.size() / 4);
}

// The labelled run of the route as a binary buffer that several cases read:
// the probes of RouteProbes first, then one at each bubble, with the shown
// labels listed. Probes and the label list only add lines to the output, so
// one run serves every case that asks for this route (each still checks
// its own part and fails on its own).
struct BinaryRouteRun {
  qtk_test::TempDir dir{"demo-route"};
  std::string out = dir / "binary";
  int status = -1;
  std::vector<Probe> probes;
  // The index of bubble 0's probe and of the turn arrow's last point.
  size_t firstBubble = 0;
  size_t arrowTip = 0;
  size_t probeCount = 0;
};

class DemoRouteSceneTest : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { binaryRun_.reset(); }
  void SetUp() override {
    ASSERT_TRUE(demo_host::DemoPlanRoute(e2e::kCitySeed, demo_host::kDemoRouteCarShare, &plan_));
  }
  // The suite's binary route run, made by the first case that needs it.
  const BinaryRouteRun& BinaryRun() {
    if (binaryRun_ == nullptr) {
      binaryRun_ = std::make_unique<BinaryRouteRun>();
      BinaryRouteRun& run = *binaryRun_;
      run.probes = RouteProbes(plan_);
      std::vector<LonLat> points;
      for (const Probe& p : run.probes) points.push_back(p.at);
      run.firstBubble = points.size();
      for (const demo_host::DemoLonLat& b : plan_.bubbles) points.push_back({b.longitude, b.latitude});
      run.arrowTip = points.size();
      points.push_back({plan_.arrow.back().longitude, plan_.arrow.back().latitude});
      run.probeCount = points.size();
      // The run ends on its own with the route's labels settled: the route
      // names' refreshes leave the labels of the tiles still loading to be
      // collected, not dropped.
      std::vector<std::string> args = RouteArgs("binary", points);
      args.push_back("--list-labels");
      run.status = e2e::RunDemo(run.out, args, demo_run::DemoLabels::kOn);
    }
    return *binaryRun_;
  }
  demo_host::DemoRoutePlan plan_;
  static std::unique_ptr<BinaryRouteRun> binaryRun_;
};
std::unique_ptr<BinaryRouteRun> DemoRouteSceneTest::binaryRun_;

TEST_F(DemoRouteSceneTest, PlanPlacesTheCarAndTheNextTurnOnTheRoute) {
  const double at = demo_host::kDemoRouteCarShare * plan_.distances.back();
  const size_t k = plan_.carIndex;
  EXPECT_LE(plan_.distances[k], at);
  EXPECT_GE(plan_.distances[k + 1], at);
  EXPECT_NEAR(plan_.distances[k] + plan_.carRatio * (plan_.distances[k + 1] - plan_.distances[k]), at, 1.0);
  EXPECT_GT(plan_.manoeuvre, static_cast<int32_t>(k));
  // The three forms hold the same points.
  EXPECT_EQ(plan_.record.point2DVector.size(), plan_.xs.size());
  EXPECT_FALSE(plan_.binary.empty());
  EXPECT_NE(plan_.json.find("\"point2ds\":[\"" + std::to_string(static_cast<int64_t>(plan_.xs[0]))), std::string::npos);
}

TEST_F(DemoRouteSceneTest, TrafficRouteWithPassedPartCarAndTurnArrowOverTheCity) {
  qtk_test::TempDir dir("demo-route-forms");
  const BinaryRouteRun& run = BinaryRun();
  const std::vector<Probe>& probes = run.probes;
  ASSERT_GE(probes.size(), 5u) << "the car, the passed part, two stretches and the arrow";
  const std::string& out = run.out;
  ASSERT_EQ(run.status, 0) << e2e::RunOutput(out);
  EXPECT_GT(SettledRoadNames(e2e::RunOutput(out)), 0) << e2e::RunOutput(out);
  // No two shown road names draw over each other: the glyph boxes (each
  // with its halo) of different names never meet, also where the pitched
  // view packs parallel streets close together at the far edge.
  const std::vector<e2e::ShownLabel> labels = e2e::ReadLabels(e2e::RunOutput(out));
  for (size_t a = 0; a < labels.size(); ++a) {
    for (size_t b = a + 1; b < labels.size(); ++b) {
      if (!labels[a].road || !labels[b].road) continue;
      for (const e2e::Rect& ra : labels[a].rects) {
        for (const e2e::Rect& rb : labels[b].rects) {
          if (!ra.Drawn() || !rb.Drawn()) continue;
          const bool meet = ra.left < rb.right && rb.left < ra.right && ra.top < rb.bottom && rb.top < ra.bottom;
          EXPECT_FALSE(meet) << labels[a].name << " (" << ra.left << " " << ra.top << " " << ra.right << " "
                             << ra.bottom << ") over " << labels[b].name << " (" << rb.left << " " << rb.top << " "
                             << rb.right << " " << rb.bottom << ")";
        }
      }
    }
  }
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << e2e::RunOutput(out);
  const std::map<size_t, e2e::ScreenPoint> screen = e2e::ReadProbes(out);
  ASSERT_EQ(screen.size(), run.probeCount) << e2e::RunOutput(out);
  // The statuses ahead of the car change in route order.
  for (size_t i = 0; i < probes.size(); ++i) {
    const e2e::ScreenPoint at = screen.at(i);
    ASSERT_TRUE(at.shown) << probes[i].what;
    EXPECT_TRUE(at.x >= 0 && at.y >= 0 && at.x < e2e::kSide && at.y < e2e::kSide) << probes[i].what;
    EXPECT_TRUE(RouteDrawnAround(frame, at, probes[i].colour, probes[i].radius))
        << probes[i].what << " at " << at.x << ", " << at.y << ": "
        << Hex(frame.Pixel(static_cast<int>(at.x), static_cast<int>(at.y))) << " (want "
        << Hex(probes[i].colour & 0xffffff) << ")";
    // Farther along the route lies higher on the screen (the map is turned
    // to the car's heading).
    if (i > 2 && i + 1 < probes.size()) {
      EXPECT_LT(at.y, screen.at(i - 1).y) << probes[i].what;
    }
  }
  // The car marker draws over the route line: its middle is the car's
  // colour, not the line's (under the line only its tips beside it show).
  const e2e::ScreenPoint car = screen.at(0);
  EXPECT_TRUE(AllAround(frame, car, demo_host::kDemoNaviCarColor, kCarMiddleRadiusPx))
      << "car at " << car.x << ", " << car.y << ": "
      << Hex(frame.Pixel(static_cast<int>(car.x), static_cast<int>(car.y))) << " (want "
      << Hex(demo_host::kDemoNaviCarColor & 0xffffff) << ")";
  const std::string diff = e2e::CompareWithReference(frame, kRouteView, "binary", kRouteView.reference, true);
  EXPECT_TRUE(diff.empty()) << diff;

  // The JSON document and the structured record draw the same frame.
  for (const char* form : {"json", "record"}) {
    const std::string other = dir / form;
    ASSERT_EQ(e2e::RunDemo(other, RouteArgs(form, {}), demo_run::DemoLabels::kOn), 0) << e2e::RunOutput(other);
    e2e::Frame same;
    ASSERT_TRUE(same.Read(other)) << e2e::RunOutput(other);
    EXPECT_LE(DifferingShare(frame, same), e2e::kMaxDifferingShare) << form;
  }
}

// The route line on the screen, as the probes of the plan's points place
// it: the segments whose two ends project in front of the camera.
struct ScreenSegment {
  e2e::ScreenPoint a, b;
};
std::vector<ScreenSegment> RouteSegments(const std::map<size_t, e2e::ScreenPoint>& screen, size_t count) {
  std::vector<ScreenSegment> segments;
  for (size_t i = 0; i + 1 < count; ++i) {
    const auto a = screen.find(i);
    const auto b = screen.find(i + 1);
    if (a == screen.end() || b == screen.end() || !a->second.shown || !b->second.shown) continue;
    segments.push_back({a->second, b->second});
  }
  return segments;
}

double DistanceToSegment(double x, double y, const ScreenSegment& s) {
  const double dx = s.b.x - s.a.x;
  const double dy = s.b.y - s.a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0.0 ? ((x - s.a.x) * dx + (y - s.a.y) * dy) / len2 : 0.0;
  t = std::max(0.0, std::min(1.0, t));
  return hypot(x - (s.a.x + t * dx), y - (s.a.y + t * dy));
}

// Whether the segment comes within `margin` of the rectangle: sampled along
// the segment every half pixel, inside the frame.
bool SegmentMeetsRect(const ScreenSegment& s, const e2e::Rect& r, double margin, double width, double height) {
  const double len = hypot(s.b.x - s.a.x, s.b.y - s.a.y);
  const int steps = std::max(1, static_cast<int>(len * 2.0));
  for (int i = 0; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps;
    const double x = s.a.x + t * (s.b.x - s.a.x);
    const double y = s.a.y + t * (s.b.y - s.a.y);
    if (x < 0 || y < 0 || x >= width || y >= height) continue;
    if (x > r.left - margin && x < r.right + margin && y > r.top - margin && y < r.bottom + margin) return true;
  }
  return false;
}

// The demo's own frame size, where the fixture city's crossing streets
// carry their names across the route.
constexpr double kDemoWidth = 1080.0;
constexpr double kDemoHeight = 1920.0;
// The middle of the route line: a rectangle this close to its centre line
// lies on the line's pixels (the line is wider, see kRouteHalfBorderPx).
constexpr double kRouteMiddlePx = 4.0;
// A glyph box centred this close to the route's centre line, and its
// larger side, lies on the route: its glyph sits on the name's base line,
// which runs along the route's middle.
constexpr double kOnRoutePx = 3.0;

// The route's own names in the day style (the selected route's look): white
// letters in a blue halo.
constexpr uint32_t kRouteNameFillColor = 0xFFFFFFFF;
constexpr uint32_t kRouteNameHaloColor = 0xFF1A5FB4;
// Of the pixels of the route name's glyph boxes that lie on the line's
// middle, at least this share shows the name (letter or halo), not the line.
constexpr double kMinRouteNameShareOnTheLine = 0.5;
// The reading directions of names (degrees, y down): left to right, and
// bottom to top within 20 degrees of the vertical.
constexpr double kRouteNameReadingFrom = -110.0;
constexpr double kRouteNameReadingTo = 70.0;
// Two glyph boxes share at most this much of the smaller one (their screen
// rectangles, which widen a turned box).
constexpr double kMaxGlyphBoxOverlapShare = 0.5;

// The base map's names and the route line, in the demo's frame: the route
// overlay draws over the base map's labels, so a name of the base map that
// would lie across the line gives way (another place along its road, or
// hidden): no shown label off the route has a rectangle on the line's
// middle. Crossing names are still shown beside the route. The route's own
// names are drawn over the line they name: where their glyph boxes lie on
// the line's middle, the frame shows their letters and halo, not the line
// (drawn under the line, only bits of the halo showed beside it).
TEST_F(DemoRouteSceneTest, BaseMapNamesGiveWayToTheRouteLine) {
  qtk_test::TempDir dir("demo-route-names");
  std::vector<LonLat> points;
  for (const demo_host::DemoLonLat& p : plan_.points) points.push_back({p.longitude, p.latitude});
  // Below the zoom of 3D buildings, where the far fade leaves the names
  // whole.
  // Map 0 alone: the checks read its frame, labels and probes, and a
  // second map of the tall frame would double the run's drawing.
  std::vector<std::string> args = {"--maps", "1",        "--route", "--list-labels", "--width",
                                   "1080",   "--height", "1920",    "--zoom",        "15.8"};
  e2e::AddProbeArgs(points, &args);
  const std::string out = dir / "demo";
  ASSERT_EQ(e2e::RunDemo(out, args, demo_run::DemoLabels::kOn), 0) << e2e::RunOutput(out);
  const std::map<size_t, e2e::ScreenPoint> screen = e2e::ReadProbes(out);
  ASSERT_EQ(screen.size(), points.size()) << e2e::RunOutput(out);
  const std::vector<ScreenSegment> route = RouteSegments(screen, points.size());
  ASSERT_FALSE(route.empty());
  const std::vector<e2e::ShownLabel> labels = e2e::ReadLabels(e2e::RunOutput(out));
  std::vector<uint8_t> rgba;
  uint32_t width = 0;
  uint32_t height = 0;
  ASSERT_TRUE(devkit::testing::ReadPngRgba(out + "/map-0.png", &rgba, &width, &height) &&
              width == static_cast<uint32_t>(kDemoWidth) && height == static_cast<uint32_t>(kDemoHeight));
  auto pixel = [&rgba, width](int x, int y) {
    const size_t at = (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4;
    return (uint32_t{rgba[at]} << 16) | (uint32_t{rgba[at + 1]} << 8) | rgba[at + 2];
  };
  int offRoute = 0;
  int routeNames = 0;
  std::vector<e2e::Rect> routeNameRects;
  std::vector<e2e::Rect> otherRects;
  for (const e2e::ShownLabel& label : labels) {
    // The route's own name (the list shows it among the point names): every
    // glyph box of it lies on the line.
    // The names of the routes are line labels the list shows among the
    // point names: this route's, and the other route's, which shares
    // stretches with it.
    const bool routeName = !label.road && label.hasReading;
    bool onRoute = routeName && !label.rects.empty();
    for (const e2e::Rect& r : label.rects) {
      if (!r.Drawn()) continue;
      double d = 1e9;
      for (const ScreenSegment& s : route) d = std::min(d, DistanceToSegment(r.CentreX(), r.CentreY(), s));
      if (d > kOnRoutePx + std::max(r.Width(), r.Height())) onRoute = false;
    }
    // A name the view's far fade draws faint shows little of itself.
    if (onRoute && e2e::DrawnWhole(label)) {
      // The name's pixels on the line's middle: letters and halo, not the
      // line's colours.
      ++routeNames;
      int onLine = 0;
      int name = 0;
      int letters = 0;
      for (const e2e::Rect& r : label.rects) {
        if (!r.Drawn()) continue;
        for (int y = std::max(0, static_cast<int>(r.top));
             y < std::min(static_cast<int>(height), static_cast<int>(r.bottom)); ++y) {
          for (int x = std::max(0, static_cast<int>(r.left));
               x < std::min(static_cast<int>(width), static_cast<int>(r.right)); ++x) {
            double d = 1e9;
            for (const ScreenSegment& s : route) d = std::min(d, DistanceToSegment(x + 0.5, y + 0.5, s));
            if (d > kRouteMiddlePx) continue;
            ++onLine;
            const uint32_t p = pixel(x, y);
            const bool letter = RouteNear(p, kRouteNameFillColor);
            letters += letter ? 1 : 0;
            name += letter || RouteNear(p, kRouteNameHaloColor) ? 1 : 0;
          }
        }
      }
      EXPECT_GT(onLine, 0) << label.name;
      EXPECT_GE(name, kMinRouteNameShareOnTheLine * onLine)
          << label.name << ": " << name << " of " << onLine << " pixels on the line show the name";
      EXPECT_GT(letters, 0) << label.name << ": no letter pixel on the line";
    }
    if (routeName) {
      // It reads along the line as the map's road names do: left to right,
      // bottom to top within 20 degrees of the vertical; no two of its
      // glyph boxes lie on one another.
      EXPECT_TRUE(label.hasReading) << label.name;
      EXPECT_GE(label.readingDegrees, kRouteNameReadingFrom) << label.name;
      EXPECT_LT(label.readingDegrees, kRouteNameReadingTo) << label.name;
      for (size_t a = 0; a < label.rects.size(); ++a) {
        for (size_t b = a + 1; b < label.rects.size(); ++b) {
          const e2e::Rect& p = label.rects[a];
          const e2e::Rect& q = label.rects[b];
          const double w = std::min(p.right, q.right) - std::max(p.left, q.left);
          const double h = std::min(p.bottom, q.bottom) - std::max(p.top, q.top);
          const double smaller = std::min(p.Width() * p.Height(), q.Width() * q.Height());
          EXPECT_LE(w > 0 && h > 0 ? w * h : 0.0, kMaxGlyphBoxOverlapShare * smaller)
              << label.name << ": glyph boxes " << a << " and " << b << " lie on one another";
        }
      }
      routeNameRects.insert(routeNameRects.end(), label.rects.begin(), label.rects.end());
      continue;
    }
    ++offRoute;
    otherRects.insert(otherRects.end(), label.rects.begin(), label.rects.end());
    for (const e2e::Rect& r : label.rects) {
      if (!r.Drawn()) continue;
      bool meets = false;
      for (const ScreenSegment& s : route)
        meets = meets || SegmentMeetsRect(s, r, kRouteMiddlePx, kDemoWidth, kDemoHeight);
      EXPECT_FALSE(meets) << label.name << " (" << label.key << ") at " << r.left << " " << r.top << " " << r.right
                          << " " << r.bottom << " lies across the route line, which draws over it";
    }
  }
  EXPECT_GT(offRoute, 0) << e2e::RunOutput(out);
  EXPECT_GT(routeNames, 0) << e2e::RunOutput(out);
  // The route's names take part in the labels' collision: no other label
  // is shown over them.
  for (const e2e::Rect& r : routeNameRects) {
    for (const e2e::Rect& o : otherRects) {
      if (!r.Drawn() || !o.Drawn()) continue;
      const double w = std::min(r.right, o.right) - std::max(r.left, o.left);
      const double h = std::min(r.bottom, o.bottom) - std::max(r.top, o.top);
      const double smaller = std::min(r.Width() * r.Height(), o.Width() * o.Height());
      const bool meet = w > 0 && h > 0 && w * h > kMaxGlyphBoxOverlapShare * smaller;
      EXPECT_FALSE(meet) << "a label at " << o.left << " " << o.top << " " << o.right << " " << o.bottom
                         << " lies over the route name's glyph at " << r.left << " " << r.top;
    }
  }
}

// Pixels of the turn arrow (its top or its walls and outline) on the line
// through `at` across the direction (dx, dy), within `reach` pixels.
int ArrowPixelsAcross(const e2e::Frame& frame, const e2e::ScreenPoint& at, double dx, double dy, int reach) {
  int count = 0;
  for (int k = -reach; k <= reach; ++k) {
    const int x = static_cast<int>(lround(at.x - dy * k));
    const int y = static_cast<int>(lround(at.y + dx * k));
    if (x < 0 || y < 0 || x >= static_cast<int>(frame.width) || y >= static_cast<int>(frame.height)) continue;
    const uint32_t p = frame.Pixel(x, y);
    if (RouteNear(p, demo_host::kDemoRouteArrowColor) || RouteNear(p, demo_host::kDemoRouteArrowBorderColor)) ++count;
  }
  return count;
}

// How far across the arrow its pixels are counted, and how much wider
// than the shaft its head is just past the last point (the head's base).
constexpr int kArrowAcrossReachPx = 30;
constexpr double kArrowHeadPastTipPx = 3.0;
constexpr double kMinHeadToShaft = 1.4;
// The arrow's leg past the turn (points) and the sampling step along it.
constexpr int32_t kArrowPointsAfterTurn = 2;
constexpr double kArrowSampleStepPx = 2.0;

// The turn arrow ends in a real head: just past its last point, where its
// head begins, it is much wider across than its shaft is halfway along its
// last segment.
TEST_F(DemoRouteSceneTest, TurnArrowEndsInAHeadWiderThanItsShaft) {
  const BinaryRouteRun& run = BinaryRun();
  const std::string& out = run.out;
  ASSERT_EQ(run.status, 0) << e2e::RunOutput(out);
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << e2e::RunOutput(out);
  const std::map<size_t, e2e::ScreenPoint> screen = e2e::ReadProbes(out);
  ASSERT_EQ(screen.size(), run.probeCount) << e2e::RunOutput(out);
  // The arrow's probe (the shaft, halfway along the last segment) is the
  // last of RouteProbes.
  const e2e::ScreenPoint shaft = screen.at(run.firstBubble - 1);
  const e2e::ScreenPoint tip = screen.at(run.arrowTip);
  ASSERT_TRUE(shaft.shown && tip.shown);
  const double len = hypot(tip.x - shaft.x, tip.y - shaft.y);
  ASSERT_GT(len, 2.0 * kArrowHeadPastTipPx);
  const double dx = (tip.x - shaft.x) / len;
  const double dy = (tip.y - shaft.y) / len;
  e2e::ScreenPoint head = tip;
  head.x += kArrowHeadPastTipPx * dx;
  head.y += kArrowHeadPastTipPx * dy;
  const int shaftWidth = ArrowPixelsAcross(frame, shaft, dx, dy, kArrowAcrossReachPx);
  const int headWidth = ArrowPixelsAcross(frame, head, dx, dy, kArrowAcrossReachPx);
  EXPECT_GT(shaftWidth, 0) << "no arrow at " << shaft.x << ", " << shaft.y;
  EXPECT_GE(headWidth, kMinHeadToShaft * shaftWidth)
      << "head " << headWidth << " px across at " << head.x << ", " << head.y << ", shaft " << shaftWidth << " px";
}

// No shown label lies on the turn arrow: the collision boxes of every
// label, the route's own names among them, hold no pixel of the arrow's
// colour, shaft or head. The route's names took no part in the arrow's
// collision, so the name of the short segment past the turn ("Spruce
// Street 12") was drawn over the arrow's shaft and head; it has no other
// place on its segment and hides.
TEST_F(DemoRouteSceneTest, NoLabelLiesOnTheTurnArrow) {
  const BinaryRouteRun& run = BinaryRun();
  const std::string& out = run.out;
  ASSERT_EQ(run.status, 0) << e2e::RunOutput(out);
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << e2e::RunOutput(out);
  const std::vector<e2e::ShownLabel> labels = e2e::ReadLabels(e2e::RunOutput(out));
  for (const e2e::ShownLabel& label : labels) {
    for (const e2e::Rect& r : label.rects) {
      if (!r.Drawn()) continue;
      int onArrow = 0;
      for (int y = std::max(static_cast<int>(floor(r.top)), 0);
           y < std::min(static_cast<int>(ceil(r.bottom)), static_cast<int>(frame.height)); ++y) {
        for (int x = std::max(static_cast<int>(floor(r.left)), 0);
             x < std::min(static_cast<int>(ceil(r.right)), static_cast<int>(frame.width)); ++x) {
          if (RouteNear(frame.Pixel(x, y), demo_host::kDemoRouteArrowColor)) ++onArrow;
        }
      }
      EXPECT_EQ(onArrow, 0) << label.name << " (" << label.key << ") at " << r.left << " " << r.top << " " << r.right
                            << " " << r.bottom << " lies on the turn arrow";
    }
  }
  EXPECT_FALSE(labels.empty()) << e2e::RunOutput(out);
}

// The turn arrow in the tall frame, where the camera looks over the
// city's buildings: the raised arrow is drawn with the depth of the scene,
// so the buildings that stand between the camera and its leg past the turn
// hide stretches of it, while the rest of that leg shows (drawn without
// depth, it would lie over every building in front of it).
TEST_F(DemoRouteSceneTest, BuildingsInFrontHideStretchesOfTheTurnArrow) {
  qtk_test::TempDir dir("demo-route-depth");
  std::vector<LonLat> points;
  for (const demo_host::DemoLonLat& p : plan_.points) points.push_back({p.longitude, p.latitude});
  // Map 0 alone, as for the names above.
  std::vector<std::string> args = {"--maps", "1", "--route", "--width", "1080", "--height", "1920"};
  e2e::AddProbeArgs(points, &args);
  const std::string out = dir / "demo";
  ASSERT_EQ(e2e::RunDemo(out, args, demo_run::DemoLabels::kOn), 0) << e2e::RunOutput(out);
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out, 0, 0) && frame.width == static_cast<uint32_t>(kDemoWidth)) << e2e::RunOutput(out);
  const std::map<size_t, e2e::ScreenPoint> screen = e2e::ReadProbes(out);
  ASSERT_EQ(screen.size(), points.size()) << e2e::RunOutput(out);
  int hidden = 0;
  int shown = 0;
  for (int32_t i = plan_.manoeuvre; i < plan_.manoeuvre + kArrowPointsAfterTurn; ++i) {
    const e2e::ScreenPoint a = screen.at(static_cast<size_t>(i));
    const e2e::ScreenPoint b = screen.at(static_cast<size_t>(i + 1));
    ASSERT_TRUE(a.shown && b.shown);
    const double len = hypot(b.x - a.x, b.y - a.y);
    if (!(len > 0.0)) continue;
    const double dx = (b.x - a.x) / len;
    const double dy = (b.y - a.y) / len;
    for (double t = kArrowSampleStepPx; t < len; t += kArrowSampleStepPx) {
      e2e::ScreenPoint at = a;
      at.x += t * dx;
      at.y += t * dy;
      (ArrowPixelsAcross(frame, at, dx, dy, kArrowAcrossReachPx) > 0 ? shown : hidden) += 1;
    }
  }
  EXPECT_GT(hidden, 0) << "no building in front hides the arrow (" << shown << " samples show it)";
  EXPECT_GT(shown, hidden) << "the arrow is hidden at " << hidden << " of " << shown + hidden << " samples";
}

// The card placement mapdemo reports for route bubble `index` of map 0;
// false without such a line.
bool BubblePlacement(const std::string& output, int index, demo_host::DemoRouteBubblePlacement* out) {
  const std::string head = "mapdemo: map 0 route bubble " + std::to_string(index) + " ";
  const size_t at = output.find(head);
  if (at == std::string::npos) return false;
  return sscanf(output.c_str() + at + head.size(), "direction %d offset %d %d size %u %u anchor %f %f", &out->direction,
                &out->offsetX, &out->offsetY, &out->width, &out->height, &out->anchorX, &out->anchorY) == 7;
}

// The card's rectangle on the screen (left, top, right, bottom) from the
// placement and its point's screen position.
struct CardRect {
  int left, top, right, bottom;
};
CardRect CardRectOf(const e2e::ScreenPoint& point, const demo_host::DemoRouteBubblePlacement& p) {
  const double left = point.x + p.offsetX - p.anchorX * p.width;
  const double top = point.y + p.offsetY - p.anchorY * p.height;
  return {static_cast<int>(lround(left)), static_cast<int>(lround(top)), static_cast<int>(lround(left + p.width)),
          static_cast<int>(lround(top + p.height))};
}

// Pixels of `argb` (within the route tolerance) inside the rectangle,
// shrunk by `inset` on every side.
int CountColour(const e2e::Frame& frame, const CardRect& r, uint32_t argb, int inset) {
  int count = 0;
  for (int y = std::max(r.top + inset, 0); y < std::min(r.bottom - inset, static_cast<int>(frame.height)); ++y) {
    for (int x = std::max(r.left + inset, 0); x < std::min(r.right - inset, static_cast<int>(frame.width)); ++x) {
      if (RouteNear(frame.Pixel(x, y), argb)) ++count;
    }
  }
  return count;
}

// The card's icon square: inside the card's frame and padding at its
// top-left corner.
CardRect IconSquareOf(const CardRect& card) {
  const int left = card.left + demo_host::kDemoRouteBubbleIconInset;
  const int top = card.top + demo_host::kDemoRouteBubbleIconInset;
  return {left, top, left + demo_host::kDemoRouteBubbleIconSide, top + demo_host::kDemoRouteBubbleIconSide};
}

// Half the route's border width (the scene's route look).
constexpr double kRouteHalfBorderPx = 10.0;
// Pixels at the edges of a drawn square blend with the map.
constexpr int kCardEdgeInset = 2;

// Text pixels a card's short text shows at the least (a few letters of
// 14 pixels).
constexpr int kMinBubbleTextPixels = 40;

// The route-aware bubbles over the route: each card is drawn where the
// engine's placement answer puts it, as a framed card (the frame's colour
// along its left and right edges, its face inside) holding its icon square
// and its text right of the icon, and moving a bubble onto the route
// changes its placement: beside the route the card stays centred above its
// point, on the route it takes a side direction instead.
TEST_F(DemoRouteSceneTest, RouteBubblesAreDrawnWhereTheOffsetPlacedThem) {
  const BinaryRouteRun& run = BinaryRun();
  const std::string& out = run.out;
  ASSERT_EQ(run.status, 0) << e2e::RunOutput(out);
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << e2e::RunOutput(out);
  const std::map<size_t, e2e::ScreenPoint> screen = e2e::ReadProbes(out);
  ASSERT_EQ(screen.size(), run.probeCount) << e2e::RunOutput(out);
  for (int b = 0; b < demo_host::kDemoRouteBubbleCount; ++b) {
    demo_host::DemoRouteBubblePlacement placed;
    ASSERT_TRUE(BubblePlacement(e2e::RunOutput(out), b, &placed)) << e2e::RunOutput(out);
    if (b == demo_host::kDemoRouteBubbleOnRoute) {
      EXPECT_TRUE(placed.direction == demo_host::kDemoRouteBubbleUpLeft ||
                  placed.direction == demo_host::kDemoRouteBubbleUpRight)
          << "direction " << placed.direction << ": the card on the route stayed over it";
    } else {
      EXPECT_EQ(placed.direction, demo_host::kDemoRouteBubbleAbove) << "nothing moves the card beside the route";
    }
    // The card is wider than its icon and frame: its text takes room.
    ASSERT_GT(placed.width, static_cast<uint32_t>(2 * demo_host::kDemoRouteBubbleIconInset +
                                                  demo_host::kDemoRouteBubbleIconSide + kMinBubbleTextPixels / 4));
    ASSERT_GE(placed.height,
              static_cast<uint32_t>(2 * demo_host::kDemoRouteBubbleIconInset + demo_host::kDemoRouteBubbleIconSide));
    const e2e::ScreenPoint at = screen.at(run.firstBubble + static_cast<size_t>(b));
    ASSERT_TRUE(at.shown) << "bubble " << b;
    const CardRect card = CardRectOf(at, placed);
    const CardRect icon = IconSquareOf(card);
    const int side = icon.right - icon.left - 2 * kCardEdgeInset;
    EXPECT_EQ(CountColour(frame, icon, demo_host::kDemoRouteBubbleColor, kCardEdgeInset), side * side)
        << "bubble " << b << " icon at " << icon.left << ", " << icon.top;
    // The frame: its left and right edges in the frame's colour along the
    // card's middle rows (the rounded corners left out).
    const int middleTop = card.top + demo_host::kDemoRouteBubbleIconInset;
    const int middleBottom = card.bottom - demo_host::kDemoRouteBubbleIconInset;
    // (A pixel either side: the card's place is rounded; an edge off the
    // frame is not looked at.)
    const CardRect leftEdge = {card.left - 1, middleTop, card.left + demo_host::kDemoRouteBubbleFrameWidth + 1,
                               middleBottom};
    const CardRect rightEdge = {card.right - demo_host::kDemoRouteBubbleFrameWidth - 1, middleTop, card.right + 1,
                                middleBottom};
    const int edgeRows = middleBottom - middleTop;
    if (leftEdge.left >= 0) {
      EXPECT_GE(CountColour(frame, leftEdge, demo_host::kDemoRouteBubbleFrameColor, 0), edgeRows - 2)
          << "bubble " << b << ": no frame on the card's left edge at " << leftEdge.left;
    }
    if (rightEdge.right <= static_cast<int>(frame.width)) {
      EXPECT_GE(CountColour(frame, rightEdge, demo_host::kDemoRouteBubbleFrameColor, 0), edgeRows - 2)
          << "bubble " << b << ": no frame on the card's right edge at " << rightEdge.left;
    }
    // The text right of the icon: its colour's pixels on the card's face.
    const CardRect text = {icon.right, card.top + demo_host::kDemoRouteBubbleFrameWidth,
                           card.right - demo_host::kDemoRouteBubbleFrameWidth,
                           card.bottom - demo_host::kDemoRouteBubbleFrameWidth};
    EXPECT_GE(CountColour(frame, text, demo_host::kDemoRouteBubbleTextColor, 0), kMinBubbleTextPixels)
        << "bubble " << b << ": no text \"" << demo_host::kDemoRouteBubbleTexts[b] << "\" right of the icon";
    EXPECT_GE(CountColour(frame, text, demo_host::kDemoRouteBubbleFaceColor, 0), kMinBubbleTextPixels)
        << "bubble " << b << ": no card face around the text";
  }
}

// The bubble on the route: its card's rectangle (from the engine's
// placement answer) holds no pixel of the route's border, and lies wholly
// beside the route's line at the bubble's point.
TEST_F(DemoRouteSceneTest, TheBubbleOnTheRouteKeepsItsCardOffTheRouteLine) {
  const BinaryRouteRun& run = BinaryRun();
  const std::string& out = run.out;
  ASSERT_EQ(run.status, 0) << e2e::RunOutput(out);
  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out)) << e2e::RunOutput(out);
  const std::map<size_t, e2e::ScreenPoint> screen = e2e::ReadProbes(out);
  ASSERT_EQ(screen.size(), run.probeCount) << e2e::RunOutput(out);
  demo_host::DemoRouteBubblePlacement on;
  ASSERT_TRUE(BubblePlacement(e2e::RunOutput(out), demo_host::kDemoRouteBubbleOnRoute, &on)) << e2e::RunOutput(out);
  const e2e::ScreenPoint at = screen.at(run.firstBubble + static_cast<size_t>(demo_host::kDemoRouteBubbleOnRoute));
  const CardRect card = CardRectOf(at, on);
  // The route's dark border outlines its line wherever it runs; the base
  // map's traffic roads under the route share the status colours, so the
  // border is what tells the route's pixels.
  EXPECT_EQ(CountColour(frame, card, demo_host::kDemoRouteBorderColor, 0), 0) << "the route's border under the card";
  EXPECT_TRUE(card.right <= at.x - kRouteHalfBorderPx || card.left >= at.x + kRouteHalfBorderPx)
      << "card " << card.left << ".." << card.right << ", route at " << at.x;
}

}  // namespace demo_route_scene_test
