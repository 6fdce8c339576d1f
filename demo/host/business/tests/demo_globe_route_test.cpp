// The fixture city's navigation route on a globe view: mapdemo (a child
// process) serves the city on loopback and shows two 512 x 512 maps, map 0
// on the globe (the globe camera at the route scene's centre and zoom) with
// the route handed to its route overlay, map 1 on the plane. Along the
// route's projected path in the globe map (where map 0's camera shows the
// middles of the route's legs) the frame holds the legs' traffic colours;
// the car marker stands at the car's projected point at its plane size;
// map 1's frame is the one a run without the globe makes: the globe
// belongs to map 0's view alone.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "demo/host/demo_navi_scene.h"
#include "demo/host/demo_route_scene.h"
#include "demo/host/tests/demo_end_to_end_support.h"
#include "qtk/geo_converter.h"
#include "qtk/tests/temp_dir.h"

namespace demo_globe_route_test {

using e2e::LonLat;

// A pixel of the route's colour lies this close to a leg's projected
// middle (the line is 14 pixels wide; the globe's camera looks straight
// down).
constexpr int kRouteSearchRadiusPx = 3;
constexpr int kRouteColourTolerance = 28;
// Legs shorter than this (world units) are left out: their middles lie at
// the blended joins.
constexpr double kMinLegUnits = 400.0;
// At least this many legs project inside the frame, and this share of them
// shows its colour (the car marker and the bubbles cover a few).
constexpr size_t kMinLegsInFrame = 4;
constexpr double kMinLegsShown = 0.8;
// The frame's border: a probe nearer the edge than this is not counted.
constexpr float kFrameMarginPx = 8.0f;
// The car marker (a 28-pixel image) on the globe: the pixels this close to
// the car's projected point are the car's, and its colour covers no more
// than this share of the frame (a marker sized in the plane's world units
// under the globe camera covers all of it).
constexpr int kCarMiddleRadiusPx = 2;
constexpr double kMaxCarShare = 0.05;

bool Near(uint32_t pixel, uint32_t argb) {
  for (int shift = 0; shift <= 16; shift += 8) {
    if (abs(static_cast<int>((pixel >> shift) & 0xff) - static_cast<int>((argb >> shift) & 0xff)) >
        kRouteColourTolerance) {
      return false;
    }
  }
  return true;
}

bool DrawnAround(const e2e::Frame& frame, const e2e::ScreenPoint& at, uint32_t argb) {
  for (int y = static_cast<int>(at.y) - kRouteSearchRadiusPx; y <= static_cast<int>(at.y) + kRouteSearchRadiusPx; ++y) {
    for (int x = static_cast<int>(at.x) - kRouteSearchRadiusPx; x <= static_cast<int>(at.x) + kRouteSearchRadiusPx;
         ++x) {
      if (x < 0 || y < 0 || x >= static_cast<int>(frame.width) || y >= static_cast<int>(frame.height)) continue;
      if (Near(frame.Pixel(x, y), argb)) return true;
    }
  }
  return false;
}

bool AllAround(const e2e::Frame& frame, const e2e::ScreenPoint& at, uint32_t argb, int radius) {
  for (int y = static_cast<int>(at.y) - radius; y <= static_cast<int>(at.y) + radius; ++y) {
    for (int x = static_cast<int>(at.x) - radius; x <= static_cast<int>(at.x) + radius; ++x) {
      if (x < 0 || y < 0 || x >= static_cast<int>(frame.width) || y >= static_cast<int>(frame.height)) return false;
      if (!Near(frame.Pixel(x, y), argb)) return false;
    }
  }
  return true;
}

size_t PixelsOf(const e2e::Frame& frame, uint32_t argb) {
  size_t count = 0;
  for (uint32_t y = 0; y < frame.height; ++y) {
    for (uint32_t x = 0; x < frame.width; ++x) {
      if (Near(frame.Pixel(static_cast<int32_t>(x), static_cast<int32_t>(y)), argb)) ++count;
    }
  }
  return count;
}

bool InFrame(const e2e::ScreenPoint& p) {
  return p.shown && p.x >= kFrameMarginPx && p.y >= kFrameMarginPx && p.x < e2e::kSide - kFrameMarginPx &&
         p.y < e2e::kSide - kFrameMarginPx;
}

struct Leg {
  size_t from = 0;
  LonLat middle;
  uint32_t colour = 0;
};

// The route point the turn arrow starts at (the manoeuvre without an
// arrow).
size_t ArrowStart(const demo_host::DemoRoutePlan& plan) {
  const size_t manoeuvre = plan.manoeuvre > 0 ? static_cast<size_t>(plan.manoeuvre) : 0;
  if (plan.arrow.empty()) return manoeuvre;
  for (size_t i = 0; i < plan.points.size(); ++i) {
    if (plan.points[i].longitude == plan.arrow.front().longitude &&
        plan.points[i].latitude == plan.arrow.front().latitude) {
      return i;
    }
  }
  return manoeuvre;
}

// The middles of the route's legs ahead of the car whose two ends share a
// traffic status, up to the turn arrow (which covers the route where it
// lies).
std::vector<Leg> LegsAhead(const demo_host::DemoRoutePlan& plan) {
  std::vector<Leg> legs;
  const size_t last = ArrowStart(plan);
  for (size_t i = plan.carIndex + 1; i + 1 < plan.xs.size() && i + 1 <= last; ++i) {
    if (plan.statuses[i] != plan.statuses[i + 1]) continue;
    if (hypot(plan.xs[i + 1] - plan.xs[i], plan.ys[i + 1] - plan.ys[i]) < kMinLegUnits) continue;
    Leg leg;
    leg.from = i;
    veld::Pixel20ToLonLat(0.5 * (plan.xs[i] + plan.xs[i + 1]), 0.5 * (plan.ys[i] + plan.ys[i + 1]), false,
                          leg.middle.lon, leg.middle.lat);
    leg.colour = demo_host::DemoRouteStatusColor(plan.statuses[i]);
    legs.push_back(leg);
  }
  return legs;
}

TEST(DemoGlobeRouteTest, RouteShowsItsTrafficColoursAlongItsPathOnTheGlobeMapAndTheOtherMapStaysOnThePlane) {
  demo_host::DemoRoutePlan plan;
  ASSERT_TRUE(demo_host::DemoPlanRoute(e2e::kCitySeed, demo_host::kDemoRouteCarShare, &plan));
  const std::vector<Leg> legs = LegsAhead(plan);
  ASSERT_GE(legs.size(), kMinLegsInFrame);
  std::vector<LonLat> points;
  for (const Leg& leg : legs) points.push_back(leg.middle);
  // The last probe: the car.
  points.push_back({plan.car.longitude, plan.car.latitude});

  qtk_test::TempDir dir("demo-globe-route");
  const std::string globe = dir / "globe";
  const std::string plane = dir / "plane";
  std::vector<std::string> args = {"--route"};
  e2e::AddProbeArgs(points, &args);
  std::vector<std::string> globeArgs = args;
  globeArgs.push_back("--globe");
  ASSERT_EQ(e2e::RunDemo(globe, globeArgs), 0) << e2e::RunOutput(globe);

  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(globe, 0));
  const std::map<size_t, e2e::ScreenPoint> probes = e2e::ReadProbes(globe, 0);
  size_t inFrame = 0;
  size_t shown = 0;
  std::string missed;
  for (size_t i = 0; i < legs.size(); ++i) {
    auto it = probes.find(i);
    if (it == probes.end() || !InFrame(it->second)) continue;
    ++inFrame;
    if (DrawnAround(frame, it->second, legs[i].colour)) {
      ++shown;
    } else {
      char text[96];
      snprintf(text, sizeof text, " leg %zu at %.0f,%.0f: %06x, not %06x", legs[i].from, it->second.x, it->second.y,
               frame.Pixel(static_cast<int32_t>(it->second.x), static_cast<int32_t>(it->second.y)),
               legs[i].colour & 0xFFFFFFu);
      missed += text;
    }
  }
  ASSERT_GE(inFrame, kMinLegsInFrame) << e2e::RunOutput(globe);
  EXPECT_GE(static_cast<double>(shown), kMinLegsShown * static_cast<double>(inFrame))
      << shown << " of " << inFrame << " legs show their colour; missed:" << missed;

  // The car marker stands at the car's point at its plane size.
  auto car = probes.find(legs.size());
  ASSERT_TRUE(car != probes.end() && InFrame(car->second)) << e2e::RunOutput(globe);
  EXPECT_TRUE(AllAround(frame, car->second, demo_host::kDemoNaviCarColor, kCarMiddleRadiusPx))
      << "car at " << car->second.x << ", " << car->second.y << ": " << std::hex
      << (frame.Pixel(static_cast<int32_t>(car->second.x), static_cast<int32_t>(car->second.y)) & 0xFFFFFFu);
  const size_t carPixels = PixelsOf(frame, demo_host::kDemoNaviCarColor);
  EXPECT_LE(static_cast<double>(carPixels), kMaxCarShare * e2e::kSide * e2e::kSide) << carPixels << " car pixels";

  // The globe is map 0's: map 1 draws as in the run without it.
  ASSERT_EQ(e2e::RunDemo(plane, args), 0) << e2e::RunOutput(plane);
  e2e::Frame planeOne;
  e2e::Frame globeOne;
  ASSERT_TRUE(planeOne.Read(plane, 1));
  ASSERT_TRUE(globeOne.Read(globe, 1));
  const size_t differing = e2e::DifferingPixels(globeOne, planeOne);
  EXPECT_LE(static_cast<double>(differing), e2e::kMaxDifferingShare * e2e::kSide * e2e::kSide);
  // And map 0 did change its camera: its probes lie elsewhere than in the
  // plane run's (pitched) map 0.
  const std::map<size_t, e2e::ScreenPoint> planeProbes = e2e::ReadProbes(plane, 0);
  double moved = 0.0;
  for (const auto& entry : probes) {
    auto it = planeProbes.find(entry.first);
    if (it == planeProbes.end() || !it->second.shown || !entry.second.shown) continue;
    moved = fmax(moved, hypot(it->second.x - entry.second.x, it->second.y - entry.second.y));
  }
  EXPECT_GT(moved, 10.0);
}

// The turn arrow on the globe map: along the arrow's projected path (the
// middles of its legs where map 0's camera shows them) the frame holds the
// arrow's colour, and it covers no more than a small share of the frame
// (an arrow sized in the plane's world units under the globe camera would
// cover all of it, or lie elsewhere).
constexpr double kMinArrowLegsShown = 0.6;
constexpr size_t kMinArrowLegsInFrame = 2;
constexpr double kMaxArrowShare = 0.08;

TEST(DemoGlobeRouteTest, TurnArrowShowsItsColourAlongItsPathOnTheGlobeMap) {
  demo_host::DemoRoutePlan plan;
  ASSERT_TRUE(demo_host::DemoPlanRoute(e2e::kCitySeed, demo_host::kDemoRouteCarShare, &plan));
  ASSERT_GE(plan.arrow.size(), 2u);
  std::vector<LonLat> middles;
  for (size_t i = 0; i + 1 < plan.arrow.size(); ++i) {
    middles.push_back({0.5 * (plan.arrow[i].longitude + plan.arrow[i + 1].longitude),
                       0.5 * (plan.arrow[i].latitude + plan.arrow[i + 1].latitude)});
  }
  qtk_test::TempDir dir("demo-globe-arrow");
  const std::string out = dir / "globe";
  std::vector<std::string> args = {"--route", "--globe"};
  e2e::AddProbeArgs(middles, &args);
  ASSERT_EQ(e2e::RunDemo(out, args), 0) << e2e::RunOutput(out);

  e2e::Frame frame;
  ASSERT_TRUE(frame.Read(out, 0));
  const std::map<size_t, e2e::ScreenPoint> probes = e2e::ReadProbes(out, 0);
  size_t inFrame = 0;
  size_t shown = 0;
  std::string missed;
  for (size_t i = 0; i < middles.size(); ++i) {
    auto it = probes.find(i);
    if (it == probes.end() || !InFrame(it->second)) continue;
    ++inFrame;
    if (DrawnAround(frame, it->second, demo_host::kDemoRouteArrowColor)) {
      ++shown;
    } else {
      char text[96];
      snprintf(text, sizeof text, " leg %zu at %.0f,%.0f: %06x", i, it->second.x, it->second.y,
               frame.Pixel(static_cast<int32_t>(it->second.x), static_cast<int32_t>(it->second.y)) & 0xFFFFFFu);
      missed += text;
    }
  }
  ASSERT_GE(inFrame, kMinArrowLegsInFrame) << e2e::RunOutput(out);
  EXPECT_GE(static_cast<double>(shown), kMinArrowLegsShown * static_cast<double>(inFrame))
      << shown << " of " << inFrame << " arrow legs show its colour; missed:" << missed;
  const size_t arrowPixels = PixelsOf(frame, demo_host::kDemoRouteArrowColor);
  EXPECT_GT(arrowPixels, 0u);
  EXPECT_LE(static_cast<double>(arrowPixels), kMaxArrowShare * e2e::kSide * e2e::kSide) << arrowPixels << " pixels";
}

}  // namespace demo_globe_route_test
