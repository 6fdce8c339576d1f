/*
 * Feeds hand-built lane groups to the special lane creator and checks the elements that come out:
 * a surface, bands along its lines and marks across its ends. A test sets the styles, fills a
 * SurfaceTile and calls Run, which has the recording builder invoke the creator through its table.
 * Afterwards records_ and builder_.appended run in parallel, so one index gives both an element's
 * record and its geometry. Two tests need no builder; they check the spacing of marks over a gap
 * and the built-in marking mesh.
 */
#include "map_lane/render/lane_special_lane_creator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "map_lane/render/lane_band_builder.h"
#include "map_lane/render/lines/lane_marking_mesh.h"
#include "map_lane/render/tests/lane_group_fixture.h"

namespace lane {
namespace builder_test {
namespace {

constexpr uint64_t kSpecialLink = 8001;

class LaneSpecialLaneTest : public BuilderFixture {
 protected:
  // Makes exactly these keys drawable, at level 20 only. A later call replaces the earlier set,
  // which lets the case loops take styles away again.
  void SetStyles(const std::vector<std::pair<uint32_t, uint32_t>>& keys) {
    std::vector<LaneStyleEntry> entries;
    for (const auto& key : keys) {
      LaneStyleEntry e;
      e.mainKey = key.first;
      e.subKey = key.second;
      e.level(20).present = true;
      e.level(20).grade = 2;
      entries.push_back(e);
    }
    scene_->SetStyleEntries(entries);
  }

  // The groups reach the creator through the lambda's capture, not through the tile handed to
  // Create, which holds just one default group. The creator runs inside Create because it works on
  // the builder's tables, and those are filled here first.
  void Run(SurfaceTile& groups) {
    resource_ = MakeResource(kLaneRenderModeFull);
    LndsTile tile;
    tile.laneGroups.emplace_back();
    LaneCreatorTable table{};
    table[static_cast<size_t>(Kind::kSpecialLane)] = [&](LRHDCreator& b, LndsTile&) {
      // The roads are keyed by the link's base value, so a link with its direction bit set is
      // entered without it. Every group shares the one default road.
      for (const LaneGroup& group : groups.tile.laneGroups)
        b.Tables().lowLevelRoads[LaneLinkBase(group.linkId)] = &road_;
      // The links of the groups, as the preparation indexes a tile's.
      b.Resource()->GetTables().links.Reset(groups.tile);
      LRHDSpecialLaneCreator creator(b);
      EXPECT_TRUE(creator.CreateSpecialLanes(groups.tile, b.Tables().lowLevelRoads));
      // Copied while the builder is still at work, so the tests can read the records after Create
      // has returned.
      records_ = b.Records();
    };
    // Without this, geometry from an earlier run would stay in front and the indexes would no
    // longer match records_.
    builder_.appended.clear();
    builder_.SetCreatorTable(&table);
    // A failed ASSERT leaves Run only; the calling test goes on to its own checks.
    ASSERT_TRUE(builder_.Create(&tile, resource_, Bounds(), kLaneRenderModeFull));
  }

  // A 20 m special group 3.5 m wide.
  static void AddGroup(SurfaceTile& s, uint8_t subKey, uint64_t link = kSpecialLink) {
    // The first line has 3 points and the last has 2, so a vertex count tells which line an
    // element was built from.
    s.AddGroup(link, kLaneKeyObjects, subKey, {Line(3.5, 0.0, 20.0, 3), Line(0.0, 0.0, 20.0, 2)});
  }

  veld::lnds::LaneLowLevelRoad road_;
  RecordingBuilder builder_;
  std::vector<LaneElementRecord> records_;
};

TEST_F(LaneSpecialLaneTest, ASpecialGroupGetsItsSurfaceAndTwoBandsPerLine) {
  SetStyles({{71017, 12}, {71017, 14}, {71017, 15}});
  SurfaceTile s;
  AddGroup(s, 150);
  s.AddGroup(kSpecialLink + 1, 71012, 1, {Line(3.5, 20.0, 40.0, 2), Line(0.0, 20.0, 40.0, 2)});  // not special
  Run(s);
  // The surface, then bands A and B on the last line and on the first.
  ASSERT_EQ(records_.size(), 5u);
  ASSERT_EQ(builder_.appended.size(), 5u);
  const Appended& surface = builder_.appended[0];
  ASSERT_EQ(surface.positions.size(), 5u);  // the last line's 2 points, then the first's 3
  EXPECT_FLOAT_EQ(surface.positions[0].x, 0.0f);
  EXPECT_FLOAT_EQ(surface.positions[0].z, kLaneSpecialSurfaceLift);
  // A strip between 2 and 3 points has 5 - 2 = 3 triangles, hence 9 indexes.
  EXPECT_EQ(surface.indexes.size(), 9u);
  // Marker state 0: u 0 on the last line, 1 on the first; v per 22.5 m.
  EXPECT_FLOAT_EQ(surface.textures[1].u, 0.0f);
  EXPECT_FLOAT_EQ(surface.textures[1].v, static_cast<float>(20.0 / 22.5));
  EXPECT_FLOAT_EQ(surface.textures[4].u, 1.0f);
  EXPECT_FLOAT_EQ(surface.textures[0].layer, 5.0f);  // 71017 - 71012
  EXPECT_EQ(records_[0].drawKind, kLaneSpecialSurfaceDrawKind);
  EXPECT_EQ(records_[0].elementId, kSpecialLink);
  for (size_t i = 1; i < 5; ++i) {
    EXPECT_EQ(records_[i].drawKind, static_cast<uint32_t>(kLaneBandDrawPlain)) << i;
    // A band has two vertices per line point: elements 1 and 2 follow the last line with 4,
    // elements 3 and 4 the first line with 6.
    EXPECT_EQ(builder_.appended[i].positions.size(), i <= 2 ? 4u : 6u) << i;
  }
  // Band A of the last line stands 0.8 m to one side at 0.09 + 0.1 up.
  EXPECT_NEAR(builder_.appended[1].positions[0].z, 0.19f, 1e-5);
}

TEST_F(LaneSpecialLaneTest, CodesAndStylesChooseTheParts) {
  struct Case {
    const char* what;
    uint8_t subKey;
    std::vector<uint8_t> codes;
    std::vector<std::pair<uint32_t, uint32_t>> styles;
    size_t elements;
  };
  const std::vector<std::pair<uint32_t, uint32_t>> all{{71017, 12}, {71017, 14}, {71017, 15}};
  // Each count is one surface plus two bands for each line that gets them: 5 for both lines, 3 for
  // one, 1 for none. Without the style (71017, 12) even the surface is left out.
  const Case cases[] = {
      {"marks: no bands on the last line", 151, {153}, all, 3},
      {"reversed: bands on the last line only when marked", 151, {163, 154}, all, 3},
      {"reversed without marks: both lines", 151, {163}, all, 5},
      {"no line style: the surface alone", 150, {}, {{71017, 12}}, 1},
      {"no surface style", 150, {}, {{71017, 12}, {71017, 14}}, 5},
      {"(71017, 12) not drawn: nothing", 150, {}, {{71017, 14}}, 0},
  };
  for (const Case& c : cases) {
    SetStyles(c.styles);
    SurfaceTile s;
    s.SetGroupCodes(c.codes);
    AddGroup(s, c.subKey);
    Run(s);
    EXPECT_EQ(records_.size(), c.elements) << c.what;
  }
}

TEST_F(LaneSpecialLaneTest, DoubleMarksRunTheSurfaceFromTheEnd) {
  SetStyles({{71017, 12}});
  SurfaceTile s;
  s.SetGroupCodes({154});
  AddGroup(s, 152);
  Run(s);
  // With (71017, 12) as the only style there are no bands, so the surface is the sole element.
  ASSERT_EQ(builder_.appended.size(), 1u);
  const Appended& surface = builder_.appended[0];
  // u 0.5 on the last line, 1 on the first; v from the end of the first.
  EXPECT_FLOAT_EQ(surface.textures[0].u, 0.5f);
  EXPECT_FLOAT_EQ(surface.textures[0].v, static_cast<float>(20.0 / 22.5));
  // Here v falls along the line: 20 / 22.5 at its start and 0 at its end, the reverse of the plain
  // surface above.
  EXPECT_FLOAT_EQ(surface.textures[1].v, 0.0f);
  // Index 2 is the first line's first point, since the last line's two points come before it.
  EXPECT_FLOAT_EQ(surface.textures[2].u, 1.0f);
}

TEST(LaneSpecialMarks, MarksSpreadEvenlyAcrossTheGap) {
  struct Case {
    double gap;
    int32_t state;
    std::vector<double> offsets;
  };
  // Each mark takes 7.2 m and the rest is split evenly around them. For a gap of 20, int(20) / 7.2
  // gives 2 marks, the margins are (20 - 14.4) / 3 = 1.8667, and the first centre is 1.8667 + 3.6
  // = 5.4667. A single marker turns a gap of 3 into 6, too small for a full mark, yet one is still
  // placed in the middle at 3.
  const Case cases[] = {
      {20.0, kLaneMarkerNone, {5.4666667, 14.5333333}},
      {3.0, kLaneMarkerNone, {}},       // narrower than one margin
      {3.0, kLaneMarkerSingle, {3.0}},  // marker states double the gap
      {10.0, kLaneMarkerDouble, {5.4666667, 14.5333333}},
      {10.8, kLaneMarkerNone, {5.4}},
      {30.0, kLaneMarkerNone, {3.84, 11.28, 18.72, 26.16}},  // int(30) / 7.2 = 4 marks, 0.24 margins
  };
  for (const Case& c : cases) {
    const std::vector<double> offsets = LaneSpecialMarkOffsets(c.gap, c.state);
    ASSERT_EQ(offsets.size(), c.offsets.size()) << c.gap << "/" << c.state;
    for (size_t i = 0; i < offsets.size(); ++i) EXPECT_NEAR(offsets[i], c.offsets[i], 1e-6) << c.gap;
  }
}

}  // namespace
}  // namespace builder_test
}  // namespace lane

namespace lane {
namespace builder_test {
namespace {

TEST(LaneMarkingMeshTest, TheBuiltInMeshHasItsCountsBoundsAndFirstTriangles) {
  const LaneMarkingMesh& mesh = LaneBuiltInMarkingMesh();
  ASSERT_EQ(mesh.positions.size(), kLaneMarkingMeshVertices);
  ASSERT_EQ(mesh.texcoords.size(), kLaneMarkingMeshVertices);
  ASSERT_EQ(mesh.normals.size(), kLaneMarkingMeshVertices);
  ASSERT_EQ(mesh.indexes.size(), kLaneMarkingMeshIndexes);
  // Two quads of four vertices, each split into two triangles along the diagonal from its first to
  // its third vertex.
  const uint32_t first[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(mesh.indexes[i], first[i]);
  // The limits start inside out, so the first vertex sets both ends on every axis.
  float lo[3] = {1e9f, 1e9f, 1e9f};
  float hi[3] = {-1e9f, -1e9f, -1e9f};
  for (const LaneVec3f& p : mesh.positions) {
    const float v[3] = {p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], v[a]);
      hi[a] = std::max(hi[a], v[a]);
    }
  }
  EXPECT_FLOAT_EQ(lo[0], -kLaneMarkingMeshHalfX);
  EXPECT_FLOAT_EQ(hi[0], kLaneMarkingMeshHalfX);
  EXPECT_FLOAT_EQ(lo[1], -kLaneMarkingMeshHalfY);
  EXPECT_FLOAT_EQ(hi[1], kLaneMarkingMeshHalfY);
  EXPECT_FLOAT_EQ(lo[2], kLaneMarkingMeshLowZ);
  EXPECT_FLOAT_EQ(hi[2], kLaneMarkingMeshHighZ);
  // Every vertex is used and every triangle has an area.
  std::vector<bool> used(kLaneMarkingMeshVertices, false);
  for (size_t t = 0; t < mesh.indexes.size(); t += 3) {
    for (size_t k = 0; k < 3; ++k) {
      // This must stop the test before the index is used to write into used or to read a position.
      ASSERT_LT(mesh.indexes[t + k], kLaneMarkingMeshVertices);
      used[mesh.indexes[t + k]] = true;
    }
    const LaneVec3f& p = mesh.positions[mesh.indexes[t]];
    const LaneVec3f& q = mesh.positions[mesh.indexes[t + 1]];
    const LaneVec3f& r = mesh.positions[mesh.indexes[t + 2]];
    // The cross product of two edges, whose squared length is zero just when the three corners lie
    // on one line. The winding is not checked.
    const float cx = (q.y - p.y) * (r.z - p.z) - (q.z - p.z) * (r.y - p.y);
    const float cy = (q.z - p.z) * (r.x - p.x) - (q.x - p.x) * (r.z - p.z);
    const float cz = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    EXPECT_GT(cx * cx + cy * cy + cz * cz, 0.0f) << t / 3;
  }
  EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
}

TEST_F(LaneSpecialLaneTest, MarksStandAcrossTheGroupsEnds) {
  struct Case {
    uint8_t subKey;
    std::vector<uint8_t> codes;
    size_t marks;
  };
  // A group 20 m wide and 40 m long: two marks across each end drawn.
  const Case cases[] = {{150, {}, 2}, {151, {}, 2}, {152, {}, 4}, {151, {153}, 0}, {12, {}, 0}};
  for (const Case& c : cases) {
    // The key (71017, 14) is left out, so no bands appear among the marks.
    SetStyles({{71017, 12}, {71017, 15}});
    SurfaceTile s;
    s.SetGroupCodes(c.codes);
    s.AddGroup(kSpecialLink, kLaneKeyObjects, c.subKey, {Line(20.0, 0.0, 40.0, 3), Line(0.0, 0.0, 40.0, 2)});
    Run(s);
    std::vector<size_t> marks;
    // The position in records_ is kept because the same index finds the mark's vertices in
    // builder_.appended.
    for (size_t i = 0; i < records_.size(); ++i) {
      if (records_[i].drawKind == kLaneSpecialMarkDrawKind) marks.push_back(i);
    }
    ASSERT_EQ(marks.size(), c.marks) << int(c.subKey);
    std::vector<double> centres;
    for (size_t i : marks) {
      const Appended& mark = builder_.appended[i];
      // The four base vertices are read below, so a wrong size has to end the test here.
      ASSERT_EQ(mark.positions.size(), kLaneMarkingMeshVertices);
      EXPECT_EQ(mark.indexes.size(), kLaneMarkingMeshIndexes);
      EXPECT_FLOAT_EQ(mark.textures[0].w, 1.0f);
      EXPECT_FLOAT_EQ(mark.textures[0].layer, 5.0f);
      // The base quad's centre is where the mark stands.
      double x = 0.0;
      for (size_t v = 0; v < 4; ++v) x += mark.positions[v].x / 4.0;
      centres.push_back(x);
      // Corners 0 and 2 are opposite, so their mean is the quad's centre. It has to lie on the
      // group's start at 0 or its end at 40.
      const double y = (mark.positions[0].y + mark.positions[2].y) / 2.0;
      EXPECT_TRUE(fabs(y) < 1e-3 || fabs(y - 40.0) < 1e-3) << y;
    }
    std::sort(centres.begin(), centres.end());
    for (size_t m = 0; m < centres.size(); ++m) {
      // After sorting, marks from both ends with the same offset lie next to each other. Four
      // marks give two near 5.4667 and then two near 14.5333, so the first half is compared with
      // the smaller offset.
      EXPECT_NEAR(centres[m], m < centres.size() / 2 ? 5.4666667 : 14.5333333, 1e-3) << int(c.subKey);
    }
  }
  // Sub key 152: the last mark across the start carries 0, across the end 1.
  SetStyles({{71017, 12}, {71017, 15}});
  SurfaceTile s;
  s.AddGroup(kSpecialLink, kLaneKeyObjects, 152, {Line(20.0, 0.0, 40.0, 3), Line(0.0, 0.0, 40.0, 2)});
  Run(s);
  std::vector<float> values;
  // Collected in record order: entries 0 and 1 are the marks across the start, 2 and 3 those
  // across the end.
  for (const LaneElementRecord& r : records_) {
    if (r.drawKind == kLaneSpecialMarkDrawKind) values.push_back(r.uniformValue);
  }
  ASSERT_EQ(values.size(), 4u);
  EXPECT_FLOAT_EQ(values[1], 0.0f);
  EXPECT_FLOAT_EQ(values[3], 1.0f);
}

TEST_F(LaneSpecialLaneTest, AFlaggedLinkGetsALinkElementPerStripAndMark) {
  // The group's link carries the direction bit, so its link has a state
  // entry; the strip runs its arc lengths, each mark its link value.
  const uint64_t flagged = kSpecialLink | kLaneLinkDirectionBit;
  SetStyles({{71017, 12}, {71017, 15}});
  SurfaceTile s;
  s.AddGroup(flagged, kLaneKeyObjects, 150, {Line(20.0, 0.0, 40.0, 3), Line(0.0, 0.0, 40.0, 2)});
  Run(s);
  ASSERT_EQ(records_.size(), 3u);  // the strip and two marks across the start
  LaneLinkState* state = resource_->GetTables().links.FindLinkState(kSpecialLink);
  ASSERT_NE(state, nullptr);
  // The lookup ignores the direction bit, so the plain and the flagged id lead to the same entry.
  EXPECT_EQ(state, resource_->GetTables().links.FindLinkState(flagged));
  ASSERT_EQ(state->elements.size(), 3u);
  EXPECT_EQ(state->first, 0);
  EXPECT_TRUE(state->values.empty());
  const float* values = resource_->GetBuilt().vertexValues.as<float>();
  ASSERT_NE(values, nullptr);
  for (uint32_t e = 0; e < 3; ++e) {
    const LaneLinkElement& link = state->elements[e];
    const LaneElementRecord& record = records_[e];
    EXPECT_EQ(link.element, e);
    EXPECT_EQ(link.direction, 1);
    EXPECT_FLOAT_EQ(link.value, e == 0 ? 6.0f : 7.0f);
    EXPECT_EQ(link.flags[1], e == 0 ? 1 : 0);
    // valueStart is used only once this flag is known to be set, as the unflagged elements further
    // down carry no values.
    ASSERT_NE(record.flags & kLaneElemVertexValues, 0u) << e;
    // valueStart counts floats, not bytes, from the start of the buffer that all elements share.
    const float* v = values + record.valueStart;
    if (e == 0) {
      // The last line's 2 points, then the first line's 3: each from 0 to 1.
      const float expected[] = {0.0f, 1.0f, 0.0f, 0.5f, 1.0f};
      // Each line is measured against its own length: the last line's points lie at 0 and 40 of
      // 40, the first line's at 0, 20 and 40 of 40.
      for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(v[i], expected[i], 1e-5) << i;
    } else {
      // A mark carries one constant instead of a running length; its first and last vertices are
      // compared.
      EXPECT_FLOAT_EQ(v[0], kLaneSpecialStartMarkLinkValues);
      EXPECT_FLOAT_EQ(v[record.vertexCount - 1], kLaneSpecialStartMarkLinkValues);
    }
  }
  // An unflagged link has no entry and its elements no link values.
  SurfaceTile plain;
  plain.AddGroup(kSpecialLink, kLaneKeyObjects, 150, {Line(20.0, 0.0, 40.0, 3), Line(0.0, 0.0, 40.0, 2)});
  // Run assigns resource_ anew, so state and values above belong to the earlier run and are not
  // used past this point.
  Run(plain);
  EXPECT_EQ(resource_->GetTables().links.FindLinkState(kSpecialLink), nullptr);
  ASSERT_EQ(records_.size(), 3u);
  for (const LaneElementRecord& record : records_) EXPECT_EQ(record.flags & kLaneElemVertexValues, 0u);
}

}  // namespace
}  // namespace builder_test
}  // namespace lane
