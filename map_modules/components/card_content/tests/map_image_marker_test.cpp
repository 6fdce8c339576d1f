// The card image element: nine-patch grids and their scale, fit modes,
// globe cells, vertex colours, the flip exception and its two drawers.
#include "map_modules/components/card_content/map_image_marker.h"

#include <gtest/gtest.h>
#include <math.h>

#include <memory>
#include <vector>

#include "glyph/resource/map_texture_cache.h"
#include "map_modules/components/card_content/card_render_utils.h"
#include "map_modules/components/card_content/map_card_vertex_batch.h"
#include "map_modules/components/card_content/map_image_batch_set.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "qtk/geo_converter.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/resources/texture_resource.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace veld {
namespace {

// A layout over a fake render system with its two queues, and one texture
// of that system; the system is destroyed after the rest.
class ImageDrawing {
 public:
  // The layout takes the framework's render system when it is made.
  ImageDrawing() : system_(), framework(), layout(Bound(&framework, &system_.rs)) {
    layout.SetQueues(&plain, &blended);
    if (system_.ready) texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(system_.rs.CreateTexture());
  }
  bool ready() const { return system_.ready; }

 private:
  template <typename FakeSystem>
  static vitrel::Framework* Bound(vitrel::Framework* framework, FakeSystem* rs) {
    framework->SetRenderSystem(rs);
    return framework;
  }
  struct System {
    System() : ready(rs.Initialize(nullptr, 0)) {}
    ~System() {
      if (ready) rs.Destroy();
    }
    vitrel::geometry_fakes::FakeBufferRenderSystem rs;
    bool ready;
  };
  System system_;

 public:
  vitrel::Framework framework;
  vitrel::LayoutParameter layout;
  vitrel::RefQueue<vitrel::Renderer> plain;
  vitrel::RefQueue<vitrel::Renderer> blended;
  vitrel::SmartPtr<vitrel::Texture> texture;
};

// Min and max x and y of a geometry.
std::vector<float> Extent(const CardImageGeometry& g) {
  std::vector<float> e = {1e9f, -1e9f, 1e9f, -1e9f};
  for (size_t i = 0; i + 5 <= g.vertices.size(); i += 5) {
    e[0] = std::min(e[0], g.vertices[i]);
    e[1] = std::max(e[1], g.vertices[i]);
    e[2] = std::min(e[2], g.vertices[i + 1]);
    e[3] = std::max(e[3], g.vertices[i + 1]);
  }
  return e;
}

TEST(MapImageMarkerTest, AOneBandNinePatchKeepsItsCornersAtTextureSize) {
  MapImageMarker image;
  image.setRect(0, 0, 100, 40);
  image.setTexture(nullptr, 60, 60, false, 0.0f, nullptr);
  CardNinePatch np;
  np.kind = kCardNinePatchOneBand;
  np.sx[0] = 20;
  np.sx[1] = 40;
  np.sy[0] = 20;
  np.sy[1] = 40;
  image.setNinePatch(np);
  const CardImageGeometry g = image.buildGeometry();
  EXPECT_FLOAT_EQ(1.5f, g.scale);  // a 60-pixel texture in 40 pixels
  ASSERT_EQ(16u * 5u, g.vertices.size());
  EXPECT_EQ(54u, g.indexes.size());
  // Columns at 0, 20, 150 - 20, 150 (the rectangle times e).
  EXPECT_EQ((std::vector<float>{0, 150, 0, 60}), Extent(g));
  EXPECT_FLOAT_EQ(20.0f, g.vertices[5]);
  EXPECT_FLOAT_EQ(130.0f, g.vertices[10]);
  EXPECT_EQ((std::vector<uint16_t>{0, 4, 5, 5, 1, 0}), std::vector<uint16_t>(g.indexes.begin(), g.indexes.begin() + 6));
  // Stretch positions outside the texture fall back to one quad.
  np.sx[1] = 70;
  image.setNinePatch(np);
  EXPECT_EQ(6u, image.buildGeometry().indexes.size());
}

TEST(MapImageMarkerTest, ATwoBandNinePatchGrowsFromTheTextureSizeWithTheImageFactor) {
  struct Case {
    float factor;
    std::vector<float> extent;
  };
  // Rectangle 100 × 60, texture 40 × 20: e = 1; at factor 0 the texture's
  // size centred, at factor 1 the rectangle.
  const Case cases[] = {{0.0f, {30, 70, 20, 40}}, {1.0f, {0, 100, 0, 60}}};
  for (const Case& c : cases) {
    MapImageMarker image;
    image.setRect(0, 0, 100, 60);
    image.setTexture(nullptr, 40, 20, false, 0.0f, nullptr);
    CardNinePatch np;
    np.kind = kCardNinePatchTwoBands;
    np.sx[0] = 5;
    np.sx[1] = 10;
    np.sx[2] = 30;
    np.sx[3] = 35;
    np.sy[0] = 5;
    np.sy[1] = 15;
    image.setNinePatch(np);
    image.setImageFactor(c.factor);
    const CardImageGeometry g = image.buildGeometry();
    EXPECT_EQ(24u * 5u, g.vertices.size()) << c.factor;
    EXPECT_EQ(90u, g.indexes.size());
    EXPECT_EQ(c.extent, Extent(g)) << c.factor;
  }
}

TEST(MapImageMarkerTest, FitModesAndGlobeCells) {
  struct Case {
    uint8_t fit;
    std::vector<float> extent;
  };
  // Rectangle 100 × 50, texture 20 × 20 (aspect 1).
  const Case cases[] = {
      {kCardFitStretch, {0, 100, 0, 50}}, {kCardFitInside, {25, 75, 0, 50}}, {kCardFitCover, {0, 100, 0, 50}}};
  for (const Case& c : cases) {
    MapImageMarker image;
    image.setRect(0, 0, 100, 50);
    image.setTexture(nullptr, 20, 20, false, 0.0f, nullptr);
    image.setFitMode(c.fit);
    const CardImageGeometry g = image.buildGeometry();
    EXPECT_EQ(c.extent, Extent(g)) << int(c.fit);
    if (c.fit == kCardFitCover) {
      // v cropped to the central half: 0.75 at the top, 0.25 at the bottom.
      EXPECT_FLOAT_EQ(0.75f, g.vertices[4]);
      EXPECT_FLOAT_EQ(0.25f, g.vertices[19]);
    }
  }
  MapImageMarker globe;
  globe.setRect(0, 0, 65, 30);
  globe.setGlobe(true);
  const CardImageGeometry g = globe.buildGeometry();
  EXPECT_EQ(3, g.columns);
  EXPECT_EQ(1, g.rows);
  EXPECT_EQ(6u * 3u, g.indexes.size());
  EXPECT_EQ((std::vector<float>{0, 65, 0, 30}), Extent(g));
  MapImageMarker tiny;
  tiny.setRect(0, 0, 5e-8f, 10);
  EXPECT_TRUE(tiny.buildGeometry().vertices.empty());
}

// Rounded images fill the rounded outline, keep the fit mode's rectangle
// and crop and map the texture as the sharp quad does.
TEST(MapImageMarkerTest, RoundedImagesFillTheOutlineWithTheFitModesTextureWindow) {
  struct Case {
    uint8_t fit;
    float width;
    float radius;
    std::vector<float> extent;
    float window[4];   // u0, u1, v0, v1 of the texture shown
    bool sharpCorner;  // the fitted rectangle lost its rounding
  };
  // Rectangles 50 high, texture 20 × 20 (aspect 1).
  const Case cases[] = {
      {kCardFitStretch, 100, 10.0f, {0, 100, 0, 50}, {0, 1, 0, 1}, false},
      {kCardFitCover, 100, 10.0f, {0, 100, 0, 50}, {0, 1, 0.25f, 0.75f}, false},
      // Fitted inside: 50 × 50 at x 25, the radii (clamped to 25) lose the
      // 25 trimmed: the square lies between the view's rounded ends.
      {kCardFitInside, 100, 20.0f, {25, 75, 0, 50}, {0, 1, 0, 1}, true},
      {kCardFitInside, 100, 40.0f, {25, 75, 0, 50}, {0, 1, 0, 1}, true},
      // 60 wide: 5 trimmed on each side, radius 20 keeps 15.
      {kCardFitInside, 60, 20.0f, {5, 55, 0, 50}, {0, 1, 0, 1}, false},
  };
  for (const Case& c : cases) {
    MapImageMarker image;
    image.setRect(0, 0, c.width, 50);
    image.setCornerRadii(c.radius, c.radius, c.radius, c.radius);
    image.setTexture(nullptr, 20, 20, false, 0.0f, nullptr);
    image.setFitMode(c.fit);
    const CardImageGeometry g = image.buildGeometry();
    ASSERT_FALSE(g.indexes.empty()) << int(c.fit);
    ASSERT_EQ(0u, g.indexes.size() % 3);
    EXPECT_EQ(c.extent, Extent(g)) << int(c.fit) << " r " << c.radius;
    bool corner = false;
    const float x0 = c.extent[0], w = c.extent[1] - c.extent[0], h = c.extent[3] - c.extent[2];
    for (size_t i = 0; i + 5 <= g.vertices.size(); i += 5) {
      const float x = g.vertices[i], y = g.vertices[i + 1];
      if (fabsf(x - x0) < 1e-3f && fabsf(y) < 1e-3f) corner = true;
      const float u = c.window[0] + (c.window[1] - c.window[0]) * (x - x0) / w;
      const float v = c.window[2] + (c.window[3] - c.window[2]) * (h - y) / h;
      EXPECT_NEAR(u, g.vertices[i + 3], 1e-5f) << int(c.fit) << " at " << x << "," << y;
      EXPECT_NEAR(v, g.vertices[i + 4], 1e-5f) << int(c.fit) << " at " << x << "," << y;
    }
    EXPECT_EQ(c.sharpCorner, corner) << int(c.fit) << " r " << c.radius;
    for (uint16_t index : g.indexes) ASSERT_LT(index, g.vertices.size() / 5);
  }
}

// A globe image's grid points lie on the sphere around its anchor: east
// along +x, south along -z, at the metres their pixel offsets cover.
TEST(MapImageMarkerTest, GlobeCellsAreDrapedOverTheSphereAroundTheAnchor) {
  MapMarkerDrawState state;
  state.worldPosition[0] = kWorldSizeP20 * 0.5;  // longitude 0, latitude 0
  state.worldPosition[1] = kWorldSizeP20 * 0.5;
  state.pixelToWorld = 1000.0f;
  state.sphereRadius = static_cast<float>(kEarthRadius);
  MapImageMarker globe;
  globe.setRect(0, 0, 65, 30);
  globe.setGlobe(true);
  const CardImageGeometry g = globe.buildGeometry(&state);
  ASSERT_EQ(3, g.columns);
  ASSERT_EQ(1, g.rows);
  EXPECT_TRUE(g.onSphere);
  ASSERT_EQ(4u * 2u * 5u, g.vertices.size());
  const double metresPerPixel = state.pixelToWorld * kMetresPerP20Unit;
  struct Point {
    size_t vertex;
    double east, south;  // expected metres
  };
  for (const Point& p : {Point{0, 0, 0}, Point{3, 65 * metresPerPixel, 0}, Point{4, 0, 30 * metresPerPixel},
                         Point{7, 65 * metresPerPixel, 30 * metresPerPixel}}) {
    const float* v = &g.vertices[p.vertex * 5];
    EXPECT_NEAR(p.east, v[0], 0.01 * metresPerPixel) << p.vertex;
    EXPECT_NEAR(-p.south, v[2], 0.01 * metresPerPixel) << p.vertex;
    // The surface falls away from the anchor's tangent plane by d² / 2R.
    const double drop = (p.east * p.east + p.south * p.south) / (2.0 * kEarthRadius);
    EXPECT_NEAR(-drop, v[1], 0.05) << p.vertex;
  }
  // Texture coordinates span the image whatever the projection.
  EXPECT_FLOAT_EQ(1.0f, g.vertices[3 * 5 + 3]);
  EXPECT_FLOAT_EQ(0.0f, g.vertices[4 * 5 + 4]);
}

// A drawn globe image keeps its sphere points (not the draw depth) and
// rebuilds them when the zoom changes the pixel-to-world factor, so that
// the card keeps its size on screen.
TEST(MapImageMarkerTest, DrapedCellsFollowThePixelToWorldFactor) {
  ImageDrawing d;
  ASSERT_TRUE(d.ready());
  {
    MapImageMarker image;
    image.setRect(0, 0, 60, 30);
    image.setTexture(d.texture.Get(), 60, 30, false, 0.0f, nullptr);
    MapMarkerDrawState state;
    state.worldPosition[0] = kWorldSizeP20 * 0.5;
    state.worldPosition[1] = kWorldSizeP20 * 0.5;
    state.sphereRadius = static_cast<float>(kEarthRadius);
    state.followGlobe = true;
    state.depth = 0.25f;
    MapMarkerRenderCtx ctx;
    ctx.globe = true;
    float eastEdge[2] = {0.0f, 0.0f};
    const float factors[2] = {1000.0f, 500.0f};
    for (int i = 0; i < 2; ++i) {
      state.pixelToWorld = factors[i];
      image.draw(&d.layout, &state, &ctx);
      const CardImageGeometry& g = image.drawnGeometry();
      ASSERT_TRUE(g.onSphere);
      ASSERT_EQ(2, g.columns);
      eastEdge[i] = g.vertices[2 * 5];
      EXPECT_NE(state.depth, g.vertices[2 * 5 + 2]);  // the south drop, not the depth
    }
    EXPECT_NEAR(eastEdge[0] * 0.5f, eastEdge[1], 0.01f);
    EXPECT_NEAR(60 * 1000 * kMetresPerP20Unit, eastEdge[0], 1.0);
    EXPECT_EQ(2u, d.blended.Size());
    d.plain.Clear();
    d.blended.Clear();
  }
}

TEST(MapImageMarkerTest, VertexColoursFollowTheAlphaModeAndTheTint) {
  struct Case {
    bool premultiplied;
    std::vector<float> color;
  };
  for (const Case& c : {Case{true, {0.5f, 0.5f, 0.5f, 0.5f}}, Case{false, {1.0f, 1.0f, 1.0f, 0.5f}}}) {
    MapImageMarker image;
    image.setPremultiplied(c.premultiplied);
    float out[4];
    image.vertexColor(0.5f, false, out);
    EXPECT_EQ(c.color, std::vector<float>(out, out + 4));
  }
  MapImageMarker tinted;
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  tinted.setColor(red);
  tinted.setTint(true, 1);
  float out[4];
  tinted.vertexColor(1.0f, false, out);
  EXPECT_EQ((std::vector<float>{1, 0, 0, 1}), std::vector<float>(out, out + 4));
  tinted.vertexColor(1.0f, true, out);  // the card overrides the tint
  EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), std::vector<float>(out, out + 4));
}

TEST(MapImageMarkerTest, TheRotatingIndicatorIsNeverFlipped) {
  for (const char* id : {"rotate_img", "icon"}) {
    MapImageMarker image;
    image.setId(id);
    image.setRect(10, 5, 20, 10);
    image.setFlipMode(kCardFlipHorizontal);
    image.setFlipAxis(50.0f);
    EXPECT_EQ(std::string(id) == "rotate_img" ? 10.0f : 70.0f, image.getFlippedX()) << id;
  }
}

// A render texture resource holding a fake texture of w x h.
vitrel::SmartPtr<vitrel::TextureResource> FakeResource(uint32_t w, uint32_t h) {
  auto texture = vitrel::MakeSmart<vitrel::geometry_fakes::FakeTexture>();
  texture->Create(vitrel::TextureDesc(w, h, vitrel::kFormatCodeRGBA8), nullptr);
  auto resource = vitrel::MakeSmart<vitrel::TextureResource>();
  resource->SetTexture(texture.Get(), 0);
  return resource;
}

// The image's texture comes from its map texture (once that is ready, with
// its premultiplied state), else from its render texture (its size that of
// the UV window), else from the texture set; what is drawn is that texture.
TEST(MapImageMarkerTest, TheTextureComesFromTheMapTextureOrTheRenderTexture) {
  auto holder = vitrel::MakeSmart<vitrel::CachedObject>();
  MapMarkerDrawState state;
  auto drawn = [&](MapImageMarker& image) -> vitrel::Texture* {
    MapCardVertexBatch batch;
    MapMarkerRenderCtx ctx;
    ctx.vertexBatch = &batch;
    image.draw(nullptr, &state, &ctx);
    return batch.empty() ? nullptr : batch.segmentTexture(0);
  };
  auto make = [&](MapImageMarker& image) {
    image.setRect(0, 0, 40, 20);
    image.setFitMode(kCardFitInside);
    image.setTextureHolder(holder.Get());
  };

  auto mapTexture = vitrel::MakeSmart<zrc::CZvMapTexture>(7u, 0);
  mapTexture->SetPremultiplied(true);
  auto mapped = FakeResource(40, 20);
  auto rendered = FakeResource(40, 20);
  MapImageMarker image;
  make(image);
  image.setMapTexture(mapTexture.Get());
  image.setRenderTexture(rendered.Get(), nullptr, false, 0.0f);
  EXPECT_FALSE(image.isTextureReady()) << "the map texture is not ready";
  EXPECT_EQ(nullptr, drawn(image));
  mapTexture->SetTexture(mapped.Get());
  ASSERT_TRUE(image.isTextureReady());
  EXPECT_EQ(mapped->GetTexture().Get(), drawn(image)) << "the map texture comes before the render texture";
  EXPECT_TRUE(image.isPremultiplied());
  // 40 x 20 in a 40 x 20 rectangle: the fit fills it.
  EXPECT_EQ((std::vector<float>{0, 40, 0, 20}), Extent(image.buildGeometry()));

  // A render texture alone, with a UV window of half its width: a 20 x 20
  // image, fitted inside.
  MapImageMarker windowed;
  make(windowed);
  const float half[4] = {0.0f, 0.5f, 0.0f, 1.0f};
  windowed.setRenderTexture(rendered.Get(), half, false, 0.0f);
  ASSERT_TRUE(windowed.isTextureReady());
  EXPECT_EQ(rendered->GetTexture().Get(), drawn(windowed));
  EXPECT_FALSE(windowed.isPremultiplied());
  EXPECT_EQ((std::vector<float>{10, 30, 0, 20}), Extent(windowed.buildGeometry()));

  // Other objects are no textures; the size factor and UV rectangle of
  // setImageScale keep the geometry.
  MapImageMarker other;
  make(other);
  auto notATexture = vitrel::MakeSmart<vitrel::CachedObject>();
  other.setMapTexture(notATexture.Get());
  other.setRenderTexture(notATexture.Get(), nullptr, false, 0.0f);
  EXPECT_FALSE(other.isTextureReady());
  other.setTexture(rendered->GetTexture().Get(), 40, 20, false, 0.0f, nullptr);
  EXPECT_TRUE(other.isTextureReady());
  EXPECT_NE(nullptr, drawn(other));
  EXPECT_FALSE(other.isDirty());
  other.setImageScale(2.0f, half);
  EXPECT_FALSE(other.isDirty());
}

TEST(MapImageMarkerTest, ImagesDrawIntoTheFrameBatchOrThroughTheirOwnRenderer) {
  ImageDrawing d;
  ASSERT_TRUE(d.ready());
  {
    ResetCardDrawCounters();

    MapImageMarker image;
    image.setRect(0, 0, 20, 10);
    MapMarkerDrawState state;
    MapMarkerRenderCtx ctx;
    image.draw(&d.layout, &state, &ctx);  // no texture yet
    EXPECT_EQ(0u, d.blended.Size());
    image.setTexture(d.texture.Get(), 20, 10, true, 0.0f, nullptr);
    image.draw(&d.layout, &state, &ctx);
    ASSERT_EQ(1u, d.blended.Size());
    EXPECT_EQ(1, GetCardDrawCounter(kCardCounterImageDraws));

    MapImageBatchSet batch(false);
    ctx.imageBatch = &batch;
    image.draw(&d.layout, &state, &ctx);
    EXPECT_EQ(1u, batch.batchCount());
    state.renderMode = kCardRenderModeFbo;  // frame-buffer cards draw by themselves
    image.draw(&d.layout, &state, &ctx);
    EXPECT_EQ(2u, d.blended.Size());
    d.plain.Clear();
    d.blended.Clear();
  }
}

// A texture's stretch marks give the grid when they come one range each
// way (kind 1) or two across and one down (kind 2), in order and inside the
// texture; anything else gives none.
TEST(MapImageMarkerTest, TextureMarksBecomeTheNinePatchGridOnlyWhenTheyFitTheTexture) {
  struct Case {
    std::vector<int32_t> x, y;
    bool made;
    int32_t kind;
  };
  const Case cases[] = {
      {{4, 8}, {4, 8}, true, kCardNinePatchOneBand},
      {{2, 4, 8, 10}, {4, 8}, true, kCardNinePatchTwoBands},
      {{0, 12}, {0, 12}, true, kCardNinePatchOneBand},  // the whole texture
      {{4, 13}, {4, 8}, false, 0},                      // past the texture's width
      {{4, 8}, {-1, 8}, false, 0},                      // before its top
      {{8, 4}, {4, 8}, false, 0},                       // out of order
      {{4, 8, 6, 10}, {4, 8}, false, 0},
      {{4, 8}, {4, 8, 9, 10}, false, 0},  // two ranges down
      {{4}, {4, 8}, false, 0},
      {{}, {}, false, 0},
  };
  for (const Case& c : cases) {
    CardNinePatch grid;
    grid.kind = -1;
    EXPECT_EQ(c.made, CardNinePatchFromMarks(c.x, c.y, 12, 12, &grid)) << ::testing::PrintToString(c.x);
    EXPECT_EQ(c.made ? c.kind : -1, grid.kind) << ::testing::PrintToString(c.x);
    if (c.made) {
      EXPECT_EQ(c.x[0], grid.sx[0]);
      EXPECT_EQ(c.x[1], grid.sx[1]);
      EXPECT_EQ(c.y[1], grid.sy[1]);
    }
  }
}

// The frame's image batch takes an image only outside the card's
// frame-buffer pass and, while the owner excludes images from it, only a
// covered one; every other image draws through its own renderer.
TEST(MapImageMarkerTest, TheFrameBatchSkipsImagesInTheFrameBufferPassAndUncoveredExcludedOnes) {
  ImageDrawing d;
  ASSERT_TRUE(d.ready());
  {
    struct Case {
      bool fboPass;
      bool exclusion;
      bool covered;
      bool batched;
    };
    const Case cases[] = {
        {false, false, false, true}, {true, false, false, false}, {false, true, false, false},
        {false, true, true, true},   {true, true, true, false},
    };
    for (const Case& c : cases) {
      MapImageMarker image;
      image.setRect(0, 0, 20, 10);
      image.setTexture(d.texture.Get(), 20, 10, true, 0.0f, nullptr);
      if (c.covered) image.markCovered(true);
      MapMarkerDrawState state;
      MapImageBatchSet batch(false);
      MapMarkerRenderCtx ctx;
      ctx.imageBatch = &batch;
      ctx.fboPass = c.fboPass;
      ctx.batchExclusion = c.exclusion;
      d.blended.Clear();
      image.draw(&d.layout, &state, &ctx);
      EXPECT_EQ(c.batched ? 1u : 0u, batch.batchCount()) << c.fboPass << c.exclusion << c.covered;
      EXPECT_EQ(c.batched ? 0u : 1u, d.blended.Size()) << c.fboPass << c.exclusion << c.covered;
    }
    d.plain.Clear();
    d.blended.Clear();
  }
}

// The pre-transformed mode skips the frame batch and draws through the
// image's own renderer with an identity matrix (the placement is in the
// vertices); globe images test depth, and clipped ones the mask as well.
TEST(MapImageMarkerTest, OwnRenderersTakeTheModesMatrixAndStencil) {
  ImageDrawing d;
  ASSERT_TRUE(d.ready());
  {
    struct Case {
      bool preTransformed;
      bool globe;
      bool clipped;
      bool identity;
      int32_t stencil;
    };
    const Case cases[] = {
        {false, false, false, false, kCardImageStencilNone},       {true, false, false, true, kCardImageStencilNone},
        {false, false, true, false, kCardImageStencilClipped},     {false, true, false, false, kCardImageStencilGlobe},
        {false, true, true, false, kCardImageStencilGlobeClipped},
    };
    for (const Case& c : cases) {
      MapImageMarker image;
      image.setRect(0, 0, 20, 10);
      image.setTexture(d.texture.Get(), 20, 10, false, 0.0f, nullptr);
      image.setClipped(c.clipped);
      MapMarkerDrawState state;
      state.model[0] = 0.1f;
      state.model[12] = -1.0f;
      state.followGlobe = true;
      MapMarkerRenderCtx ctx;
      MapImageBatchSet batch(false);
      ctx.imageBatch = c.preTransformed ? &batch : nullptr;
      ctx.preTransformed = c.preTransformed;
      ctx.globe = c.globe;
      image.draw(&d.layout, &state, &ctx);
      EXPECT_EQ(0u, batch.batchCount());
      ASSERT_EQ(1u, d.blended.Size()) << c.preTransformed << c.globe << c.clipped;
      auto* renderer = static_cast<canvas_2d::CardImageRenderer*>(d.blended.GetAt(0));
      EXPECT_EQ(c.identity ? 1.0f : 0.1f, renderer->GetImageState()->mvp_matrix[0]);
      EXPECT_EQ(c.identity ? 0.0f : -1.0f, renderer->GetImageState()->mvp_matrix[12]);
      EXPECT_EQ(c.stencil, renderer->GetStateDescr().GetDepthStencilPreset()) << c.globe << c.clipped;
      d.blended.Clear();
    }
    d.plain.Clear();
  }
}

// World mode: vertices become world offsets from the element's reference
// point, and the renderer's matrix moves them from the eye, the large
// world coordinates subtracted in double precision (a float difference
// would lose the quarter below). Neither batch takes a world-mode image.
TEST(MapImageMarkerTest, WorldModeDrawsFromTheEyeWithTheDifferenceInDoublePrecision) {
  ImageDrawing d;
  ASSERT_TRUE(d.ready());
  {
    MapImageMarker image;
    image.setRect(0, 0, 20, 10);
    image.setTexture(d.texture.Get(), 20, 10, false, 0.0f, nullptr);
    image.setTextureHolder(vitrel::MakeSmart<vitrel::CachedObject>().Get());
    MapMarkerDrawState state;
    // Card pixels to world offsets: 2 units a pixel, y up, origin at (3, 4).
    state.model[0] = 2.0f;
    state.model[5] = -2.0f;
    state.model[12] = 3.0f;
    state.model[13] = 4.0f;
    state.worldPosition[0] = 1.0e8 + 0.25;
    state.worldPosition[1] = 2.0e8 + 0.5;
    MapMarkerRenderCtx ctx;
    MapImageBatchSet external(false);
    MapCardVertexBatch cardBatch;
    ctx.imageBatch = &external;
    ctx.vertexBatch = &cardBatch;
    ctx.worldMode = true;
    ctx.worldEye[0] = 1.0e8;
    ctx.worldEye[1] = 2.0e8;
    ctx.worldEye[2] = -100.0;
    ctx.worldViewProjection[0] = ctx.worldViewProjection[5] = ctx.worldViewProjection[10] = 0.01f;
    image.draw(&d.layout, &state, &ctx);
    EXPECT_EQ(0u, external.batchCount());
    EXPECT_TRUE(cardBatch.empty());
    ASSERT_EQ(1u, d.blended.Size());
    const float* mvp = static_cast<canvas_2d::CardImageRenderer*>(d.blended.GetAt(0))->GetImageState()->mvp_matrix;
    EXPECT_FLOAT_EQ(0.01f, mvp[0]);
    EXPECT_FLOAT_EQ(0.01f, mvp[5]);
    EXPECT_FLOAT_EQ(0.01f * 3.25f, mvp[12]);
    EXPECT_FLOAT_EQ(0.01f * 4.5f, mvp[13]);
    EXPECT_FLOAT_EQ(1.0f, mvp[14]);
    EXPECT_FLOAT_EQ(1.0f, mvp[15]);
    const float wantReference[3] = {3.0f, 4.0f, 0.0f};
    const float wantBounds[6] = {0.0f, -20.0f, 0.0f, 40.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(wantReference[i], image.worldReference()[i]) << i;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(wantBounds[i], image.worldBounds()[i]) << i;
    EXPECT_EQ(1.0e8 + 0.25, image.worldPosition()[0]);
    d.blended.Clear();
    d.plain.Clear();
  }
}

}  // namespace
}  // namespace veld
