// The lane mesh helpers: miter scales of bisector frames, open and closed
// frame lists, texture repeat fitting, index patterns, lengths,
// simplification and grid keys.
#include "map_lane/render/lane_mesh_helpers.h"

#include <gtest/gtest.h>
#include <math.h>

#include <functional>
#include <memory>
#include <vector>

#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/tests/lane_group_fixture.h"

namespace lane {
namespace {

// Length of the side vector in the plan. A unit side means no widening, so this is the miter scale
// itself.
double sideLength(const LaneSweepFrame& f) { return sqrt(f.side.x * f.side.x + f.side.y * f.side.y); }

// The scale is 1 / cos of half the turn. A right angle gives 1 / cos 45 = 1.414. The near reversal
// would give about 2000, hence the limit of 5. An exact reversal and a zero segment have no usable
// bisector and fall back to 1.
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
  // Heading (0, 1) gives the side (1, 0), that is (dy, -dx).
  EXPECT_NEAR(end.side.x, 1.0, 1e-12);
  EXPECT_NEAR(end.side.y, 0.0, 1e-12);
  EXPECT_EQ(end.anchor.y, 2.0);
}

// The two flags leave out the first and last frame, so four points give four, three or two frames.
// Leaving out the start also moves the first anchor on to x = 1.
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
  // The closed ring repeats its first point, and the list keeps a frame for it. The first frame
  // takes its bisector from the last segment and the first one, and the last frame has the same
  // side, so both ends of the sweep meet without a gap.
  const std::vector<LaneVec3f> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
  LaneTool::BuildSweepFrames(square, false, false, true, true, frames);
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_NEAR(sideLength(frames[0]), sqrt(2.0), 1e-6);  // the corner at the closure
  EXPECT_EQ(frames[4].side.x, frames[0].side.x);
}

// The fitted repeat is the length divided by a whole count: 10 / 4 = 2.5 and 11 / 4 = 2.75. With
// the exact flag 10 / 3 = 3.33 drops to 3 repeats instead of rising to 4. A length too short for
// its repeat, or a repeat of zero, is refused.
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
    // Refused fits are compared by their ok flag alone; the count and repeat in those rows are not
    // checked.
    if (c.ok) {
      EXPECT_EQ(fit.count, c.count) << c.length << "/" << c.repeat;
      EXPECT_NEAR(fit.repeat, c.fitted, 1e-12);
    }
  }
}

TEST(LaneMeshHelpers, IndexPatterns) {
  std::vector<uint32_t> out;
  // Vertex numbers are row * columns + column, so the second row starts at 3. Each cell gives two
  // triangles, and two cells make twelve indexes.
  LaneTool::GridTriangles(2, 3, false, false, false, out);
  EXPECT_EQ(out, (std::vector<uint32_t>{0, 4, 3, 0, 1, 4, 1, 5, 4, 1, 2, 5}));
  // The first flag reverses the winding: (0, 4, 3) becomes (0, 3, 4).
  LaneTool::GridTriangles(2, 3, true, false, false, out);
  EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.begin() + 3), (std::vector<uint32_t>{0, 3, 4}));
  // The second flag closes each row, adding a cell from column 2 back to column 0.
  LaneTool::GridTriangles(2, 3, false, true, false, out);
  EXPECT_EQ(out.size(), 18u);
  EXPECT_EQ(std::vector<uint32_t>(out.end() - 6, out.end()), (std::vector<uint32_t>{2, 3, 5, 2, 0, 3}));
  // The third flag joins the last row to the first: vertices 4 and 5 connect to 0 and 1, which
  // makes three cells from three rows. A single row has no cell at all.
  LaneTool::GridTriangles(3, 2, false, false, true, out);
  EXPECT_EQ(out.size(), 18u);
  EXPECT_EQ(std::vector<uint32_t>(out.end() - 6, out.end()), (std::vector<uint32_t>{4, 1, 0, 4, 5, 1}));
  LaneTool::GridTriangles(1, 3, false, false, false, out);
  EXPECT_TRUE(out.empty());

  // Despite the name this is a strip: n points give n - 2 triangles, each on three neighbouring
  // indexes. The middle triangle lists its vertices in another order so that all three wind the
  // same way, and the flag reverses them all.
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
  // The steps are 5 in the plan and then 12 straight up, so the full length is 17. With the flag
  // set height is ignored and the vertical step adds nothing.
  LaneTool::CumulativeLengths(points, 3, false, lengths);
  EXPECT_EQ(lengths, (std::vector<double>{0, 5, 17}));
  LaneTool::CumulativeLengths(points, 3, true, lengths);
  EXPECT_EQ(lengths, (std::vector<double>{0, 5, 5}));

  std::vector<LaneVec3f> out;
  const std::vector<LaneVec3f> wobble = {{0, 0, 0}, {1, 0.1f, 0}, {2, -0.1f, 0}, {3, 0, 0}};
  // The inner points stray about 0.1 from the straight line between the ends: within 0.5 they go,
  // beyond 0.05 they stay. The output is replaced, not appended to.
  LaneTool::Simplify(wobble, 0.5, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].x, 3);
  LaneTool::Simplify(wobble, 0.05, out);
  EXPECT_EQ(out.size(), 4u);

  // From the low end: 24 bits for the second argument, 24 for the third, the first argument twice
  // in 5 bits each, and the last one from bit 58 up.
  const uint64_t key = LaneTool::MakeGridKey(15, 0x123456, 0x654321, 12);
  EXPECT_EQ(key & 0xFFFFFF, 0x123456u);
  EXPECT_EQ((key >> 24) & 0xFFFFFF, 0x654321u);
  EXPECT_EQ((key >> 48) & 0x1F, 15u);
  EXPECT_EQ((key >> 53) & 0x1F, 15u);
  EXPECT_EQ(key >> 58, 12u);
  // The results agree with (10 + 2) / 2 = 6 across and 256 - (20 + 4) / 2 = 244 down, so rows
  // count from the opposite edge of the tile.
  const LaneTool::LaneTilePixel px = LaneTool::ToTilePixel(256, 2, 10, 20, 2, 4);
  EXPECT_DOUBLE_EQ(px.column, 6);
  EXPECT_DOUBLE_EQ(px.row, 244);
}

}  // namespace
}  // namespace lane

namespace lane {
namespace builder_test {
namespace {

// Three points 5 m apart along x, their frames and running lengths.
struct StraightSweep {
  // The input holds pointers to this object's own vectors. A copy would still point into the
  // object it was copied from, so the tests use it in place. The range 0 to 2 includes its last
  // point.
  StraightSweep() {
    const std::vector<LaneVec3f> points{{0, 0, 0}, {5, 0, 0}, {10, 0, 0}};
    LaneTool::BuildSweepFrames(points, false, false, false, false, frames);
    LaneTool::CumulativeLengths(points.data(), points.size(), false, distances);
    input.frames = &frames;
    input.distances = &distances;
    input.textureValues = &values;
    input.first = 0;
    input.last = 2;
  }
  std::vector<LaneSweepFrame> frames;
  std::vector<double> distances;
  std::vector<float> values{0.25f, 0.5f, 0.75f};
  LaneSweepInput input;
};

// One stripe across x from -1 to 1 (or over `points`), repeat 3.
LaneProfile StripeProfile(std::vector<LaneFloatPair> points = {{-1.0f, 0.0f}, {1.0f, 0.0f}}) {
  LaneProfile profile;
  LaneProfileStripe stripe;
  stripe.points = std::move(points);
  stripe.textureLength = 3.0f;
  // Runs after the points are set, since the lengths are worked out from them.
  stripe.ComputeLengths();
  profile.stripes.push_back(stripe);
  return profile;
}

// Vertices are stored row by row, two to a row, so index 2 is row 1, index 3 its second point and
// index 4 the start of row 2. Along the sweep v is distance / 3, giving 10 / 3 at the end.
TEST(LaneProfileSweeps, VerticesTexturesAndLengthsAlongTheSweep) {
  StraightSweep sweep;
  LaneProfile profile = StripeProfile();
  LaneSweepOutput out;
  ASSERT_TRUE(LaneTool::SweepProfile(sweep.input, profile, 0, out, false, nullptr));
  ASSERT_EQ(out.positions.size(), 6u);  // 3 rows of 2 points
  EXPECT_EQ(out.indexes.size(), 12u);
  // Frame 1 applied to (u, v): the anchor moved across by u.
  EXPECT_FLOAT_EQ(out.positions[2].x, 5.0f);
  EXPECT_NEAR(fabs(out.positions[2].y), 1.0f, 1e-6);
  EXPECT_FLOAT_EQ(out.textures[0].u, 0.0f);
  EXPECT_FLOAT_EQ(out.textures[1].u, 1.0f);
  EXPECT_FLOAT_EQ(out.textures[4].v, static_cast<float>(10.0 / 3.0));
  EXPECT_FLOAT_EQ(out.textures[3].w, 0.5f);  // the point's texture value
  EXPECT_FLOAT_EQ(out.lengths[5], 10.0f);

  // Fitted repeats: 10 / 3 + 0.5 gives 4 repeats of 2.5, exactly 3.
  profile.stripes[0].fitRepeats = true;
  // The same output is used again: each sweep overwrites what the last one left, otherwise index 4
  // would still hold 10 / 3.
  ASSERT_TRUE(LaneTool::SweepProfile(sweep.input, profile, 0, out, false, nullptr));
  EXPECT_FLOAT_EQ(out.textures[4].v, 4.0f);
  ASSERT_TRUE(LaneTool::SweepProfile(sweep.input, profile, 0, out, true, nullptr));
  EXPECT_FLOAT_EQ(out.textures[4].v, 3.0f);

  // From the end, half-texel mode 0 across.
  profile.stripes[0].fitRepeats = false;
  profile.stripes[0].fromEnd = true;
  profile.stripes[0].halfTexel = true;
  // Measured from the end, row 0 has the whole 10 ahead of it, so its v is 10 / 3, less the
  // half-texel shift of 0.5. Across, u at the right edge drops from 1 to 0.5 as well.
  ASSERT_TRUE(LaneTool::SweepProfile(sweep.input, profile, 0, out, false, nullptr));
  EXPECT_FLOAT_EQ(out.textures[0].v, static_cast<float>(10.0 / 3.0 - 0.5));
  EXPECT_FLOAT_EQ(out.textures[1].u, 0.5f);

  // What fails writes nothing.
  struct Bad {
    const char* what;
    int32_t first, last;
    size_t stripe;
  };
  // An empty range, a negative start and a stripe index past the profile. Each gets a fresh
  // output, so a partial write would show.
  for (const Bad& bad : {Bad{"first at last", 2, 2, 0}, Bad{"negative", -1, 2, 0}, Bad{"no such stripe", 0, 2, 1}}) {
    LaneSweepInput input = sweep.input;
    input.first = bad.first;
    input.last = bad.last;
    LaneSweepOutput none;
    EXPECT_FALSE(LaneTool::SweepProfile(input, profile, bad.stripe, none, false, nullptr)) << bad.what;
    EXPECT_TRUE(none.positions.empty()) << bad.what;
  }
}

TEST(LaneProfileSweeps, TheLitSweepMorphsAndTurnsTheProfileNormals) {
  StraightSweep sweep;
  const LaneProfile from = StripeProfile({{-1.0f, 0.0f}, {1.0f, 0.0f}});
  const LaneProfile to = StripeProfile({{-2.0f, 1.0f}, {2.0f, 1.0f}});
  LaneSweepOutput out;
  // The target profile is blended in by distance. Row 1 lies at 5 of 10, so its half width is 1.5
  // and its height 0.5; row 2 has reached the target's 2.
  ASSERT_TRUE(LaneTool::SweepProfileLit(sweep.input, from, 0, &to, out, false, nullptr));
  ASSERT_EQ(out.normals.size(), 6u);
  // Half way the stripe is half way between the two.
  EXPECT_NEAR(fabs(out.positions[3].y), 1.5f, 1e-5);
  EXPECT_NEAR(out.positions[3].z, 0.5f, 1e-5);
  EXPECT_NEAR(fabs(out.positions[5].y), 2.0f, 1e-5);
  // A flat stripe's normal is (0, -1) in the profile (dy, -dx): straight
  // down once turned into the frame.
  std::vector<LaneFloatPair> normals;
  const LaneFloatPair flat[] = {{-1.0f, 0.0f}, {1.0f, 0.0f}};
  LaneTool::ProfileNormals(flat, 2, false, normals);
  ASSERT_EQ(normals.size(), 2u);
  EXPECT_FLOAT_EQ(normals[0].second, -1.0f);
  // The flag turns the normal round, from -1 to 1.
  LaneTool::ProfileNormals(flat, 2, true, normals);
  EXPECT_FLOAT_EQ(normals[1].second, 1.0f);
}

TEST(LaneElementContext, TextureAlongAndItsLengthChannel) {
  LRHDElementContext context;
  context.textureScale = 2.0f;
  context.textureOffset = 0.5f;
  // 4 / 2 + 0.5 = 2.5. With a scale close to zero the division is skipped and the result is 0,
  // without even the offset.
  EXPECT_FLOAT_EQ(context.TextureAlong(4.0), 2.5f);
  context.textureScale = 1e-6f;
  EXPECT_FLOAT_EQ(context.TextureAlong(4.0), 0.0f);
}

// Runs one element builder inside a real Create call and keeps what it produced. The body stands
// in for the lane surface creator, so it gets a builder in the state that creators normally see.
// The appended vertices are read from the recording builder, the records from a copy, and the
// per-vertex values from the built resource.
class LaneProfileElementTest : public BuilderFixture {
 protected:
  void Run(bool lit, const std::function<void(LRHDCreator&)>& body) {
    resource_ = MakeResource(kLaneRenderModeFull);
    LndsTile tile;
    tile.laneGroups.emplace_back();
    // The table, the tile and the body are borrowed from this scope, so Create has to run before
    // the function returns.
    LaneCreatorTable table{};
    table[static_cast<size_t>(Kind::kLaneSurface)] = [&](LRHDCreator& b, LndsTile&) {
      body(b);
      // Copied once the body is done, when its elements have been recorded.
      records_ = b.Records();
    };
    builder_ = std::make_unique<RecordingBuilder>(lit);
    builder_->SetCreatorTable(&table);
    // A failure here leaves only this function, not the calling test, so the tests check their
    // counts before they index.
    ASSERT_TRUE(builder_->Create(&tile, resource_, Bounds(), kLaneRenderModeFull));
  }
  // The per-vertex values of element `e`.
  const float* ValuesOf(size_t e) const {
    return resource_->GetBuilt().vertexValues.as<float>() + records_[e].valueStart;
  }

  StraightSweep sweep_;
  std::unique_ptr<RecordingBuilder> builder_;
  std::vector<LaneElementRecord> records_;
};

// Three rows of five points make 15 vertices. The checks pick vertices by different strides: rows
// of five for the flat top, groups of four for the band and pairs for the guard rail, so the last
// two patterns run on across row ends.
TEST_F(LaneProfileElementTest, LitElementsFollowTheirTypesRules) {
  // Five profile points, so that the flat-top rule shows.
  const LaneProfile profile = StripeProfile({{-2.0f, 0.0f}, {-1.0f, 0.5f}, {0.0f, 0.6f}, {1.0f, 0.5f}, {2.0f, 0.0f}});
  struct Case {
    uint32_t type;
    std::function<void(const Appended&, const float*)> check;
  };
  const Case cases[] = {
      {kLaneLitTypeFlatTop,
       [](const Appended& a, const float*) {
         // From the third point of each row on the normal is straight up; the first two keep a
         // slope of their own.
         for (size_t k = 0; k < a.normals.size(); ++k) {
           if (k % 5 > 1) EXPECT_FLOAT_EQ(a.normals[k].z, 1.0f) << k;
         }
         EXPECT_LT(a.normals[0].z, 1.0f);
       }},
      {kLaneLitTypeBand,
       [](const Appended& a, const float*) {
         for (size_t k = 0; k < a.textures.size(); ++k) {
           EXPECT_FLOAT_EQ(a.textures[k].v, 0.5f) << k;
           if (k % 4 == 1 || k % 4 == 2) EXPECT_FLOAT_EQ(a.normals[k].z, 1.0f) << k;
         }
       }},
      {kLaneLitTypeRail,
       [](const Appended& a, const float*) {
         // The gap (0.4, 0.6) widened by 0.02 hides the middle row only.
         for (size_t k = 0; k < a.textures.size(); ++k) EXPECT_FLOAT_EQ(a.textures[k].layer, k / 5 == 1 ? 0.0f : 1.0f);
       }},
      {kLaneLitTypeGuardRail,
       [](const Appended& a, const float*) {
         for (size_t k = 0; k < a.textures.size(); ++k) {
           if (k % 2 == 1) {
             EXPECT_FLOAT_EQ(a.textures[k].u, 0.0f);
           } else {
             EXPECT_NEAR(fabs(a.textures[k].v), 1.0f, 1e-6);  // the plan normal of a line along x
           }
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Run(true, [&](LRHDCreator& b) {
      // Set for every case, though only the rail's check looks at its effect. The middle row
      // stands at 0.5, both as a share of the length and as its texture value, and falls within
      // 0.38 to 0.62.
      b.Tables().gapRanges = {{0.4f, 0.6f}};
      LRHDElementContext context;
      context.builder = &b;
      // With an owner in the context, the record is expected to carry the owned data flag and draw
      // kind.
      context.owner = this;
      LaneProfileElementStyle style;
      style.mainKey = 71017;
      style.subKey = 35;
      style.elementType = c.type;
      style.value = 3.0f;
      EXPECT_NE(LaneTool::BuildLitProfileElement(context, sweep_.input, profile, style), nullptr);
    });
    ASSERT_EQ(records_.size(), 1u);
    ASSERT_EQ(builder_->appended.size(), 1u);
    EXPECT_EQ(records_[0].dataFlag, kLaneProfileOwnedDataFlag);
    EXPECT_EQ(records_[0].drawKind, kLaneProfileOwnedDrawKind);
    // Every element carries its length channel.
    ASSERT_NE(records_[0].flags & kLaneElemVertexValues, 0u);
    // Vertex 14 is the last one, in the row 10 along the sweep.
    EXPECT_FLOAT_EQ(ValuesOf(0)[14], 10.0f);
    c.check(builder_->appended[0], ValuesOf(0));
  }
}

// A plain element puts the style's single value into the layer channel and leaves w to the point's
// texture value. The other two take w and layer from the pair, except that type 58 has its layer
// forced to 0. The length switch turns the last vertex value from 10 into 1 for value elements,
// while flat ones ignore it.
TEST_F(LaneProfileElementTest, PlainValueAndFlatElementsWriteTheirChannels) {
  const LaneProfile profile = StripeProfile();
  struct Case {
    const char* what;
    int kind;  // 0 plain, 1 value, 2 flat
    uint32_t type;
    bool lengthSwitch;
    float channel3;
    float lastValue;  // the last vertex's per-vertex value
  };
  const Case cases[] = {
      {"plain", 0, 56, false, -1.0f, 10.0f},
      {"value", 1, 40, false, 0.7f, 10.0f},
      {"value of a rail", 1, 58, false, 0.0f, 10.0f},
      {"value with the length switch", 1, 40, true, 0.7f, 1.0f},
      {"flat", 2, 40, true, 0.7f, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run(false, [&](LRHDCreator& b) {
      b.Tables().lengthSwitch = c.lengthSwitch;
      LRHDElementContext context;
      context.builder = &b;
      LaneProfileElementStyle style;
      style.mainKey = 71017;
      style.subKey = 35;
      style.elementType = c.type;
      style.value = -1.0f;
      style.values[0] = 0.3f;
      style.values[1] = 0.7f;
      LaneElementRecord* record = c.kind == 0 ? LaneTool::BuildProfileElement(context, sweep_.input, profile, style)
                                  : c.kind == 1
                                      ? LaneTool::BuildValueProfileElement(context, sweep_.input, profile, style)
                                      : LaneTool::BuildFlatProfileElement(context, sweep_.input, profile, style);
      EXPECT_NE(record, nullptr);
    });
    ASSERT_EQ(builder_->appended.size(), 1u);
    const Appended& a = builder_->appended[0];
    EXPECT_FLOAT_EQ(a.textures[3].layer, c.channel3);
    if (c.kind != 0) {
      EXPECT_FLOAT_EQ(a.textures[3].w, 0.3f);
      EXPECT_EQ(records_[0].drawKind, kLaneProfileValueDrawKind);
    } else {
      EXPECT_FLOAT_EQ(a.textures[3].w, 0.5f);  // the point's texture value
    }
    ASSERT_NE(records_[0].flags & kLaneElemVertexValues, 0u);
    EXPECT_FLOAT_EQ(ValuesOf(0)[5], c.lastValue);
  }
}

// The holder collects one record per element and notes the index of its first. Registering
// overrides the level given by the context: 5 is kept only without it.
TEST_F(LaneProfileElementTest, TheContextBeginsAStateRecordPerElementUnderItsHolder) {
  LaneLinkState holder;
  holder.linkId = 42;
  struct Case {
    uint8_t registerRecord;
    int32_t level;
  };
  for (const Case& c : {Case{0, 5}, Case{1, kLaneRegisteredStateLevel}}) {
    // The holder outlives each run, so it is put back to its empty state, with -1 for no first
    // element.
    holder.elements.clear();
    holder.first = -1;
    Run(false, [&](LRHDCreator& b) {
      LRHDElementContext context;
      context.builder = &b;
      // The direction travels as a bit inside the link id and comes out as the record's direction
      // of 1.
      context.linkId = 42 | kLaneLinkDirectionBit;
      context.holder = &holder;
      context.stateLevel = 5;
      context.registerRecord = c.registerRecord;
      context.flag = 1;
      context.reverseTexture = 1;
      LaneProfileElementStyle style;
      style.mainKey = 71017;
      style.subKey = 35;
      style.elementType = 56;
      EXPECT_NE(LaneTool::BuildProfileElement(context, sweep_.input, StripeProfile(), style), nullptr);
    });
    ASSERT_EQ(holder.elements.size(), 1u);
    const LaneLinkElement& record = holder.elements[0];
    EXPECT_EQ(holder.first, 0);
    EXPECT_EQ(record.level, c.level);
    EXPECT_EQ(record.registered, c.registerRecord);
    EXPECT_EQ(record.flag, 1);
    EXPECT_EQ(record.direction, 1);
    EXPECT_EQ(record.vertexCount, 6u);
    EXPECT_EQ(record.element, 0u);
    // The reversed length channel runs from the end.
    EXPECT_FLOAT_EQ(ValuesOf(0)[0], 10.0f);
    EXPECT_FLOAT_EQ(ValuesOf(0)[5], 0.0f);
  }
}

}  // namespace
}  // namespace builder_test
}  // namespace lane
