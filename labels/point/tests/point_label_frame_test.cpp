#include "labels/point/point_label_frame.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "glyph/label_base/label_screen_projector.h"
#include "render/math/camera.h"

namespace {

TEST(PointLabelFrameTest, ZoomWindowLaysOutUpToTwoLevelsOutside) {
  struct Case {
    float zoom;
    float minZoom;
    float maxZoom;
    bool laidOut;
  };
  const Case cases[] = {
      {13.5f, 15.0f, 20.0f, true},
      {12.9f, 15.0f, 20.0f, false},
      {13.0f, 15.0f, 20.0f, false},
      {16.0f, 15.0f, 20.0f, true},
      {21.9f, 15.0f, 20.0f, true},
      {22.0f, 15.0f, 20.0f, false},
      // A minimum of 3 counts as 1: zoom 1 would be two levels below 3.
      {1.0f, 3.0f, 20.0f, true},
      {1.0f, 3.001f, 20.0f, false},
      // A minimum of 3.5 is taken as it is.
      {1.4f, 3.5f, 20.0f, false},
      {1.6f, 3.5f, 20.0f, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.laidOut, veld::IsWithinLayoutZoom(c.zoom, c.minZoom, c.maxZoom))
        << "zoom " << c.zoom << " window " << c.minZoom << ".." << c.maxZoom;
  }
}

TEST(PointLabelFrameTest, OcclusionAnswersCombine) {
  using veld::CombineOcclusionAnswers;
  EXPECT_EQ(veld::kOcclusionVisible, CombineOcclusionAnswers(1, 2));
  EXPECT_EQ(veld::kOcclusionVisible, CombineOcclusionAnswers(2, 1));
  EXPECT_EQ(veld::kOcclusionVisible, CombineOcclusionAnswers(0, 1));
  EXPECT_EQ(veld::kOcclusionHidden, CombineOcclusionAnswers(2, 0));
  EXPECT_EQ(veld::kOcclusionHidden, CombineOcclusionAnswers(0, 2));
  EXPECT_EQ(veld::kOcclusionNone, CombineOcclusionAnswers(0, 3));
}

TEST(PointLabelFrameTest, OcclusionFirstResultAtOnceLaterChangeNeedsFourInARow) {
  veld::OcclusionDebounce d;
  EXPECT_EQ(veld::kOcclusionNone, d.state);
  d.Feed(veld::kOcclusionVisible);
  EXPECT_EQ(veld::kOcclusionVisible, d.state);

  // One hidden result among visible ones changes nothing.
  d.Feed(veld::kOcclusionHidden);
  d.Feed(veld::kOcclusionVisible);
  EXPECT_EQ(veld::kOcclusionVisible, d.state);

  // Three hidden in a row change nothing, the fourth hides.
  const int32_t expected[] = {veld::kOcclusionVisible, veld::kOcclusionVisible, veld::kOcclusionVisible,
                              veld::kOcclusionHidden};
  for (int32_t e : expected) {
    d.Feed(veld::kOcclusionHidden);
    EXPECT_EQ(e, d.state);
  }
  // A visible result interrupting a run restarts the count.
  d.Feed(veld::kOcclusionVisible);
  d.Feed(veld::kOcclusionVisible);
  d.Feed(veld::kOcclusionVisible);
  d.Feed(veld::kOcclusionHidden);
  d.Feed(veld::kOcclusionVisible);
  d.Feed(veld::kOcclusionVisible);
  d.Feed(veld::kOcclusionVisible);
  EXPECT_EQ(veld::kOcclusionHidden, d.state);
  d.Feed(veld::kOcclusionVisible);
  EXPECT_EQ(veld::kOcclusionVisible, d.state);
}

TEST(PointLabelFrameTest, TopCullBand) {
  struct Case {
    veld::TopCullInputs in;
    float band;
  };
  const Case cases[] = {
      {{false, 2000.0f, 80.0f, 19.2f, 0.0f}, 420.0f},
      {{false, 1000.0f, 70.0f, 19.0f, 0.0f}, 160.0f},
      {{false, 1000.0f, 69.0f, 19.5f, 0.0f}, -5000.0f},
      {{false, 1000.0f, 75.0f, 18.5f, 0.0f}, 1000.0f * (0.14f + 0.05f)},
      {{false, 1000.0f, 60.0f, 17.0f, 0.0f}, 120.0f},
      {{false, 1000.0f, 50.0f, 16.0f, 0.0f}, 100.0f},
      {{false, 1000.0f, 80.0f, 15.9f, 0.0f}, -5000.0f},
      {{true, 2000.0f, 80.0f, 19.2f, 0.0f}, 0.0f},
      // A least band raises a lower band.
      {{false, 1000.0f, 50.0f, 16.0f, 200.0f}, 240.0f},
      {{false, 1000.0f, 10.0f, 12.0f, 200.0f}, 240.0f},
      {{false, 1000.0f, 80.0f, 19.2f, 200.0f}, 240.0f},
      {{false, 2000.0f, 80.0f, 19.2f, 200.0f}, 420.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.band, veld::ComputeLabelTopCullHeight(c.in), 1e-3f)
        << "zoom " << c.in.zoom << " elevation " << c.in.elevationDegrees;
  }
}

TEST(PointLabelFrameTest, HorizonLineFromZoom17) {
  struct Case {
    veld::TopCullInputs in;
    float line;
  };
  const Case cases[] = {
      {{false, 2000.0f, 80.0f, 19.2f, 0.0f}, 420.0f},
      {{false, 1000.0f, 75.0f, 18.5f, 0.0f}, 1000.0f * (0.14f + 0.05f)},
      {{false, 1000.0f, 60.0f, 17.0f, 0.0f}, 120.0f},
      {{false, 1000.0f, 59.0f, 17.5f, 0.0f}, -5000.0f},
      {{false, 1000.0f, 80.0f, 16.9f, 0.0f}, -5000.0f},    // the labels' band starts at 16
      {{false, 1000.0f, 10.0f, 12.0f, 200.0f}, -5000.0f},  // no least band
      {{true, 2000.0f, 80.0f, 19.2f, 0.0f}, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.line, veld::ComputeLabelHorizonLine(c.in), 1e-3f)
        << "zoom " << c.in.zoom << " elevation " << c.in.elevationDegrees;
  }
}

TEST(PointLabelFrameTest, PositionOverrideAndWorldCopies) {
  EXPECT_TRUE(veld::IsZeroPosition3D(0.00005, 0.0, 0.0));
  EXPECT_TRUE(veld::IsZeroPosition3D(0.0, -0.0001, 0.0));
  EXPECT_FALSE(veld::IsZeroPosition3D(0.0, 0.0, 0.0002));

  const double period = 268435456.0;
  EXPECT_DOUBLE_EQ(100.0, veld::NearestWorldCopyX(100.0, 0.0));
  EXPECT_DOUBLE_EQ(100.0 - period, veld::NearestWorldCopyX(100.0, -period + 50.0));
  EXPECT_DOUBLE_EQ(100.0 + period, veld::NearestWorldCopyX(100.0, period));
  // Just under half a period away stays, half a period away moves.
  EXPECT_DOUBLE_EQ(period / 2 - 1, veld::NearestWorldCopyX(period / 2 - 1, 0.0));
  EXPECT_DOUBLE_EQ(-period / 2, veld::NearestWorldCopyX(period / 2, 0.0));
}

// A camera 100 units above the ground looking straight down with a
// right-angled view over 200 x 200 pixels: one unit a pixel on the ground,
// two at height 50; y grows down the screen.
TEST(LabelScreenProjectorTest, WorldPointsOnTheCamerasScreen) {
  auto camera = vitrel::MakeSmart<vitrel::Camera>(1);
  vitrel::CameraViewport viewport;
  viewport.width = 200;
  viewport.height = 200;
  camera->SetViewport(viewport);
  camera->SetPerspective(static_cast<float>(M_PI) * 0.5f, 1.0f, 1.0f, 1000.0f);
  camera->LookAt(vitrel::Vector3f(0.0f, 0.0f, 100.0f), vitrel::Vector3f(0.0f, 0.0f, 0.0f),
                 vitrel::Vector3f(0.0f, 1.0f, 0.0f));
  camera->UpdateMatrices();
  const double period = 268435456.0;
  // Web Mercator metres of world units (10, 20, 50): the map's west edge
  // and north edge are at -H and +H metres.
  const double halfWorld = 20037508.342789285;
  const double metresPerUnit = 2.0 * halfWorld / period;
  struct Case {
    const char* what;
    double world[3];
    bool metres;
    bool nearestCopy;
    bool projects;
    float x, y;
  };
  const Case cases[] = {
      {"centre", {0.0, 0.0, 0.0}, false, false, true, 100.0f, 100.0f},
      {"on the ground", {10.0, 20.0, 0.0}, false, false, true, 110.0f, 80.0f},
      {"risen", {10.0, 20.0, 50.0}, false, false, true, 120.0f, 60.0f},
      {"a world further, brought back", {10.0 + period, 20.0, 0.0}, false, true, true, 110.0f, 80.0f},
      {"behind the eye", {0.0, 0.0, 150.0}, false, false, false, 0.0f, 0.0f},
      {"in metres",
       {10.0 * metresPerUnit - halfWorld, halfWorld - 20.0 * metresPerUnit, 50.0 * metresPerUnit},
       true,
       false,
       true,
       120.0f,
       60.0f},
      {"in metres, not a number", {NAN, 0.0, 0.0}, true, false, false, 0.0f, 0.0f},
      {"not a number", {NAN, 0.0, 0.0}, false, false, false, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    float out[3] = {-1.0f, -1.0f, -1.0f};
    EXPECT_EQ(c.projects, veld::LabelScreenProjector::project(camera.Get(), c.world, out, c.metres, c.nearestCopy))
        << c.what;
    if (c.projects) {
      EXPECT_NEAR(c.x, out[0], 1e-2f) << c.what;
      EXPECT_NEAR(c.y, out[1], 1e-2f) << c.what;
    } else {
      EXPECT_EQ(-1.0f, out[0]) << c.what << ": a failed projection leaves the point alone";
    }
  }
  float out[3] = {-1.0f, -1.0f, -1.0f};
  const double world[3] = {0.0, 0.0, 0.0};
  EXPECT_FALSE(veld::LabelScreenProjector::project(nullptr, world, out, false, false));
  // Without the copy a point a world away lies far off the screen.
  const double far[3] = {10.0 + period, 20.0, 0.0};
  ASSERT_TRUE(veld::LabelScreenProjector::project(camera.Get(), far, out, false, false));
  EXPECT_GT(out[0], 1e6f);
}

// The Mercator plane's centre, corners and heights in world units; one
// metre of height is the engine's metre factor (about 6.698 units).
TEST(LabelScreenProjectorTest, MercatorMetresInWorldUnits) {
  const double h = 20037508.342789285;
  struct Case {
    double metres[3];
    double world[3];
  };
  const Case cases[] = {
      {{0.0, 0.0, 0.0}, {134217728.0, 134217728.0, 0.0}},
      {{-h, h, 0.0}, {0.0, 0.0, 0.0}},
      {{h, -h, 0.0}, {268435456.0, 268435456.0, 0.0}},
      {{0.0, 0.0, 1.0}, {134217728.0, 134217728.0, 6.6983242478998}},
      {{1000.0, -1000.0, 0.0}, {134217728.0 + 6698.3242478998, 134217728.0 + 6698.3242478998, 0.0}},
  };
  for (const Case& c : cases) {
    double world[3] = {-1.0, -1.0, -1.0};
    veld::MercatorMetresToWorld(c.metres, world);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.world[i], world[i], 1e-6) << c.metres[0] << "," << c.metres[1];
  }
}

}  // namespace
