/*
 * Checks how LodDistanceControler sorts boxes into detail levels 0 (near), 1 and 2 (far) for each
 * set index. A test configures entries, calls UpdateDistances with a camera and a triple of
 * elevation, zoom and start row, then reads GetResult or GetLevel. GetLevel depends on the last
 * UpdateDistances, so that call has to come first.
 */
#include "map_base/core/layout/lod_distance_controler.h"

#include <gtest/gtest.h>

#include "render/math/camera.h"

namespace {

// A camera over the ground plane z = 0, tilted, looking along +y.
class TiltedCamera {
 public:
  // The eye is 500 units from the origin and looks down at about 37 degrees. The elevation handed
  // to UpdateDistances is a separate number that the tests vary without moving this camera.
  TiltedCamera() {
    camera.LookAt(vitrel::Vector3f(0.0f, -400.0f, 300.0f), vitrel::Vector3f(0.0f, 0.0f, 0.0f),
                  vitrel::Vector3f(0.0f, 0.0f, 1.0f));
    camera.SetPerspective(0.9f, 800.0f / 600.0f, 1.0f, 100000.0f);
    vitrel::CameraViewport viewport;
    viewport.width = 800;
    viewport.height = 600;
    camera.SetViewport(viewport);
    // Comes after the pose, projection and viewport are set, so that the matrices reflect all
    // three.
    camera.UpdateMatrices();
  }
  vitrel::Camera camera;
};

// A small box whose centre lies `distance` from the camera's local origin.
void BoxAt(double distance, vitrel::Vector3d* min, vitrel::Vector3d* max) {
  *min = vitrel::Vector3d(-0.5, distance - 0.5, -0.5);
  *max = vitrel::Vector3d(0.5, distance + 0.5, 0.5);
}

maco::LodDistanceEntry Entry(uint8_t set, float elevation) {
  maco::LodDistanceEntry entry;
  entry.enabled = 1;
  entry.set_index = set;
  // The near fraction is the larger one: a greater row on the screen gives a smaller distance.
  entry.near_fraction = 0.3f;
  entry.far_fraction = 0.15f;
  entry.min_elevation_degrees = elevation;
  entry.min_zoom = 16.0f;
  entry.max_zoom = 19.0f;
  return entry;
}

TEST(LodDistanceControlerTest, WithoutEntriesEveryBoxIsNearExceptSetZeroUpToZoomSixteen) {
  TiltedCamera view;
  maco::LodDistanceControler lod;
  vitrel::Vector3d min;
  vitrel::Vector3d max;
  BoxAt(100000.0, &min, &max);
  lod.UpdateDistances(&view.camera, {60.0f, 17.0f, 0.0f});
  EXPECT_FALSE(lod.IsUpdatesEnabled());
  EXPECT_EQ(0, lod.GetLevel(min, max, 0));
  EXPECT_EQ(0, lod.GetLevel(min, max, 1));
  // Zoom 16 itself still counts as "up to sixteen", and only set 0 changes.
  lod.UpdateDistances(&view.camera, {60.0f, 16.0f, 0.0f});
  EXPECT_EQ(1, lod.GetLevel(min, max, 0));
  EXPECT_EQ(0, lod.GetLevel(min, max, 1));
  EXPECT_EQ(0, lod.GetLevel(min, max, 2));
}

TEST(LodDistanceControlerTest, BoxesFallIntoTheLevelsOfTheirDistance) {
  TiltedCamera view;
  maco::LodDistanceControler lod;
  lod.Configure({Entry(1, 40.0f)});
  EXPECT_TRUE(lod.IsDirty());
  lod.UpdateDistances(&view.camera, {50.0f, 17.0f, 0.0f});
  EXPECT_FALSE(lod.IsDirty());
  const maco::LodDistanceResult& result = lod.GetResult(1);
  ASSERT_EQ(1, result.active);
  EXPECT_EQ(0, lod.GetResult(0).active);
  // Rows shrink by 10 % per level above 15: s = 0.8 at zoom 17.
  EXPECT_FLOAT_EQ(0.8f * 0.3f * 600.0f, result.near_row);
  // With 1 - 0.1 * (17 - 15) = 0.8 and a viewport height of 600, the near row is 144 and the far
  // row 72.
  EXPECT_FLOAT_EQ(0.8f * 0.15f * 600.0f, result.far_row);
  // Fatal checks, because the case distances below are built from these two values.
  ASSERT_GT(result.near_distance, 0.0f);
  ASSERT_GT(result.far_distance, result.near_distance);

  const double near = result.near_distance;
  const double far = result.far_distance;
  struct Case {
    double distance;
    int32_t level;
  } cases[] = {{near * 0.5, 0}, {(near + far) / 2.0, 1}, {far * 2.0, 2}};
  for (const Case& c : cases) {
    vitrel::Vector3d min;
    vitrel::Vector3d max;
    BoxAt(c.distance, &min, &max);
    EXPECT_EQ(c.level, lod.GetLevel(min, max, 1)) << c.distance;
  }
  // The half diagonal is taken off: a large box just beyond the far
  // distance is nearer by its size.
  vitrel::Vector3d min(-50.0, far + 10.0 - 50.0, -50.0);
  // Half the diagonal of this 100-unit cube is about 86.6, so its distance counts as far + 10 -
  // 86.6, which is below far.
  vitrel::Vector3d max(50.0, far + 10.0 + 50.0, 50.0);
  EXPECT_EQ(1, lod.GetLevel(min, max, 1));
}

TEST(LodDistanceControlerTest, ALowElevationOrAZoomOutsideTheRangeLeavesTheSetInactive) {
  TiltedCamera view;
  maco::LodDistanceControler lod;
  lod.Configure({Entry(0, 40.0f), Entry(1, 40.0f), Entry(5, 0.0f)});
  lod.UpdateDistances(&view.camera, {39.0f, 17.0f, 0.0f});
  EXPECT_EQ(0, lod.GetResult(0).active);
  EXPECT_EQ(0, lod.GetResult(1).active);
  lod.UpdateDistances(&view.camera, {40.0f, 19.5f, 0.0f});
  EXPECT_EQ(0, lod.GetResult(1).active);
  // Elevation 40 and zoom 19 both sit exactly on their limits, which are inclusive.
  lod.UpdateDistances(&view.camera, {40.0f, 19.0f, 0.0f});
  EXPECT_EQ(1, lod.GetResult(1).active);
  vitrel::Vector3d min;
  vitrel::Vector3d max;
  BoxAt(1e7, &min, &max);
  EXPECT_EQ(2, lod.GetLevel(min, max, 0));
}

TEST(LodDistanceControlerTest, DistancesAreKeptUntilTheCameraMovesOrTheViewportIsMarked) {
  TiltedCamera view;
  maco::LodDistanceControler lod;
  lod.Configure({Entry(1, 40.0f)});
  lod.UpdateDistances(&view.camera, {50.0f, 17.0f, 0.0f});
  const float near = lod.GetResult(1).near_distance;
  // A higher start row with an unchanged camera changes nothing...
  lod.UpdateDistances(&view.camera, {50.0f, 17.0f, 300.0f});
  EXPECT_FLOAT_EQ(near, lod.GetResult(1).near_distance);
  // ...until the viewport is marked.
  lod.MarkDirty();
  // Same arguments as the call before; only the mark makes the new start row count.
  lod.UpdateDistances(&view.camera, {50.0f, 17.0f, 300.0f});
  EXPECT_FLOAT_EQ(300.0f, lod.GetResult(1).start_row);
  EXPECT_NE(near, lod.GetResult(1).near_distance);
}

}  // namespace
