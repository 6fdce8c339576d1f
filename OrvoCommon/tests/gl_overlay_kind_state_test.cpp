// What the least forms of the heat map, grid, mass-point, model,
// building and particle kinds keep of what they are given, and the queries
// they answer over it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "OrvoCommon/gl_heat_map_overlays.h"
#include "OrvoCommon/gl_line_overlays.h"
#include "OrvoCommon/gl_model_overlays.h"
#include "OrvoCommon/gl_multi_point_overlay.h"
#include "OrvoCommon/gl_particle_overlay.h"
#include "OrvoCommon/gl_shape_kinds.h"

namespace {

TEST(GLHeatMapOverlayTest, QueryItemGathersThePointsInReachOfItsSize) {
  GLHeatMapOptions options;
  GLHeatMapOverlay heat;
  heat.SetOptions(&options);
  // No points: an empty item list, not a missing result.
  ASSERT_NE(nullptr, heat.QueryItem(0.0, 0.0));
  EXPECT_TRUE(heat.QueryItem(0.0, 0.0)->items.empty());

  const double points[] = {100.0, 100.0, 1.0, 110.0, 100.0, 3.0, 400.0, 400.0, 5.0};
  options.SetPoints(points, 3, true);
  EXPECT_EQ(100.0, options.GetBounds().left);
  EXPECT_EQ(300.0, options.GetBounds().width);
  heat.SetSize(20.0);
  heat.SetZoomRange(19.0f, 3.0f);  // one zoom up: 2 units per pixel
  EXPECT_EQ(40.0, heat.ItemRadius());

  auto found = heat.QueryItem(105.0, 100.0);
  ASSERT_EQ(1u, found->items.size());
  const HeatMapItemRecord& item = found->items[0];
  EXPECT_EQ((std::vector<int32_t>{0, 1}), item.indexes);
  EXPECT_DOUBLE_EQ(4.0, item.intensity);
  EXPECT_DOUBLE_EQ(107.5, item.x);  // weighted by intensity
  EXPECT_TRUE(heat.QueryItem(250.0, 250.0)->items.empty());

  // Points set again replace the old ones; none leaves none.
  options.SetPoints(nullptr, 0, true);
  EXPECT_TRUE(heat.QueryItem(105.0, 100.0)->items.empty());
  GLHeatMapOverlay unbound;
  EXPECT_EQ(nullptr, unbound.QueryItem(0.0, 0.0));
}

TEST(GLHeatMapOverlayTest, SettersStoreAndRedrawOnlyOnChangeAndTypesOutsideTheThreeAreZero) {
  GLHeatMapOverlay heat;
  heat.SetGap(2.0f);
  const int64_t redraws = heat.RedrawRequests();
  heat.SetGap(2.0f);
  EXPECT_EQ(redraws, heat.RedrawRequests());
  for (int32_t type : {0, 1, 2, 3, -1}) {
    heat.SetType(type);
    EXPECT_EQ(type >= 0 && type <= 2 ? type : 0, heat.Type()) << type;
  }
}

TEST(GLHeatMapGridLayerOptionsTest, AllocateCellsMakesAZeroedTableOrNothingAndFreesTheOldOne) {
  GLHeatMapGridLayerOptions grid;
  grid.AllocateCells(0, 4);
  EXPECT_EQ(0, grid.CellCount());
  EXPECT_FALSE(grid.CellsChanged());
  grid.AllocateCells(3, 6);
  ASSERT_EQ(3, grid.CellCount());
  EXPECT_EQ(6, grid.CornersPerCell());
  for (const HeatMapGridCell& cell : grid.Cells()) {
    EXPECT_EQ(12u, cell.corners.size());
    for (double v : cell.corners) EXPECT_EQ(0.0, v);
  }
  EXPECT_TRUE(grid.CellsChanged());
  grid.SetUpdateFlags(uint64_t{1} << 32);
  EXPECT_EQ(0u, grid.StateFlags());
  EXPECT_EQ(1u, grid.ChangeFlags());

  // Held cells are freed first: nothing of the old table stays. Each cell
  // has room for its own corners; one given none has none.
  grid.Cells()[0].corners[0] = 5.0;
  grid.Cells()[0].cornerCount = 6;
  grid.Cells()[0].color = {1.0f, 1.0f, 1.0f, 1.0f};
  grid.AllocateCells(std::vector<int32_t>{4, 0, 6, 4});
  ASSERT_EQ(4, grid.CellCount());
  EXPECT_EQ(6, grid.CornersPerCell());
  const std::vector<size_t> room = {8, 0, 12, 8};
  for (size_t i = 0; i < room.size(); ++i) {
    const HeatMapGridCell& cell = grid.Cells()[i];
    EXPECT_EQ(room[i], cell.corners.size()) << i;
    for (double v : cell.corners) EXPECT_EQ(0.0, v) << i;
    EXPECT_EQ(0, cell.cornerCount) << i;
    EXPECT_EQ(0.0f, cell.color[3]) << i;
  }
  grid.AllocateCells(std::vector<int32_t>{});
  EXPECT_EQ(4, grid.CellCount());

  grid.FreeCells();
  EXPECT_EQ(0, grid.CellCount());
  EXPECT_EQ(0, grid.CornersPerCell());
  EXPECT_FALSE(grid.CellsChanged());
}

// The fill of a polygon and of a circle (its ring of points) is hit inside
// and not outside, nor inside a hole; hidden, hole overlays and outlines of
// fewer than three points are never hit.
TEST(GLPolygonOverlayTest, TapsHitTheFillOutsideTheHoles) {
  // A concave "U" of 100 x 100 world units, its notch from x 40 to 60 down
  // to y 30, with a square hole in its left leg.
  const std::vector<double> u = {0, 0, 100, 0, 100, 100, 60, 100, 60, 30, 40, 30, 40, 100, 0, 100};
  GLPolygonOptions polygon(orvo_common::kTypePolygon);
  polygon.SetPoints(u.data(), static_cast<int32_t>(u.size() / 2), true);
  polygon.SetHoles({GLPolygonOptions::Hole{{10, 40, 30, 40, 30, 60, 10, 60}, true}});
  // A circle of radius 50 about (500, 500) in 64 points.
  std::vector<double> ring;
  for (int i = 0; i < 64; ++i) {
    const double a = i * 2.0 * M_PI / 64.0;
    ring.push_back(500.0 + 50.0 * std::cos(a));
    ring.push_back(500.0 + 50.0 * std::sin(a));
  }
  GLPolygonOptions circle(orvo_common::kTypeCircle);
  circle.SetPoints(ring.data(), static_cast<int32_t>(ring.size() / 2), true);

  GLPolygonOverlay polygonOverlay;
  polygonOverlay.SetOptions(&polygon);
  GLPolygonOverlay circleOverlay;
  circleOverlay.SetOptions(&circle);
  struct Case {
    const char* what;
    GLPolygonOverlay* overlay;
    double x, y;
    bool hit;
  };
  const Case cases[] = {
      {"polygon: the base", &polygonOverlay, 50, 10, true},
      {"polygon: the right leg", &polygonOverlay, 80, 90, true},
      {"polygon: the notch", &polygonOverlay, 50, 60, false},
      {"polygon: inside the hole", &polygonOverlay, 20, 50, false},
      {"polygon: beside the hole", &polygonOverlay, 35, 50, true},
      {"polygon: outside", &polygonOverlay, 150, 50, false},
      {"polygon: below", &polygonOverlay, 50, -1, false},
      {"circle: the centre", &circleOverlay, 500, 500, true},
      {"circle: near the rim", &circleOverlay, 545, 500, true},
      {"circle: the box's corner", &circleOverlay, 545, 545, false},
      {"circle: outside", &circleOverlay, 560, 500, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.hit, c.overlay->HitTest(c.x, c.y, 0.0)) << c.what;

  polygonOverlay.SetHidden(true);
  EXPECT_FALSE(polygonOverlay.HitTest(50, 10, 0.0)) << "hidden";
  polygonOverlay.SetHidden(false);
  polygonOverlay.SetStencilRole(GLPolygonOverlay::kRoleHoleStencil);
  EXPECT_FALSE(polygonOverlay.HitTest(50, 10, 0.0)) << "a hole's own overlay";
  polygonOverlay.SetStencilRole(GLPolygonOverlay::kRoleNormal);
  polygon.SetPoints(u.data(), 2, true);
  EXPECT_FALSE(polygonOverlay.HitTest(50, 0, 0.0)) << "two points have no area";
  GLPolygonOverlay bare;
  EXPECT_FALSE(bare.HitTest(50, 10, 0.0)) << "no options";
}

TEST(GLMultiPointOverlayTest, ItemsAreHitUnderTheirAnchoredImageAndTheLastWins) {
  GLMultiPointOptions options;
  GLMultiPointOverlay points;
  points.SetOptions(&options);
  EXPECT_FALSE(points.HitTest(0.0, 0.0, 0.0, nullptr));
  options.SetItems({});
  EXPECT_EQ(-1.0, options.GetBounds().left);
  EXPECT_EQ(-1.0, options.GetBounds().height);

  std::vector<GLMultiPointItem> items(2);
  items[0] = GLMultiPointItem{1000.0, 1000.0, "a", "", "", 0};
  items[1] = GLMultiPointItem{1010.0, 1000.0, "b", "", "", 1};
  options.SetItems(items);
  EXPECT_EQ(1000.0, options.GetBounds().left);
  EXPECT_EQ(10.0, options.GetBounds().width);
  // The tap test looks at the items of the last drawn frame only (the GL
  // tests draw them): before any draw nothing is hit.
  GLMultiPointHit hit;
  EXPECT_FALSE(points.HitTest(1000.0, 1000.0, 0.0, &hit));
  EXPECT_EQ(-1, hit.index);
}

TEST(GLMultiPointOverlayTest, AnchorsAreReducedModuloOne) {
  struct Case {
    double u, v, storedU, storedV;
  };
  const Case cases[] = {{-1.25, 1.0, 0.25, 1.0}, {1.5, -0.25, 0.5, 0.25}, {1.0, 1.0, 1.0, 1.0}, {2.0, 2.0, 0.0, 0.0}};
  for (const Case& c : cases) {
    GLMultiPointOverlay points;
    points.SetAnchor(c.u, c.v);
    EXPECT_DOUBLE_EQ(c.storedU, points.AnchorU()) << c.u;
    EXPECT_DOUBLE_EQ(c.storedV, points.AnchorV()) << c.v;
  }
}

TEST(GLTFOverlayOptionsTest, AResourceNameKeepsItsFirstBytesAndTheBoxOnlyGrows) {
  GLTFOverlayOptions options;
  options.AddResource("a", "first");
  options.AddResource("a", "second");
  EXPECT_EQ("first", options.Resources().at("a"));
  EXPECT_EQ(options.MaxZoom(), kGltfDefaultMaxZoom);
  EXPECT_EQ(options.MinZoom(), kGltfDefaultMinZoom);
  const float nan = std::nanf("");
  const float lo[3] = {-2.0f, 1.0f, nan};
  const float hi[3] = {3.0f, -1.0f, nan};
  options.GrowBox(lo, hi);
  const float smaller[3] = {-1.0f, 0.0f, 0.0f};
  options.GrowBox(smaller, smaller);
  // The anchor stays inside: the box starts at 0 and a NaN leaves a side.
  EXPECT_EQ(options.BoxMinimum()[0], -2.0f);
  EXPECT_EQ(options.BoxMinimum()[1], 0.0f);
  EXPECT_EQ(options.BoxMinimum()[2], 0.0f);
  EXPECT_EQ(options.BoxMaximum()[0], 3.0f);
  EXPECT_EQ(options.BoxMaximum()[1], 0.0f);
  EXPECT_EQ(options.BoxMaximum()[2], 0.0f);
}

TEST(GLBuildingOverlayTest, HeightsAreClampedUnlessMinusOne) {
  struct Case {
    int32_t height, scale;
    int32_t wantHeight, wantScale;
  };
  const Case cases[] = {{0, 5, 1, 1}, {2000, 5, 1000, 1}, {30, 7, 30, 1}, {-1, 7, -1, 7}};
  std::vector<std::shared_ptr<BuildingItem>> items;
  for (const Case& c : cases) {
    auto item = std::make_shared<BuildingItem>();
    item->height = c.height;
    item->heightScale = c.scale;
    items.push_back(item);
  }
  items.push_back(nullptr);
  GLBuildingOverlay buildings;
  buildings.SetBuildings(items);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].wantHeight, buildings.Buildings()[i]->height) << i;
    EXPECT_EQ(cases[i].wantScale, buildings.Buildings()[i]->heightScale) << i;
  }
}

TEST(GLParticleOverlayTest, SettersMarkTheirBitsAndModulesIgnoreEmptyAndHeldReferences) {
  GLParticleOverlay particles;
  particles.SetMaxParticles(10);
  particles.SetLoop(false);  // the held value
  EXPECT_EQ(kParticleChangeMaxParticles, particles.ChangeMask());
  auto shape = std::make_shared<GLRectParticleShape>(true, 1.0f, 2.0f, 3.0f, 4.0f);
  particles.SetShape(shape);
  particles.ClearChangeMask();
  particles.SetShape(shape);
  particles.SetShape(nullptr);
  particles.SetEmission(nullptr);
  particles.SetTexture(nullptr);
  EXPECT_EQ(0u, particles.ChangeMask());
  EXPECT_EQ(shape, particles.Shape());
  particles.SetEmission(std::make_shared<GLParticleEmissionModule>(4, 100));
  EXPECT_EQ(kParticleChangeEmission, particles.ChangeMask());
  EXPECT_FLOAT_EQ(25.0f, particles.Emission()->Interval());
}

}  // namespace
