// Image tiles on the shared GL ES 3 context: four 4-pixel tiles of level 20
// fill the 8 x 8 surface about the map centre, each with its provider's
// colour, north rows up; at alpha 0.5 every channel is halved.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"
#include "OrvoCommon/tile/gl_tile_overlay.h"

namespace {

using orvo_render_test::PixelAt;
using orvo_render_test::Rgba;

// World units straight onto the surface, y southwards down the screen.
constexpr float kImageTileProjection[16] = {0.25f, 0, 0, 0, 0, -0.25f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr int32_t kImageTilePixels = 4;
// The corner of tiles (1000, 2000) and their neighbours at level 20.
constexpr double kImageTileCentreX = 4.0 * 1000;
constexpr double kImageTileCentreY = 4.0 * 2000;

// Answers every request at once with a one-pixel image whose colour tells
// the tile: red for the west column, green for the east, blue added in the
// south row.
class ColourTileProvider : public GLTileProvider {
 public:
  int32_t TileWidth() override { return kImageTilePixels; }
  int32_t TileHeight() override { return kImageTilePixels; }
  void RequestTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle& handle) override {
    auto image = std::make_shared<orvo_common::SharedImage>();
    image->id = 70000 + static_cast<uint64_t>(key->coord->x * 10 + key->coord->y % 10);
    image->width = 1;
    image->height = 1;
    image->length = 4;
    image->pixels = std::make_unique<uint8_t[]>(4);
    const bool east = key->coord->x == 1000;
    const bool south = key->coord->y == 2000;
    const uint8_t rgba[4] = {static_cast<uint8_t>(east ? 0 : 255), static_cast<uint8_t>(east ? 255 : 0),
                             static_cast<uint8_t>(south ? 255 : 0), 255};
    memcpy(image->pixels.get(), rgba, 4);
    handle.OnLoaded(std::make_shared<TileLayerData>(std::shared_ptr<TileData>(std::make_shared<BitmapTileData>(image))),
                    kTileStatusLoaded);
  }
};

TEST(GLImageTileOverlayTest, TilesFillTheSurfaceInTheirColoursAndAlphaHalvesThem) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  GLRenderContext render;
  orvo_owner_test::FlatView view(kImageTileCentreX, kImageTileCentreY, orvo_render_test::kSurfaceSize);
  view.zoom = 20.0f;
  view.view = orvo_owner_test::kIdentityMatrix;
  view.projection = view.viewProjection = kImageTileProjection;
  orvo_owner_test::FlatViewOwner owner(view);
  GLOverlayMapContext context(&owner, nullptr, nullptr);
  context.SetRenderContext(&render);
  context.UpdateMapState();
  GLTileOverlayOptions options;
  options.SetTileProvider(std::make_shared<ColourTileProvider>());
  GLImageTileOverlay tiles;
  tiles.SetMapContext(&context);
  tiles.ApplyOptions(&options);

  struct Probe {
    int x, y;  // GL rows: 0 is the south edge
    Rgba colour;
    const char* where;
  };
  const Probe probes[] = {{1, 6, {255, 0, 0, 255}, "north-west"},
                          {6, 6, {0, 255, 0, 255}, "north-east"},
                          {1, 1, {255, 0, 255, 255}, "south-west"},
                          {6, 1, {0, 255, 255, 255}, "south-east"}};
  for (float alpha : {1.0f, 0.5f}) {
    SCOPED_TRACE(alpha);
    tiles.SetAlpha(alpha);
    orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
    tiles.Draw();  // the first pass requests; the answers arrive on the next
    orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
    tiles.Draw();
    ASSERT_GE(tiles.ActiveTiles().size(), 4u);  // with the neighbours the edges touch
    for (const Probe& p : probes) {
      const Rgba got = PixelAt(p.x, p.y);
      EXPECT_NEAR(p.colour.r * alpha, got.r, 2) << p.where;
      EXPECT_NEAR(p.colour.g * alpha, got.g, 2) << p.where;
      EXPECT_NEAR(p.colour.b * alpha, got.b, 2) << p.where;
    }
  }
  tiles.Release();
  orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
  tiles.Draw();
  EXPECT_EQ(0, PixelAt(6, 6).g) << "a released overlay draws nothing";
}

}  // namespace
