// The lane mesh helpers: miter scales of bisector frames, open and closed
// frame lists, texture repeat fitting, index patterns, lengths,
// simplification and grid keys.
#include "map_lane/render/lane_mesh_helpers.h"

#include <gtest/gtest.h>
#include <math.h>

namespace lane {
namespace {

double sideLength(const LaneSweepFrame& f) { return sqrt(f.side.x * f.side.x + f.side.y * f.side.y); }

TEST(LaneMeshHelpers, MiterScales) {
  struct Case {
    LaneVec3f previous, current, next;
    bool miter;
    double scale;
  };
  const Case cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, true, 1.0},        // collinear
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, true, sqrt(2.0)},  // right angle
      {{0, 0, 0}, {1, 0, 0}, {0, 0.001f, 0}, true, 5.0},   // near reversal: clamped
      {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, true, 1.0},        // exact reversal
      {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, true, 1.0},        // a zero segment
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, false, 1.0},       // no miter
  };
  for (const Case& c : cases) {
    const LaneSweepFrame f = LaneTool::BisectorFrame(c.previous, c.current, c.next, c.miter);
    EXPECT_NEAR(sideLength(f), c.scale, 1e-6) << c.next.x << "," << c.next.y << " miter " << c.miter;
    EXPECT_EQ(f.up.z, 1.0);
    EXPECT_EQ(f.anchor.x, c.current.x);
  }
  // The side points right of the forward direction.
  const LaneSweepFrame end = LaneTool::EndFrame({0, 0, 0}, {0, 2, 0}, true);
  EXPECT_NEAR(end.side.x, 1.0, 1e-12);
  EXPECT_NEAR(end.side.y, 0.0, 1e-12);
  EXPECT_EQ(end.anchor.y, 2.0);
}

TEST(LaneMeshHelpers, FrameLists) {
  std::vector<LaneSweepFrame> frames;
  const std::vector<LaneVec3f> line = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  struct Case {
    bool start, end;
    size_t count;
    float firstAnchor;
  };
  const Case cases[] = {{false, false, 4, 0}, {true, false, 3, 1}, {false, true, 3, 0}, {true, true, 2, 1}};
  for (const Case& c : cases) {
    LaneTool::BuildSweepFrames(line, c.start, c.end, true, false, frames);
    ASSERT_EQ(frames.size(), c.count) << c.start << c.end;
    EXPECT_EQ(frames[0].anchor.x, c.firstAnchor);
  }
  LaneTool::BuildSweepFrames({{0, 0, 0}}, false, false, true, false, frames);
  EXPECT_TRUE(frames.empty());
  // A closed triangle that repeats its first point has no frames.
  LaneTool::BuildSweepFrames({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, false, false, true, true, frames);
  EXPECT_TRUE(frames.empty());
  const std::vector<LaneVec3f> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
  LaneTool::BuildSweepFrames(square, false, false, true, true, frames);
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_NEAR(sideLength(frames[0]), sqrt(2.0), 1e-6);  // the corner at the closure
  EXPECT_EQ(frames[4].side.x, frames[0].side.x);
}

TEST(LaneMeshHelpers, RepeatFitting) {
  struct Case {
    double length, repeat;
    bool exactly, ok;
    int32_t count;
    double fitted;
  };
  const Case cases[] = {
      {10, 3, false, true, 4, 2.5},  {10, 3, true, true, 3, 10.0 / 3}, {1, 3, true, false, 0, 3},
      {11, 3, false, true, 4, 2.75}, {0.4, 3, false, false, 0, 3},     {10, 0, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    const LaneRepeatFit fit = LaneTool::FitRepeats(c.length, c.repeat, c.exactly);
    EXPECT_EQ(fit.ok, c.ok) << c.length << "/" << c.repeat;
    if (c.ok) {
      EXPECT_EQ(fit.count, c.count) << c.length << "/" << c.repeat;
      EXPECT_NEAR(fit.repeat, c.fitted, 1e-12);
    }
  }
}

TEST(LaneMeshHelpers, IndexPatterns) {
  std::vector<uint32_t> out;
  LaneTool::GridTriangles(2, 3, false, false, false, out);
  EXPECT_EQ(out, (std::vector<uint32_t>{0, 4, 3, 0, 1, 4, 1, 5, 4, 1, 2, 5}));
  LaneTool::GridTriangles(2, 3, true, false, false, out);
  EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.begin() + 3), (std::vector<uint32_t>{0, 3, 4}));
  LaneTool::GridTriangles(2, 3, false, true, false, out);
  EXPECT_EQ(out.size(), 18u);
  EXPECT_EQ(std::vector<uint32_t>(out.end() - 6, out.end()), (std::vector<uint32_t>{2, 3, 5, 2, 0, 3}));
  LaneTool::GridTriangles(3, 2, false, false, true, out);
  EXPECT_EQ(out.size(), 18u);
  EXPECT_EQ(std::vector<uint32_t>(out.end() - 6, out.end()), (std::vector<uint32_t>{4, 1, 0, 4, 5, 1}));
  LaneTool::GridTriangles(1, 3, false, false, false, out);
  EXPECT_TRUE(out.empty());

  LaneTool::FanTriangles(5, true, out);
  EXPECT_EQ(out, (std::vector<uint32_t>{0, 2, 1, 2, 3, 1, 2, 4, 3}));
  LaneTool::FanTriangles(5, false, out);
  EXPECT_EQ(out, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3, 2, 3, 4}));
  LaneTool::FanTriangles(2, false, out);
  EXPECT_TRUE(out.empty());
}

TEST(LaneMeshHelpers, LengthsSimplifyAndKeys) {
  const LaneVec3f points[] = {{0, 0, 0}, {3, 4, 0}, {3, 4, 12}};
  std::vector<double> lengths;
  LaneTool::CumulativeLengths(points, 3, false, lengths);
  EXPECT_EQ(lengths, (std::vector<double>{0, 5, 17}));
  LaneTool::CumulativeLengths(points, 3, true, lengths);
  EXPECT_EQ(lengths, (std::vector<double>{0, 5, 5}));

  std::vector<LaneVec3f> out;
  const std::vector<LaneVec3f> wobble = {{0, 0, 0}, {1, 0.1f, 0}, {2, -0.1f, 0}, {3, 0, 0}};
  LaneTool::Simplify(wobble, 0.5, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].x, 3);
  LaneTool::Simplify(wobble, 0.05, out);
  EXPECT_EQ(out.size(), 4u);

  const uint64_t key = LaneTool::MakeGridKey(15, 0x123456, 0x654321, 12);
  EXPECT_EQ(key & 0xFFFFFF, 0x123456u);
  EXPECT_EQ((key >> 24) & 0xFFFFFF, 0x654321u);
  EXPECT_EQ((key >> 48) & 0x1F, 15u);
  EXPECT_EQ((key >> 53) & 0x1F, 15u);
  EXPECT_EQ(key >> 58, 12u);
  const LaneTool::LaneTilePixel px = LaneTool::ToTilePixel(256, 2, 10, 20, 2, 4);
  EXPECT_DOUBLE_EQ(px.column, 6);
  EXPECT_DOUBLE_EQ(px.row, 244);
}

}  // namespace
}  // namespace lane
