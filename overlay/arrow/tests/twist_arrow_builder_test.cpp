// The twisted-arrow builder: its parameter table, path, head, body halves
// with their joins and cuts, tail notch, border bands, walls and strip,
// lift, twist and the vertex limit.
#include "overlay/arrow/twist_arrow_builder.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <vector>

#include "overlay/arrow/arrow_style_record.h"

namespace veld {
namespace {

constexpr float kTol = 1e-4f;
constexpr double kDeg = 0.017453292519943;

struct P2 {
  float x, y;
};

void SetPath(CTwistArrowBuilder& b, const std::vector<P2>& points, float z = 0.0f) {
  b.beginPath(points[0].x, points[0].y, z);
  for (size_t i = 1; i < points.size(); ++i) b.lineTo(points[i].x, points[i].y, z);
}

// A path of two 100-unit legs meeting at (100, 0) with a left turn of
// `degrees`.
std::vector<P2> Bend(double degrees) {
  return {{0, 0},
          {100, 0},
          {static_cast<float>(100 + 100 * cos(degrees * kDeg)), static_cast<float>(100 * sin(degrees * kDeg))}};
}

TextureMappingRange DistinctTable() {
  TextureMappingRange table;
  for (int i = 0; i < kTwistTextureTableSize; ++i) table.values[i] = 0.005f * static_cast<float>(i + 1);
  return table;
}

int32_t RangeCount(const CTwistArrowBuilder& b, int32_t type) {
  auto it = b.segmentRanges().find(type);
  return it == b.segmentRanges().end() ? 0 : static_cast<int32_t>(it->second.size());
}

TEST(TwistArrowBuilderTest, StyleEntryFillsTheTableOnceForTheSameEntryAndScale) {
  TwistArrowStyleEntry entry;
  entry.width = 12.0f;
  entry.headWidthRate = 1.5f;
  entry.headAngle = 70.0f;
  entry.hang = 0.1f;
  entry.height = 0.3f;
  entry.purfleWidthRatio = 1.7f;
  entry.tailArrowLengthRatio = 0.25f;
  entry.bodyInnerFittleScale = 0.0f;
  entry.bodyOuterFittleScale = 3.0f;
  entry.rotateStepRatio = 0.7f;
  CTwistArrowBuilder b;
  b.applyStyleEntry(&entry, 2.0f);
  const struct {
    int32_t key;
    float want;
  } cases[] = {
      {kTwistKeyScale, 2.0f},
      {kTwistKeyWidth, 12.0f},
      {kTwistKeyHeadWidthRate, 3.0f},
      {kTwistKeyHeadAngle, 70.0f},
      {kTwistKeyHang, 0.2f},
      {kTwistKeyHeight, 0.6f},
      {kTwistKeyPurfleWidth, 2.0f},  // 1.7 clamped to 1, doubled
      {kTwistKeyTailLength, 0.5f},
      {kTwistKeyUnstyled, kTwistDefaultUnstyled},
      {kTwistKeyBodyInnerFittle, kTwistFittleMin},
      {kTwistKeyBodyOuterFittle, 1.0f},
      {kTwistKeyRotateStep, 0.7f},
  };
  for (const auto& c : cases) EXPECT_NEAR(b.paramFloat(c.key), c.want, 1e-6f) << "key " << c.key;
  EXPECT_NEAR(b.getOuterWidth(), 2.0 * 12.0 * 3.0, 1e-4);

  // The same entry and scale again: the table is kept even if changed.
  b.setParam(kTwistKeyWidth, 99.0f);
  b.applyStyleEntry(&entry, 2.0f);
  EXPECT_EQ(b.paramFloat(kTwistKeyWidth), 99.0f);
  // A scale moved by 1e-6 rewrites it.
  b.applyStyleEntry(&entry, 2.0f + 1e-6f * 2.0f);
  EXPECT_EQ(b.paramFloat(kTwistKeyWidth), 12.0f);
}

TEST(TwistArrowBuilderTest, StyleValuesThatAreNotNumbersAreStoredAsZero) {
  TwistArrowStyleEntry entry;
  entry.width = INFINITY;
  entry.headWidthRate = 3e38f;  // overflows when doubled
  entry.headAngle = NAN;
  entry.purfleWidthRatio = NAN;
  entry.bodyOuterFittleScale = NAN;
  CTwistArrowBuilder b;
  b.applyStyleEntry(&entry, 1.0f);
  EXPECT_EQ(b.paramFloat(kTwistKeyWidth), 0.0f);
  EXPECT_EQ(b.paramFloat(kTwistKeyHeadWidthRate), 0.0f);
  EXPECT_EQ(b.paramFloat(kTwistKeyHeadAngle), 0.0f);
  EXPECT_EQ(b.paramFloat(kTwistKeyPurfleWidth), 0.0f);
  EXPECT_EQ(b.paramFloat(kTwistKeyBodyOuterFittle), kTwistFittleMin);
  // A zero-width arrow still builds meshes whose indexes stay in range.
  SetPath(b, Bend(40.0));
  b.setTwist(true, 1);
  b.setTwistAngle(NAN);
  if (b.build()) {
    for (uint16_t index : b.bodyList().indices()) ASSERT_LT(index, b.bodyList().vertexCount());
    for (uint16_t index : b.segmentsList().indices()) ASSERT_LT(index, b.segmentsList().vertexCount());
  }
}

TEST(TwistArrowBuilderTest, PathKeepsOnePointPerPositionAndNeedsABeginning) {
  CTwistArrowBuilder b;
  b.lineTo(1, 2, 3);
  EXPECT_EQ(b.pathCount(), 0);
  b.beginPath(0, 0, 0);
  b.lineTo(0, 0, 0);
  b.lineTo(0, 0, 5e-5f);  // within 1e-8 squared
  b.lineTo(10, 0, 0);
  EXPECT_EQ(b.pathCount(), 2);
  EXPECT_FALSE(CTwistArrowBuilder().build());  // no points
  b.beginPath(5, 5, 0);
  EXPECT_EQ(b.pathCount(), 1);
  EXPECT_FALSE(b.build());
}

TEST(TwistArrowBuilderTest, PathRefusesPointsThatAreNotFiniteNumbers) {
  const struct { float x, y, z; } bad[] = {{NAN, 0, 0}, {0, INFINITY, 0}, {0, 0, -INFINITY}};
  for (const auto& p : bad) {
    CTwistArrowBuilder b;
    b.beginPath(p.x, p.y, p.z);
    EXPECT_EQ(b.pathCount(), 0);
    b.beginPath(0, 0, 0);
    b.lineTo(p.x, p.y, p.z);
    b.lineTo(50, 0, 0);
    EXPECT_EQ(b.pathCount(), 2);
    ASSERT_TRUE(b.build());
    for (const TwistArrowVertex& v : b.bodyList().vertices()) ASSERT_TRUE(isfinite(v.px + v.py + v.pz));
  }
}

TEST(TwistArrowBuilderTest, StraightArrowHasHeadBodyTailBandsAndWalls) {
  CTwistArrowBuilder b;
  const TextureMappingRange table = DistinctTable();
  b.setTextureMappingRange(&table);
  SetPath(b, {{0, 0}, {100, 0}});
  ASSERT_TRUE(b.build());
  // Head 7 vertices and 5 triangles; each half one quad and two tail
  // triangles.
  EXPECT_EQ(b.bodyList().vertexCount(), 7 + 6 + 6);
  EXPECT_EQ(b.getMainTriangleCount(), 5 + 4 + 4);
  int32_t bytes = 0;
  b.getMainVertices(&bytes);
  EXPECT_EQ(bytes, 19 * 36);
  // One range per body side and one for the tail (side, corner, tip,
  // corner, side).
  EXPECT_EQ(RangeCount(b, kTwistSegmentSideFromLast), 1);
  EXPECT_EQ(RangeCount(b, kTwistSegmentTail), 1);
  EXPECT_EQ(RangeCount(b, kTwistSegmentSideFromFirst), 1);
  EXPECT_EQ(b.segmentRanges().at(kTwistSegmentTail)[0].count, 5);

  // Walls: tops at the top height, bottoms at the hang; the strip joins
  // every pair to the next.
  const CTwistArrowTriangleList& edge = b.edgeLineList();
  ASSERT_GE(edge.vertexCount(), 4);
  ASSERT_EQ(edge.vertexCount() % 2, 0);
  const float e = b.paramFloat(kTwistKeyHang) + b.paramFloat(kTwistKeyHeight);
  for (int32_t i = 0; i < edge.vertexCount(); ++i) {
    EXPECT_NEAR(edge.vertex(i).oz, i % 2 == 0 ? e : b.paramFloat(kTwistKeyHang), kTol) << i;
  }
  // Texture seams between wall pieces repeat a pair in the strip.
  const int32_t strip = b.edgeStripList().vertexCount();
  EXPECT_GT(strip, edge.vertexCount());
  EXPECT_EQ((strip - edge.vertexCount()) % 2, 0);
  EXPECT_EQ(b.edgeStripList().indexCount(), 6 * (edge.vertexCount() / 2 - 1));
  for (uint16_t index : b.edgeStripList().indices()) EXPECT_LT(index, strip);
  for (uint16_t index : b.segmentsList().indices()) EXPECT_LT(index, b.segmentsList().vertexCount());
  for (uint16_t index : b.bodyList().indices()) EXPECT_LT(index, b.bodyList().vertexCount());

  // The tail's outer edge: corner, tip, corner found, so the tip takes the
  // middle of the outer sub-range and the corners its two ends.
  const std::vector<int32_t>& tail = b.tailVertices();
  ASSERT_GE(tail.size(), 5u);
  const float ua = table.values[kTwistTexBandOuter], ub = table.values[kTwistTexBandOuter + 2];
  const float vb = table.values[kTwistTexBandOuter + 3];
  bool tipSeen = false;
  for (int32_t vertex : tail) {
    const TwistArrowVertex& v = b.segmentsList().vertex(vertex);
    EXPECT_GE(v.u, ua - kTol);
    EXPECT_LE(v.u, ub + kTol);
    if (fabsf(v.u - (ua + ub) * 0.5f) < kTol && v.ox < -0.1f) {
      tipSeen = true;
      // The two slanted edges run v from the corners (1 - vb) to the tip.
      EXPECT_NEAR(v.v, 1.0f - table.values[kTwistTexTailMid], kTol);
    }
    if (fabsf(v.u - ua) < kTol || fabsf(v.u - ub) < kTol) {
      EXPECT_GE(v.v, 1.0f - table.values[kTwistTexBandLimit] - kTol);
      EXPECT_LE(v.v, 1.0f - vb + kTol);
    }
  }
  EXPECT_TRUE(tipSeen);
}

TEST(TwistArrowBuilderTest, SideWallsStopShortOfTheHeadByTheBorderWidth) {
  // Straight along +x, half width 10, border 0.45: the side walls run at
  // y = +-14.5 and end 4.5 before the last point, where the head outline's
  // wall takes over (untrimmed they would reach 100).
  const struct { float purfle; } cases[] = {{0.45f}, {0.8f}};
  for (const auto& c : cases) {
    CTwistArrowBuilder b;
    b.setParam(kTwistKeyPurfleWidth, c.purfle);
    b.setParam(kTwistKeyHeadWidthRate, 2.0f);  // wings wider than the border
    SetPath(b, {{0, 0}, {100, 0}});
    ASSERT_TRUE(b.build());
    const float H = 10.0f;
    const float sideY = (1.0f + c.purfle) * H;
    for (float side : {1.0f, -1.0f}) {
      float maxX = -1e9f;
      int32_t count = 0;
      const CTwistArrowTriangleList& edge = b.edgeLineList();
      for (int32_t i = 0; i < edge.vertexCount(); i += 2) {
        const TwistArrowVertex& top = edge.vertex(i);
        const float x = top.px + top.ox * H, y = top.py + top.oy * H;
        if (fabsf(y - side * sideY) < 1e-3f && x > 1.0f) {
          maxX = std::max(maxX, x);
          ++count;
        }
      }
      EXPECT_GE(count, 2) << c.purfle << " side " << side;
      EXPECT_NEAR(maxX, 100.0f - c.purfle * H, 1e-2f) << c.purfle << " side " << side;
    }
  }
}

TEST(TwistArrowBuilderTest, HeadTipAndWingsFollowTheHeadAngle) {
  const struct {
    float headAngle;
    float headWidthRate;  // key 3
    float tip;            // half widths ahead of the last point
  } cases[] = {
      {60.0f, 2.0f, 2.0f * static_cast<float>(tan(60.0 * kDeg))},
      {90.0f, 1.0f, 1.0f},
      {200.0f, 1.0f, static_cast<float>(tan(10.0 * kDeg))},  // clamped to 10 degrees
  };
  for (const auto& c : cases) {
    CTwistArrowBuilder b;
    b.setParam(kTwistKeyHeadAngle, c.headAngle);
    b.setParam(kTwistKeyHeadWidthRate, c.headWidthRate);
    SetPath(b, {{0, 0}, {0, 50}});  // heading +y: the side is -x
    ASSERT_TRUE(b.build()) << c.headAngle;
    const TwistArrowVertex& tip = b.bodyList().vertex(kTwistHeadTipVertex);
    EXPECT_NEAR(tip.ox, 0.0f, kTol);
    EXPECT_NEAR(tip.oy, c.tip, 1e-3f) << c.headAngle;
    const TwistArrowVertex& wing = b.bodyList().vertex(2);
    EXPECT_NEAR(wing.ox, -c.headWidthRate, kTol);
    EXPECT_NEAR(wing.oy, 0.0f, kTol);
    EXPECT_EQ(tip.value, 1.0f);
  }
  // Head angle 90 at width rate 1: each wing one unit aside and one behind
  // the tip.
  CTwistArrowBuilder b;
  b.setParam(kTwistKeyHeadAngle, 90.0f);
  b.setParam(kTwistKeyHeadWidthRate, 1.0f);
  SetPath(b, {{0, 0}, {50, 0}});
  ASSERT_TRUE(b.build());
  const TwistArrowVertex& tip = b.bodyList().vertex(kTwistHeadTipVertex);
  for (int32_t wing : {2, 4}) {
    const TwistArrowVertex& w = b.bodyList().vertex(wing);
    EXPECT_NEAR(tip.ox - w.ox, 1.0f, kTol);
    EXPECT_NEAR(fabsf(w.oy), 1.0f, kTol);
  }
}

TEST(TwistArrowBuilderTest, BendsJoinOrCutAsTheirAngleSays) {
  const struct {
    double degrees;
    int32_t sideFromLastBones;  // the outer side: round join steps add bones
    int32_t sideFromFirstRanges;
  } cases[] = {
      {3.0, 3, 1},           // no round join, inner miter
      {30.0, 3 + 3 + 2, 1},  // 3 steps plus the two fillet ends
      {170.0, 3 + 16, 2},    // outer join of 16 steps at fillet 1; inner corner cut
  };
  for (const auto& c : cases) {
    CTwistArrowBuilder b;
    SetPath(b, Bend(c.degrees));
    ASSERT_TRUE(b.build()) << c.degrees;
    ASSERT_EQ(RangeCount(b, kTwistSegmentSideFromLast), 1) << c.degrees;
    EXPECT_EQ(b.segmentRanges().at(kTwistSegmentSideFromLast)[0].count, c.sideFromLastBones) << c.degrees;
    EXPECT_EQ(RangeCount(b, kTwistSegmentSideFromFirst), c.sideFromFirstRanges) << c.degrees;
    for (uint16_t index : b.bodyList().indices()) ASSERT_LT(index, b.bodyList().vertexCount());
  }
}

TEST(TwistArrowBuilderTest, BodyHalvesFailOnAZeroLengthStart) {
  // Two points differing only in height: the head has a 3D length, the
  // body's planar first segment has none.
  CTwistArrowBuilder b;
  b.beginPath(5, 5, 0);
  b.lineTo(5, 5, 10);
  EXPECT_EQ(b.pathCount(), 2);
  EXPECT_FALSE(b.build());
}

TEST(TwistArrowBuilderTest, LiftRaisesThePathFromItsStartOnly) {
  const TwistArrowLiftParams lift{10.0f, 0.0f, 0.0f, 45.0f};
  const float h = 10.0f;  // length x tan(45) x scale 1
  const struct {
    int32_t start;
    bool lifted;
  } cases[] = {{2, true}, {0, false}, {5, false}, {-1, false}};
  for (const auto& c : cases) {
    CTwistArrowBuilder b;
    SetPath(b, {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}});
    b.setLift(true, c.start, &lift);
    ASSERT_TRUE(b.build()) << c.start;
    EXPECT_EQ(b.liftApplied(), c.lifted) << c.start;
    const float want[5] = {0, 0, h / 3, 2 * h / 3, h};
    for (const TwistArrowVertex& v : b.bodyList().vertices()) {
      const int32_t point = static_cast<int32_t>(lroundf(v.px / 10.0f));
      EXPECT_NEAR(v.pz, c.lifted ? want[point] : 0.0f, 1e-3f) << "start " << c.start << " x " << v.px;
    }
  }
  // Without parameters the lift is off; building twice does not raise the
  // path twice.
  CTwistArrowBuilder b;
  SetPath(b, {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}});
  b.setLift(true, 2, nullptr);
  ASSERT_TRUE(b.build());
  EXPECT_FALSE(b.liftApplied());
  b.setLift(true, 2, &lift);
  ASSERT_TRUE(b.build());
  ASSERT_TRUE(b.build());
  EXPECT_NEAR(b.bodyList().vertex(0).pz, h, 1e-3f);
}

TEST(TwistArrowBuilderTest, TwistTurnsOffsetsAboutThePathFromItsStart) {
  const float e = kTwistDefaultHang + kTwistDefaultHeight;
  const struct {
    float angle;
    int32_t start;
    bool enabled;
    float headSideZ;  // offset z of head vertex 0 (the side normal)
  } cases[] = {
      {0.0f, 0, true, e},                                // angle 0 changes nothing
      {90.0f, 0, false, e},                              // switched off
      {90.0f, 0, true, e + 1.0f},                        // the side normal (0, 1) turns up about +x
      {-90.0f, 0, true, e - 1.0f}, {90.0f, 5, true, e},  // start past the last point
  };
  for (const auto& c : cases) {
    CTwistArrowBuilder b;
    SetPath(b, {{0, 0}, {50, 0}, {100, 0}});
    b.setTwistAngle(c.angle);
    b.setTwist(c.enabled, c.start);
    ASSERT_TRUE(b.build());
    const TwistArrowVertex& side = b.bodyList().vertex(0);
    EXPECT_NEAR(side.oz, c.headSideZ, 1e-3f) << c.angle << " " << c.start;
    EXPECT_NEAR(sqrtf(side.ox * side.ox + side.oy * side.oy + (side.oz - e) * (side.oz - e)), 1.0f, 1e-3f);
  }
  // Twisted walls keep their thickness perpendicular to the turned top:
  // at the head end the bottom is no longer straight below the top.
  CTwistArrowBuilder b;
  SetPath(b, {{0, 0}, {50, 0}, {100, 0}});
  b.setTwistAngle(60.0f);
  b.setTwist(true, 1);
  ASSERT_TRUE(b.build());
  bool tilted = false;
  const CTwistArrowTriangleList& edge = b.edgeLineList();
  for (int32_t i = 0; i + 1 < edge.vertexCount(); i += 2) {
    const TwistArrowVertex& top = edge.vertex(i);
    const TwistArrowVertex& bottom = edge.vertex(i + 1);
    const float dx = bottom.ox - top.ox, dy = bottom.oy - top.oy, dz = bottom.oz - top.oz;
    EXPECT_NEAR(sqrtf(dx * dx + dy * dy + dz * dz), kTwistDefaultHeight, 0.02f) << i;
    if (fabsf(dx) + fabsf(dy) > 0.05f) tilted = true;
  }
  EXPECT_TRUE(tilted);
}

TEST(TwistArrowBuilderTest, BoundsHoldHeadAndTailButNoRunsForTwoPoints) {
  CTwistArrowBuilder b;
  SetPath(b, {{0, 0}, {100, 0}});
  ASSERT_TRUE(b.build());
  ArrowBoundRectList rects;
  const float origin[2] = {1000.0f, 2000.0f};
  b.getBoundRects(&rects, origin);
  ASSERT_EQ(rects.size(), 2u);  // head outline, tail band
  const float H = 10.0f;        // scale 1 x width 20 / 2
  // The head lies round (100, 0), the tail round (0, 0), both moved by the
  // origin.
  EXPECT_GT(rects[0].minX, 1000.0f + 100.0f - 3 * H);
  EXPECT_GT(rects[0].maxX, 1000.0f + 100.0f + H);
  EXPECT_LT(rects[1].maxX, 1000.0f + H);
  EXPECT_LT(rects[1].minY, 2000.0f - H);
  EXPECT_GT(rects[1].maxY, 2000.0f + H);
}

TEST(TwistArrowBuilderTest, PathsPastTheVertexLimitAreRefused) {
  const struct {
    int32_t points;
    bool zigzag;
  } cases[] = {{20000, false}, {16000, true}};
  for (const auto& c : cases) {
    std::vector<P2> path;
    for (int32_t i = 0; i < c.points; ++i) {
      path.push_back({static_cast<float>(i * 10), c.zigzag && i % 2 == 1 ? 8.0f : 0.0f});
    }
    CTwistArrowBuilder b;
    SetPath(b, path);
    EXPECT_FALSE(b.build()) << c.points;
  }
  // A long but reasonable path builds, with every index in range.
  std::vector<P2> path;
  for (int32_t i = 0; i < 1000; ++i) path.push_back({static_cast<float>(i * 10), i % 2 == 1 ? 3.0f : 0.0f});
  CTwistArrowBuilder b;
  SetPath(b, path);
  ASSERT_TRUE(b.build());
  for (const CTwistArrowTriangleList* list : {&b.bodyList(), &b.segmentsList(), &b.edgeStripList()}) {
    EXPECT_LE(list->vertexCount(), kTwistMaxVertices);
    for (uint16_t index : list->indices()) ASSERT_LT(index, list->vertexCount());
  }
}

TEST(TwistArrowBuilderTest, BodyTextureRunsFromHeadToTail) {
  const TextureMappingRange table = DistinctTable();
  const float* R = table.values;
  CTwistArrowBuilder b;
  b.setTextureMappingRange(&table);
  SetPath(b, {{0, 0}, {100, 0}});
  ASSERT_TRUE(b.build());
  // Body vertices of the first half follow the head: centre and side at
  // the head end, then at the tail, then the tail corner and tip.
  const CTwistArrowTriangleList& body = b.bodyList();
  const TwistArrowVertex& headSide = body.vertex(8);
  EXPECT_NEAR(headSide.u, R[14], kTol);
  EXPECT_NEAR(headSide.v, 1.0f - R[13], kTol);  // E = 1
  EXPECT_NEAR(headSide.value, 1.0f, kTol);
  const TwistArrowVertex& headCentre = body.vertex(7);
  EXPECT_NEAR(headCentre.u, (R[12] + R[14]) * 0.5f, kTol);
  // The tail corner and tip close the half.
  EXPECT_NEAR(body.vertex(11).v, 1.0f - R[kTwistTexBodyTailSide], kTol);
  EXPECT_NEAR(body.vertex(12).v, 1.0f - R[kTwistTexBodyTailCentre], kTol);
}

TEST(TwistArrowBuilderTest, WrapperForwardsAndReleases) {
  std::unique_ptr<TwistArrowBuilderWrap> wrap = CreateTwistArrowBuilderWrap();
  TwistArrowStyleEntry entry;
  wrap->applyStyleEntry(&entry, 1.0f);
  wrap->beginPath(0, 0, 0);
  wrap->lineTo(60, 0, 0);
  ASSERT_TRUE(wrap->build());
  int32_t size = 0;
  EXPECT_NE(wrap->getSegmentVertices(&size), nullptr);
  EXPECT_EQ(size, wrap->builder()->segmentsList().vertexCount() * 36);
  wrap->getSegmentIndexData(&size);
  EXPECT_EQ(size, wrap->builder()->segmentsList().indexCount() * 2);
  wrap->getStripIndexData(&size);
  EXPECT_EQ(size, wrap->builder()->edgeStripList().indexCount() * 2);
  EXPECT_EQ(wrap->getScale(), 1.0f);
  wrap->reset();
  EXPECT_EQ(wrap->builder()->pathCount(), 0);
  EXPECT_EQ(wrap->getMainTriangleCount(), 0);
}

}  // namespace
}  // namespace veld
