// The fixture city's buildings drawn by a map view through its real path at
// a pitch of 60 degrees: the building scene's culls make the building grids
// of level 15, their tiles come from the loopback tile server, the building
// layer expands them into batch meshes on the view's pool, the render side
// makes their buffers, the building tile layout node lays them out with the
// building effect of the view's pipeline level, and the view's pipeline
// draws them over the base map into a 512 x 512 headless surface.
//
// The frame is compared with a checked-in reference (channel tolerance 8, at
// most 1 % of the pixels differing; a diff image is written next to the
// test binary on failure; with ENGINE_UPDATE_REFERENCE_IMAGES set the frame
// replaces the reference), and, independently of the reference, the pixels
// where the map state's conversion puts a known building's roof and its
// wall facing the camera have the hue of the building style's roof and wall
// colours (the light only scales them).
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "map_base/buildings/building_grid.h"
#include "map_base/buildings/building_plugin.h"
#include "map_base/buildings/building_scene_constants.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_modules/framework/view_framework/city/tests/city_reference_support.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"

namespace {

using cityview::CityView;

constexpr int32_t kBuildingsSide = 512;
constexpr auto kBuildingsViewBound = std::chrono::seconds(240);
constexpr auto kBuildingsViewPause = std::chrono::milliseconds(1);
// Frames drawn after everything is settled, so that the light blocks and
// the fades have reached the render side.
constexpr int kBuildingsCalmFrames = 4;
constexpr float kBuildingsZoom = 16.5f;
constexpr float kBuildingsPitch = 60.0f;
constexpr int32_t kBuildingsLevel = 15;
constexpr int kBuildingsChannelTolerance = 8;
constexpr double kBuildingsMaxDifferingShare = 0.01;
// Rows of the camera table (one per level) and what a device's
// configuration gives at every level: the steepest pitch, the field of view
// and the horizon distance (the configuration record's defaults for the
// last two). All three are set so that the frame does not depend on what
// an earlier view of the process left in the camera.
constexpr int32_t kBuildingsCameraLevels = 21;
constexpr float kBuildingsMaxPitch = 65.0f;
constexpr float kBuildingsFieldOfView = 60.0f;
constexpr float kBuildingsHorizonFar = 40.0f;
// World units per decimetre of building height.
constexpr double kBuildingsWorldPerDecimetre = 0.6698324;
// Share of a wall's height at which its pixel is sampled.
constexpr double kBuildingsWallSampleHeight = 0.6;
// Hue check: each channel over the sum, compared with the style colour's.
constexpr double kBuildingsChromaTolerance = 0.04;

struct Rgb {
  double r, g, b;
};

Rgb ArgbToRgb(uint32_t argb) {
  return {static_cast<double>((argb >> 16) & 0xFF), static_cast<double>((argb >> 8) & 0xFF),
          static_cast<double>(argb & 0xFF)};
}

// Whether `pixel` has the hue of `colour`: each channel's share of the sum
// within the tolerance.
bool SameHue(const uint8_t* pixel, const Rgb& colour, std::string* why) {
  const double ps = static_cast<double>(pixel[0]) + pixel[1] + pixel[2];
  const double cs = colour.r + colour.g + colour.b;
  char text[160];
  snprintf(text, sizeof text, "pixel (%d, %d, %d) against colour (%.0f, %.0f, %.0f)", pixel[0], pixel[1], pixel[2],
           colour.r, colour.g, colour.b);
  *why = text;
  if (ps <= 0.0 || cs <= 0.0) return false;
  return fabs(pixel[0] / ps - colour.r / cs) <= kBuildingsChromaTolerance &&
         fabs(pixel[1] / ps - colour.g / cs) <= kBuildingsChromaTolerance &&
         fabs(pixel[2] / ps - colour.b / cs) <= kBuildingsChromaTolerance;
}

class CityBuildingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_.SetMaxTileLevel(kBuildingsLevel);
    ASSERT_TRUE(view_.Open(kBuildingsSide, kBuildingsSide, 2, true)) << view_.error();
    view_.states()->SetBool(maco::kBoolStateShowBuilding, true);
    // The camera table a device's configuration gives the view.
    float table[kBuildingsCameraLevels][3] = {};
    for (auto& row : table) {
      row[0] = kBuildingsMaxPitch;
      row[1] = kBuildingsFieldOfView;
      row[2] = kBuildingsHorizonFar;
    }
    vitrel::Value cameras;
    ASSERT_TRUE(cameras.SetBytes(table, sizeof table, vitrel::kValueBytes));
    view_.states()->SetValue(vitrel::kValueStateCamerasPortrait, cameras);
  }
  void TearDown() override { view_.Close(); }

  template <typename Predicate>
  bool RunUntil(Predicate done) {
    const auto end = std::chrono::steady_clock::now() + kBuildingsViewBound;
    while (std::chrono::steady_clock::now() < end) {
      view_.Frame(false);
      view_.DrawFrame();
      if (done()) return true;
      std::this_thread::sleep_for(kBuildingsViewPause);
    }
    return done();
  }

  bool Settled() { return cityview::BuildingsSettled(view_); }

  // A point of the fixture city at height `z` where the view has it.
  vitrel::Vector3d ViewPoint(double x, double y, double z) {
    vitrel::Vector3d world;
    EXPECT_TRUE(cityview::CityPointInView(view_.anchor(), x, y, &world));
    world.z = z;
    return world;
  }

  CityView view_;
};

TEST_F(CityBuildingsTest, TheCitysBuildingsStandExtrudedInTheirStyleColoursAtPitchSixty) {
  const cityview::Anchor& anchor = view_.anchor();
  view_.Look(anchor.lon, anchor.lat, kBuildingsZoom);
  CZvMapCameraControl* camera = view_.camera();
  camera->setPitch(kBuildingsPitch);
  camera->recalculate();
  ASSERT_FLOAT_EQ(kBuildingsPitch, camera->param().pitch);
  view_.Frame(true);
  ASSERT_TRUE(RunUntil([this] { return Settled(); }));
  for (int i = 0; i < kBuildingsCalmFrames; ++i) {
    view_.Frame(false);
    view_.DrawFrame();
  }
  const std::vector<uint8_t> image = view_.ReadSurface();
  ASSERT_EQ(image.size(), static_cast<size_t>(kBuildingsSide) * kBuildingsSide * 4);

  cityview::ExpectMatchesReference(image, kBuildingsSide, "city_buildings_pitch60", kBuildingsChannelTolerance,
                                   kBuildingsMaxDifferingShare);

  // The known building: the rectangular one nearest the camera (its roof
  // centre lowest in the frame) whose roof centre and near wall the view
  // puts inside the frame; nothing stands between it and the camera.
  const bmd::FixtureCity city(cityview::kCitySeed);
  const maco::BuildingStyleRecord& style = maco::DefaultBuildingStyleTable().default_record;
  const Rgb roof_colour = ArgbToRgb(style.colors[1].argb);
  const Rgb wall_colour = ArgbToRgb(style.colors[0].argb);
  double best_y = -1.0;
  vitrel::Vector3f roof_at;
  vitrel::Vector3f wall_at;
  for (const bmd::FixtureCity::Building& building : city.buildings()) {
    if (building.footprint.size() != 4) continue;
    double lo[2] = {1e30, 1e30};
    double hi[2] = {-1e30, -1e30};
    for (const bmd::FixtureCity::Point& p : building.footprint) {
      lo[0] = std::min(lo[0], static_cast<double>(p.x));
      lo[1] = std::min(lo[1], static_cast<double>(p.y));
      hi[0] = std::max(hi[0], static_cast<double>(p.x));
      hi[1] = std::max(hi[1], static_cast<double>(p.y));
    }
    const double top = building.height_dm * kBuildingsWorldPerDecimetre;
    const double base = building.base_height_dm * kBuildingsWorldPerDecimetre;
    const double wall_z = base + kBuildingsWallSampleHeight * (top - base);
    const double cx = (lo[0] + hi[0]) / 2;
    vitrel::Vector3f roof;
    vitrel::Vector3f walls[2];
    if (!camera->worldToScreen(ViewPoint(cx, (lo[1] + hi[1]) / 2, top), roof) ||
        !camera->worldToScreen(ViewPoint(cx, lo[1], wall_z), walls[0]) ||
        !camera->worldToScreen(ViewPoint(cx, hi[1], wall_z), walls[1])) {
      continue;
    }
    if (roof.x < 0 || roof.x >= kBuildingsSide || roof.y <= best_y || roof.y >= kBuildingsSide) continue;
    // The wall facing the camera is the one drawn below the roof.
    const vitrel::Vector3f& near_wall = walls[0].y > walls[1].y ? walls[0] : walls[1];
    if (near_wall.y <= roof.y || near_wall.y >= kBuildingsSide || near_wall.x < 0 || near_wall.x >= kBuildingsSide) {
      continue;
    }
    best_y = roof.y;
    roof_at = roof;
    wall_at = near_wall;
  }
  ASSERT_GE(best_y, 0.0) << "no building of the city stands in the frame";
  const auto pixel = [&image](const vitrel::Vector3f& at) {
    return &image[(static_cast<size_t>(at.y) * kBuildingsSide + static_cast<size_t>(at.x)) * 4];
  };
  std::string why;
  EXPECT_TRUE(SameHue(pixel(roof_at), roof_colour, &why))
      << "roof at (" << roof_at.x << ", " << roof_at.y << "): " << why;
  EXPECT_TRUE(SameHue(pixel(wall_at), wall_colour, &why))
      << "wall at (" << wall_at.x << ", " << wall_at.y << "): " << why;
}

}  // namespace
