// The lane line creator with its two line styles, and the line element
// builder they share.
#include "map_lane/render/lines/lane_line_creator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "map_lane/render/lines/lane_line_element_builder.h"
#include "map_lane/render/lines/tests/lane_line_fixture.h"

namespace lane {
namespace builder_test {
namespace {

// Works at three depths: TextureBandRange on its own, CreateLineBuilder for one code of one
// segment, and Create over a whole tile. After CreateLineBuilder the tests read the style fields
// of the returned builder; after Create they read the fixture's elements, where texture columns,
// widening and double passes have taken effect. Create also rewrites marking codes inside the
// tile, so the tile must be mutable and can be read back afterwards.
constexpr uint64_t kCreatorLink = 9100;

class LaneLineCreatorTest : public AreaFixture {
 protected:
  // Runs the lane line creator over `lines` inside a build.
  void Draw(LineTile& lines) {
    Run([&](LRHDCreator& b) {
      LRHDLaneLineCreator creator(b);
      EXPECT_TRUE(creator.Create(&lines.tile));
    });
  }

  // The us of an element's vertices, lowest and highest.
  static std::pair<float, float> URange(const BuiltElement& e) {
    // For an element without vertices the result stays (1e9, -1e9), which matches no expected
    // range.
    float lo = 1e9f;
    float hi = -1e9f;
    for (const LaneFloat4& t : e.appended.textures) {
      lo = std::min(lo, t.u);
      hi = std::max(hi, t.u);
    }
    return {lo, hi};
  }
};

TEST_F(LaneLineCreatorTest, TextureBandsMapToColumnsOfTheLineTexture) {
  struct Case {
    int32_t band;
    bool widen, single;
    float first, second, width, step;
  };
  // Widening triples the width, 0.2 to 0.6, and takes the step from 0.2 to 0.3. Bands 4 and 5
  // share one column. With single set, both ends fall on the middle of the column: band 1 runs
  // from 12.5 / 256 to 38.5 / 256, so its centre is 25.5 / 256.
  const Case cases[] = {
      {1, true, false, 0.048828125f, 0.150390625f, 0.6f, 0.3f},
      {2, true, false, 0.248046875f, 0.349609375f, 0.6f, 0.3f},
      {3, true, false, 0.447265625f, 0.548828125f, 0.6f, 0.3f},
      {4, true, false, 0.6328125f, 0.7578125f, 0.6f, 0.3f},
      {5, true, false, 0.6328125f, 0.7578125f, 0.6f, 0.3f},
      {6, true, false, 0.845703125f, 0.947265625f, 0.6f, 0.3f},
      {3, false, false, 0.447265625f, 0.548828125f, 0.2f, 0.2f},
      // The centre column; the width stays but the step widens.
      {1, true, true, 25.5f / 256.0f, 25.5f / 256.0f, 0.2f, 0.3f},
      // Outside 1 to 6: the whole texture, or its middle, nothing widened.
      {7, true, false, 0.0f, 1.0f, 0.2f, 0.2f},
      {0, true, true, 0.5f, 0.5f, 0.2f, 0.2f},
  };
  for (const Case& c : cases) {
    // Reset for each case, because the call changes width and step through its arguments.
    float width = 0.2f;
    float step = 0.2f;
    const LaneTool::LaneUPair pair = LaneTool::TextureBandRange(c.band, width, step, c.widen, c.single);
    EXPECT_FLOAT_EQ(pair.first, c.first) << c.band;
    EXPECT_FLOAT_EQ(pair.second, c.second) << c.band;
    EXPECT_FLOAT_EQ(width, c.width) << c.band;
    EXPECT_FLOAT_EQ(step, c.step) << c.band;
  }
}

TEST_F(LaneLineCreatorTest, SetupReadsTheSegmentsTextureRangeAndSpan) {
  LineTile lines;
  SegmentSpec spec;
  spec.codes = {3};
  spec.valueD = 150;
  spec.valueE = 650;
  spec.span = Fractions(0.25f, 0.75f);
  spec.codeA = 1;
  lines.AddGroup(kCreatorLink, 71012, 1, {{spec}});
  Run([&](LRHDCreator& b) {
    LRHDLaneLineCreator creator(b);
    LaneBoundarySegment& segment = lines.tile.laneGroups[0].boundaryGroups[0].boundaries[0].segments[0];
    auto builder = creator.CreateLineBuilder(lines.tile.laneGroups[0], segment, 0, 1, 4, 0, 0);
    ASSERT_NE(builder, nullptr);
    // The stored values count hundredths: 150 gives 1.5 and 650 gives 6.5. The product is taken in
    // float and widened afterwards; taken in double it would keep the rounding error of 0.01f and
    // miss the comparison.
    EXPECT_DOUBLE_EQ(builder->vStart, static_cast<double>(150 * 0.01f));
    EXPECT_DOUBLE_EQ(builder->vEnd, static_cast<double>(650 * 0.01f));
    EXPECT_FLOAT_EQ(builder->vOffset, 0.5f);
    // The span is held in the form FloatBits produces, so the expected 0.25 is put through it as
    // well.
    EXPECT_EQ(builder->span.first, FloatBits(0.25f));
    EXPECT_EQ(builder->elementType, kLaneLineElementType);
    // Still the start of the set-up pair 0.1 to 0.9; no column of the line texture has been
    // applied to the builder at this point.
    EXPECT_FLOAT_EQ(builder->uPair[0], 0.1f);
    EXPECT_FLOAT_EQ(builder->stepSize, 0.2f);
    // The line style overrides the segment's offset step by the side sign.
    EXPECT_EQ(builder->offsetSteps, 0);
  });
}

TEST_F(LaneLineCreatorTest, LineStylesByCodeSideAndMarker) {
  struct Case {
    uint32_t mainKey;
    std::vector<uint8_t> codes;
    int32_t side;
    int32_t marker;
    uint32_t code;  // as the style leaves it
    float pattern[2];
    float width;
    int8_t signs[2];
    float spacing;
    uint8_t twoPasses;
  };
  const Case cases[] = {
      // (24, 251) under 71017 becomes 258: a double line, signs by side.
      {71017, {24, 251}, 0, 251, 258, {0.0f, 1.0f}, 0.2f, {1, -1}, 0.2f, 1},
      {71017, {24, 252}, 1, 252, 259, {1.0f, 0.0f}, 0.2f, {0, -1}, 0.4f, 1},
      {71017, {24, 250}, 0, 250, 6, {0.0f, 1.0f}, 0.2f, {0, 0}, 0.0f, 0},
      // Code 24 offset by 157 across.
      {71017, {24, 157}, 0, 0, 24, {1.0f, 1.0f}, 0.2f, {-1, 0}, 0.8f, 0},
      // (12, 227): the single component on the +1 side, 0.4 away.
      {71012, {12, 227}, -1, 0, 12, {1.0f, 0.0f}, 0.2f, {1, 0}, 0.4f, 1},
      {71012, {8}, 0, 0, 8, {1.0f, 1.0f}, 0.2f, {1, -1}, 0.2f, 1},
      {71012, {16}, 0, 0, 16, {1.0f, 1.0f}, 0.84f, {-1, 0}, 0.5f, 0},
      {71017, {20}, 0, 0, 20, {1.0f, 1.0f}, 0.6f, {-1, 0}, 0.4f, 0},
      // A dashed divider ahead of a code-6 line turns to the -1 side.
      {71012, {3, 6}, 0, 0, 3, {1.0f, 1.0f}, 0.2f, {-1, 0}, 0.2f, 0},
  };
  for (const Case& c : cases) {
    LineTile lines;
    SegmentSpec spec;
    spec.mainKey = c.mainKey;
    spec.codes = c.codes;
    // The group stays under 71012 in all cases; the style follows the segment's own main key, set
    // in the spec.
    lines.AddGroup(kCreatorLink, 71012, 1, {{spec}});
    Run([&](LRHDCreator& b) {
      LRHDLaneLineCreator creator(b);
      LaneBoundarySegment& segment = lines.tile.laneGroups[0].boundaryGroups[0].boundaries[0].segments[0];
      auto builder = creator.CreateLineBuilder(lines.tile.laneGroups[0], segment, 0, 1, 4, c.side, c.marker);
      ASSERT_NE(builder, nullptr) << c.mainKey << "/" << int(c.codes[0]);
      EXPECT_EQ(builder->code, c.code);
      // The style may change code, as from 24 to 258, but storedCode keeps the code that the
      // segment carries.
      EXPECT_EQ(builder->storedCode, c.codes[0]);
      EXPECT_FLOAT_EQ(builder->vScale, c.pattern[0]) << c.code;
      EXPECT_FLOAT_EQ(builder->secondVScale, c.pattern[1]) << c.code;
      EXPECT_FLOAT_EQ(builder->width, c.width) << c.code;
      EXPECT_EQ(builder->offsetSteps, c.signs[0]) << c.code;
      EXPECT_EQ(builder->secondOffsetSteps, c.signs[1]) << c.code;
      EXPECT_FLOAT_EQ(builder->stepSize, c.spacing) << c.code;
      EXPECT_EQ(builder->twoPasses, c.twoPasses) << c.code;
    });
  }
}

// A null builder means nothing to draw and is no failure for Create, which still returns true for
// a tile with a 71014 segment. Neighbouring codes matter: under 71017, code 3 builds alone but not
// beside 5, and 24 builds beside 157 but not beside 2.
TEST_F(LaneLineCreatorTest, CodesWithoutAStyleMakeNoBuilder) {
  struct Case {
    uint32_t mainKey;
    std::vector<uint8_t> codes;
  };
  const Case cases[] = {
      {71012, {170}},    // no line style
      {71017, {21}},     // refused
      {71017, {3, 5}},   // a dashed line beside code 5 without a wide marking
      {71017, {24, 2}},  // code 24 beside code 2
      {71014, {3}},      // no builder class
  };
  for (const Case& c : cases) {
    LineTile lines;
    SegmentSpec spec;
    spec.mainKey = c.mainKey;
    spec.codes = c.codes;
    lines.AddGroup(kCreatorLink, 71012, 1, {{spec}});
    Run([&](LRHDCreator& b) {
      LRHDLaneLineCreator creator(b);
      LaneBoundarySegment& segment = lines.tile.laneGroups[0].boundaryGroups[0].boundaries[0].segments[0];
      EXPECT_EQ(creator.CreateLineBuilder(lines.tile.laneGroups[0], segment, 0, 1, 4, 0, 0), nullptr)
          << c.mainKey << "/" << int(c.codes[0]);
      // A position past the codes.
      EXPECT_EQ(creator.CreateLineBuilder(lines.tile.laneGroups[0], segment, 9, 1, 4, 0, 0), nullptr);
    });
  }
}

TEST_F(LaneLineCreatorTest, OuterDashedLinesBecomeEdgeLines) {
  struct Case {
    uint64_t link;
    uint8_t groupSubKey;
    bool wide;
    uint32_t codes[4];
    int8_t signs[4];
  };
  // Sets bits 22 and 23. The plain link 9100 is below 2^22, so both bits are clear in it and the
  // two wide cases differ in them alone.
  const uint64_t special = kCreatorLink | (3ull << 22);
  const Case cases[] = {
      {kCreatorLink, 1, false, {17, 3, 3, 17}, {-1, 0, 0, 1}},
      // A wide marking keeps them dashed, unless the link bits say 3.
      {kCreatorLink, 1, true, {3, 3, 3, 3}, {0, 0, 0, 0}},
      {special, 1, true, {17, 3, 3, 17}, {-1, 0, 0, 1}},
      // Sub key 162 keeps code 3.
      {kCreatorLink, 162, false, {3, 3, 3, 3}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    LineTile lines;
    SegmentSpec spec;
    spec.mainKey = 71017;
    spec.codes = c.wide ? std::vector<uint8_t>{3, 18} : std::vector<uint8_t>{3};
    lines.AddGroup(c.link, 71017, c.groupSubKey, {{spec}, {spec}, {spec}, {spec}}, 20.0, 2);
    Run([&](LRHDCreator& b) {
      LRHDLaneLineCreator creator(b);
      for (int32_t l = 0; l < 4; ++l) {
        // Here the lines lie in boundary groups of their own, so l picks the group and not the
        // boundary; the same l is passed on as the line's index among the 4.
        LaneBoundarySegment& segment = lines.tile.laneGroups[0].boundaryGroups[l].boundaries[0].segments[0];
        auto builder = creator.CreateLineBuilder(lines.tile.laneGroups[0], segment, 0, l, 4, 0, 0);
        ASSERT_NE(builder, nullptr);
        EXPECT_EQ(builder->code, c.codes[l]) << "line " << l;
        EXPECT_EQ(builder->offsetSteps, c.signs[l]) << "line " << l;
        EXPECT_EQ(builder->storedCode, 3u);
      }
    });
  }
}

// The codes are changed in the tile itself, so they are read back after Draw. Elements follow the
// order of the lines: one for code 7, one for code 3 and two for code 11, which makes four.
TEST_F(LaneLineCreatorTest, CreateRewritesSurfaceCodesAndDrawsUnderTheStoredCode) {
  LineTile lines;
  SegmentSpec a;
  a.codes = {78, 170};
  SegmentSpec b;
  b.codes = {52};
  SegmentSpec c;
  c.codes = {78};
  lines.AddGroup(kCreatorLink, 71012, 1, {{a}, {b}, {c}});
  Draw(lines);
  EXPECT_EQ(lines.Codes(0, 0, 0)[0], 7);   // 78 beside 170
  EXPECT_EQ(lines.Codes(0, 1, 0)[0], 3);   // 50-53 fold to 3
  EXPECT_EQ(lines.Codes(0, 2, 0)[0], 11);  // 78 alone
  // Code 7 and code 3 are single bands, code 11 a double line: 170 draws
  // nothing.
  ASSERT_EQ(elements.size(), 4u);
  EXPECT_EQ(elements[0].mainKey, 71012u);
  EXPECT_EQ(elements[0].subKey, 7u);
  EXPECT_EQ(elements[0].elementType, kLaneLineElementType);
  EXPECT_EQ(elements[1].subKey, 3u);
  EXPECT_EQ(elements[2].subKey, 11u);
  EXPECT_EQ(elements[3].subKey, 11u);
  // The rewritten line of 78 carries the line flag: its band is flagged as
  // a wall band.
  EXPECT_NE(elements[2].record.flags & kLaneElemWall, 0u);
  EXPECT_EQ(elements[1].record.flags & kLaneElemWall, 0u);
}

// The pair (24, 251) is drawn as two passes under sub keys 6 and 4. The first takes the column
// that TextureBandRange gives for band 3, the second that of band 1.
TEST_F(LaneLineCreatorTest, PairedCodesSwapTheirTextureColumnsBetweenPasses) {
  LineTile lines;
  SegmentSpec spec;
  spec.mainKey = 71017;
  spec.codes = {24, 251};
  lines.AddGroup(kCreatorLink, 71017, 1, {{spec}});
  Draw(lines);
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0].subKey, 6u);
  EXPECT_EQ(elements[1].subKey, 4u);
  const auto first = URange(elements[0]);
  const auto second = URange(elements[1]);
  EXPECT_FLOAT_EQ(first.first, 0.447265625f);
  EXPECT_FLOAT_EQ(first.second, 0.548828125f);
  EXPECT_FLOAT_EQ(second.first, 0.048828125f);
  EXPECT_FLOAT_EQ(second.second, 0.150390625f);
  // Tripled from 0.2: the bands are 0.6 wide.
  const Appended& band = elements[0].appended;
  // Vertices 0 and 1 lie on opposite sides of the strip; the line runs along y, so their distance
  // in x is the width.
  const float across = fabsf(band.positions[1].x - band.positions[0].x);
  EXPECT_NEAR(across, 0.6f, 1e-3f);
}

// Neither case is tripled. Code 18 maps to band 7, outside 1 to 6, so it gets the whole texture
// and its styled width of 0.6 stays, where tripling would give 1.8.
TEST_F(LaneLineCreatorTest, KeysOutsideTheLineKeysKeepTheirColumns) {
  struct Case {
    uint32_t mainKey;
    uint8_t code;
    float u[2];
    float width;
  };
  const Case cases[] = {
      // 71013: the set-up pair, nothing widened.
      {71013, 3, {0.1f, 0.9f}, 0.2f},
      // A band 7 marking (code 18): the whole texture, width as styled.
      {71017, 18, {0.0f, 1.0f}, 0.6f},
  };
  for (const Case& c : cases) {
    LineTile lines;
    SegmentSpec spec;
    spec.mainKey = c.mainKey;
    spec.codes = {c.code};
    lines.AddGroup(kCreatorLink, 71012, 1, {{spec}});
    Draw(lines);
    ASSERT_EQ(elements.size(), 1u) << c.mainKey;
    const auto u = URange(elements[0]);
    EXPECT_FLOAT_EQ(u.first, c.u[0]) << c.mainKey;
    EXPECT_FLOAT_EQ(u.second, c.u[1]) << c.mainKey;
    const Appended& band = elements[0].appended;
    EXPECT_NEAR(fabsf(band.positions[1].x - band.positions[0].x), c.width, 1e-3f) << c.mainKey;
  }
}

// The three groups have different reasons to draw nothing: a main key without a builder, a
// suppressed link, and a span from 0.5 to 0.5 that has no length. Create still returns true for
// this tile; it returns false for a null one.
TEST_F(LaneLineCreatorTest, SuppressedGroupsAndOtherKeysDrawNoLines) {
  LineTile lines;
  SegmentSpec other;
  other.mainKey = 71014;
  other.codes = {3};
  lines.AddGroup(kCreatorLink, 71014, 1, {{other}});
  SegmentSpec dashed;
  dashed.codes = {3};
  lines.AddGroup(kCreatorLink + 1, 71012, 1, {{dashed}});
  SegmentSpec single;
  single.codes = {3};
  single.span = Fractions(0.5f, 0.5f);
  lines.AddGroup(kCreatorLink + 2, 71012, 1, {{single}});
  Run([&](LRHDCreator& b) {
    b.Tables().suppressedLaneGroups.insert(kCreatorLink + 1);
    LRHDLaneLineCreator creator(b);
    EXPECT_TRUE(creator.Create(&lines.tile));
    EXPECT_FALSE(creator.Create(nullptr));
  });
  EXPECT_TRUE(elements.empty());
}

}  // namespace
}  // namespace builder_test
}  // namespace lane
