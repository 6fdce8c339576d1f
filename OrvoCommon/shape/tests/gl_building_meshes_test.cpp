// Building geometry: the extruded walls and roof of a footprint, the style
// item that covers a building, and batches split by style and size; and the
// building overlay drawing the tiles of its engine's visible keys.
#include "OrvoCommon/shape/gl_building_meshes.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/core/gl_tile_keys.h"
#include "OrvoCommon/gl_shape_kinds.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"

namespace building_meshes_test {
namespace {

std::shared_ptr<BuildingItem> Area(double x0, double y0, double x1, double y1, int32_t height) {
  auto item = std::make_shared<BuildingItem>();
  item->points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  item->height = height;
  return item;
}

TEST(BuildingMeshesTest, AFivePointFootprintMakesTwelveVerticesTwelveWallAndFourRoofTriangles) {
  const float pentagon[] = {0, 0, 10, 0, 14, 8, 5, 14, -4, 8};
  const BuildingMesh mesh = ExtrudeBuilding(pentagon, 5, 10.0f);
  ASSERT_EQ(mesh.vertices.size(), 12u);
  ASSERT_EQ(mesh.indexes.size(), (12u + 4u) * 3);
  EXPECT_FLOAT_EQ(mesh.vertices[6].z, 10.0f * kBuildingUnitsPerMetre);
  EXPECT_EQ(mesh.vertices[5].x, mesh.vertices[0].x);  // the first point repeats
  // The roof lies on the top ring.
  for (size_t i = 36; i < mesh.indexes.size(); ++i) EXPECT_GE(mesh.indexes[i], 6) << i;
  // Height 0: no walls, a roof at 0.
  const BuildingMesh flat = ExtrudeBuilding(pentagon, 5, 0.0f);
  EXPECT_EQ(flat.indexes.size(), 4u * 3);
  EXPECT_EQ(flat.vertices[6].z, 0.0f);
  EXPECT_TRUE(ExtrudeBuilding(pentagon, 2, 5.0f).vertices.empty());
}

TEST(BuildingMeshesTest, StylesClampHeightsAndTheLaterOverlappingAreaWins) {
  GLBuildingOverlay overlay;
  overlay.SetBuildings({Area(0, 0, 100, 100, 5000), Area(50, 0, 150, 100, -1)});
  EXPECT_EQ(overlay.Buildings()[0]->height, 1000);
  EXPECT_EQ(overlay.Buildings()[0]->heightScale, 1);
  EXPECT_EQ(overlay.Buildings()[1]->height, -1);
  const auto& styles = overlay.Buildings();
  EXPECT_EQ(BuildingStyleAt(styles, 25, 50), 0);
  EXPECT_EQ(BuildingStyleAt(styles, 75, 50), 1);  // in both: the later one
  EXPECT_EQ(BuildingStyleAt(styles, 125, 50), 1);
  EXPECT_EQ(BuildingStyleAt(styles, 500, 50), -1);
}

TEST(BuildingMeshesTest, BatchesSplitAtStyleChangesAndAfterTwoThousandVertices) {
  auto a = Area(0, 0, 1000, 1000, 10);
  auto b = Area(1000, 0, 2000, 1000, 20);
  b->topColor = {1, 0, 0, 1};
  const std::vector<std::shared_ptr<BuildingItem>> styles = {a, b};
  const float square[] = {0, 0, 2, 0, 2, 2, 0, 2};
  std::vector<BuildingMesh> meshes;
  // 300 buildings of 8 vertices in style a (2400 vertices), then one in b,
  // then one outside every area.
  for (int i = 0; i < 300; ++i) {
    BuildingMesh m = ExtrudeBuilding(square, 4, 3.0f);
    for (BuildingVertex& v : m.vertices) v.x += 1.0f;
    meshes.push_back(m);
  }
  BuildingMesh inB = ExtrudeBuilding(square, 4, 3.0f);
  for (BuildingVertex& v : inB.vertices) v.x += 1500.0f;
  meshes.push_back(inB);
  BuildingMesh outside = ExtrudeBuilding(square, 4, 3.0f);
  for (BuildingVertex& v : outside.vertices) v.y += 5000.0f;
  meshes.push_back(outside);
  const std::vector<BuildingBatch> batches = BatchBuildings(meshes, 0.0, 10.0, styles);
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0].vertices.size(), 2008u);  // drawn once past 2000
  EXPECT_EQ(batches[1].vertices.size(), 2400u - 2008u);
  EXPECT_EQ(batches[0].style, 0);
  EXPECT_EQ(batches[2].style, 1);
  EXPECT_EQ(batches[2].vertices.size(), 8u);
  EXPECT_EQ(*std::max_element(batches[1].indexes.begin(), batches[1].indexes.end()), 2400 - 2008 - 1);
}

}  // namespace
}  // namespace building_meshes_test

// The building overlay drawn on OpenGL ES 3 and read back, over a source
// of code-made tiles and an owner that lists visible keys.
namespace building_overlay_test {
namespace {

using orvo_render_test::PixelAt;

constexpr double kX = 120000000.0;
constexpr double kY = 80000000.0;
// x and y scaled so that +-4 world units fill the surface; heights come
// nearer the viewer (a roof covers its walls).
constexpr float kTopDown[16] = {0.25f, 0, 0, 0, 0, -0.25f, 0, 0, 0, 0, -0.001f, 0, 0, 0, 0, 1};
constexpr uint32_t kColumn = 6000;
constexpr uint32_t kRow = 3000;

class KeyedOwner : public orvo_owner_test::FlatViewOwner {
 public:
  explicit KeyedOwner(const orvo_owner_test::FlatView& view) : FlatViewOwner(view) {}
  bool GetVisibleTileKeys(std::vector<uint64_t>* out, int32_t kind) override {
    kinds.push_back(kind);
    *out = keys;
    return !keys.empty();
  }
  std::vector<uint64_t> keys;
  std::vector<int32_t> kinds;
};

// One tile of one 4 x 4 building around the view's centre, under the
// level-15 key (2 kColumn + 1, 2 kRow); every query is recorded.
class OneTileSource : public BuildingTileSource {
 public:
  OneTileSource() {
    auto tile = std::make_shared<TileBuildings>();
    tile->originX = static_cast<int32_t>(kX) - 2;
    tile->originY = static_cast<int32_t>(kY) - 2;
    tile->level = kBuildingDataLevel;
    const float square[] = {0, 0, 4, 0, 4, 4, 0, 4};
    tile->groups.push_back({0, {ExtrudeBuilding(square, 4, 10.0f)}});
    tile_ = tile;
  }
  std::shared_ptr<const TileBuildings> Query(GLOverlayMapContext* context, uint64_t key) override {
    queries.emplace_back(context, key);
    return key == PackTileKey(kBuildingDataLevel, 2 * kColumn + 1, 2 * kRow) ? tile_ : nullptr;
  }
  std::vector<std::pair<GLOverlayMapContext*, uint64_t>> queries;

 private:
  std::shared_ptr<const TileBuildings> tile_;
};

std::shared_ptr<BuildingItem> Styled(double x0, double y0, double x1, double y1, std::array<float, 4> top) {
  auto item = std::make_shared<BuildingItem>();
  item->points = {{kX + x0, kY + y0}, {kX + x1, kY + y0}, {kX + x1, kY + y1}, {kX + x0, kY + y1}};
  item->height = kBuildingKeepHeight;
  item->heightScale = 1;
  item->topColor = top;
  item->sideColor = {0, 0, 1, 1};
  return item;
}

TEST(GLBuildingOverlayDrawTest, VisibleLevel14TilesDrawTheirChildrenInTheLaterStylesColours) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  GLRenderContext render;
  orvo_owner_test::FlatView view(kX, kY, orvo_render_test::kSurfaceSize);
  view.AllMatrices(orvo_render_test::kIdentity);
  view.projection = kTopDown;
  KeyedOwner owner(view);
  GLOverlayMapContext context(&owner, nullptr, nullptr);
  context.SetRenderContext(&render);
  context.UpdateMapState();
  auto source = std::make_shared<OneTileSource>();
  GLBuildingOverlay overlay;
  overlay.SetTileSource(source);
  overlay.SetMapContext(&context);
  // Two areas over the building: the later one's colours win.
  overlay.SetBuildings({Styled(-10, -10, 10, 10, {0, 1, 0, 1}), Styled(-5, -5, 5, 5, {1, 0, 0, 1})});
  auto frame = [&]() {
    glDepthMask(GL_TRUE);
    orvo_render_test::ClearTo(0, 0, 0, 1);
    source->queries.clear();
    overlay.Draw();
  };

  // No visible key: nothing is asked of the source.
  frame();
  EXPECT_TRUE(source->queries.empty());
  EXPECT_EQ(overlay.TilesDrawn(), 0);

  // Key 0 is skipped; a level-14 key asks for its four children in order,
  // each with the overlay's own map context.
  owner.keys = {0, PackTileKey(kBuildingVisibleLevel, kColumn, kRow)};
  frame();
  ASSERT_EQ(source->queries.size(), 4u);
  const uint64_t children[4] = {PackTileKey(15, 2 * kColumn, 2 * kRow), PackTileKey(15, 2 * kColumn + 1, 2 * kRow),
                                PackTileKey(15, 2 * kColumn, 2 * kRow + 1),
                                PackTileKey(15, 2 * kColumn + 1, 2 * kRow + 1)};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(source->queries[i].first, &context) << i;
    EXPECT_EQ(source->queries[i].second, children[i]) << i;
  }
  EXPECT_EQ(owner.kinds.back(), kBuildingTileKeyKind);
  EXPECT_EQ(overlay.TilesDrawn(), 1);
  EXPECT_EQ(overlay.BatchBuilds(), 1);
  EXPECT_EQ(overlay.BatchesDrawn(), 1);
  EXPECT_GT(PixelAt(4, 4).r, 200) << "the roof in the later item's top colour";
  EXPECT_LT(PixelAt(4, 4).g, 50);
  EXPECT_LT(PixelAt(0, 0).r + PixelAt(0, 0).g + PixelAt(0, 0).b, 30) << "outside the footprint";

  // The next frame draws the kept batches; new items rebuild them.
  frame();
  EXPECT_EQ(overlay.TilesDrawn(), 1);
  EXPECT_EQ(overlay.BatchBuilds(), 0);
  overlay.SetBuildings({Styled(-10, -10, 10, 10, {0, 1, 0, 1})});
  frame();
  EXPECT_EQ(overlay.BatchBuilds(), 1);
  EXPECT_GT(PixelAt(4, 4).g, 200);

  // An item that is not visible draws nothing; neither does a building
  // outside every area.
  auto hidden = Styled(-10, -10, 10, 10, {0, 1, 0, 1});
  hidden->visible = false;
  overlay.SetBuildings({hidden});
  frame();
  EXPECT_EQ(overlay.BatchesDrawn(), 0);
  overlay.SetBuildings({Styled(100, 100, 110, 110, {0, 1, 0, 1})});
  frame();
  EXPECT_EQ(overlay.BatchesDrawn(), 0);
  EXPECT_LT(PixelAt(4, 4).g, 50);

  // A key of another level ends the frame's buildings there.
  overlay.SetBuildings({Styled(-10, -10, 10, 10, {0, 1, 0, 1})});
  owner.keys = {PackTileKey(kBuildingDataLevel, 1, 1), PackTileKey(kBuildingVisibleLevel, kColumn, kRow)};
  frame();
  EXPECT_TRUE(source->queries.empty());
  EXPECT_EQ(overlay.TilesDrawn(), 0);

  // Hidden, or released (no items): nothing.
  owner.keys = {PackTileKey(kBuildingVisibleLevel, kColumn, kRow)};
  overlay.SetHidden(true);
  frame();
  EXPECT_TRUE(source->queries.empty());
  overlay.SetHidden(false);
  overlay.Release();
  frame();
  EXPECT_EQ(overlay.TilesDrawn(), 0);
  EXPECT_TRUE(overlay.Buildings().empty());
}

}  // namespace
}  // namespace building_overlay_test
