// A tile's contour lines: the marching squares of every cell case (a
// saddle gives two separate segments), the segments joined into polylines,
// the grid taking the samples on its nodes and the mean of them elsewhere,
// the levels from 200 m up each with a line overlay of its own in world
// units, and the zoom range the lines draw in.
#include "OrvoCommon/tile/gl_contour_line_overlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_overlay_providers.h"
#include "OrvoCommon/gl_shape_kinds.h"
#include "OrvoCommon/line/gl_tile_line_overlay.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "OrvoCommon/tests/gl_flat_view_owner.h"

namespace contour_test {
namespace {

constexpr int32_t kStep = 4;
constexpr int kFrame = 64;

// The corners of one cell (A north-west, B north-east, C south-east, D
// south-west) as a 2 x 2 grid, row by row.
std::vector<float> Cell(int32_t bits) {
  auto h = [bits](int32_t bit) { return (bits & bit) != 0 ? 100.0f : 0.0f; };
  return {h(8), h(4), h(1), h(2)};
}

TEST(IsolineMarchTest, EveryCaseCutsTheEdgesItsCornersDisagreeOn) {
  struct Case {
    int32_t bits;
    std::vector<ContourSegment> segments;  // level 50: every crossing halfway
  };
  const ContourSegment ad_dc{0, 2, 2, 4}, dc_bc{2, 4, 4, 2}, bc_dc{4, 2, 2, 4}, ad_bc{0, 2, 4, 2};
  const ContourSegment ab_bc{2, 0, 4, 2}, ab_dc{2, 0, 2, 4}, ad_ab{0, 2, 2, 0}, ab_ad{2, 0, 0, 2};
  const Case cases[] = {
      {0, {}},      {15, {}},      {1, {ad_dc}},        {14, {ad_dc}},        {2, {dc_bc}}, {13, {bc_dc}},
      {3, {ad_bc}}, {12, {ad_bc}}, {4, {ab_bc}},        {11, {ab_bc}},        {6, {ab_dc}}, {9, {ab_dc}},
      {7, {ad_ab}}, {8, {ad_ab}},  {5, {ad_ab, dc_bc}}, {10, {ab_ad, dc_bc}},
  };
  for (const Case& c : cases) {
    std::vector<ContourSegment> out;
    IsolineBuilder::March(Cell(c.bits), 2, 2, kStep, kStep, 50.0f, &out);
    ASSERT_EQ(c.segments.size(), out.size()) << "case " << c.bits;
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_FLOAT_EQ(c.segments[i].x0, out[i].x0) << c.bits;
      EXPECT_FLOAT_EQ(c.segments[i].y0, out[i].y0) << c.bits;
      EXPECT_FLOAT_EQ(c.segments[i].x1, out[i].x1) << c.bits;
      EXPECT_FLOAT_EQ(c.segments[i].y1, out[i].y1) << c.bits;
    }
  }
  // A level on a corner's height counts the corner inside; the crossing
  // lies where the level falls between the corners.
  std::vector<ContourSegment> out;
  IsolineBuilder::March({0.0f, 0.0f, 40.0f, 0.0f}, 2, 2, kStep, kStep, 10.0f, &out);  // D alone: case 1
  ASSERT_EQ(1u, out.size());
  EXPECT_FLOAT_EQ(0.0f, out[0].x0);
  EXPECT_FLOAT_EQ(4.0f * 0.25f, out[0].y0);  // a quarter of the way from A (0) to D (40)
  EXPECT_FLOAT_EQ(4.0f * 0.75f, out[0].x1);  // three quarters from D (40) to C (0)
  EXPECT_FLOAT_EQ(4.0f, out[0].y1);
  out.clear();
  IsolineBuilder::March({}, 2, 2, kStep, kStep, 10.0f, &out);  // a grid short of its nodes
  EXPECT_TRUE(out.empty());
}

// The segments of polylines (x, y a point): each point and the next.
std::vector<ContourSegment> SegmentsOf(const std::vector<float>& xy, const std::vector<int32_t>& counts) {
  std::vector<ContourSegment> segments;
  size_t first = 0;
  for (const int32_t count : counts) {
    for (int32_t i = 0; i + 1 < count; ++i) {
      const float* p = &xy[first + 2 * static_cast<size_t>(i)];
      segments.push_back(ContourSegment{p[0], p[1], p[2], p[3]});
    }
    first += 2 * static_cast<size_t>(count);
  }
  return segments;
}

// The same segment either way round.
bool SameSegment(const ContourSegment& a, const ContourSegment& b) {
  return (a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1) ||
         (a.x0 == b.x1 && a.y0 == b.y1 && a.x1 == b.x0 && a.y1 == b.y0);
}

TEST(ContourChainerTest, SegmentsThatMeetBecomeOnePolylineAndARingComesBackToItsStart) {
  struct Case {
    const char* what;
    std::vector<ContourSegment> segments;
    std::vector<int32_t> counts;  // the points of each polyline
    std::vector<bool> closed;     // whether it ends where it starts
  };
  // A square ring given out of order and with mixed directions, an open
  // three-segment run, two separate lines, three ends at one point (a
  // level through a node) and a segment of no length.
  const Case cases[] = {
      {"nothing", {}, {}, {}},
      {"one segment", {{0, 0, 4, 0}}, {2}, {false}},
      {"a ring", {{4, 0, 4, 4}, {0, 0, 4, 0}, {0, 4, 0, 0}, {4, 4, 0, 4}}, {5}, {true}},
      {"an open run", {{8, 4, 8, 8}, {0, 0, 4, 0}, {8, 4, 4, 0}}, {4}, {false}},
      {"two lines", {{0, 0, 4, 0}, {0, 8, 4, 8}}, {2, 2}, {false, false}},
      {"three ends at a node", {{0, 0, 4, 4}, {4, 4, 8, 0}, {4, 4, 4, 8}}, {3, 2}, {false, false}},
      {"no length", {{4, 4, 4, 4}, {0, 0, 4, 0}}, {2}, {false}},
  };
  ContourChainer chainer;
  for (const Case& c : cases) {
    std::vector<float> xy;
    std::vector<int32_t> counts;
    chainer.Chain(c.segments, &xy, &counts);
    ASSERT_EQ(c.counts, counts) << c.what;
    size_t first = 0;
    for (size_t line = 0; line < counts.size(); ++line) {
      const size_t last = first + 2 * static_cast<size_t>(counts[line] - 1);
      EXPECT_EQ(c.closed[line], xy[first] == xy[last] && xy[first + 1] == xy[last + 1]) << c.what << " " << line;
      first += 2 * static_cast<size_t>(counts[line]);
    }
    // Every segment with a length is in a polyline once, and nothing else.
    const std::vector<ContourSegment> joined = SegmentsOf(xy, counts);
    size_t kept = 0;
    for (const ContourSegment& segment : c.segments) {
      if (segment.x0 == segment.x1 && segment.y0 == segment.y1) continue;
      ++kept;
      size_t found = 0;
      for (const ContourSegment& j : joined) found += SameSegment(segment, j) ? 1 : 0;
      EXPECT_EQ(1u, found) << c.what;
    }
    EXPECT_EQ(kept, joined.size()) << c.what;
  }
}

TEST(ContourChainerTest, TheMarchOverAHillGivesOneClosedRingALevel) {
  // A cone of 1000 m over a 33 x 33 grid, 30 m down a node out from its top
  // (the levels miss its nodes).
  constexpr int32_t kNodes = 33;
  std::vector<float> grid;
  for (int32_t k = 0; k < kNodes; ++k) {
    for (int32_t j = 0; j < kNodes; ++j) grid.push_back(1000.0f - 30.0f * std::hypot(j - 16.0f, k - 16.0f));
  }
  ContourChainer chainer;
  std::vector<ContourSegment> segments;
  std::vector<float> xy;
  std::vector<int32_t> counts;
  for (float level = 605.0f; level < 1000.0f; level += 50.0f) {
    segments.clear();
    IsolineBuilder::March(grid, kNodes, kNodes, kStep, kStep, level, &segments);
    chainer.Chain(segments, &xy, &counts);
    ASSERT_EQ(1u, counts.size()) << level;
    EXPECT_EQ(segments.size() + 1, static_cast<size_t>(counts[0])) << level;
    EXPECT_EQ(xy[0], xy[xy.size() - 2]) << level;
    EXPECT_EQ(xy[1], xy[xy.size() - 1]) << level;
  }
}

// Samples every 4 pixels over 0..252 of a tile, of height f(x, y).
template <typename F>
std::vector<double> TileSamples(F f) {
  std::vector<double> samples;
  for (int x = 0; x < 256; x += kStep) {
    for (int y = 0; y < 256; y += kStep) samples.insert(samples.end(), {double(x), double(y), f(x, y)});
  }
  return samples;
}

TEST(IsolineGridTest, NodesTakeTheirSamplesAndTheLastTwoRowsAndColumnsTheMean) {
  IsolineBuilder builder;
  ASSERT_TRUE(builder.Build(TileSamples([](int x, int y) { return x * 10.0 + y; }), kContourGridExtent,
                            kContourGridExtent, kStep, kStep));
  ASSERT_EQ(66, builder.Columns());
  ASSERT_EQ(66, builder.Rows());
  EXPECT_FLOAT_EQ(0.0f, builder.Node(0, 0));
  EXPECT_FLOAT_EQ(252 * 10.0f + 8, builder.Node(63, 2));
  // The nodes without a sample: a mean of all, weighted to the nearest.
  for (int32_t k : {0, 30, 65}) {
    EXPECT_GT(builder.Node(64, k), builder.Node(10, k)) << k;
    EXPECT_LT(builder.Node(65, k), 252 * 10.0f + 252) << k;
  }
  // A level field stays level.
  ASSERT_TRUE(
      builder.Build(TileSamples([](int, int) { return 700.0; }), kContourGridExtent, kContourGridExtent, kStep, kStep));
  EXPECT_FLOAT_EQ(700.0f, builder.Node(65, 65));

  struct Bad {
    const char* what;
    std::vector<double> samples;
    double extent;
    int32_t step;
  };
  const Bad bad[] = {{"no samples", {}, kContourGridExtent, kStep},
                     {"no finite sample", {NAN, 1, 2, 3, INFINITY, 5}, kContourGridExtent, kStep},
                     {"no step", {1, 2, 3}, kContourGridExtent, 0},
                     {"an extent of one node", {1, 2, 3}, 4.0, kStep},
                     {"an extent beyond any tile", {1, 2, 3}, 1e12, kStep},
                     {"more samples than a grid takes", std::vector<double>(3 * (kContourMaxSamples + 1), 1.0),
                      kContourGridExtent, kStep}};
  for (const Bad& b : bad) EXPECT_FALSE(builder.Build(b.samples, b.extent, b.extent, b.step, b.step)) << b.what;
}

std::unique_ptr<GLContourLineOptions> LayerOptions(std::vector<double> samples) {
  auto options = std::make_unique<GLContourLineOptions>();
  options->SetZoomRange(14.0f, 12.0f);
  options->SetAltitudeRange(0.0f, 10000.0f);
  options->SetAltitudeStep(50.0f);
  options->SetLineWidth(1.0);
  options->SetColor(static_cast<int32_t>(0xff888888u));
  options->Samples() = std::move(samples);
  return options;
}

TEST(GLContourLineOverlayTest, LevelsFrom200UpGetLineOverlaysOfWorldSegments) {
  // A slope rising 10 m a pixel eastwards, from 0 to 2520 m.
  std::unique_ptr<GLContourLineOptions> options = LayerOptions(TileSamples([](int x, int) { return x * 10.0; }));
  GLContourLineOverlay contours;
  contours.SetOptions(options.get());
  contours.SetTile(TileCoord(3301, 1706, 12));
  contours.BuildContourLines();
  ASSERT_TRUE(contours.IsBuilt());
  // 200, 250, ..., 2500 cross the slope; the levels above it get nothing.
  EXPECT_EQ(47u, contours.LineLevelCount());
  EXPECT_EQ(nullptr, contours.LinesOf(3000.0));
  EXPECT_EQ(0u, contours.LinesAt(150.0));
  // Over the sampled part of the tile (pixels 0..252) the 200 m level runs
  // down the node column at 200 m (pixel 20), one segment a cell row; the
  // means of the last two rows and columns bend it further on.
  const double span = 65536.0;
  const double originX = 3301 * span;
  const double originY = 1706 * span;
  const auto* lines = contours.LinesOf(200.0);
  ASSERT_NE(nullptr, lines);
  // One polyline from the top of the tile to its foot.
  ASSERT_EQ(1u, lines->size());
  const GLLineGroup& line = lines->front();
  EXPECT_EQ(contours.LinesAt(200.0) + 1, static_cast<size_t>(line.second));
  int sampled = 0;
  for (int32_t i = 0; i + 1 < line.second; ++i) {
    const double* p = line.first + 2 * i;
    if (p[1] > originY + 252.0 / 256.0 * span || p[3] > originY + 252.0 / 256.0 * span) continue;
    ++sampled;
    EXPECT_DOUBLE_EQ(originX + 20.0 / 256.0 * span, p[0]);
    EXPECT_DOUBLE_EQ(originX + 20.0 / 256.0 * span, p[2]);
  }
  EXPECT_EQ(63, sampled);
  EXPECT_GE(contours.LinesAt(2500.0), 63u);
  EXPECT_EQ(0u, contours.LinesAt(3000.0));
  contours.BuildContourLines();  // once only
  EXPECT_EQ(47u, contours.LineLevelCount());

  // All below 200 m: no level has lines, so none keeps an overlay.
  std::unique_ptr<GLContourLineOptions> low = LayerOptions(TileSamples([](int x, int y) { return (x + y) * 0.3; }));
  GLContourLineOverlay flat;
  flat.SetOptions(low.get());
  flat.BuildContourLines();
  EXPECT_EQ(0u, flat.LineLevelCount());
  for (double level = 200.0; level < 10000.0; level += 50.0) ASSERT_EQ(0u, flat.LinesAt(level)) << level;
}

// The line texture of every line: one white pixel.
class WhiteLines : public GLOverlayResourceProvider {
 public:
  std::shared_ptr<GLOverlayImage> GetBuiltInImage(int32_t) override { return nullptr; }
  std::shared_ptr<GLOverlayImage> GetImageForRequest(const GLImageRequest&) override { return nullptr; }
  bool RequestResource(const GLResourceRequest&, uint64_t) override { return false; }
  std::shared_ptr<GLOverlayImage> GetLineImage(int32_t) override { return white; }

  orvo_common::ImageRef white = orvo_common::MakeSharedImage(1, 1, {255, 255, 255, 255});
};

TEST(GLContourLineOverlayTest, LinesDrawOnlyInsideTheZoomRange) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  std::unique_ptr<GLContourLineOptions> layer = LayerOptions(TileSamples([](int x, int) { return x * 10.0; }));
  GLContourLineOptions defaults;
  defaults.Samples() = layer->Samples();
  defaults.SetAltitudeRange(0.0f, 10000.0f);
  struct Case {
    GLContourLineOptions* options;
    float zoom;
    bool draws;
  };
  const Case cases[] = {{layer.get(), 11.99f, false}, {layer.get(), 12.0f, true}, {layer.get(), 14.0f, true},
                        {layer.get(), 14.01f, false}, {&defaults, 14.0f, false},  {&defaults, 15.0f, true},
                        {&defaults, 20.0f, true}};
  // The frame shows the tile: x right, y down the screen.
  constexpr float kScale = static_cast<float>(2.0 / 65536.0);
  constexpr float kTileView[16] = {kScale, 0, 0, 0, 0, -kScale, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  auto lines = std::make_shared<WhiteLines>();
  for (const Case& c : cases) {
    GLRenderContext render;
    orvo_render_test::FrameTarget target(kFrame);
    orvo_render_test::ClearTo(0, 0, 0, 1);
    orvo_owner_test::FlatView view(3301.5 * 65536.0, 1706.5 * 65536.0, kFrame, 65536.0 / kFrame);
    view.zoom = c.zoom;
    view.view = orvo_render_test::kIdentity;
    view.projection = view.viewProjection = kTileView;
    orvo_owner_test::FlatViewOwner owner(view);
    GLOverlayVectorStyle style;
    style.SetResourceProvider(lines);
    GLOverlayMapContext context(&owner, nullptr, &style);
    context.SetRenderContext(&render);
    context.UpdateMapState();
    ASSERT_FLOAT_EQ(c.zoom, context.GetStableZoom());
    GLContourLineOverlay contours;
    contours.SetOptions(c.options);
    contours.SetTile(TileCoord(3301, 1706, 12));
    contours.SetMapContext(&context);
    contours.Draw();
    EXPECT_EQ(c.draws, contours.DrawnLevels() > 0) << c.zoom;
    // The grey lines on the black frame where they draw, nothing else.
    int grey = 0;
    const std::vector<uint8_t> image = target.Image();
    for (size_t i = 0; i < image.size(); i += 4) grey += image[i] > 20 && image[i] == image[i + 1] ? 1 : 0;
    EXPECT_EQ(c.draws, grey > kFrame) << c.zoom << ": " << grey;
    if (!c.draws) EXPECT_EQ(0, grey) << c.zoom;
    contours.Release();
  }
}

}  // namespace
}  // namespace contour_test
