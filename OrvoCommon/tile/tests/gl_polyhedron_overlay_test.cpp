// The 3D shapes of vector tiles: heights from the features' properties,
// which rings become shapes, the roof and wall meshes with their colours,
// the reduction tolerances, and on the shared GL ES 3 context a depth pass
// that writes no colour and a colour pass whose roofs stay inside the
// tile's square.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_tile_data.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"
#include "OrvoCommon/tile/gl_tile_overlay.h"
#include "OrvoCommon/tile/gl_tile_polygon_overlay.h"
#include "OrvoCommon/tile/mvt_tile_reader.h"
#include "OrvoCommon/tile/vector_layer_style.h"
#include "app/geo_conversions.h"
#include "devkit/fixture/mvt_tile_writer.h"

namespace polyhedron_test {
namespace {

using namespace orvo_common;
using mvt_test::Command;
using mvt_test::ZigZag;

VectorTileFeature FeatureWith(std::vector<VectorFeatureProperty> properties) {
  VectorTileFeature feature;
  feature.properties = std::make_shared<std::vector<VectorFeatureProperty>>(std::move(properties));
  return feature;
}

TEST(VectorTileCubesTest, HeightsComeFromThePropertyTheFeatureNames) {
  struct Case {
    const char* cube;  // null: no "_AS_CUBE"
    const char* heightProperty;
    const char* height;
    float metres;
  };
  const Case cases[] = {
      {"Y", "h", "12.5", 12.5f},   {"Y", "h", "-3", 0.0f},    {"Y", "h", "abc", 0.0f}, {"Y", "h", "", 0.0f},
      {"Y", "h", "1e9", 10000.0f}, {"Y", "h", "inf", 0.0f},   {"Y", "h", "nan", 0.0f}, {"Y", nullptr, "7", 0.0f},
      {"N", "h", "7", 0.0f},       {nullptr, "h", "7", 0.0f}, {"y", "h", "7", 7.0f},
  };
  for (const Case& c : cases) {
    std::vector<VectorFeatureProperty> properties;
    if (c.cube != nullptr) properties.push_back({kVectorCubeKey, c.cube, kVectorPropertyText});
    if (c.heightProperty != nullptr) properties.push_back({kVectorHeightPropertyKey, c.heightProperty});
    properties.push_back({"h", c.height});
    properties.push_back({"h", "99"});  // the first of a key counts
    EXPECT_FLOAT_EQ(c.metres, ExtrusionHeight(FeatureWith(properties))) << c.cube << " " << c.height;
  }
  // Only "Y" makes a shape; a lower-case "y" is flat (though it has a height).
  EXPECT_TRUE(IsCubeFeature(FeatureWith({{kVectorCubeKey, "Y"}})));
  EXPECT_FALSE(IsCubeFeature(FeatureWith({{kVectorCubeKey, "y"}})));
  const PolyhedronFeatureStyle look = EvaluatePolyhedronStyle(nullptr, DefaultPolyhedronRule());
  EXPECT_EQ("[top_color=-438375169, side_color=-441860097, height=0, texture_url=", PolyhedronStyleKey(look));
}

// One level-20 tile (256 units) over the 8 x 8 surface: x right, y down
// the screen, every depth the same.
constexpr float kProjection[16] = {1.0f / 128, 0, 0, 0, 0, -1.0f / 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
constexpr double kTileX = 1000.0 * 256;
constexpr double kTileY = 2000.0 * 256;

class GLPolyhedronOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
    view_.view = orvo_owner_test::kIdentityMatrix;
    view_.projection = view_.viewProjection = kProjection;
  }
  // The overlay over `rings` with the tile square (x, y, w, h).
  void Make(std::vector<std::vector<double>> rings, const double tile[4], float zoom = 20.0f) {
    view_.zoom = zoom;
    owner_ = std::make_unique<orvo_owner_test::FlatViewOwner>(view_);
    context_ = std::make_unique<GLOverlayMapContext>(owner_.get(), nullptr, nullptr);
    context_->SetRenderContext(&render_);
    context_->UpdateMapState();
    options_.SetPolygons(std::move(rings));
    options_.SetTileRect(tile[0], tile[1], tile[2], tile[3]);
    overlay_.SetOptions(&options_);
    overlay_.SetMapContext(context_.get());
  }

  orvo_owner_test::FlatView view_{kTileX + 128, kTileY + 128, orvo_render_test::kSurfaceSize, 32.0};
  GLRenderContext render_;
  std::unique_ptr<orvo_owner_test::FlatViewOwner> owner_;
  std::unique_ptr<GLOverlayMapContext> context_;
  GLPolyhedronOverlayOptions options_;
  GLPolyhedronOverlay overlay_;
};

std::vector<double> Square(double x, double y, double side) {
  return {x, y, x + side, y, x + side, y + side, x, y + side};
}

TEST_F(GLPolyhedronOverlayTest, RoofsAndWallsCarryTheirLiftAndPremultipliedColours) {
  const double tile[4] = {kTileX, kTileY, 256, 256};
  Make({Square(kTileX + 64, kTileY + 64, 128)}, tile);
  overlay_.SetAlpha(0.5f);
  overlay_.SetTopColor(1.0f, 0.5f, 0.0f, 0.8f);
  overlay_.SetSideColor(0.0f, 0.0f, 1.0f, 1.0f);
  overlay_.SetHeight(20.0f);
  overlay_.SetColorPass(true);
  overlay_.Draw();
  ASSERT_EQ(1u, overlay_.RoofMeshes().size());
  const std::vector<float>& roof = overlay_.RoofMeshes()[0];
  const std::vector<float>& walls = overlay_.WallMeshes()[0];
  ASSERT_EQ(6u * kPolyhedronVertexFloats, roof.size());    // two triangles
  ASSERT_EQ(24u * kPolyhedronVertexFloats, walls.size());  // two triangles per edge
  const float lift = static_cast<float>(orvo_app::P20PerMetre(0.0) * 20.0);
  // Alpha 0.5 with a top alpha of 0.8: every channel times 0.4.
  EXPECT_FLOAT_EQ(lift, roof[2]);
  EXPECT_FLOAT_EQ(0.4f, roof[3]);
  EXPECT_FLOAT_EQ(0.2f, roof[4]);
  EXPECT_FLOAT_EQ(0.0f, roof[5]);
  EXPECT_FLOAT_EQ(0.4f, roof[6]);
  // Walls: top, top, bottom, bottom, bottom, top along each edge.
  const float expected[6] = {lift, lift, 0.0f, 0.0f, 0.0f, lift};
  for (int v = 0; v < 6; ++v) EXPECT_FLOAT_EQ(expected[v], walls[v * kPolyhedronVertexFloats + 2]) << v;
  EXPECT_FLOAT_EQ(0.5f, walls[5]);
  // Relative to the map centre.
  EXPECT_FLOAT_EQ(-64.0f, walls[0]);

  // Height 0: roof and walls in the ground plane, still built.
  overlay_.SetHeight(0.0f);
  overlay_.Draw();
  EXPECT_FLOAT_EQ(0.0f, overlay_.RoofMeshes()[0][2]);
  EXPECT_EQ(24u * kPolyhedronVertexFloats, overlay_.WallMeshes()[0].size());
}

TEST_F(GLPolyhedronOverlayTest, LargeRingsReduceMoreAtSmallZooms) {
  struct Case {
    int32_t points;
    float zoom;
    double pixels;
  };
  const Case cases[] = {{5000, 12.0f, 2.0}, {5001, 12.0f, 6.0}, {5001, 12.5f, 10.0}, {6000, 4.0f, 2.0 + 0.0}};
  for (const Case& c : cases) {
    std::vector<double> ring;
    for (int32_t i = 0; i < c.points; ++i) {
      ring.push_back(kTileX + (i % 100));
      ring.push_back(kTileY + (i / 100));
    }
    const double tile[4] = {kTileX, kTileY, 256, 256};
    Make({ring}, tile, c.zoom);
    overlay_.Draw();
    ASSERT_EQ(1u, overlay_.Tolerances().size());
    const double expected = c.zoom <= 12.0f && c.points >= 5001 ? 0.5 * c.zoom : c.pixels;
    EXPECT_DOUBLE_EQ(expected * 32.0, overlay_.Tolerances()[0]) << c.points << " at " << c.zoom;
  }
}

TEST_F(GLPolyhedronOverlayTest, TheDepthPassWritesNoColourAndRoofsStayInsideTheTile) {
  using orvo_render_test::PixelAt;
  // A roof over the whole surface; the tile square is its west half.
  const double tile[4] = {kTileX, kTileY, 128, 256};
  Make({Square(kTileX + 8, kTileY + 8, 240)}, tile);
  overlay_.SetTopColor(1.0f, 0.0f, 0.0f, 1.0f);
  overlay_.SetSideColor(0.0f, 0.0f, 1.0f, 1.0f);
  overlay_.SetHeight(30.0f);
  orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
  overlay_.SetColorPass(false);
  overlay_.Draw();
  for (int x : {1, 6}) EXPECT_EQ(0, PixelAt(x, 4).r) << "depth pass, x " << x;
  overlay_.SetColorPass(true);
  overlay_.Draw();
  EXPECT_GT(PixelAt(1, 4).r, 200) << "roof inside the tile";
  EXPECT_GT(PixelAt(2, 1).r, 200) << "roof inside the tile";
  EXPECT_EQ(0, PixelAt(6, 4).r) << "roof beyond the tile";
  // A depth pass leaves colour writes on: the host's next clear of the
  // colour buffer (its own GL call) still clears it.
  overlay_.SetColorPass(false);
  overlay_.Draw();
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_GT(PixelAt(1, 4).g, 200);
}

template <typename T>
StyledValue<T> Constant(T value) {
  StyledValue<T> styled;
  styled.value = value;
  return styled;
}

std::shared_ptr<TileLayerData> LayerOf(const std::string& bytes) {
  auto raw = std::make_shared<RawTileData>();
  if (!raw->Allocate(static_cast<int32_t>(bytes.size()))) return nullptr;
  memcpy(raw->Buffer(), bytes.data(), bytes.size());
  return std::make_shared<TileLayerData>(std::shared_ptr<TileData>(raw));
}

class CubeStyleOwner : public orvo_owner_test::FlatViewOwner {
 public:
  explicit CubeStyleOwner(const orvo_owner_test::FlatView& view) : FlatViewOwner(view) {}
  VectorLayerStyleStore* GetVectorLayerStyles() override { return &styles; }
  VectorLayerStyleStore styles;
};

TEST(GLMVTTileOverlayCubesTest, CubeRingsBecomeShapesOfTheirHeightAndOthersStayFlat) {
  using mvt_test::Feature;
  const std::vector<uint32_t> ring = {Command(1, 1), ZigZag(0),    ZigZag(0), Command(2, 3), ZigZag(100), 0, 0,
                                      ZigZag(100),   ZigZag(-100), 0,         Command(7, 1)};
  const std::vector<mvt_test::Bytes> values = {mvt_test::StringValue("Y"), mvt_test::StringValue("N"),
                                               mvt_test::StringValue("levels"), mvt_test::StringValue("40")};
  // Two shapes of 40 m (one look), one "N" ring and one ring without the
  // property (both flat).
  const std::string bytes =
      mvt_test::Tile({mvt_test::Layer("blocks",
                                      {Feature(1, 3, {0, 0, 1, 2, 2, 3}, ring), Feature(2, 3, {0, 0, 1, 2, 2, 3}, ring),
                                       Feature(3, 3, {0, 1}, ring), Feature(4, 3, {}, ring)},
                                      {kVectorCubeKey, kVectorHeightPropertyKey, "levels"}, values)});
  orvo_owner_test::FlatView view(0.0, 0.0, 8.0);
  CubeStyleOwner owner(view);
  VectorLayerStyle entry;
  entry.name = "city";
  entry.polyhedron = DefaultPolyhedronRule();
  entry.polyhedron.name = "blocks";
  entry.polyhedron.topColor = Constant(std::string("ff00ff00"));
  owner.styles.replace({entry});
  GLOverlayMapContext context(&owner, nullptr, nullptr);
  context.UpdateMapState();
  GLMVTTileOptions options;
  options.SetLayerId("city");
  GLMVTTileOverlay tiles;
  tiles.SetMapContext(&context);
  tiles.SetOptions(&options);
  std::shared_ptr<GLStandardTile> tile = tiles.CreateTile();
  auto key = std::make_shared<TileRequestKey>();
  key->coord = std::make_shared<TileCoord>(1000, 2000, 20);
  tiles.OnTileLayerLoaded(tile.get(), LayerOf(bytes), key);
  auto* mvt = dynamic_cast<MVTTile*>(tile.get());
  ASSERT_NE(nullptr, mvt);
  int32_t shapes = 0;
  int32_t flat = 0;
  for (const auto& built : mvt->overlays) {
    if (auto* cube = dynamic_cast<GLPolyhedronOverlayOptions*>(built.first.get())) {
      ++shapes;
      EXPECT_EQ(23, cube->TypeCode());
      EXPECT_EQ(2u, cube->Polygons().size());
      EXPECT_DOUBLE_EQ(kTileX, cube->TileRect()[0]);
      EXPECT_DOUBLE_EQ(256.0, cube->TileRect()[3]);
    } else if (auto* polygons = dynamic_cast<GLTilePolygonOverlayOptions*>(built.first.get())) {
      ++flat;
      EXPECT_EQ(2u, polygons->GetPolygons().size());
    }
  }
  EXPECT_EQ(1, shapes);
  EXPECT_EQ(1, flat);
}

}  // namespace
}  // namespace polyhedron_test
