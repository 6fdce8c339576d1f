/*
 * Builds small flat paths with the 3D arrow builder and checks the triangle lists, wall indexes,
 * bound rectangles and stored parameters that come out. Parameters go in first, by key or through
 * a style entry, then a helper replays the path and builds, and the results are read back from the
 * same builder. Nothing is drawn, so the checks rest on vertex counts, texture coordinates,
 * colours and offsets. Apart from the bound rectangles, expected values are in the builder's own
 * units, with each path at z 0.
 */
#include "overlay/arrow/arrow_3d_builder.h"

#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "overlay/arrow/arrow_style_record.h"

namespace veld {
namespace {

struct P {
  float x, y;
};

// Starts a fresh path on a builder that may have been used before. Callers set their parameters
// ahead of this call, so reset() has to drop the old path yet keep the parameter table; the border
// colour test depends on it. An empty path reaches build() without any beginPath.
bool Build(CArrow3DBuilder* b, const std::vector<P>& path) {
  b->reset();
  for (size_t i = 0; i < path.size(); ++i) {
    if (i == 0) {
      b->beginPath(path[i].x, path[i].y, 0.0f);
    } else {
      b->lineTo(path[i].x, path[i].y, 0.0f);
    }
  }
  return b->build();
}

// Every index of a triangle list lies inside its vertices.
void ExpectIndexesInside(const ArrowFineTriangleList& list, const std::string& what) {
  // ASSERT_LT returns from this helper only, so the calling test carries on after a bad index.
  for (uint16_t i : list.indices) ASSERT_LT(i, list.vertices.size()) << what;
  EXPECT_EQ(list.indices.size() % 3, 0u) << what;
}

// Ratios, hang and height are limited first and doubled after: 1.5 becomes 1 and is stored as 2,
// while 0.25 is stored as 0.5. Fillets are limited but not doubled, with k3DMinFillet as the floor
// instead of 0. The width passes through unchanged, and a NaN ratio ends as 0.
TEST(Arrow3DBuilderTest, SetterRulesClampAndDoubleTheirKeys) {
  struct Case {
    int32_t key;
    float value;
    float stored;
  };
  const Case cases[] = {
      {k3DKeyBorderRatio1, 1.5f, 2.0f},
      {k3DKeyBorderRatio1, -0.5f, 0.0f},
      {k3DKeyBorderRatio2, 0.25f, 0.5f},
      {k3DKeyShadowBorderRatio, 1.0f, 2.0f},
      {k3DKeyHang, 0.3f, 0.6f},
      {k3DKeyHeight, 1.0f, 2.0f},
      {k3DKeyHeadFillet, 0.0f, k3DMinFillet},
      {k3DKeyBodyInnerFillet, 3.0f, 1.0f},
      {k3DKeyBodyOuterFillet, 0.4f, 0.4f},
      {k3DKeyWidth, 7.0f, 7.0f},
      {k3DKeyBorderRatio1, NAN, 0.0f},
  };
  for (const Case& c : cases) {
    CArrow3DBuilder b;
    b.setParam(c.key, c.value);
    EXPECT_FLOAT_EQ(b.paramFloat(c.key), c.stored) << c.key << " " << c.value;
  }
  CArrow3DBuilder defaults;
  EXPECT_FLOAT_EQ(defaults.paramFloat(k3DKeyHeight), k3DDefaultHeight) << "defaults are stored as they are";
  EXPECT_FLOAT_EQ(defaults.paramFloat(k3DKeyUnnamed), k3DDefaultUnnamed);
  EXPECT_FLOAT_EQ(defaults.paramFloat(99), 0.0f) << "a missing key reads 0";
  // An unset colour still yields a readable pointer to four zeros, so callers can index it without
  // a null check.
  const float* none = defaults.paramColor(k3DKeySurfaceColor);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(none[i], 0.0f);
}

TEST(Arrow3DBuilderTest, ShortPathsAndAZeroLastSegmentFail) {
  CArrow3DBuilder b;
  EXPECT_FALSE(Build(&b, {}));
  EXPECT_FALSE(Build(&b, {{3, 4}}));
  EXPECT_FALSE(Build(&b, {{3, 4}, {3, 4}})) << "the repeat is not appended";
  // Starts at -1 to prove that the getters write the size even when they return null. With no wall
  // vertices the size formula (n / 2) * 12 - 12 would give -12, hence the explicit 0.
  int32_t bytes = -1;
  EXPECT_EQ(b.getMainVertices(&bytes), nullptr);
  EXPECT_EQ(bytes, 0);
  EXPECT_EQ(b.wallIndexList(&bytes), nullptr);
  EXPECT_EQ(bytes, 0) << "no negative size without walls";
  EXPECT_TRUE(Build(&b, {{3, 4}, {3, 5}}));
}

TEST(Arrow3DBuilderTest, BorderColoursAndNestedCopiesFollowTheRatios) {
  struct Case {
    const char* name;
    float r1, r2;
    uint32_t stripColor;
    bool firstCopy;    // nested copy in the first border colour
    bool surfaceCopy;  // nested copy in the surface colour
  };
  const uint32_t surface = 0xFF0000FFu;
  const uint32_t first = 0xFF00FF00u;
  const uint32_t second = 0xFFFF0000u;
  const Case cases[] = {
      {"no borders", 0.0f, 0.0f, surface, false, false},
      {"first only", 0.3f, 0.0f, first, false, true},
      {"second only", 0.0f, 0.3f, second, false, true},
      {"both", 0.3f, 0.3f, second, true, true},
  };
  // Colours are 0xAARRGGBB and are scaled by 0.00392, not 1/255, so a full channel is 0.9996. With
  // a tolerance of 1e-6, comparing against 1.0 would fail. Alpha is not compared.
  auto isColor = [](const ArrowFineVertex& v, uint32_t argb) {
    const float r = ((argb >> 16) & 0xFF) * 0.00392f;
    const float g = ((argb >> 8) & 0xFF) * 0.00392f;
    const float bl = (argb & 0xFF) * 0.00392f;
    return fabsf(v.color[0] - r) < 1e-6f && fabsf(v.color[1] - g) < 1e-6f && fabsf(v.color[2] - bl) < 1e-6f;
  };
  for (const Case& c : cases) {
    CArrow3DBuilder b;
    Arrow3DStyleEntry entry;
    entry.width = 10.0f;
    entry.purfleWidthRatio1 = c.r1 / 2;  // the setter doubles
    entry.purfleWidthRatio2 = c.r2 / 2;
    entry.surfaceColor = surface;
    entry.purfleColor1 = first;
    entry.purfleColor2 = second;
    b.applyStyleEntry(&entry, 1.0f);
    ASSERT_TRUE(Build(&b, {{0, 0}, {100, 0}, {100, 100}})) << c.name;
    bool sawFirstCopy = false;
    bool sawSurfaceCopy = false;
    bool sawStrip = false;
    for (const ArrowFineVertex& v : b.top().vertices) {
      // Vertices at k3DInnerBorderV belong to the nested copies and are sorted out first; of the
      // rest, only those with u equal to 1 count as the border strip.
      if (v.v == k3DInnerBorderV) {
        sawFirstCopy |= isColor(v, first);
        sawSurfaceCopy |= isColor(v, surface);
      } else if (v.u == 1.0f) {
        sawStrip = true;
        EXPECT_TRUE(isColor(v, c.stripColor)) << c.name;
      }
    }
    EXPECT_TRUE(sawStrip) << c.name;
    EXPECT_EQ(sawFirstCopy, c.firstCopy) << c.name;
    EXPECT_EQ(sawSurfaceCopy, c.surfaceCopy) << c.name;
    // The 0.2 is part of the width in every case, even without borders: 10 becomes about 12.67
    // with both ratios 0, and about 20.67 with both at 0.3.
    EXPECT_NEAR(b.getOuterWidth(), (1.0 + (c.r1 + 0.2 + c.r2) / 0.75) * 10.0, 1e-4) << c.name;
  }
}

TEST(Arrow3DBuilderTest, BuffersHoldTheirIndexesAndTheWallIndexPattern) {
  const std::vector<std::vector<P>> paths = {
      {{0, 0}, {50, 0}},
      {{0, 0}, {50, 0}, {50, 50}},                       // left turn
      {{0, 0}, {50, 0}, {50, -50}},                      // right turn
      {{0, 0}, {50, 0}, {0, 1}},                         // almost a reversal
      {{0, 0}, {20, 10}, {40, -10}, {60, 10}, {80, 0}},  // zig-zag
  };
  for (size_t p = 0; p < paths.size(); ++p) {
    CArrow3DBuilder b;
    b.setParam(k3DKeyWidth, 6.0f);
    ASSERT_TRUE(Build(&b, paths[p])) << p;
    ExpectIndexesInside(b.top(), "top " + std::to_string(p));
    ExpectIndexesInside(b.shadow(), "shadow " + std::to_string(p));
    EXPECT_GT(b.getMainTriangleCount(), 0) << p;
    EXPECT_GT(b.getShadowTriangleCount(), 0) << p;
    int32_t size = 0;
    const uint16_t* walls = b.wallIndexList(&size);
    const int32_t wallVertices = static_cast<int32_t>(b.walls().vertices.size());
    ASSERT_EQ(wallVertices % 2, 0);
    ASSERT_GE(wallVertices, 4) << p;
    // The size is in bytes. Wall vertices come in pairs, and each two neighbouring pairs span a
    // quad of six 16-bit indexes, 12 bytes: 4 vertices give 12 bytes, 6 give 24.
    EXPECT_EQ(size, (wallVertices / 2) * 12 - 12) << p;
    const uint16_t pattern[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(walls[i], pattern[i]);
    for (int32_t i = 0; i < size / 2; ++i) EXPECT_LT(walls[i], wallVertices) << p;
    // Walls stand from below the hang to above the top.
    for (size_t i = 0; i + 1 < b.walls().vertices.size(); i += 2) {
      EXPECT_LT(b.walls().vertices[i].offset1[2], b.walls().vertices[i + 1].offset1[2]);
    }
  }
}

TEST(Arrow3DBuilderTest, TopTrianglesFollowThePathFromStartToEnd) {
  CArrow3DBuilder b;
  b.setParam(k3DKeyWidth, 4.0f);
  const std::vector<P> path = {{0, 0}, {30, 0}, {30, 30}, {60, 30}, {60, 0}};
  ASSERT_TRUE(Build(&b, path));
  const ArrowFineTriangleList& top = b.top();
  // Holds the lowest path point touched by the last triangle, which may not fall while the body
  // and head are walked. Positions are compared exactly, which works because width is carried in
  // the offsets and not added to the position.
  int32_t previous = 0;
  size_t cap = top.indices.size();
  // The start cap is appended after the ordered part; stop at its first
  // triangle touching no path point.
  for (size_t t = 0; t + 2 < cap; t += 3) {
    int32_t first = -1;
    for (size_t k = 0; k < 3; ++k) {
      const ArrowFineVertex& v = top.vertices[top.indices[t + k]];
      for (size_t i = 0; i < path.size(); ++i) {
        if (v.position[0] == path[i].x && v.position[1] == path[i].y &&
            (first < 0 || static_cast<int32_t>(i) < first)) {
          first = static_cast<int32_t>(i);
        }
      }
    }
    ASSERT_GE(first, 0);
    if (first < previous) break;  // the start cap begins
    previous = first;
  }
  // Also catches a wrong order: a drop before the tip ends the loop early and leaves this below 4.
  EXPECT_EQ(previous, static_cast<int32_t>(path.size()) - 1) << "the ordered part ends at the tip";
}

// The gentle case turns by about 17 degrees and keeps one run; the sharp one turns by about 167
// degrees, nearly back on itself, and splits the outline in two.
TEST(Arrow3DBuilderTest, SharpInnerTurnsBreakTheBodyOutlineIntoRuns) {
  struct Case {
    const char* name;
    std::vector<P> path;
    size_t runs;
  };
  const Case cases[] = {
      {"straight", {{0, 0}, {100, 0}}, 1},
      {"gentle turn", {{0, 0}, {100, 0}, {200, 30}}, 1},
      {"sharp turn", {{0, 0}, {100, 0}, {10, 20}}, 2},
  };
  for (const Case& c : cases) {
    CArrow3DBuilder b;
    b.setParam(k3DKeyWidth, 10.0f);
    ASSERT_TRUE(Build(&b, c.path)) << c.name;
    EXPECT_EQ(b.runCount(), c.runs) << c.name;
  }
}

TEST(Arrow3DBuilderTest, BoundRectanglesCoverTheHeadAndTheRuns) {
  const float origin[2] = {1000.0f, 2000.0f};
  {
    CArrow3DBuilder b;
    b.setParam(k3DKeyWidth, 4.0f);
    ASSERT_TRUE(Build(&b, {{0, 0}, {50, 0}}));
    std::vector<ArrowBoundRect> rects;
    b.getBoundRects(&rects, origin);
    ASSERT_EQ(rects.size(), 1u) << "two points: the head only, no run rectangle";
    // The origin is added to the path, so the tip (50, 0) lands at (1050, 2000) and must lie
    // strictly inside the head's rectangle.
    EXPECT_LT(rects[0].minX, 1050.0f);
    EXPECT_GT(rects[0].maxX, 1050.0f);
    EXPECT_LT(rects[0].minY, 2000.0f);
    EXPECT_GT(rects[0].maxY, 2000.0f);
  }
  CArrow3DBuilder b;
  b.setParam(k3DKeyWidth, 4.0f);
  ASSERT_TRUE(Build(&b, {{0, 0}, {50, 0}, {50, 50}, {50, 100}}));
  std::vector<ArrowBoundRect> rects;
  b.getBoundRects(&rects, origin);
  ASSERT_GE(rects.size(), 2u);
  for (const ArrowBoundRect& r : rects) EXPECT_TRUE(r.isValid());
  // The cache answers again without a rebuild.
  std::vector<ArrowBoundRect> again;
  b.getBoundRects(&again, origin);
  EXPECT_EQ(again.size(), rects.size());
}

TEST(Arrow3DBuilderTest, ABuildThatWouldPassTheIndexRangeFailsEmpty) {
  CArrow3DBuilder b;
  b.setParam(k3DKeyWidth, 2.0f);
  std::vector<P> path;
  // A 16-bit index reaches 65536 vertices, so 4000 points exceed it once they average more than
  // about 16 vertices each; the zig-zag puts a turn at every inner point. A failed build must
  // leave no partial list behind.
  for (int i = 0; i < 4000; ++i) path.push_back({static_cast<float>(i * 10), (i % 2) ? 8.0f : 0.0f});
  EXPECT_FALSE(Build(&b, path));
  EXPECT_TRUE(b.top().vertices.empty());
  EXPECT_TRUE(b.walls().vertices.empty());
  EXPECT_TRUE(b.shadow().vertices.empty());
}

TEST(Arrow3DBuilderTest, StyleEntryFillsTheParameterTable) {
  Arrow3DStyleEntry entry;
  entry.width = 12.0f;
  entry.headWidthRate = 3.0f;
  entry.hang = 0.1f;
  entry.height = 0.6f;
  entry.purfleWidthRatio1 = 1.5f;
  entry.shadowOffsetRate = 0.25f;
  entry.shadowAngle = 45.0f;
  entry.headFittleScale = 0.0f;
  entry.wallColor = 0x80402010u;
  Arrow3DBuilderWrap wrap;
  // The scale is stored under its own key and is not multiplied into the width, which still reads
  // 12. Hang, height and border ratio pass through the doubling setters: 0.1 reads 0.2, 0.6 reads
  // 1.2, and 1.5 is limited to 1 and reads 2.
  wrap.applyStyleEntry(&entry, 2.5f);
  CArrow3DBuilder& b = wrap.builder();
  EXPECT_FLOAT_EQ(b.paramFloat(k3DKeyScale), 2.5f);
  EXPECT_FLOAT_EQ(wrap.getScale(), 2.5f);
  EXPECT_FLOAT_EQ(b.paramFloat(k3DKeyWidth), 12.0f);
  EXPECT_FLOAT_EQ(b.paramFloat(k3DKeyHeadWidthRate), 3.0f);
  EXPECT_FLOAT_EQ(b.paramFloat(k3DKeyHang), 0.2f);
  EXPECT_FLOAT_EQ(b.paramFloat(k3DKeyHeight), 1.2f);
  EXPECT_FLOAT_EQ(b.paramFloat(k3DKeyBorderRatio1), 2.0f);
  EXPECT_FLOAT_EQ(b.paramFloat(k3DKeyShadowOffsetRate), 0.25f);
  EXPECT_FLOAT_EQ(b.paramFloat(k3DKeyShadowAngle), 45.0f);
  EXPECT_FLOAT_EQ(b.paramFloat(k3DKeyHeadFillet), k3DMinFillet);
  // The colour is reordered from ARGB to RGBA: red 0x40 comes first, at about 0.251, and alpha
  // 0x80 last, at about 0.502.
  const float* wall = b.paramColor(k3DKeyWallColor);
  EXPECT_FLOAT_EQ(wall[0], 0x40 * 0.00392f);
  EXPECT_FLOAT_EQ(wall[3], 0x80 * 0.00392f);
}

}  // namespace
}  // namespace veld
