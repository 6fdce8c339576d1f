/*
 * Checks that the light handles turn geographic and metric input into the units of the light they
 * wrap, and that handles made from a light list are filed in that list and its grid. The first
 * test sets a free-standing spot light and reads each value back from its light object. The second
 * files a point and a spot light in one grid, moves the point light and counts the lights per
 * cell.
 */
#include "map_base/pick/model_lights.h"

#include <math.h>

#include "gtest/gtest.h"
#include "qtk/geo_converter.h"

namespace maco {
namespace {

TEST(ModelLightsTest, UnitsAreConvertedIntoTheLightsOwn) {
  auto spot = std::make_unique<SpotLightImp>();
  vitrel::LightObj* light = spot->GetLight();
  EXPECT_EQ(light->GetKind(), vitrel::kLightSpot);

  spot->SetColorBytes(255, 255, 255);
  // A byte is multiplied by 0.00392, not divided by 255, so full white gives 0.9996 and stays just
  // below 1.
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(light->GetColor()[i], 0.9996f);
  EXPECT_NE(light->GetDirty() & vitrel::kLightDirtyColor, 0u);
  spot->SetColorBytes(0, 128, 1);
  EXPECT_FLOAT_EQ(light->GetColor()[1], 128 * 0.00392f);
  EXPECT_FLOAT_EQ(light->GetColor()[2], 0.00392f);

  // Height 10 m is 66 whole world units; x and y stay.
  spot->SetPosition(GeoPoint3{116.39, 39.9, 0.0});
  const double x = light->GetWorldPosition()[0];
  const double y = light->GetWorldPosition()[1];
  spot->SetHeight(10.0);
  EXPECT_EQ(light->GetWorldPosition()[0], x);
  EXPECT_EQ(light->GetWorldPosition()[1], y);
  // 10 * 6.698324 is 66.98; the fraction is dropped, not rounded up to 67.
  EXPECT_EQ(light->GetWorldPosition()[2], 66.0);
  EXPECT_NE(light->GetDirty() & vitrel::kLightDirtyPosition, 0u);
  double ex = 0.0, ey = 0.0, ez = 0.0;
  veld::LonLatToP20(116.39, 39.9, 0.0, 20, ex, ey, ez);
  EXPECT_EQ(x, ex);
  EXPECT_EQ(y, ey);

  spot->SetRange(10.0f);
  // Unlike the height, the range keeps its fraction: the inverse is 1 / 66.98324.
  EXPECT_FLOAT_EQ(light->GetInvRange(), 1.0f / static_cast<float>(10.0 * 6.698324));
  spot->SetRange(0.0f);
  EXPECT_TRUE(isinf(light->GetInvRange()));

  spot->SetConeAngle(60.0f);
  // The cosine is that of the whole angle, cos 60 = 0.5; half the angle would give 0.866.
  EXPECT_NEAR(light->GetConeCosine(), 0.5f, 1e-6f);
  spot->SetDirection(0.0f, 3.0f, 4.0f);
  EXPECT_FLOAT_EQ(light->GetDirection()[1], 0.6f);
  EXPECT_FLOAT_EQ(light->GetDirection()[2], 0.8f);

  EXPECT_FALSE(spot->IsVisible());
  spot->Show();
  EXPECT_TRUE(spot->IsVisible());
  spot->Hide();
  EXPECT_FALSE(spot->IsVisible());
}

TEST(ModelLightsTest, HandlesJoinTheLightListAndMoveBetweenGridCells) {
  // Declared before the list that points to it, so the grid is destroyed after the list.
  vitrel::LightGrid grid;
  vitrel::LightList lights(true, &grid);
  std::unique_ptr<PointLightImp> point = PointLightImp::Create(&lights);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->GetLight()->GetKind(), vitrel::kLightPoint);
  EXPECT_EQ(lights.FindById(point->GetLight()->GetId()), point->GetLight());
  std::unique_ptr<SpotLightImp> spot = SpotLightImp::Create(&lights);
  ASSERT_NE(spot, nullptr);
  EXPECT_NE(spot->GetLight()->GetId(), point->GetLight()->GetId());
  EXPECT_EQ(lights.Size(), 2u);
  EXPECT_EQ(PointLightImp::Create(nullptr), nullptr);

  // Both are filed in the grid cell of their position. Within one cell
  // the grid is untouched; across a border the light moves.
  const uint64_t origin_cell = vitrel::LightGrid::CellKey(0.0, 0.0);
  ASSERT_EQ(grid.CountAt(origin_cell), 2u);
  vitrel::LightObj* light = point->GetLight();
  light->SetWorldPosition(100.0, 100.0, 0.0);
  point->SetHeight(10.0);
  EXPECT_EQ(grid.CountAt(origin_cell), 2u);
  light->SetWorldPosition(6000.0, 100.0, 66.0);
  point->SetHeight(20.0);
  EXPECT_EQ(grid.CountAt(origin_cell), 1u);
  EXPECT_EQ(grid.CountAt(vitrel::LightGrid::CellKey(6000.0, 100.0)), 1u);
  // 20 * 6.698324 is 133.97, cut to 133; it replaces the 66 set just before.
  EXPECT_EQ(light->GetWorldPosition()[2], 133.0);
}

}  // namespace
}  // namespace maco
