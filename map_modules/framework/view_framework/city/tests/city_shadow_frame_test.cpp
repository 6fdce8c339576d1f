// The buildings' shadows in the lit fixture city (pitch 60, 512 x 512): one
// view draws the city with the main light's cascaded and screen-space
// shadows, then (both without the fog) with and without the shadow stages,
// switched through the pipeline's frame flags. Each frame is compared with its checked-in reference
// (channel tolerance 8, at most 1 % of the pixels differing, a diff image
// on failure; the shadowed frame is the lit city's own reference), and
// independently of the references:
//  - ground where the sun's ray through a tall building's roof meets it
//    (the building's computed shadow footprint) is at least 15 % darker
//    with shadows than without;
//  - ground on the building's sunlit side, in no building's footprint,
//    keeps its colour within 3 levels.
// Sample points are left out where a building or a road covers them (roads
// take no shadow) and where the frame shows the sky.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "map_modules/framework/view_framework/city/tests/city_ground_probe_support.h"
#include "map_modules/framework/view_framework/city/tests/city_lighting_support.h"
#include "map_modules/framework/view_framework/city/tests/city_reference_support.h"
#include "qtk/tests/host_log_capture.h"
#include "render/pipeline/lighting/light.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/pipeline_frame_targets.h"
#include "render/pipeline/pipeline_settings.h"

namespace {

using cityview::CityView;

// World units per decimetre (building heights and road widths).
constexpr double kCsfWorldPerDecimetre = 0.6698324;
// A shadowed ground pixel keeps at most this share of its unshadowed
// brightness (the sum of its channels).
constexpr double kCsfMaxShadowedShare = 0.85;
// A sunlit ground pixel keeps each channel within this of its colour
// without shadows.
constexpr int kCsfLitTolerance = 3;
// Buildings at least this tall (world units) give sample points.
constexpr double kCsfTallBuilding = 600.0;
// Shares of the roof's shadow vector at which the ground is sampled from
// the footprint's corners and edge middles.
constexpr double kCsfSampleShares[] = {0.4, 0.7};
// Margins kept from the edges of what covers a sample or what it must lie
// in: world units on the ground, pixels on the screen.
constexpr double kCsfGroundMargin = 30.0;
constexpr float kCsfScreenMargin = 3.0f;
// At least this many samples of each kind.
constexpr size_t kCsfMinSamples = 4;

using CsfPoint = cityview::ground_probe::Point;
using CsfHullBox = cityview::ground_probe::HullBox;
using cityview::ground_probe::Inside;
using cityview::ground_probe::MakeHull;
using cityview::ground_probe::SegmentDistance;
using cityview::ground_probe::Within;

// What the test knows of one building in view coordinates.
struct CsfBuilding {
  CsfHullBox base;    // footprint hull on the ground
  CsfHullBox shadow;  // hull of the footprint and its roof's shadow
  CsfHullBox screen;  // hull of its eight corners on the screen
  CsfPoint offset;    // the roof's shadow from the footprint
  double top;
};

class CityShadowFrameTest : public ::testing::Test {
 protected:
  // The ground sample at `p` (view coordinates), or false when it leaves
  // the frame or lies under a building on the screen.
  bool Screen(const CsfPoint& p, const std::vector<CsfBuilding>& buildings, int* px, int* py) {
    vitrel::Vector3f s;
    if (!view_.camera()->worldToScreen(vitrel::Vector3d(p.x, p.y, 0.0), s)) return false;
    const float side = static_cast<float>(cityview::pitched_frame::kSide);
    if (s.x < kCsfScreenMargin || s.y < kCsfScreenMargin || s.x >= side - kCsfScreenMargin ||
        s.y >= side - kCsfScreenMargin) {
      return false;
    }
    for (const CsfBuilding& b : buildings) {
      if (Within(b.screen, CsfPoint{s.x, s.y}, kCsfScreenMargin)) return false;
    }
    *px = static_cast<int>(s.x);
    *py = static_cast<int>(s.y);
    return true;
  }

  CityView view_;
};

TEST_F(CityShadowFrameTest, TallBuildingsShadeTheGroundOnTheirFarSideFromTheSun) {
  qtk_test::HostLogCapture log;
  std::vector<uint8_t> shadowed;
  cityview::lighting::OpenLitCity(view_, &shadowed);
  if (HasFatalFailure()) return;
  vitrel::RenderPipeline* pipeline = cityview::lighting::MainPipeline(view_);
  ASSERT_NE(pipeline, nullptr);
  const std::vector<int32_t> stages = cityview::lighting::EnabledLightingStages(pipeline);
  for (const int32_t id : {vitrel::kStageDepthNormal, vitrel::kStageShadow, vitrel::kStageScreenShadow}) {
    EXPECT_NE(std::find(stages.begin(), stages.end(), id), stages.end()) << "stage " << id;
  }

  // The main light's direction (world space).
  double sun[3] = {0, 0, 0};
  pipeline->GetContext()->GetDirectionalLights()->ForEach([&sun](vitrel::LightObj* light) {
    auto* directional = dynamic_cast<vitrel::DirectionalLightObj*>(light);
    if (directional == nullptr || !directional->IsMain() || directional->GetViewSpace() != 0) return;
    for (int i = 0; i < 3; ++i) sun[i] = directional->GetDirection()[i];
  });
  ASSERT_LT(sun[2], 0.0) << "the main light shines downwards";

  // The shadows are judged without the configuration's fog, which veils
  // the far ground with its shadows: the shadowed frame again with the fog
  // flag cleared, then the shadows off too (the same settings path).
  cityview::lighting::SettingsHook fogless_hook;
  fogless_hook.apply = [](vitrel::PipelineSettings& s) { s.frame_flags &= ~vitrel::kPipelineFlagFog; };
  ASSERT_TRUE(fogless_hook.Attach(view_.render()));
  const std::vector<uint8_t> fogless = cityview::DrawCalmFrames(view_);
  fogless_hook.Detach();
  cityview::lighting::SettingsHook hook;
  hook.apply = [](vitrel::PipelineSettings& s) {
    s.frame_flags &= ~(vitrel::kPipelineFlagShadow | vitrel::kPipelineFlagFog);
  };
  ASSERT_TRUE(hook.Attach(view_.render()));
  const std::vector<uint8_t> plain = cityview::DrawCalmFrames(view_);
  hook.Detach();
  ASSERT_EQ(plain.size(), shadowed.size());
  ASSERT_EQ(fogless.size(), shadowed.size());
  const std::vector<int32_t> off_stages = cityview::lighting::EnabledLightingStages(pipeline);
  EXPECT_EQ(std::find(off_stages.begin(), off_stages.end(), vitrel::kStageShadow), off_stages.end());

  const int32_t side = cityview::pitched_frame::kSide;
  cityview::ExpectMatchesReference(shadowed, side, "city_lighting_pitch60", cityview::pitched_frame::kChannelTolerance,
                                   cityview::pitched_frame::kMaxDifferingShare);
  cityview::ExpectMatchesReference(plain, side, "city_shadow_off_pitch60", cityview::pitched_frame::kChannelTolerance,
                                   cityview::pitched_frame::kMaxDifferingShare);
  EXPECT_FALSE(log.has("Renderer error init"));

  // The city's buildings and roads where the view has them.
  const bmd::FixtureCity city(cityview::kCitySeed);
  const cityview::Anchor& anchor = view_.anchor();
  auto at = [&anchor](const bmd::FixtureCity::Point& p) {
    vitrel::Vector3d w;
    EXPECT_TRUE(cityview::CityPointInView(anchor, static_cast<double>(p.x), static_cast<double>(p.y), &w));
    return CsfPoint{w.x, w.y};
  };
  std::vector<CsfBuilding> buildings;
  for (const bmd::FixtureCity::Building& source : city.buildings()) {
    CsfBuilding b;
    b.top = source.height_dm * kCsfWorldPerDecimetre;
    const double bottom = source.base_height_dm * kCsfWorldPerDecimetre;
    b.offset = CsfPoint{sun[0] * b.top / -sun[2], sun[1] * b.top / -sun[2]};
    std::vector<CsfPoint> base;
    std::vector<CsfPoint> shadow;
    std::vector<CsfPoint> screen;
    for (const bmd::FixtureCity::Point& corner : source.footprint) {
      const CsfPoint p = at(corner);
      base.push_back(p);
      shadow.push_back(p);
      shadow.push_back(CsfPoint{p.x + b.offset.x, p.y + b.offset.y});
      for (const double z : {bottom, b.top}) {
        vitrel::Vector3f s;
        if (view_.camera()->worldToScreen(vitrel::Vector3d(p.x, p.y, z), s)) screen.push_back(CsfPoint{s.x, s.y});
      }
    }
    b.base = MakeHull(base);
    b.shadow = MakeHull(shadow);
    b.screen = MakeHull(screen);
    buildings.push_back(std::move(b));
  }
  std::vector<std::pair<CsfPoint, CsfPoint>> road_segments;
  std::vector<double> road_halves;
  for (const bmd::FixtureCity::Road& road : city.roads()) {
    for (size_t i = 1; i < road.points.size(); ++i) {
      road_segments.emplace_back(at(road.points[i - 1]), at(road.points[i]));
      road_halves.push_back(road.width_dm * kCsfWorldPerDecimetre / 2.0);
    }
  }
  auto open_ground = [&](const CsfPoint& p) {
    for (const CsfBuilding& b : buildings) {
      if (Within(b.base, p, kCsfGroundMargin)) return false;
    }
    for (size_t i = 0; i < road_segments.size(); ++i) {
      if (SegmentDistance(p, road_segments[i].first, road_segments[i].second) < road_halves[i] + kCsfGroundMargin) {
        return false;
      }
    }
    return true;
  };

  auto pixel = [](const std::vector<uint8_t>& image, int x, int y) {
    return &image[(static_cast<size_t>(y) * side + static_cast<size_t>(x)) * 4];
  };
  auto brightness = [](const uint8_t* p) { return static_cast<double>(p[0]) + p[1] + p[2]; };
  // Beyond the drawn ground the frame shows the sky (its top row's colour).
  auto sky = [&](int x, int y) {
    const uint8_t* p = pixel(plain, x, y);
    const uint8_t* top = pixel(plain, x, 0);
    for (int c = 0; c < 3; ++c) {
      if (abs(int{p[c]} - int{top[c]}) > kCsfLitTolerance) return false;
    }
    return true;
  };
  size_t dark_samples = 0;
  size_t lit_samples = 0;
  for (const CsfBuilding& b : buildings) {
    if (b.top < kCsfTallBuilding) continue;
    // From the footprint's corners and edge middles, along the sun's ray
    // (the far side) and against it (the sunlit side).
    std::vector<CsfPoint> edge_points;
    const std::vector<CsfPoint>& ring = b.base.hull;
    for (size_t i = 0; i < ring.size(); ++i) {
      const CsfPoint& p = ring[i];
      const CsfPoint& q = ring[(i + 1) % ring.size()];
      edge_points.push_back(p);
      edge_points.push_back(CsfPoint{(p.x + q.x) / 2, (p.y + q.y) / 2});
    }
    for (const CsfPoint& m : edge_points) {
      for (const double share : kCsfSampleShares) {
        // Far side from the sun: inside this building's shadow.
        const CsfPoint dark{m.x + share * b.offset.x, m.y + share * b.offset.y};
        int x = 0, y = 0;
        if (Inside(b.shadow.hull, dark) > kCsfGroundMargin && open_ground(dark) && Screen(dark, buildings, &x, &y) &&
            !sky(x, y)) {
          ++dark_samples;
          const uint8_t* on = pixel(fogless, x, y);
          const uint8_t* off = pixel(plain, x, y);
          EXPECT_LE(brightness(on), kCsfMaxShadowedShare * brightness(off))
              << "shadowed ground at (" << x << ", " << y << "): (" << int{on[0]} << ", " << int{on[1]} << ", "
              << int{on[2]} << ") without shadows (" << int{off[0]} << ", " << int{off[1]} << ", " << int{off[2]}
              << ")";
        }
        // Sunlit side: in no building's shadow.
        const CsfPoint lit{m.x - share * b.offset.x, m.y - share * b.offset.y};
        bool in_shadow = false;
        for (const CsfBuilding& other : buildings) {
          in_shadow = in_shadow || Within(other.shadow, lit, kCsfGroundMargin);
        }
        if (!in_shadow && open_ground(lit) && Screen(lit, buildings, &x, &y) && !sky(x, y)) {
          ++lit_samples;
          const uint8_t* on = pixel(fogless, x, y);
          const uint8_t* off = pixel(plain, x, y);
          for (int c = 0; c < 3; ++c) {
            EXPECT_LE(abs(int{on[c]} - int{off[c]}), kCsfLitTolerance)
                << "sunlit ground at (" << x << ", " << y << ") channel " << c;
          }
        }
      }
    }
  }
  EXPECT_GE(dark_samples, kCsfMinSamples);
  EXPECT_GE(lit_samples, kCsfMinSamples);
}

}  // namespace
