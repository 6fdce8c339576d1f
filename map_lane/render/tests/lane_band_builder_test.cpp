// Band elements: edge offsets, morphs to the lane-width edges, walls, the
// value ramp, texture coordinates, the two-pass form and the draw kinds.
#include "map_lane/render/lane_band_builder.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "map_lane/render/lane_tool_values.h"
#include "map_lane/render/tests/lane_builder_fixture.h"

namespace lane {
namespace {

// A straight line along +x, 10 long, at height 2.
const std::vector<LaneVec3f> kLine = {{0, 0, 2}, {4, 0, 2}, {10, 0, 2}};

// Signed lateral position of an edge point (y of a line along x).
float Across(const LaneVec3f& p) { return p.y; }

// Each reason for an empty result is tried on its own. Build must return 0 and leave Elements()
// empty, so a caller can use the count without checking the line first.
TEST(LaneBandBuilder, NothingForNoElementTypeOrAShortLine) {
  LRHDBandBuilder none(71016, 1);
  EXPECT_EQ(none.Build(kLine, {}, 0, 0.3f), 0u);
  EXPECT_TRUE(none.Elements().empty());

  // The element type is set here, so only the line can be the cause. Two points 0.00005 apart
  // count as no length, and a single point has no segment to build on.
  LRHDBandBuilder tiny(71016, 1);
  tiny.elementType = 1;
  EXPECT_EQ(tiny.Build({{0, 0, 0}, {0.00005f, 0, 0}}, {}, 0, 0.0f), 0u);
  EXPECT_EQ(tiny.Build({{0, 0, 0}}, {}, 0, 0.0f), 0u);
  EXPECT_TRUE(tiny.Elements().empty());
}

TEST(LaneBandBuilder, EdgesAtTheOffsetStepsAndRaisedWalls) {
  LRHDBandBuilder band(71016, 1);
  band.elementType = 1;
  band.width = 0.2f;
  band.offsetSteps = -2;
  band.stepSize = 0.4f;
  band.raiseHeight = 0.05f;
  LanePlacementD first, second;
  band.DefaultOffsets(first, second);
  EXPECT_NEAR(first.across, -0.9, 1e-6);
  EXPECT_NEAR(second.across, -0.7, 1e-6);

  // The non-zero wall height is what adds the two walls; with 0 the same call gives the band
  // alone, as the tests below expect.
  ASSERT_EQ(band.Build(kLine, {}, 0, 0.3f), 3u);  // band, first wall, second wall
  const std::vector<LaneBandElement>& out = band.Elements();
  ASSERT_EQ(band.FirstEdge().size(), kLine.size());
  for (size_t i = 0; i < kLine.size(); ++i) {
    SCOPED_TRACE(i);
    // Magnitudes only, because the sign of y depends on which side of the line the frame calls
    // positive. The product check below then makes sure that both edges share that side.
    EXPECT_NEAR(fabsf(Across(band.FirstEdge()[i])), 0.9f, 1e-5);
    EXPECT_NEAR(fabsf(Across(band.SecondEdge()[i])), 0.7f, 1e-5);
    EXPECT_GT(Across(band.FirstEdge()[i]) * Across(band.SecondEdge()[i]), 0.0f);  // one side
    EXPECT_FLOAT_EQ(band.FirstEdge()[i].z, 2.05f);
    // The band lies the wall height above the edges.
    EXPECT_FLOAT_EQ(out[0].positions[2 * i].z, 2.35f);
    EXPECT_FLOAT_EQ(out[0].positions[2 * i + 1].z, 2.35f);
    // The first wall rises from the first edge, the second falls to the
    // second edge.
    EXPECT_FLOAT_EQ(out[1].positions[2 * i].z, 2.05f);
    EXPECT_FLOAT_EQ(out[1].positions[2 * i + 1].z, 2.35f);
    // Vertices come in pairs per line point: 2 * i lies on the element's first row and 2 * i + 1
    // on its second. The walls must meet the edges exactly, or a gap would show along the band.
    EXPECT_FLOAT_EQ(out[1].positions[2 * i].y, band.FirstEdge()[i].y);
    EXPECT_FLOAT_EQ(out[2].positions[2 * i].z, 2.35f);
    EXPECT_FLOAT_EQ(out[2].positions[2 * i + 1].y, band.SecondEdge()[i].y);
  }
  // Three points give six vertices and two quads. Each quad is two triangles, so 2 * 6 = 12
  // indexes, which is 3 * 6 - 6.
  for (const LaneBandElement& e : out) {
    EXPECT_EQ(e.positions.size(), 6u);
    EXPECT_EQ(e.indexes.size(), 3u * 6u - 6u);
  }
}

// With a morph, one end of the band has its default edges at -0.1 and 0.1 and the other end has
// edges computed from the lane width. Points between are interpolated by distance along the line,
// not by point index: in the first case the first edge at 4 of 10 is -0.1 + 0.4 * (-0.51325 + 0.1)
// = -0.2653.
TEST(LaneBandBuilder, EdgeTypeTwoMorphsToTheLaneWidthEdges) {
  struct Case {
    int32_t edgeType;
    float startFirst, startSecond, endFirst, endSecond;
  };
  // Lane width 4.5: -0.00468 * 4.5 - 0.109375 * 4.5 = -0.51325, and -0.02106.
  const Case cases[] = {
      {kLaneBandEdgeToLaneWidth, -0.1f, 0.1f, -0.51325f, -0.02106f},
      {kLaneBandEdgeFromLaneWidth, -0.51325f, -0.02106f, -0.1f, 0.1f},
      {0, -0.1f, 0.1f, -0.1f, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edgeType);
    LRHDBandBuilder band(71016, 1);
    band.elementType = 1;
    // Read because this band has no creator; with one, the width comes from the creator's tables
    // instead.
    band.laneWidth = 4.5f;
    ASSERT_EQ(band.Build(kLine, {}, c.edgeType, 0.0f), 1u);
    // Compare magnitudes along the frame's side: the sign of the first
    // start edge gives the side's direction in y.
    const float side = Across(band.FirstEdge()[0]) < 0.0f ? 1.0f : -1.0f;
    // The first start edge is negative in each case, so multiplying by the side turns y back into
    // the signed offset whichever way the frame points.
    EXPECT_NEAR(side * Across(band.FirstEdge().front()), c.startFirst, 1e-5);
    EXPECT_NEAR(side * Across(band.SecondEdge().front()), c.startSecond, 1e-5);
    EXPECT_NEAR(side * Across(band.FirstEdge().back()), c.endFirst, 1e-5);
    EXPECT_NEAR(side * Across(band.SecondEdge().back()), c.endSecond, 1e-5);
    // At 4 of 10 the offsets are 40 % of the way.
    EXPECT_NEAR(side * Across(band.FirstEdge()[1]), c.startFirst + 0.4f * (c.endFirst - c.startFirst), 1e-5);
  }
  // Type 4 keeps edges the caller set.
  LRHDBandBuilder kept(71016, 1);
  kept.elementType = 1;
  // One entry per point of kLine, well away from the default offsets, so that a recomputed edge
  // could not pass for a kept one.
  kept.firstEdge = {{0, 5, 0}, {4, 5, 0}, {10, 5, 0}};
  kept.secondEdge = {{0, 6, 0}, {4, 6, 0}, {10, 6, 0}};
  ASSERT_EQ(kept.Build(kLine, {}, kLaneBandEdgeKeep, 0.0f), 1u);
  EXPECT_EQ(kept.Elements()[0].positions[1].y, 6.0f);
}

// The ramp is b + d / s, with b the start value, d the distance and s the length divided by the
// value range. At d = 4 that is 0.5 + 4 / 20 = 0.7. Reversed, form 0 mirrors the ramp between its
// two end values, (10 + 6) / 20 = 0.8, while form 1 runs down from the start value, (10 - 4) / 20
// = 0.3, and ends at 0.
TEST(LaneBandBuilder, RampValuesAlongTheLine) {
  struct Case {
    uint8_t form, reversed;
    float atStart, atFour, atEnd;
  };
  // Start value 0.5, end 1: slope 10 / 0.5 = 20.
  const Case cases[] = {
      {0, 0, 0.5f, 0.7f, 1.0f},
      {0, 1, 1.0f, 0.8f, 0.5f},  // (b s + (L - d)) / s
      {1, 0, 0.5f, 0.7f, 1.0f},
      {1, 1, 0.5f, 0.3f, 0.0f},  // (b s - d) / s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.form) << int(c.reversed));
    LRHDBandBuilder band(71016, 1);
    band.elementType = 1;
    band.startValue = 0.5f;
    band.rampForm = c.form;
    band.SetRampReversed(c.reversed != 0);
    ASSERT_EQ(band.Build(kLine, {}, 0, 0.0f), 1u);
    const std::vector<float>& ramp = band.Elements()[0].rampValues;
    ASSERT_EQ(ramp.size(), 6u);
    EXPECT_NEAR(ramp[0], c.atStart, 1e-6);
    // Both vertices of a point share one value, so the ramp varies along the band but not across
    // it. Index 2 is therefore the second point and index 5 the last one.
    EXPECT_EQ(ramp[0], ramp[1]);
    EXPECT_NEAR(ramp[2], c.atFour, 1e-6);
    EXPECT_NEAR(ramp[5], c.atEnd, 1e-6);
  }
  // Kind switch B or C, and element type 13: no ramp.
  for (int which = 0; which < 3; ++which) {
    LRHDBandBuilder band(71016, 1);
    band.elementType = which == 2 ? kLaneBandLengthV : 1;
    (which == 0 ? band.kindB : band.kindC) = 1;
    // The line above also set kindC for the third round; it is cleared so that only the element
    // type can suppress the ramp.
    if (which == 2) band.kindC = 0;
    ASSERT_EQ(band.Build(kLine, {}, 0, 0.0f), 1u);
    EXPECT_TRUE(band.Elements()[0].rampValues.empty()) << which;
  }
}

// Each texture coordinate holds u, v, the point value and the layer, in that order.
TEST(LaneBandBuilder, TextureCoordinates) {
  struct Case {
    const char* name;
    uint32_t elementType;
    double vStart, vEnd;
    float vScale, vOffset;
    uint8_t negate, fromEnd;
    float vAtStart, vAtFour;
  };
  // Only the difference vEnd - vStart matters: the first case starts at its offset of 0.5, not at
  // 1.5, and reaches 0.5 + 0.4 * 5 = 2.5 at distance 4. Negating with scale 2 gives -(0.4 * 2) =
  // -0.8, and running from the end gives 1 - 0.4 = 0.6. Element type 13 uses the distance itself,
  // hence 4.
  const Case cases[] = {
      {"v range", 1, 1.5, 6.5, 1.0f, 0.5f, 0, 0, 0.5f, 0.5f + 0.4f * 5.0f},
      {"negated and scaled", 1, 0.0, 1.0, 2.0f, 0.0f, 1, 0, 0.0f, -0.8f},
      {"from the end", 1, 0.0, 1.0, 1.0f, 0.0f, 0, 1, 1.0f, 0.6f},
      {"type 13 runs over the length", kLaneBandLengthV, 0.0, 1.0, 1.0f, 0.0f, 0, 0, 0.0f, 4.0f},
      {"zero scale: constant v", 1, 0.0, 1.0, 0.0f, 0.0f, 0, 0, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LRHDBandBuilder band(71013, 1);
    band.mainKey = 71013;
    band.elementType = c.elementType;
    band.vStart = c.vStart;
    band.vEnd = c.vEnd;
    band.vScale = c.vScale;
    band.vOffset = c.vOffset;
    band.negateV = c.negate;
    band.vFromEnd = c.fromEnd;
    band.uPair[0] = 0.25f;
    band.uPair[1] = 0.75f;
    ASSERT_EQ(band.Build(kLine, {}, 0, 0.0f), 1u);
    const auto& uv = band.Elements()[0].texcoords;
    ASSERT_EQ(uv.size(), 6u);
    EXPECT_NEAR(uv[0][1], c.vAtStart, 1e-5);
    EXPECT_NEAR(uv[2][1], c.vAtFour, 1e-5);
    EXPECT_EQ(uv[0][0], 0.25f);
    EXPECT_EQ(uv[1][0], 0.75f);
    EXPECT_EQ(uv[0][2], 1.0f);  // no point values
    EXPECT_EQ(uv[0][3], 0.0f);  // 71013 folds onto 71012
  }

  // Point values, swapped u, the layer with its step and override.
  LRHDBandBuilder band(71016, 1);
  band.mainKey = 71016;
  band.elementType = 1;
  band.swapU = 1;
  // Only the first u is set. After the swap it belongs to the second edge, and the first edge gets
  // the other value, 0.
  band.uPair[0] = 0.25f;
  band.layerStep = 3;
  ASSERT_EQ(band.Build(kLine, {0.1f, 0.2f, 0.3f}, 0, 0.0f), 1u);
  const auto& uv = band.Elements()[0].texcoords;
  EXPECT_EQ(uv[0][0], 0.0f);
  EXPECT_EQ(uv[1][0], 0.25f);
  // Vertex 4 is the first of the third point's pair, so it takes the third point value.
  EXPECT_EQ(uv[4][2], 0.3f);
  // The layer is the main key's distance from 71012, here 4, plus a hundredth per layer step: 4 +
  // 3 * 0.01 = 4.03.
  EXPECT_NEAR(uv[0][3], 4.03f, 1e-6);
  LRHDBandBuilder rail(71016, 1);
  rail.mainKey = 71016;
  rail.elementType = kLaneElementRailA;
  rail.layerStep = 3;
  rail.layerOverride = 2;
  ASSERT_EQ(rail.Build(kLine, {}, 0, 0.0f), 1u);
  EXPECT_NEAR(rail.Elements()[0].texcoords[0][3], 0.03f, 1e-6);  // rails take the step only
  LRHDBandBuilder overridden(71016, 1);
  overridden.mainKey = 71016;
  overridden.elementType = 1;
  overridden.layerOverride = 2;
  ASSERT_EQ(overridden.Build(kLine, {}, 0, 0.0f), 1u);
  // The override replaces the 4 that the main key would give.
  EXPECT_EQ(overridden.Elements()[0].texcoords[0][3], 2.0f);
}

TEST(LaneBandBuilder, TwoPassesTakeTheSecondPassSettings) {
  LRHDBandBuilder band(71016, 9, nullptr, &kLine);  // the data form: second sub key = 9
  band.elementType = 1;
  band.subKey = 4;
  band.twoPasses = 1;
  // The passes have their own step counts but share stepSize, so their centres lie at +1 and -1.
  band.offsetSteps = 1;
  band.secondOffsetSteps = -1;
  band.stepSize = 1.0f;
  band.uPair[0] = 0.1f;
  band.secondUPair[0] = 0.6f;
  ASSERT_EQ(band.BuildPasses(kLine, 0.0f), 2u);
  const std::vector<LaneBandElement>& out = band.Elements();
  EXPECT_EQ(out[0].subKey, 4u);
  EXPECT_EQ(out[1].subKey, 9u);
  EXPECT_EQ(out[0].texcoords[0][0], 0.1f);
  EXPECT_EQ(out[1].texcoords[0][0], 0.6f);
  // The bands lie on opposite sides of the line.
  EXPECT_LT(out[0].positions[0].y * out[1].positions[0].y, 0.0f);
  EXPECT_NEAR(fabsf(out[1].positions[0].y), 1.1f, 1e-5);  // centre -1, first edge 0.1 further
}

TEST(LaneBandBuilder, DrawKindsAndFlags) {
  struct Case {
    bool data;
    uint8_t a, b, c, d;
    int32_t kind;
  };
  // Without point data the switches have no effect and the kind stays plain. With data, B wins
  // over A, and C wins over both A and D; D alone is enough for its own kind.
  const Case cases[] = {
      {false, 1, 1, 0, 1, kLaneBandDrawPlain}, {true, 0, 0, 0, 0, kLaneBandDrawPlain},
      {true, 1, 0, 0, 0, kLaneBandDrawData},   {true, 1, 1, 0, 0, kLaneBandDrawDataB},
      {true, 0, 0, 0, 1, kLaneBandDrawDataD},  {true, 1, 0, 1, 1, kLaneBandDrawDataC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.data << int(c.a) << int(c.b) << int(c.c) << int(c.d));
    LRHDBandBuilder band(71016, kLaneBandLoweredSubKey, nullptr, c.data ? &kLine : nullptr);
    band.elementType = 1;
    band.kindA = c.a;
    band.kindB = c.b;
    band.kindC = c.c;
    band.kindD = c.d;
    // The flag follows this setting and not the geometry: the wall height is 0 here and no wall is
    // built, yet the bit is expected.
    band.wallFlag = 1;
    band.linkId = 77;
    ASSERT_EQ(band.Build(kLine, {}, 0, 0.0f), 1u);
    const LaneBandElement& e = band.Elements()[0];
    EXPECT_EQ(e.drawKind, c.kind);
    EXPECT_EQ(e.dataFlag, c.data);
    EXPECT_EQ(e.flags, 1u << kLaneBandWallFlagBit);
    EXPECT_EQ(e.secondaryType, kLaneBandLoweredSecondaryType);
    EXPECT_EQ(e.linkId, 77u);
  }
}

using BandWithCreator = builder_test::BuilderFixture;

TEST_F(BandWithCreator, BandsGoThroughTheCreatorsSubmissionWithItsLaneWidth) {
  // Static, so the lambda below can use it without a capture. The width lookup must ignore the top
  // bit to find entry 41, while the record keeps the full id.
  static constexpr uint64_t kLink = 0x80000000ull | 41;  // the direction twin of 41
  // A failing ASSERT inside the lambda only leaves the lambda, so the checks after the build still
  // run.
  ASSERT_TRUE(BuildWith([](LRHDCreator& b) {
    b.Tables().laneWidths[41] = 3.0f;
    EXPECT_FLOAT_EQ(b.Tables().LaneWidth(kLink), 3.0f);
    EXPECT_FLOAT_EQ(b.Tables().LaneWidth(42), kLaneDefaultLaneWidth);
    // The lowered sub key is the constructor argument, and it decides the secondary type of the
    // records even though subKey is set to 4 below.
    LRHDBandBuilder band(71016, kLaneBandLoweredSubKey, &b);
    band.elementType = 1;
    band.mainKey = 71016;
    band.subKey = 4;
    band.linkId = kLink;
    band.wallFlag = 1;
    // If this were read by mistake, the first end edge would be near -1.026 instead of -0.342.
    band.laneWidth = 9.0f;  // not read with a creator
    ASSERT_EQ(band.Build(kLine, {}, kLaneBandEdgeToLaneWidth, 0.3f), 3u);
    // Lane width 3: the end edges at -0.00468 * 3 - 0.109375 * 3 and
    // -0.01404.
    const float side = Across(band.FirstEdge()[0]) < 0.0f ? 1.0f : -1.0f;
    EXPECT_NEAR(side * Across(band.FirstEdge().back()), -0.342165f, 1e-5);
    EXPECT_NEAR(side * Across(band.SecondEdge().back()), -0.01404f, 1e-5);
    ASSERT_EQ(band.Submitted().size(), 3u);
    ASSERT_EQ(b.Records().size(), 3u);
    // Submitted() holds positions in the creator's record list, so they can be used directly as
    // indexes into Records().
    for (size_t position : band.Submitted()) {
      const LaneElementRecord* record = &b.Records()[position];
      EXPECT_EQ(record->drawKind, static_cast<uint32_t>(kLaneBandDrawPlain));
      EXPECT_NE(record->flags & kLaneElemWall, 0u);
      EXPECT_NE(record->flags & kLaneElemVertexValues, 0u);  // the ramp
      EXPECT_EQ(record->secondaryType, kLaneBandLoweredSecondaryType);
      EXPECT_EQ(record->elementId, kLink);
      EXPECT_EQ(record->vertexCount, 6u);
    }
    // No values may be left waiting after the three elements, since the band that follows has none
    // of its own and must not be flagged as having some.
    EXPECT_TRUE(b.Values().Pending().empty());
    // Element type 13 carries no values.
    LRHDBandBuilder plain(71016, 1, &b);
    plain.elementType = kLaneBandLengthV;
    plain.mainKey = 71016;
    plain.subKey = 4;
    ASSERT_EQ(plain.Build(kLine, {}, 0, 0.0f), 1u);
    ASSERT_EQ(plain.Submitted().size(), 1u);
    // Positions count on across builders that share a creator: the first band took 0 to 2.
    EXPECT_EQ(plain.Submitted()[0], 3u);
    EXPECT_EQ(b.Records()[3].flags & (kLaneElemVertexValues | kLaneElemWall), 0u);
  }));
  // The finished resource must hold what both builders submitted: three elements from the walled
  // band and one from the plain band.
  EXPECT_EQ(resource_->GetElements().size(), 4u);
}

}  // namespace
}  // namespace lane
