/*
 * Runs the line setups, the three line parsers and the creator tables on small hand-made
 * polylines. The setup tests compare texture ranges, caps and widths derived from a style record.
 * The parser tests pass a LineParseInput through the auxiliary pointer of a ParserParameter and
 * check the points, indexes and part ranges that come back, including inputs too large for 16-bit
 * indexes. The last test creates one object per line type from each table.
 */
#include "map_base/roads/effect/line_parsers.h"

#include <gtest/gtest.h>

#include <vector>

#include "map_base/core/layout/line_render_style.h"
#include "map_base/mesh/mesh_constants.h"
#include "map_base/roads/effect/line_creators.h"
#include "map_base/roads/effect/line_param_blocks.h"

namespace maco {
namespace {

// Two floats make a point, so the count is half the number of floats. The cast keeps 16 bits:
// 140,000 floats are 70,000 points, which are stored as 70,000 - 65,536 = 4,464.
LinePolyline Line(std::vector<float> xy) {
  LinePolyline line;
  line.point_layout = 2;
  line.point_count = static_cast<uint16_t>(xy.size() / 2);
  line.coordinates = std::move(xy);
  return line;
}

TEST(TexturedLineSetupTest, URangeFollowsTheWidths) {
  // The expected u range is one wide and starts at -w0 / (2 x (w0 + w1)): widths 1 and 3 give -1/8
  // to 7/8. Two zero widths have no ratio and take the even split, -0.25 to 0.75.
  struct Case {
    float w0, w1, u0, u1;
  } cases[] = {{2, 2, -0.25f, 0.75f}, {1, 3, -0.125f, 0.875f}, {3, 1, -0.375f, 0.625f}, {0, 0, -0.25f, 0.75f}};
  for (const Case& c : cases) {
    LineStyleRecord style;
    style.w0 = c.w0;
    style.w1 = c.w1;
    style.line_type = 6;  // not in the line-type table: keeps the u range
    const LineBuilderSetup setup = TexturedLineSetup(style);
    EXPECT_FLOAT_EQ(setup.segment.u_start, c.u0) << c.w0 << "/" << c.w1;
    EXPECT_FLOAT_EQ(setup.segment.u_end, c.u1) << c.w0 << "/" << c.w1;
    EXPECT_FLOAT_EQ(setup.half_width, (c.w0 + c.w1) / 2);
  }
}

TEST(TexturedLineSetupTest, LineTypesSetTheSegment) {
  // With a pattern length of 10, length_per_v is the full 10 for type 5, half of it for type 9 and
  // a quarter for types 4, 17 and 18. The span is v1 - v0, so type 3, whose v runs from 1 down to
  // 0, has both its span and its length negative. Type 2 holds v at 0.5: its span is 0, its flag
  // is off and the pattern length has no effect.
  struct Case {
    int16_t type;
    float u0, v0, u1, v1, length_per_v, span;
    bool flag;
  } cases[] = {
      {2, 0, 0.5f, 0.5f, 0.5f, 1.0f, 0, false}, {3, 0, 1, 0.5f, 0, -10, -1, true}, {4, 0, 0, 0.5f, 1, 2.5f, 1, true},
      {5, 0, 0, 0.5f, 1, 10, 1, true},          {9, 0, 0, 0.5f, 1, 5, 1, true},    {17, -1, 0, 0, 1, 2.5f, 1, true},
      {18, 0, 0, 1, 1, 2.5f, 1, true},
  };
  for (const Case& c : cases) {
    LineStyleRecord style;
    style.w0 = 2;
    style.w1 = 2;
    style.pattern_length = 10;
    style.line_type = c.type;
    const LineSegmentDesc s = TexturedLineSetup(style).segment;
    EXPECT_FLOAT_EQ(s.u_start, c.u0) << c.type;
    EXPECT_FLOAT_EQ(s.v_start, c.v0) << c.type;
    EXPECT_FLOAT_EQ(s.u_end, c.u1) << c.type;
    EXPECT_FLOAT_EQ(s.v_end, c.v1) << c.type;
    EXPECT_FLOAT_EQ(s.length_per_v, c.length_per_v) << c.type;
    EXPECT_FLOAT_EQ(s.v_span, c.span) << c.type;
    EXPECT_EQ(s.span_flag, c.flag) << c.type;
  }
}

TEST(TexturedLineSetupTest, CapModeTwoSetsTexturedCapsAndModeValue) {
  LineStyleRecord style;
  style.w0 = style.w1 = 1;
  style.mode_value = 7;
  EXPECT_EQ(TexturedLineSetup(style).mode_value, 0);  // not taken from the style
  // Cap mode 2 gives the mode value 1, not the 7 of the style, so the style's number reaches the
  // setup in neither case.
  style.cap_mode = 2;
  const LineBuilderSetup setup = TexturedLineSetup(style);
  EXPECT_EQ(setup.mode_value, 1);
  EXPECT_FLOAT_EQ(setup.caps[0][0], 0);
  EXPECT_FLOAT_EQ(setup.caps[1][0], 0.5f);
  EXPECT_FLOAT_EQ(setup.caps[1][1], 0.25f);
}

// Both setups come from the same style and differ in thin_cap alone. Caps 2 and 3 then get v =
// 0.1, while their u and the first two caps stay as they were.
TEST(WideLineSetupTest, ThinCapChangesOnlyTheLastTwoCapV) {
  LineStyleRecord style;
  style.w0 = 3;
  style.w1 = 5;
  const LineBuilderSetup plain = WideLineSetup(style);
  style.thin_cap = 1;
  const LineBuilderSetup thin = WideLineSetup(style);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(thin.caps[i][0], plain.caps[i][0]);
    EXPECT_FLOAT_EQ(thin.caps[i][1], i < 2 ? plain.caps[i][1] : 0.1f);
  }
  EXPECT_FLOAT_EQ(plain.caps[1][1], 0.25f);
  // The widths 3 and 5 are the two sides of the line: they add up to 8 across, and half of that is
  // 4.
  EXPECT_FLOAT_EQ(plain.total_width, 8);
  EXPECT_FLOAT_EQ(plain.half_width, 4);
  EXPECT_FLOAT_EQ(plain.segment.length_per_v, 1);
  EXPECT_FALSE(plain.segment.span_flag);
}

TEST(ThinLineParserTest, WritesPointsAndPairs) {
  const LinePolyline a = Line({0, 0, 1, 0, 2, 0});
  const LinePolyline b = Line({5, 5});
  const LinePolyline c = Line({7, 7, 8, 8});
  // The caller sizes the result before the parse: the parser fills in the counted room and reports
  // how much it wrote.
  ThinLineResult result;
  result.point_count = 6;
  result.index_count = 6;  // 2 x ((3 - 1) + (1 - 1) + (2 - 1))
  LineParseInput input;
  input.polylines = {&a, &b, &c};
  input.thin_result = &result;
  vitrel::ParserParameter param;
  param.auxiliary = &input;
  ThinLineParser parser;
  EXPECT_EQ(parser.DoParse(&param), &result);
  EXPECT_TRUE(result.complete);
  // Two 4-byte floats per point.
  EXPECT_EQ(result.stride, 8);
  EXPECT_EQ(result.points_written, 6);
  ASSERT_EQ(result.indexes_written, 6);
  // The first line joins its points 0-1 and 1-2. The single point of the second line takes number
  // 3 but forms no pair, so the third line starts at 4 and adds the pair 4-5.
  const uint16_t expected[] = {0, 1, 1, 2, 4, 5};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(result.indexes[i], expected[i]) << i;
  // Points are stored flat as x, y: point 3 starts at float 6, and float 11 is the y of point 5.
  EXPECT_FLOAT_EQ(result.points[6], 5);  // point 3 = (5, 5)
  EXPECT_FLOAT_EQ(result.points[11], 8);
}

TEST(ThinLineParserTest, ShortCountsAndSixteenBitOverflowStopWithoutWritingPast) {
  const LinePolyline a = Line({0, 0, 1, 0, 2, 0});
  const LinePolyline c = Line({7, 7, 8, 8});
  {
    ThinLineResult result;
    // The first line takes 3 of the 4 points. The second would need 5 in all, so it is left out
    // whole rather than cut, and the result holds 3 points and 2 x 2 = 4 indexes.
    result.point_count = 4;  // too few for both lines
    result.index_count = 6;
    AssembleThinLines({&a, &c}, &result);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.points_written, 3);
    EXPECT_EQ(result.indexes_written, 4);
  }
  {
    // 70,000 points in one line: indexes past 65,535 are refused.
    std::vector<float> xy(140000, 1.0f);
    const LinePolyline big = Line(xy);
    LinePolyline huge = big;
    // Overrides the wrapped count of the copy. The coordinates hold 70,000 points, so reading
    // 65,535 of them stays inside the vector.
    huge.point_count = 65535;
    ThinLineResult result;
    // Room is given for both lines, so it is the index width that stops the second one. The first
    // line uses the indexes 0 to 65,534; the second would begin at 65,535, and its next point
    // would need 65,536.
    result.point_count = 65535 * 2;
    result.index_count = 65534 * 4;
    AssembleThinLines({&huge, &huge}, &result);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(result.points_written, 65535);
    EXPECT_EQ(result.indexes_written, 65534 * 2);
  }
}

// One input is changed step by step: a missing style record or an empty line list gives null, but
// a line that is too short gives a batch with no vertices. A caller has to tell these two outcomes
// apart.
TEST(WideLineParserTest, NoStyleNoLinesAndOnePointLines) {
  LinePolyline one = Line({1, 1});
  LinePolyline two = Line({0, 0, 100, 0});
  LineStyleRecord style;
  style.w0 = style.w1 = 2;
  style.vertex_kind = kVertexLayoutPositionExtrusionUv;
  LineParseInput input;
  vitrel::ParserParameter param;
  param.auxiliary = &input;
  WideLineParser parser;
  input.polylines = {&two};
  EXPECT_EQ(parser.DoParse(&param), nullptr);  // no style record
  input.style = &style;
  input.polylines.clear();
  EXPECT_EQ(parser.DoParse(&param), nullptr);  // no polylines

  input.polylines = {&one};
  // The parser hands over a new batch, so the test takes ownership of the pointer it returns.
  std::unique_ptr<VertexBatchBuffer> empty(static_cast<VertexBatchBuffer*>(parser.DoParse(&param)));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->GetVertexCount(), 0);

  // The one-point line adds nothing and the other two are the same line, so each of these fills
  // exactly half of the batch. The index check below relies on that.
  input.polylines = {&one, &two, &two};
  std::unique_ptr<VertexBatchBuffer> batch(static_cast<VertexBatchBuffer*>(parser.DoParse(&param)));
  ASSERT_TRUE(batch);
  EXPECT_GT(batch->GetVertexCount(), 0);
  EXPECT_EQ(batch->GetVertexCount() % 2, 0);
  // The second line's indexes address its own vertices, after the first's.
  const int32_t half = batch->GetIndexCount() / 2;
  EXPECT_EQ(batch->GetIndexes()[half], batch->GetIndexes()[0] + batch->GetVertexCount() / 2);
}

TEST(LineParser508Test, PartsAreWrittenByGroupByte) {
  LineStyleRecord style;
  std::vector<LinePolyline> lines;
  const uint8_t groups[] = {0, 2, 0, 1};
  // Four horizontal lines run from x = 0 to 50 at y = 0, 10, 20 and 30, which gives the box
  // expected at the end. Having the same shape, they also have the same number of vertices.
  for (int i = 0; i < 4; ++i) {
    lines.push_back(Line({0, float(i * 10), 50, float(i * 10)}));
    lines.back().group = groups[i];
  }
  LinePolyline single = Line({3, 3});
  LineParseInput input;
  input.style = &style;
  // The addresses are taken after the vector is complete, because a push_back could move the lines
  // and leave earlier pointers dangling.
  for (const auto& l : lines) input.polylines.push_back(&l);
  // Part numbers count the lines that make a part, not input positions: with this point at
  // position 1, part 1 is still the line of group 2.
  input.polylines.insert(input.polylines.begin() + 1, &single);  // adds no part
  input.world_origin_x = 1000;
  LineParse508Result result;
  input.result_508 = &result;
  vitrel::ParserParameter param;
  param.auxiliary = &input;
  LineParser508 parser;
  EXPECT_EQ(parser.DoParse(&param), &result);
  // The parse empties the caller's list. The lines themselves belong to this test, so the list
  // would have to be filled again before another parse.
  EXPECT_TRUE(input.polylines.empty());
  ASSERT_EQ(result.groups.size(), 1u);
  const LineBatchGroup& g = *result.groups[0];
  ASSERT_EQ(g.parts.size(), 4u);
  // Index ranges are written group by group and in part order inside a group: parts 0 and 2 of
  // group 0, then part 3 of group 1, then part 1 of group 2. One group is thus one unbroken index
  // range, whose length is in group_index_counts.
  EXPECT_EQ(g.write_order, (std::vector<int32_t>{0, 2, 3, 1}));
  EXPECT_EQ(g.parts[0].index_start, 0);
  EXPECT_EQ(g.parts[2].index_start, g.parts[0].index_count);
  EXPECT_EQ(g.parts[3].index_start, g.parts[0].index_count + g.parts[2].index_count);
  EXPECT_EQ(g.group_index_counts[0], g.parts[0].index_count + g.parts[2].index_count);
  EXPECT_EQ(g.group_index_counts[1], g.parts[3].index_count);
  EXPECT_EQ(g.group_index_counts[2], g.parts[1].index_count);
  // Indexes of part 2 (group 0, written second) address its joined vertices.
  EXPECT_GE(g.indexes[g.parts[2].index_start], g.parts[0].vertex_count + g.parts[1].vertex_count);
  // Vertices are not sorted by group; they stay in part order. Four parts of equal size give four
  // times the vertices of part 0.
  EXPECT_EQ(g.vertices.size(), static_cast<size_t>(g.vertex_size) * (g.parts[0].vertex_count * 4));
  // Vertices carry the centre-line point: the box is the lines' extent.
  EXPECT_DOUBLE_EQ(g.box[0], 0);
  EXPECT_DOUBLE_EQ(g.box[1], 0);
  EXPECT_DOUBLE_EQ(g.box[3], 50);
  EXPECT_DOUBLE_EQ(g.box[4], 30);
  // The world box is the local box moved by the world origin: 0 + 1000 in x.
  EXPECT_DOUBLE_EQ(g.world_box[0], g.box[0] + 1000);
}

TEST(LineCreatorsTest, EveryLineTypeHasItsObjects) {
  LineCreatorTables tables;
  RegisterLineCreators(&tables);
  for (int32_t type : {500, 502, 504, 506, 508}) {
    EXPECT_TRUE(tables.parsers.at(type)(type, 0, 0)) << type;
    EXPECT_TRUE(tables.effects_a.at(type)(type, 0, 0)) << type;
    EXPECT_TRUE(tables.effects_b.at(type)(type, 0, 0)) << type;
    EXPECT_TRUE(tables.styles.at(type)(type, 0, 0)) << type;
    EXPECT_TRUE(tables.param_buffers.at(type)(type, 0, 0)) << type;
  }
  // The creators are called with type 0 here, so the class of the object has to come from the
  // table entry and not from the argument.
  EXPECT_TRUE(dynamic_cast<LineParamBufferB*>(tables.param_buffers.at(508)(0, 0, 0).Get()));
  EXPECT_TRUE(dynamic_cast<LineParamBuffer*>(tables.param_buffers.at(500)(0, 0, 0).Get()));
  EXPECT_TRUE(dynamic_cast<WideLineParserB*>(tables.parsers.at(504)(0, 0, 0).Get()));
  EXPECT_TRUE(dynamic_cast<ThinLineParser*>(tables.parsers.at(506)(0, 0, 0).Get()));
  auto style = CreateLineRenderStyle();
  // Mode -1 is neither of the colour modes 0 and 1. A width factor of 0 leaves the fill unreduced
  // by the width rule until a style sets one.
  EXPECT_EQ(style->color_mode, -1);
  EXPECT_EQ(style->second_inner_color, (RgbaColor{1, 1, 1, 1}));
  EXPECT_EQ(style->second_outer_color, (RgbaColor{1, 1, 1, 1}));
  EXPECT_EQ(style->width_factor, 0);
}

}  // namespace
}  // namespace maco
