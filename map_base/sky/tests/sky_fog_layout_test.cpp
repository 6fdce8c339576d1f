// The fog layout's writes: which fog mode writes what, the records of the
// shown sky at the zoom, the fade from the previous sky's records, the
// clearing of what the frame before applied, and the fog plane's corners.
#include "map_base/sky/sky_fog_layout.h"

#include <gtest/gtest.h>
#include <math.h>

#include <limits>

#include "map_base/sky/tests/sky_test_source.h"
#include "render/framework/layout/layout_parameter.h"

namespace maco {
namespace {

using sky_test::FakeSkySource;
using sky_test::PitchedCamera;

SimpleFogRecord Simple(float factor, float opacity, int32_t texture, float start, float end) {
  SimpleFogRecord r;
  r.distanceFactor = factor;
  r.opacity = opacity;
  r.textureId = texture;
  r.zoomStart = start;
  r.zoomEnd = end;
  return r;
}

FullFogRecord Full(float red, float begin, float end, float minPitch, float maxPitch, float minLevel, float maxLevel) {
  FullFogRecord r;
  r.fogColor[0] = red;
  r.depthBegin = begin;
  r.depthEnd = end;
  r.minPitch = minPitch;
  r.maxPitch = maxPitch;
  r.minLevel = minLevel;
  r.maxLevel = maxLevel;
  return r;
}

class SkyFogLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_.fog.fogOn = true;
    source_.fog.fogMode = kFogModePlane;
    source_.frame.skyType = 2;
    source_.frame.zoom = 15.0f;
    source_.frame.pitchDegrees = 60.0f;
    source_.camera.fogDistanceScale = 2.0f;
    // Day: two zoom ranges with a gap; dusk: one range.
    source_.records.simple[1] = {Simple(0.2f, 0.4f, 11, 0.0f, 10.0f), Simple(0.6f, 0.8f, 12, 11.0f, 20.0f)};
    source_.records.simple[2] = {Simple(0.5f, 1.0f, 13, 0.0f, 20.0f)};
    source_.records.full[1] = {Full(0.2f, 10.0f, 100.0f, 30.0f, 80.0f, 0.0f, 20.0f)};
    source_.records.full[2] = {Full(0.6f, 30.0f, 300.0f, 0.0f, 90.0f, 0.0f, 20.0f)};
    source_.records.full[2][0].depthEnable = 0;
    source_.records.full[2][0].heightEnable = 1;
  }

  void Frame() {
    vitrel::LayoutParameter lp;
    layout_.Layout(&lp);
  }

  FakeSkySource source_;
  MapSkyFogLayout layout_{&source_};
};

TEST_F(SkyFogLayoutTest, PlaneModeTakesTheRecordOfTheZoomAndInterpolatesInAGap) {
  const struct {
    float zoom;
    float factor;
    float opacity;
    int32_t texture;
  } kCases[] = {
      {5.0f, 0.2f, 0.4f, 11},
      {15.0f, 0.6f, 0.8f, 12},
      // Halfway between the end 10 and the start 11; the texture is the
      // later record's.
      {10.5f, 0.4f, 0.6f, 12},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.zoom);
    source_.frame.zoom = c.zoom;
    Frame();
    EXPECT_TRUE(source_.fogOutput.fogPlane);
    EXPECT_NEAR(source_.fogOutput.distanceFactor, c.factor, 1e-5);
    EXPECT_NEAR(source_.fogOutput.opacity, c.opacity, 1e-5);
    EXPECT_EQ(source_.fogOutput.textureId, c.texture);
  }
  // Beyond the last record: no fog plane this frame.
  source_.frame.zoom = 21.0f;
  Frame();
  EXPECT_FALSE(source_.fogOutput.fogPlane);
  EXPECT_TRUE(source_.frameRequests.empty());
}

TEST_F(SkyFogLayoutTest, PlaneModeFadesFromThePreviousSkysRecord) {
  source_.frame.skyType = 3;
  source_.frame.previousSkyType = 2;
  source_.frame.mixProgress = 0.25f;
  Frame();
  // Day (0.6, 0.8) a quarter of the way to dusk (0.5, 1.0), dusk's texture.
  EXPECT_NEAR(source_.fogOutput.distanceFactor, 0.575f, 1e-5);
  EXPECT_NEAR(source_.fogOutput.opacity, 0.85f, 1e-5);
  EXPECT_EQ(source_.fogOutput.textureId, 13);
  EXPECT_EQ(source_.frameRequests, std::vector<int32_t>{kFogFadeRenderReason});

  const struct {
    const char* name;
    int32_t previous;
    float progress;
    int32_t override;
  } kWithoutFade[] = {
      {"fade done", 2, 1.0f, 0},
      {"previous sky without records", 4, 0.25f, 0},
      {"no previous sky", 0, 0.25f, 0},
      {"override shows its own sky", 2, 0.25f, 3},
  };
  for (const auto& c : kWithoutFade) {
    SCOPED_TRACE(c.name);
    source_.frameRequests.clear();
    source_.frame.previousSkyType = c.previous;
    source_.frame.mixProgress = c.progress;
    source_.frame.skyOverride = c.override;
    Frame();
    EXPECT_NEAR(source_.fogOutput.distanceFactor, 0.5f, 1e-6);
    EXPECT_NEAR(source_.fogOutput.opacity, 1.0f, 1e-6);
    EXPECT_TRUE(source_.frameRequests.empty());
  }
}

TEST_F(SkyFogLayoutTest, FullModeWritesTheFogBlockWithinThePitchRange) {
  source_.fog.fogMode = kFogModeFull;
  Frame();
  const vitrel::FogBlockData& fog = source_.fogOutput.fog;
  EXPECT_FLOAT_EQ(fog.fog_color_enabled[0], 0.2f);
  EXPECT_FLOAT_EQ(fog.fog_color_enabled[1], 0.6f);
  EXPECT_FLOAT_EQ(fog.fog_color_enabled[3], 1.0f);
  EXPECT_FLOAT_EQ(fog.fog_sun_color_amount[0], 1.0f);
  EXPECT_FLOAT_EQ(fog.fog_depth_enabled, 1.0f);
  // The depth range is scaled by the camera's fog distance scale.
  EXPECT_FLOAT_EQ(fog.fog_depth_begin, 20.0f);
  EXPECT_FLOAT_EQ(fog.fog_depth_end, 200.0f);
  EXPECT_FLOAT_EQ(fog.fog_height_max, 10.0f);
  EXPECT_FALSE(source_.fogOutput.fogPlane);
  EXPECT_TRUE(layout_.IsApplied());

  // Below the day record's pitch range the next frame clears the switches
  // and applies nothing.
  source_.frame.pitchDegrees = 20.0f;
  Frame();
  EXPECT_FLOAT_EQ(fog.fog_color_enabled[3], 0.0f);
  EXPECT_FLOAT_EQ(fog.fog_depth_enabled, 0.0f);
  EXPECT_FLOAT_EQ(fog.fog_height_enabled, 0.0f);
  EXPECT_FALSE(layout_.IsApplied());
}

TEST_F(SkyFogLayoutTest, FullModeMixesThePreviousSkysRecordBySwitchesOfTheNewOne) {
  source_.fog.fogMode = kFogModeFull;
  source_.frame.skyType = 3;
  source_.frame.previousSkyType = 2;
  source_.frame.mixProgress = 0.5f;
  Frame();
  const vitrel::FogBlockData& fog = source_.fogOutput.fog;
  EXPECT_FLOAT_EQ(fog.fog_color_enabled[0], 0.4f);
  EXPECT_FLOAT_EQ(fog.fog_depth_begin, 40.0f);
  EXPECT_FLOAT_EQ(fog.fog_depth_end, 400.0f);
  // Dusk's switches: height fog only.
  EXPECT_FLOAT_EQ(fog.fog_depth_enabled, 0.0f);
  EXPECT_FLOAT_EQ(fog.fog_height_enabled, 1.0f);
  EXPECT_FLOAT_EQ(fog.fog_color_enabled[3], 1.0f);
  EXPECT_EQ(source_.frameRequests, std::vector<int32_t>{kFogFadeRenderReason});

  // At full progress dusk alone, and no further frame.
  source_.frameRequests.clear();
  source_.frame.mixProgress = 1.0f;
  Frame();
  EXPECT_FLOAT_EQ(fog.fog_color_enabled[0], 0.6f);
  EXPECT_FLOAT_EQ(fog.fog_depth_begin, 60.0f);
  EXPECT_TRUE(source_.frameRequests.empty());
}

TEST_F(SkyFogLayoutTest, DefaultFogTakesItsColourAndPitchRange) {
  source_.fog.fogMode = -1;
  source_.fog.defaultFogMode = kFogModeFull;
  source_.fog.useDefaultFog = true;
  const float colour[4] = {0.1f, 0.2f, 0.3f, 1.0f};
  for (int n = 0; n < 4; ++n) source_.fog.defaultFogColor[n] = colour[n];
  source_.records.defaults = {Full(0.9f, 1.0f, 2.0f, 50.0f, 90.0f, 0.0f, 20.0f)};
  Frame();
  const vitrel::FogBlockData& fog = source_.fogOutput.fog;
  EXPECT_FLOAT_EQ(fog.fog_color_enabled[0], 0.1f);
  EXPECT_FLOAT_EQ(fog.fog_color_enabled[2], 0.3f);
  EXPECT_FLOAT_EQ(fog.fog_depth_end, 4.0f);
  source_.frame.pitchDegrees = 40.0f;
  Frame();
  EXPECT_FLOAT_EQ(fog.fog_depth_enabled, 0.0f);
}

// What switches the fog off: the fog bit, a source without fog inputs and
// the modes other than 1 and 2 all leave the fog plane and the switches
// off, whatever the frame before applied.
TEST_F(SkyFogLayoutTest, WithoutFogTheSwitchesAreCleared) {
  const struct {
    const char* name;
    void (*change)(FakeSkySource*);
  } kCases[] = {
      {"fog bit off", [](FakeSkySource* s) { s->fog.fogOn = false; }},
      {"no fog inputs", [](FakeSkySource* s) { s->hasFog = false; }},
      {"mode 0", [](FakeSkySource* s) { s->fog.fogMode = 0; }},
      {"mode 3", [](FakeSkySource* s) { s->fog.fogMode = 3; }},
      {"default mode 0", [](FakeSkySource* s) { s->fog.fogMode = -1; }},
      {"sky type 0", [](FakeSkySource* s) { s->frame.skyType = 0; }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeSkySource saved = source_;
    for (int32_t mode : {kFogModePlane, kFogModeFull}) {
      source_.fog.fogMode = mode;
      Frame();
      ASSERT_TRUE(source_.fogOutput.fogPlane || source_.fogOutput.fog.fog_depth_enabled == 1.0f);
      c.change(&source_);
      Frame();
      EXPECT_FALSE(source_.fogOutput.fogPlane);
      EXPECT_FLOAT_EQ(source_.fogOutput.fog.fog_color_enabled[3], 0.0f);
      EXPECT_FLOAT_EQ(source_.fogOutput.fog.fog_depth_enabled, 0.0f);
      EXPECT_FLOAT_EQ(source_.fogOutput.fog.fog_height_enabled, 0.0f);
      source_ = saved;
    }
  }
}

// The map configuration's fog is the view's fog while no sky fog mode is
// chosen, its depth range scaled by the camera's fog distance scale (2
// here) as the style's is; the fog bit and the sky fog modes take it off
// again.
TEST_F(SkyFogLayoutTest, TheConfiguredFogStandsWithoutASkyFogMode) {
  vitrel::FogBlockData configured;
  configured.fog_color_enabled[0] = 0.67f;
  configured.fog_color_enabled[3] = 1.0f;
  configured.fog_depth_enabled = 1.0f;
  configured.fog_depth_begin = 16000.0f;
  configured.fog_depth_end = 30000.0f;
  source_.fog.configuredFog = &configured;
  const struct {
    const char* name;
    bool fogOn;
    int32_t mode;
    int32_t defaultMode;
    // Expected: the configured fog's depth range scaled (32000 to 60000),
    // or the full record's scaled one (20 to 200), or 0 with the switches
    // off.
    float depthBegin;
    float depthEnd;
    bool on;
  } kCases[] = {
      {"mode 0", true, 0, 0, 32000.0f, 60000.0f, true},
      {"default mode 0", true, -1, 0, 32000.0f, 60000.0f, true},
      {"unknown mode 3", true, 3, 0, 32000.0f, 60000.0f, true},
      {"the style's fog pass", true, kFogModeFull, 0, 20.0f, 200.0f, true},
      {"default mode: the style's fog pass", true, -1, kFogModeFull, 20.0f, 200.0f, true},
      {"fog bit off", false, 0, 0, 0.0f, 0.0f, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    source_.fogOutput = SkyFogOutput();
    source_.fog.fogOn = c.fogOn;
    source_.fog.fogMode = c.mode;
    source_.fog.defaultFogMode = c.defaultMode;
    Frame();
    Frame();
    const vitrel::FogBlockData& fog = source_.fogOutput.fog;
    EXPECT_FLOAT_EQ(fog.fog_color_enabled[3], c.on ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(fog.fog_depth_enabled, c.on ? 1.0f : 0.0f);
    if (c.on) {
      EXPECT_FLOAT_EQ(fog.fog_depth_begin, c.depthBegin);
      EXPECT_FLOAT_EQ(fog.fog_depth_end, c.depthEnd);
    }
    // The configuration's own record keeps its values.
    EXPECT_FLOAT_EQ(configured.fog_depth_begin, 16000.0f);
  }
  // The fog plane mode takes the configured fog off.
  source_.fog.fogOn = true;
  source_.fog.fogMode = 0;
  Frame();
  ASSERT_FLOAT_EQ(source_.fogOutput.fog.fog_depth_enabled, 1.0f);
  source_.fog.fogMode = kFogModePlane;
  Frame();
  EXPECT_TRUE(source_.fogOutput.fogPlane);
  EXPECT_FLOAT_EQ(source_.fogOutput.fog.fog_color_enabled[3], 0.0f);
  EXPECT_FLOAT_EQ(source_.fogOutput.fog.fog_depth_enabled, 0.0f);
}

TEST(FogPlaneTest, StandsUprightOnTheFrustumSidesBetweenFarPointAndEye) {
  const SkyCameraFrame camera = PitchedCamera();
  float v[20];
  ASSERT_TRUE(ComputeFogPlane(camera, 0.3f, v));
  // The placement point is 0.3 x 300 from the far point towards the eye.
  const double toEye[3] = {camera.eye[0] - 0.0, camera.eye[1] - 300.0, camera.eye[2] - 0.0};
  const double length = sqrt(toEye[0] * toEye[0] + toEye[1] * toEye[1] + toEye[2] * toEye[2]);
  const double placement[3] = {90.0 * toEye[0] / length, 300.0 + 90.0 * toEye[1] / length, 90.0 * toEye[2] / length};
  // Lower right (1, 1), lower left (0, 1), upper right (1, 0), upper left
  // (0, 0); the lower edge runs along the camera's right through the
  // placement point.
  const float uv[8] = {1, 1, 0, 1, 1, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i * 5 + 3], uv[i * 2]) << i;
    EXPECT_FLOAT_EQ(v[i * 5 + 4], uv[i * 2 + 1]) << i;
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(v[i * 5 + 1], placement[1], 1e-3) << i;
    EXPECT_NEAR(v[i * 5 + 2], placement[2], 1e-3) << i;
  }
  EXPECT_GT(v[0], 0.0f);
  EXPECT_NEAR(v[0], -v[5], 1e-3);
  // The right corner lies on the right side plane: as far right of the
  // view axis as the frustum is wide at its depth.
  const double depth = (v[1] - camera.eye[1]) * camera.forward[1] + (v[2] - camera.eye[2]) * camera.forward[2];
  EXPECT_NEAR(v[0], depth * tan(3.14159265 / 8.0), 1e-2);
  const float width = v[0] - v[5];
  for (int i = 2; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i * 5], v[(i - 2) * 5]) << i;
    EXPECT_FLOAT_EQ(v[i * 5 + 1], v[(i - 2) * 5 + 1]) << i;
    EXPECT_NEAR(v[i * 5 + 2], v[(i - 2) * 5 + 2] + width, 1e-3) << i;
  }
}

TEST(FogPlaneTest, DegenerateCamerasGiveNoPlane) {
  const struct {
    const char* name;
    void (*change)(SkyCameraFrame*);
  } kCases[] = {
      {"no forward direction", [](SkyCameraFrame* c) { c->forward[0] = c->forward[1] = c->forward[2] = 0.0f; }},
      {"eye on the far point",
       [](SkyCameraFrame* c) {
         for (int n = 0; n < 3; ++n) c->farPoint[n] = c->eye[n];
       }},
      {"collapsed left side",
       [](SkyCameraFrame* c) {
         for (int n = 0; n < 3; ++n) c->frustum[2][n] = c->frustum[1][n];
       }},
      // A left side in the plane y = 50, which the line along x never meets.
      {"line parallel to the left side",
       [](SkyCameraFrame* c) {
         const float side[3][3] = {{-10, 50, 10}, {-10, 50, -10}, {20, 50, 10}};
         const int corner[3] = {1, 2, 5};
         for (int i = 0; i < 3; ++i) {
           for (int n = 0; n < 3; ++n) c->frustum[corner[i]][n] = side[i][n];
         }
         c->right[0] = 1.0f;
         c->right[1] = c->right[2] = 0.0f;
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SkyCameraFrame camera = PitchedCamera();
    c.change(&camera);
    float v[20] = {};
    EXPECT_FALSE(ComputeFogPlane(camera, 0.3f, v));
  }
}

// The camera's fog distance scale grows with its distance from the map
// centre; a distance that is no distance leaves the fog unscaled.
TEST(SkyFogDistanceScaleTest, FollowsTheCameraDistance) {
  const struct {
    double distance;
    float scale;
  } kCases[] = {
      {kFogReferenceCameraDistance, 1.0f},
      {4.0 * kFogReferenceCameraDistance, 4.0f},
      {0.25 * kFogReferenceCameraDistance, 0.25f},
      {0.0, 1.0f},
      {-100.0, 1.0f},
      {std::numeric_limits<double>::infinity(), 1.0f},
      {std::numeric_limits<double>::quiet_NaN(), 1.0f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.distance);
    EXPECT_FLOAT_EQ(FogDistanceScaleOf(c.distance), c.scale);
  }
}

}  // namespace
}  // namespace maco
