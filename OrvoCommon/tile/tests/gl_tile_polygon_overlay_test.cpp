// The flat polygons of vector tiles: what the options keep and mark, rings
// and outlines kept per whole zoom, when the parts share one fill draw and
// when each has its own, and on the shared GL ES 3 context a fill kept
// inside its clip area, the overlay alpha, and rings kept whole drawing
// only their first polygon.
#include "OrvoCommon/tile/gl_tile_polygon_overlay.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"

namespace tile_polygon_test {
namespace {

using Ring = GLTilePolygonOverlayOptions::Ring;
using orvo_render_test::PixelAt;

constexpr double kCentre = 1000.0;
// One world unit a pixel about the centre on the 8 x 8 surface, y up.
constexpr float kProjection[16] = {0.25f, 0, 0, 0, 0, -0.25f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

Ring RingOf(std::vector<double> xy) { return std::make_shared<std::vector<double>>(std::move(xy)); }

// A closed rectangle from (x0, y0) to (x1, y1).
Ring Rect(double x0, double y0, double x1, double y1) { return RingOf({x0, y0, x1, y0, x1, y1, x0, y1, x0, y0}); }

// A convex ring of `count` points, `spacing` world units apart, about (x, y).
Ring Circle(double x, double y, size_t count, double spacing) {
  const double radius = spacing * static_cast<double>(count) / (2.0 * M_PI);
  std::vector<double> xy;
  for (size_t i = 0; i < count; ++i) {
    const double a = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(count);
    xy.push_back(x + radius * cos(a));
    xy.push_back(y + radius * sin(a));
  }
  return RingOf(std::move(xy));
}

// A render device that keeps what each fill draw asked for.
class RecordingDevice : public GLRenderDevice {
 public:
  using GLRenderDevice::GLRenderDevice;
  struct Drawn {
    int32_t vertexCount;
    int32_t indexKind;
    bool indexesInRange;
    uint32_t largestIndex;
    bool stencilTest;
  };
  void draw(const GLDrawCommand& command) override {
    uint32_t largest = 0;
    if (command.indices16 != nullptr) {
      for (uint16_t i : *command.indices16) largest = std::max<uint32_t>(largest, i);
    }
    if (command.indices32 != nullptr) {
      for (uint32_t i : *command.indices32) largest = std::max(largest, i);
    }
    const bool inRange = largest < static_cast<uint32_t>(command.vertexCount);
    if (command.programName == gl_program_name::kPolygon)
      draws.push_back(Drawn{command.vertexCount, command.indexKind, inRange, largest, command.stencilTest});
    GLRenderDevice::draw(command);
  }
  std::vector<Drawn> draws;
};

class RecordingRenderContext : public GLRenderContext {
 public:
  GLRenderDevice* GetRenderDevice() const override { return &device; }
  mutable RecordingDevice device{GetShaderManager()};
};

// A flat owner whose zoom the test turns.
class ZoomingOwner : public orvo_owner_test::FlatViewOwner {
 public:
  using FlatViewOwner::FlatViewOwner;
  float GetMapZoomer() override { return zoom; }
  float zoom = 20.0f;
};

orvo_owner_test::FlatView ViewOf(double frame, double units) {
  orvo_owner_test::FlatView view(kCentre, kCentre, frame, units);
  view.view = orvo_owner_test::kIdentityMatrix;
  view.projection = view.viewProjection = kProjection;
  return view;
}

// The overlay on a flat map about (kCentre, kCentre).
class TilePolygonFixture : public ::testing::Test {
 protected:
  explicit TilePolygonFixture(double frame = orvo_render_test::kSurfaceSize, double units = 1.0)
      : owner_(ViewOf(frame, units)), context_(&owner_, nullptr, nullptr) {}
  void SetUp() override {
    if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
    context_.SetRenderContext(&render_);
    context_.UpdateMapState();
    overlay_.SetOptions(&options_);
    overlay_.SetMapContext(&context_);
    overlay_.SetFillColor(1.0f, 0.0f, 0.0f, 1.0f);
  }
  void TearDown() override { overlay_.Release(); }
  void DrawAtZoom(float zoom) {
    owner_.zoom = zoom;
    context_.UpdateMapState();
    render_.device.draws.clear();
    overlay_.Draw();
  }
  int LitPixels() const {
    int lit = 0;
    for (int y = 0; y < orvo_render_test::kSurfaceSize; ++y) {
      for (int x = 0; x < orvo_render_test::kSurfaceSize; ++x) lit += PixelAt(x, y).r > 100 ? 1 : 0;
    }
    return lit;
  }

  RecordingRenderContext render_;
  ZoomingOwner owner_;
  GLOverlayMapContext context_;
  GLTilePolygonOverlayOptions options_;
  GLTilePolygonOverlay overlay_;
};

TEST(GLTilePolygonOptionsTest, RingsAreCopiedOrSharedAndTheirChangesMarked) {
  GLTilePolygonOverlayOptions options;
  EXPECT_EQ(10, options.TypeCode());
  const Ring square = Rect(0, 0, 4, 4);
  const Ring odd = RingOf({1, 2, 3, 4, 5});  // the half point goes when copied
  for (bool copy : {true, false}) {
    SCOPED_TRACE(copy);
    options.SetUpdateFlags(0);
    options.SetPolygons({square, nullptr, RingOf({}), RingOf({7}), odd}, copy);
    EXPECT_EQ(kTilePolygonsChanged, options.GetUpdateFlags());
    ASSERT_EQ(2u, options.GetPolygons().size()) << "null rings and rings without a point are left out";
    EXPECT_EQ(copy, options.GetPolygons()[0] != square);
    EXPECT_EQ(*square, *options.GetPolygons()[0]);
    EXPECT_EQ(copy ? 4u : 5u, options.GetPolygons()[1]->size());
    options.SetClipAreas({{square, false}, {nullptr, true}, {odd, true}}, copy);
    EXPECT_EQ(kTilePolygonsChanged | kTileClipAreasChanged, options.GetUpdateFlags());
    ASSERT_EQ(2u, options.GetClipAreas().size());
    EXPECT_FALSE(options.GetClipAreas()[0].simplify);
    EXPECT_TRUE(options.GetClipAreas()[1].simplify);
    EXPECT_EQ(copy, options.GetClipAreas()[0].ring != square);
  }
  EXPECT_EQ(kTileClipAreasChanged, uint64_t{1} << 41);
}

TEST_F(TilePolygonFixture, RingsAndOutlinesAreKeptPerWholeZoom) {
  options_.SetPolygons({Rect(990, 990, 1010, 1010)}, true);
  overlay_.SetWidth(2.0);
  struct Step {
    float zoom;
    int32_t key;
    std::vector<int32_t> cached;
  };
  const Step steps[] = {{14.9f, 14, {14}}, {15.0f, 15, {14, 15}}, {14.5f, 14, {14, 15}}, {15.99f, 15, {14, 15}}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.zoom);
    DrawAtZoom(step.zoom);
    EXPECT_EQ(step.key, overlay_.ZoomKey());
    EXPECT_EQ(step.cached, overlay_.CachedRingZooms(0));
    EXPECT_EQ(step.cached, overlay_.CachedOutlineZooms(0));
    EXPECT_EQ(0u, (options_.GetUpdateFlags() & (kTilePolygonsChanged | kTileClipAreasChanged)));
  }
  // New polygons start the caches again; rings kept whole are cached under
  // a key of their own; no stroke width, no outline.
  options_.SetPolygons({Rect(990, 990, 1010, 1010)}, true);
  overlay_.SetReducePoints(false);
  overlay_.SetWidth(0.0);
  DrawAtZoom(14.2f);
  EXPECT_EQ(std::vector<int32_t>{2147483647}, overlay_.CachedRingZooms(0));
  EXPECT_TRUE(overlay_.CachedOutlineZooms(0).empty());
  EXPECT_EQ(1, overlay_.FillDraws());
  overlay_.Release();
  EXPECT_TRUE(overlay_.CachedRingZooms(0).empty());
}

TEST_F(TilePolygonFixture, RingsTooShortToFillOrToStrokeDrawNothing) {
  overlay_.SetWidth(2.0);
  struct Case {
    std::vector<double> xy;
    size_t parts;
    bool outline;
  };
  const Case cases[] = {
      {{990, 990, 1010, 990}, 0, true},                               // two points: an outline, no fill
      {{990, 990, 1010, 990, 990, 990}, 0, true},                     // closed: the repeat goes
      {{990, 990}, 0, false},                                         // one point: neither
      {{990, 990, 1010, 990, 1010, 1010, 990, 990}, 1, true},         // a closed triangle
      {{990, 990, 990.5, 990.5, 1010, 990, 1010.5, 990.5}, 0, true},  // reduced to 2 points
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xy.size());
    options_.SetPolygons({RingOf(c.xy)}, true);
    DrawAtZoom(16.0f);
    EXPECT_EQ(c.parts, overlay_.PartCount());
    EXPECT_EQ(c.parts, static_cast<size_t>(overlay_.FillDraws()));
    EXPECT_EQ(c.outline, !overlay_.CachedOutlineZooms(0).empty());
  }
}

TEST_F(TilePolygonFixture, FromThe32767thPointEachPartIsADrawOfItsOwn) {
  // Rings of 99 points each stay whole (no clipping) and keep every point
  // (3 units apart, the tolerance is 2).
  for (size_t total : {size_t{32766}, size_t{32767}}) {
    SCOPED_TRACE(total);
    std::vector<Ring> rings;
    size_t left = total;
    for (size_t i = 0; left > 0; ++i) {
      const size_t count = left >= 99 + 3 ? 99 : left;
      rings.push_back(Circle(kCentre + 200.0 * static_cast<double>(i % 40), kCentre + 200.0 * (i / 40), count, 3.0));
      left -= count;
    }
    options_.SetPolygons(rings, true);
    DrawAtZoom(16.0f);
    ASSERT_EQ(rings.size(), overlay_.PartCount());
    const size_t expected = total < kTilePolygonOneDrawPoints ? 1 : rings.size();
    ASSERT_EQ(expected, render_.device.draws.size());
    EXPECT_EQ(static_cast<int32_t>(expected), overlay_.FillDraws());
    int64_t vertices = 0;
    for (const RecordingDevice::Drawn& drawn : render_.device.draws) {
      vertices += drawn.vertexCount;
      EXPECT_EQ(kGLIndex16, drawn.indexKind);
      EXPECT_TRUE(drawn.indexesInRange);
      EXPECT_EQ(static_cast<uint32_t>(drawn.vertexCount - 1), drawn.largestIndex);
      EXPECT_FALSE(drawn.stencilTest);
    }
    EXPECT_EQ(static_cast<int64_t>(total), vertices);
  }
}

// A frame of 1,000,000 pixels of 0.01 units: the view's rectangle holds a
// ring of 70,000 points whole.
class LargeRingFixture : public TilePolygonFixture {
 protected:
  LargeRingFixture() : TilePolygonFixture(1000000.0, 0.01) {}
};

TEST_F(LargeRingFixture, APartPast16BitIndexesKeepsEveryTriangle) {
  // Over 5000 points at zoom 16 the tolerance is 10 pixels: 0.1 units.
  options_.SetPolygons({Circle(kCentre, kCentre, 70000, 0.2)}, true);
  DrawAtZoom(16.0f);
  ASSERT_EQ(1u, render_.device.draws.size());
  EXPECT_EQ(70000, render_.device.draws[0].vertexCount);
  EXPECT_EQ(kGLIndex32, render_.device.draws[0].indexKind);
  EXPECT_TRUE(render_.device.draws[0].indexesInRange);
  // Every point of a convex ring is a corner of some triangle.
  EXPECT_EQ(69999u, render_.device.draws[0].largestIndex);
}

TEST_F(TilePolygonFixture, AClipAreaLetsOnlyItsPartOfTheFillAppear) {
  // A ring over the whole surface; clip areas over its west half, over all
  // of it, or none.
  options_.SetPolygons({Rect(990, 990, 1010, 1010)}, true);
  struct Case {
    std::vector<Ring> clips;
    float alpha;
    int lit;
    uint8_t westRed;
  };
  const Case cases[] = {
      {{}, 1.0f, 64, 255},
      {{Rect(990, 990, 1000, 1010)}, 1.0f, 32, 255},
      {{Rect(990, 990, 1000, 1010), Rect(1000, 990, 1010, 1010)}, 1.0f, 64, 255},
      {{Rect(990, 990, 1000, 1010)}, 0.5f, 32, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lit);
    std::vector<GLTilePolygonOverlayOptions::ClipArea> areas;
    for (const Ring& ring : c.clips) areas.push_back({ring, true});
    options_.SetClipAreas(areas, true);
    overlay_.SetAlpha(c.alpha);
    orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
    DrawAtZoom(16.0f);
    EXPECT_EQ(c.lit, LitPixels());
    EXPECT_NEAR(c.westRed, PixelAt(1, 4).r, 2);
    // The clip areas write no colour: the east half stays the clear colour.
    if (c.lit == 32) EXPECT_EQ(0, PixelAt(6, 4).r + PixelAt(6, 4).g + PixelAt(6, 4).b);
    ASSERT_EQ(1u, render_.device.draws.size() - c.clips.size());
    EXPECT_EQ(!c.clips.empty(), render_.device.draws.back().stencilTest);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TilePolygonFixture, RingsKeptWholeDrawOnlyTheFirstPolygon) {
  // West and east halves, one polygon each.
  options_.SetPolygons({Rect(990, 990, 1000, 1010), Rect(1000, 990, 1010, 1010)}, true);
  for (bool reduce : {true, false}) {
    SCOPED_TRACE(reduce);
    overlay_.SetReducePoints(reduce);
    orvo_render_test::ClearTo(0.0f, 0.0f, 0.0f, 1.0f);
    DrawAtZoom(16.0f);
    EXPECT_GT(PixelAt(1, 4).r, 200);
    EXPECT_EQ(reduce, PixelAt(6, 4).r > 200);
    EXPECT_EQ(reduce ? 64 : 32, LitPixels());
  }
}

}  // namespace
}  // namespace tile_polygon_test
