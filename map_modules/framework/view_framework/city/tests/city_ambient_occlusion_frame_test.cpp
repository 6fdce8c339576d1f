// Ambient occlusion in the lit fixture city (pitch 60, 512 x 512): one view
// draws the city with the lit configuration, then with the frame asking for
// ambient occlusion through the pipeline's frame flags (as the map core's
// state controller asks for it while occlusion runs). Independently of any
// reference image:
//  - the frame without occlusion runs no occlusion stage, the one with it
//    runs the occlusion stage and its blur;
//  - ground at the foot of the buildings' walls (a few metres out from a
//    footprint's edge, on no road and not hidden by a building on the
//    screen) is darker with occlusion than without: on average by at least
//    kAoMinFootDarkening of its brightness, and most samples by some;
//  - open ground far from every building keeps its colour within 3 levels.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "map_modules/framework/view_framework/city/tests/city_ground_probe_support.h"
#include "map_modules/framework/view_framework/city/tests/city_lighting_support.h"
#include "render/pipeline/pipeline_settings.h"

namespace {

using cityview::CityView;
namespace gp = cityview::ground_probe;

// World units per decimetre (building heights and road widths).
constexpr double kAoWorldPerDecimetre = 0.6698324;
// Foot samples lie this far out from a footprint's edge (world units).
constexpr double kAoFootDistance = 12.0;
// Open-ground samples lie at least this far from every footprint (world
// units) and this far from every building on the screen (pixels: beyond
// the occlusion radius and its blur).
constexpr double kAoOpenGroundDistance = 250.0;
constexpr double kAoOpenScreenMargin = 40.0;
// Margins kept from what must not cover a sample: world units from roads
// and other buildings, pixels from buildings on the screen and the frame.
constexpr double kAoGroundMargin = 8.0;
constexpr double kAoScreenMargin = 2.0;
// The foot samples' mean brightness (sum of channels) with occlusion is at
// most this share of it without; at least kAoDarkerShare of them are
// darker at all (by more than kAoOpenTolerance in their sum).
constexpr double kAoMinFootDarkening = 0.03;
constexpr double kAoDarkerShare = 0.75;
// Open ground keeps each channel within this.
constexpr int kAoOpenTolerance = 3;
constexpr size_t kAoMinSamples = 8;
// Open-ground candidates: a grid of this step over the ground (world units).
constexpr double kAoGridStep = 250.0;

struct AoBuilding {
  gp::HullBox base;
  gp::HullBox screen;
};

TEST(CityAmbientOcclusionFrameTest, WallFeetDarkenWithOcclusionAndOpenGroundKeepsItsColour) {
  CityView view;
  std::vector<uint8_t> plain;
  cityview::lighting::OpenLitCity(view, &plain);
  if (::testing::Test::HasFatalFailure()) return;
  vitrel::RenderPipeline* pipeline = cityview::lighting::MainPipeline(view);
  ASSERT_NE(pipeline, nullptr);
  auto has = [](const std::vector<int32_t>& stages, int32_t id) {
    return std::find(stages.begin(), stages.end(), id) != stages.end();
  };
  EXPECT_FALSE(has(cityview::lighting::EnabledLightingStages(pipeline), vitrel::kStageOcclusion));

  cityview::lighting::SettingsHook hook;
  hook.apply = [](vitrel::PipelineSettings& s) { s.frame_flags |= vitrel::kPipelineFlagOcclusion; };
  ASSERT_TRUE(hook.Attach(view.render()));
  const std::vector<uint8_t> occluded = cityview::DrawCalmFrames(view);
  hook.Detach();
  ASSERT_EQ(occluded.size(), plain.size());
  const std::vector<int32_t> stages = cityview::lighting::EnabledLightingStages(pipeline);
  EXPECT_TRUE(has(stages, vitrel::kStageOcclusion)) << "the city's walls and ground take part in the occlusion";
  EXPECT_TRUE(has(stages, vitrel::kStageOcclusionBlur));

  const bmd::FixtureCity city(cityview::kCitySeed);
  const cityview::Anchor& anchor = view.anchor();
  auto at = [&anchor](const bmd::FixtureCity::Point& p) {
    vitrel::Vector3d w;
    EXPECT_TRUE(cityview::CityPointInView(anchor, static_cast<double>(p.x), static_cast<double>(p.y), &w));
    return gp::Point{w.x, w.y};
  };
  std::vector<AoBuilding> buildings;
  double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
  for (const bmd::FixtureCity::Building& source : city.buildings()) {
    std::vector<gp::Point> base;
    std::vector<gp::Point> screen;
    for (const bmd::FixtureCity::Point& corner : source.footprint) {
      const gp::Point p = at(corner);
      base.push_back(p);
      lo[0] = std::min(lo[0], p.x), lo[1] = std::min(lo[1], p.y);
      hi[0] = std::max(hi[0], p.x), hi[1] = std::max(hi[1], p.y);
      for (const double z : {source.base_height_dm * kAoWorldPerDecimetre, source.height_dm * kAoWorldPerDecimetre}) {
        vitrel::Vector3f s;
        if (view.camera()->worldToScreen(vitrel::Vector3d(p.x, p.y, z), s)) screen.push_back(gp::Point{s.x, s.y});
      }
    }
    buildings.push_back(AoBuilding{gp::MakeHull(base), gp::MakeHull(screen)});
  }
  std::vector<std::pair<gp::Point, gp::Point>> roads;
  std::vector<double> road_halves;
  for (const bmd::FixtureCity::Road& road : city.roads()) {
    for (size_t i = 1; i < road.points.size(); ++i) {
      roads.emplace_back(at(road.points[i - 1]), at(road.points[i]));
      road_halves.push_back(road.width_dm * kAoWorldPerDecimetre / 2.0);
    }
  }
  auto off_roads = [&](const gp::Point& p) {
    for (size_t i = 0; i < roads.size(); ++i) {
      if (gp::SegmentDistance(p, roads[i].first, roads[i].second) < road_halves[i] + kAoGroundMargin) return false;
    }
    return true;
  };
  const int side = cityview::pitched_frame::kSide;
  // The sample's pixel, or false when it leaves the frame, shows the sky or
  // lies within `margin` pixels of a building on the screen.
  auto pixel_of = [&](const gp::Point& p, double margin, int* px, int* py) {
    vitrel::Vector3f s;
    if (!view.camera()->worldToScreen(vitrel::Vector3d(p.x, p.y, 0.0), s)) return false;
    if (s.x < kAoScreenMargin || s.y < kAoScreenMargin || s.x >= side - kAoScreenMargin ||
        s.y >= side - kAoScreenMargin) {
      return false;
    }
    for (const AoBuilding& b : buildings) {
      if (gp::Within(b.screen, gp::Point{s.x, s.y}, margin)) return false;
    }
    *px = static_cast<int>(s.x);
    *py = static_cast<int>(s.y);
    const uint8_t* q = &plain[(static_cast<size_t>(*py) * side + *px) * 4];
    const uint8_t* top = &plain[static_cast<size_t>(*px) * 4];
    bool sky = true;
    for (int c = 0; c < 3; ++c) sky = sky && abs(int{q[c]} - int{top[c]}) <= kAoOpenTolerance;
    return !sky;
  };
  auto brightness = [](const std::vector<uint8_t>& image, int x, int y) {
    const uint8_t* p = &image[(static_cast<size_t>(y) * side + x) * 4];
    return static_cast<double>(p[0]) + p[1] + p[2];
  };

  // Foot samples: out from five points along each footprint edge.
  double foot_on = 0.0, foot_off = 0.0;
  size_t foot = 0, darker = 0;
  for (size_t self = 0; self < buildings.size(); ++self) {
    const std::vector<gp::Point>& ring = buildings[self].base.hull;
    for (size_t i = 0; i < ring.size(); ++i) {
      const gp::Point& a = ring[i];
      const gp::Point& b = ring[(i + 1) % ring.size()];
      const double len = hypot(b.x - a.x, b.y - a.y);
      if (len <= 4.0 * kAoFootDistance) continue;
      // Counter-clockwise ring: the outward normal is on the right.
      const gp::Point out{(b.y - a.y) / len, -(b.x - a.x) / len};
      for (const double t : {0.2, 0.35, 0.5, 0.65, 0.8}) {
        const gp::Point p{a.x + t * (b.x - a.x) + kAoFootDistance * out.x,
                          a.y + t * (b.y - a.y) + kAoFootDistance * out.y};
        bool clear = off_roads(p);
        for (size_t other = 0; clear && other < buildings.size(); ++other) {
          clear = other == self || !gp::Within(buildings[other].base, p, kAoGroundMargin);
        }
        int x = 0, y = 0;
        if (!clear || !pixel_of(p, kAoScreenMargin, &x, &y)) continue;
        ++foot;
        const double on = brightness(occluded, x, y);
        const double off = brightness(plain, x, y);
        foot_on += on;
        foot_off += off;
        if (on < off - kAoOpenTolerance) ++darker;
      }
    }
  }
  ASSERT_GE(foot, kAoMinSamples);
  EXPECT_LE(foot_on, (1.0 - kAoMinFootDarkening) * foot_off)
      << "mean foot brightness " << foot_on / foot << " with occlusion, " << foot_off / foot << " without";
  EXPECT_GE(static_cast<double>(darker), kAoDarkerShare * foot) << darker << " of " << foot << " foot samples darker";

  // Open ground: a grid over the city, far from every building.
  size_t open = 0;
  for (double gx = lo[0]; gx <= hi[0]; gx += kAoGridStep) {
    for (double gy = lo[1]; gy <= hi[1]; gy += kAoGridStep) {
      const gp::Point p{gx, gy};
      bool clear = off_roads(p);
      for (const AoBuilding& b : buildings) clear = clear && !gp::Within(b.base, p, kAoOpenGroundDistance);
      int x = 0, y = 0;
      if (!clear || !pixel_of(p, kAoOpenScreenMargin, &x, &y)) continue;
      ++open;
      const uint8_t* on = &occluded[(static_cast<size_t>(y) * side + x) * 4];
      const uint8_t* off = &plain[(static_cast<size_t>(y) * side + x) * 4];
      for (int c = 0; c < 3; ++c) {
        EXPECT_LE(abs(int{on[c]} - int{off[c]}), kAoOpenTolerance) << "open ground at (" << x << ", " << y << ")";
      }
    }
  }
  EXPECT_GE(open, kAoMinSamples);
  view.Close();
}

}  // namespace
