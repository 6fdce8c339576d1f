/*
 * Checks the path of a road from style codes to mesh bytes: codes choose a category and group,
 * roads join or split into lines, an effect builds vertices, and the groups copy them into staging
 * buffers. LineBatchTest starts a framework and offers one reusable point buffer. LineBuilderTest
 * adds an effect factory whose effects record what they are given, so the builders can be checked
 * without real rendering. GridLineBatchTest puts batches on the resources of fake grids to check
 * rebuilds, style tables and coarse tiles. Engine values set through states() belong to the
 * fixture's framework, which starts anew for each test.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/tests/common_grid_test_support.h"
#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/layout/layout_ids.h"
#include "map_base/core/layout/line_group_modes.h"
#include "map_base/core/layout/line_render_style.h"
#include "map_base/core/layout/line_style_lookup.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/geometry/batch/line3d_batch_layout_node.h"
#include "map_base/geometry/batch/line_batch_builder.h"
#include "map_base/geometry/batch/line_batch_layout_node.h"
#include "map_base/geometry/batch/line_build_effect.h"
#include "map_base/geometry/batch/line_category.h"
#include "map_base/geometry/batch/road_line_renderer.h"
#include "map_base/geometry/contour/line_geometry.h"
#include "map_base/mesh/expansion_parameter.h"
#include "map_base/mesh/mesh_builder_base.h"
#include "map_base/mesh/mesh_constants.h"
#include "map_base/mesh/vertex_batch_buffer.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"
#include "render/scene/renderer.h"

namespace maco {
namespace {

// Style codes of each category: plain (type 1), strip (type 2), pattern
// (type 3), special (type 20).
constexpr uint32_t kPlainType = 1;
constexpr uint32_t kStripType = 2;
constexpr uint32_t kPatternType = 3;
constexpr uint32_t kSpecialType = 20;

// Gives a batch a render state whose style record has the two codes.
void SetStyle(LineBatchLayoutNode* batch, uint32_t firstCode, uint32_t secondCode, int32_t effectId = 77) {
  // Growing a deque at its end does not move earlier elements, and static storage outlives the
  // tests, so the record pointer handed to the render state below stays valid however many batches
  // are styled.
  static std::deque<LayoutStyleRecord> records;
  records.emplace_back();
  LayoutStyleRecord& record = records.back();
  record.line_kinds[0] = static_cast<uint8_t>(firstCode);
  record.line_kinds[1] = static_cast<uint8_t>(secondCode);
  record.effect_type = effectId;
  auto state = vitrel::MakeSmart<BatchRenderState>();
  state->SetStyle(nullptr, &record);
  batch->SetRenderState(state.Get());
}

// A 2D line of `count` points along x from `x0`.
void FillLine(LineGeometry* points, uint32_t count, float x0 = 0.0f, float y = 0.0f) {
  points->Clear();
  points->BeginContour(x0, y);
  // BeginContour has placed the first point, so the loop adds count - 1 more: 3 points from x 3
  // lie at 3, 4 and 5. A later line joins an earlier one when its x0 is that line's last x.
  for (uint32_t i = 1; i < count; ++i) points->AddPoint(x0 + static_cast<float>(i), y);
}

class LineBatchTest : public ::testing::Test {
 protected:
  // Derived fixtures call this first, because their services and engine values need a framework
  // that is already running.
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    states()->SetupEntries();
  }
  void TearDown() override { framework_.Uninit(); }
  vitrel::StateMachine* states() { return framework_.GetStateMachine(); }

  vitrel::Framework framework_;
  LineGeometry points_{1, 128, true};
};

// Each pair of cases sits on both sides of a limit: 10922 points for strip and pattern groups,
// 32767 for plain ones and 65534 for the base group. Setting the counter directly spares the test
// from adding thousands of points.
TEST(LineGroupBudgetTest, RoomFollowsTheSixteenBitBudget) {
  struct Case {
    int32_t type;
    uint32_t counter;
    uint32_t points;
    bool room;
  };
  const Case cases[] = {
      {kGroupTypeStrip, 10900, 22, true},    {kGroupTypeStrip, 10900, 23, false}, {kGroupTypePattern, 10900, 22, true},
      {kGroupTypePattern, 10900, 23, false}, {kGroupTypePlain, 32700, 67, true},  {kGroupTypePlain, 32700, 68, false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<LineGeometryGroup> group = MakeLineGeometryGroup(c.type);
    ASSERT_TRUE(group);
    group->SetVertexCounter(c.counter);
    EXPECT_EQ(group->HasRoom(c.points), c.room) << c.type << " " << c.points;
  }
  // The base class applies its own limit whatever type it is given, so a strip type here does not
  // bring the strip budget with it.
  LineGeometryGroup base(kGroupTypeStrip);
  base.SetVertexCounter(65000);
  EXPECT_TRUE(base.HasRoom(534));
  EXPECT_FALSE(base.HasRoom(535));
  // Types 1, 3 and 4 have a group class; 2 has none.
  EXPECT_FALSE(MakeLineGeometryGroup(2));
}

// The category checks pin down the order of the tests, and the mode checks pin down which code
// wins when several apply.
TEST(LineGroupModeTest, CategoriesAndModes) {
  EXPECT_EQ(LineCategoryOf(20, 0), kLineCategorySpecial);
  EXPECT_EQ(LineCategoryOf(9, 0), kLineCategoryPattern);
  // Type 1 alone is plain, but kind 17 is looked at first and makes it a pattern line.
  EXPECT_EQ(LineCategoryOf(1, 17), kLineCategoryPattern);
  EXPECT_EQ(LineCategoryOf(1, 0), kLineCategoryPlain);
  EXPECT_EQ(LineCategoryOf(22, 0), kLineCategoryStrip);
  // Type 6 means nothing by itself; kind 10 alone is enough for a strip.
  EXPECT_EQ(LineCategoryOf(6, 10), kLineCategoryStrip);
  EXPECT_EQ(LineCategoryOf(6, 0), kLineCategoryNone);
  // 2D strip groups: stretch, then code 10, then code 7; else unchanged.
  EXPECT_EQ(LineGroupModeOfPlainBatch(kLineGroupModeDefault, true, 7, 10), kLineGroupModeZLevel);
  // Both codes ask for a mode here, 7 as the first and 10 as the second, and 10 wins.
  EXPECT_EQ(LineGroupModeOfPlainBatch(kLineGroupModeDefault, false, 7, 10), kLineGroupModeKind10);
  EXPECT_EQ(LineGroupModeOfPlainBatch(kLineGroupModeDefault, false, 2, 7), kLineGroupModeKind7);
  // With neither 7 nor 10 among the codes, the mode passed in comes back, so a group that is
  // reused keeps what it had.
  EXPECT_EQ(LineGroupModeOfPlainBatch(kLineGroupModeKind10, false, 2, 0), kLineGroupModeKind10);
  EXPECT_EQ(LineGroupModeOfPlainBatch(kLineGroupModeZLevel, false, 2, 0), kLineGroupModeZLevel);
  // 3D groups: the z-level batch wins over any code.
  EXPECT_EQ(LineGroupModeOf3DBatch(true, 10, 7), kLineGroupModeZLevel);
  EXPECT_EQ(LineGroupModeOf3DBatch(false, 7, 10), kLineGroupModeKind10);
  EXPECT_EQ(LineGroupModeOf3DBatch(false, 7, 0), kLineGroupModeKind7);
  EXPECT_EQ(LineGroupModeOf3DBatch(false, 2, 0), kLineGroupModeDefault);
}

// Runs the whole choice through a batch instead of calling the category functions directly.
// Special and unknown types must give no group and also leave no empty one behind in the batch.
TEST_F(LineBatchTest, StyleChoosesTheGroupTypeAndMode) {
  struct Case {
    uint32_t first;
    uint32_t second;
    int32_t type;
  };
  const Case cases[] = {{kPlainType, 0, kGroupTypePlain},
                        {kStripType, 0, kGroupTypeStrip},
                        {kPatternType, 0, kGroupTypePattern},
                        {kSpecialType, 0, kGroupTypeNone},
                        {6, 0, kGroupTypeNone}};
  for (const Case& c : cases) {
    LineBatchLayoutNode batch(0.0, 0.0);
    SetStyle(&batch, c.first, c.second);
    LineGeometryGroup* group = batch.CreateGeometryGroup(10, 1, false, kNoGroupTag);
    if (c.type == kGroupTypeNone) {
      EXPECT_EQ(group, nullptr) << c.first;
      EXPECT_TRUE(batch.Groups().empty());
      continue;
    }
    ASSERT_NE(group, nullptr) << c.first;
    EXPECT_EQ(group->Type(), c.type);
    // The second argument of CreateGeometryGroup, 1 here, arrives as the group's 3D flag.
    EXPECT_EQ(group->Flag3D(), 1);
  }
  LineBatchLayoutNode none(0.0, 0.0);
  // A batch that was given no render state has no codes to choose by, so it makes no group.
  EXPECT_EQ(none.CreateGeometryGroup(10, 0, false, kNoGroupTag), nullptr);

  LineBatchLayoutNode strip(0.0, 0.0);
  SetStyle(&strip, kStripType, 7);
  // The second code 7 sets the mode on the first call; on the next call the stretch argument
  // overrides it with the z-level mode, on the same group.
  EXPECT_EQ(strip.CreateGeometryGroup(10, 0, false, kNoGroupTag)->Mode(), kLineGroupModeKind7);
  EXPECT_EQ(strip.CreateGeometryGroup(10, 0, true, kNoGroupTag)->Mode(), kLineGroupModeZLevel);
  // A group with room is reused.
  EXPECT_EQ(strip.Groups().size(), 1u);

  LineBatchLayoutNode pattern(0.0, 0.0);
  SetStyle(&pattern, kPatternType, 12);
  // The cast relies on the pattern type having produced a PatternLineGroup, the one group class
  // that keeps both codes.
  auto* group = static_cast<PatternLineGroup*>(pattern.CreateGeometryGroup(10, 0, false, kNoGroupTag));
  EXPECT_EQ(group->FirstCode(), kPatternType);
  EXPECT_EQ(group->SecondCode(), 12u);
}

// Two tags give two groups although type and point count are the same, and asking again with a tag
// finds its group.
TEST_F(LineBatchTest, TagsKeepGroupsApart) {
  LineBatchLayoutNode batch(0.0, 0.0);
  SetStyle(&batch, kStripType, 0);
  LineGeometryGroup* a = batch.FindOrCreateGroup(kGroupTypeStrip, 10, 1);
  LineGeometryGroup* b = batch.FindOrCreateGroup(kGroupTypeStrip, 10, 2);
  EXPECT_NE(a, b);
  EXPECT_EQ(batch.FindOrCreateGroup(kGroupTypeStrip, 10, 2), b);
  // Asking without a tag accepts a group that has one, and the first in the batch is taken.
  EXPECT_EQ(batch.FindOrCreateGroup(kGroupTypeStrip, 10, kNoGroupTag), a);
  // No group exists under tag 9, and type 5 has no class to make one from, so the answer is null.
  EXPECT_EQ(batch.FindOrCreateGroup(5, 10, 9), nullptr);
}

// Follows one strip group through a new line, a join and a separate line, and checks the counter
// at the first two steps.
TEST_F(LineBatchTest, ContinuingRoadIsAppendedToTheLastLine) {
  LineBatchLayoutNode batch(100.0, 200.0);
  SetStyle(&batch, kStripType, 0);
  FillLine(&points_, 4);
  LineGeometryGroup* group = batch.CreateGeometryGroup(4, 0, false, kNoGroupTag);
  CZvRoad* first = batch.AddRoad(&framework_, group, &points_, nullptr, 3, 12, nullptr);
  ASSERT_NE(first, nullptr);
  // Kind 3 is laid as 4; the line carries the grid origin.
  EXPECT_EQ(first->Kind(), 4);
  EXPECT_EQ(first->OriginX(), 100);
  EXPECT_EQ(first->OriginYd(), 200.0);
  EXPECT_EQ(points_.PointCount(), 0u) << "without a segment the builder is emptied";
  EXPECT_EQ(group->VertexCounter(), 4u);

  // The first line runs from x 0 to 3 and this road starts at 3. The shared point is stored once,
  // so the line holds 4 + 3 - 1 = 6 points, and AddRoad answers null because no new line was made.
  FillLine(&points_, 3, 3.0f);
  EXPECT_EQ(batch.AddRoad(&framework_, group, &points_, nullptr, 3, 12, nullptr), nullptr);
  ASSERT_EQ(group->RoadLines().size(), 1u);
  EXPECT_EQ(first->PointCount(), 6);
  // The receiving line's whole count is added.
  EXPECT_EQ(group->VertexCounter(), 10u);

  // A road elsewhere starts a line of its own.
  FillLine(&points_, 2, 50.0f, 50.0f);
  EXPECT_NE(batch.AddRoad(&framework_, group, &points_, nullptr, 3, 12, nullptr), nullptr);
  EXPECT_EQ(group->RoadLines().size(), 2u);
  // Nothing without framework, group or points.
  FillLine(&points_, 2, 80.0f, 80.0f);
  EXPECT_EQ(batch.AddRoad(nullptr, group, &points_, nullptr, 3, 12, nullptr), nullptr);
  EXPECT_EQ(batch.AddRoad(&framework_, nullptr, &points_, nullptr, 3, 12, nullptr), nullptr);
  EXPECT_EQ(group->RoadLines().size(), 2u);
}

// Plain groups know their sizes as soon as roads are added, before any vertices are built, so the
// batch can be asked for its byte counts right away.
TEST_F(LineBatchTest, PlainGroupsCountIndicesAndAdvanceTheCounter) {
  LineBatchLayoutNode batch(0.0, 0.0);
  SetStyle(&batch, kPlainType, 0);
  LineGeometryGroup* group = batch.CreateGeometryGroup(5, 0, false, kNoGroupTag);
  FillLine(&points_, 5);
  batch.AddRoad(&framework_, group, &points_, nullptr, 2, 12, nullptr);
  // Placed away from the first road so that it cannot join; each road then counts its own
  // segments, 8 entries for 5 points and 4 for 3.
  FillLine(&points_, 3, 20.0f, 5.0f);
  batch.AddRoad(&framework_, group, &points_, nullptr, 2, 12, nullptr);
  EXPECT_EQ(group->Set0().vertexCount, 8u);
  EXPECT_EQ(group->Set0().indexCount, 12u);
  EXPECT_EQ(group->VertexCounter(), 8u);
  int32_t vertexBytes = 0;
  int32_t indexBytes = 0;
  batch.AddSizes(vertexBytes, indexBytes);
  // 8 vertices take 64 bytes, 8 each, and 12 index entries of 2 bytes take 24.
  EXPECT_EQ(vertexBytes, 64);
  EXPECT_EQ(indexBytes, 24);
  // Filled to its budget, the group makes way for a new one.
  group->SetVertexCounter(32760);
  EXPECT_NE(batch.CreateGeometryGroup(10, 0, false, kNoGroupTag), group);
}

// 10922 points are the most that one strip group takes. Neighbouring pieces share a point, so two
// groups could cover only 2 * 10922 - 1 = 21843 points and a road of 25000 needs three. A plain
// road of 40000 fits in two groups of up to 32767.
TEST_F(LineBatchTest, LongRoadsAreSplitWithinTheBudget) {
  struct Case {
    uint32_t type;
    uint32_t points;
    size_t groups;
  };
  const Case cases[] = {{kStripType, 10922, 1}, {kStripType, 25000, 3}, {kPlainType, 40000, 2}};
  for (const Case& c : cases) {
    LineBatchLayoutNode batch(0.0, 0.0);
    SetStyle(&batch, c.type, 0);
    LineGeometry points(1, c.points, true);
    FillLine(&points, c.points);
    std::vector<CZvRoad*> lines =
        batch.AddWholeRoad(&framework_, &points, nullptr, 2, 12, 0, false, kNoGroupTag, nullptr);
    ASSERT_EQ(batch.Groups().size(), c.groups) << c.points;
    ASSERT_EQ(lines.size(), c.groups);
    uint32_t total = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      total += lines[i]->PointCount();
      // Pieces and groups pair up by index, since each piece went into a group of its own.
      EXPECT_LE(batch.Groups()[i]->VertexCounter(), batch.Groups()[i]->MaxPoints());
      if (i > 0) {
        // Each piece starts where the one before ended.
        const CZvRoad* before = lines[i - 1];
        // Points take two floats here, so the last point's x is at (count - 1) * 2. Without the
        // shared point a gap would show between two pieces.
        EXPECT_EQ(before->Points()[(before->PointCount() - 1) * 2], lines[i]->Points()[0]);
      }
    }
    // Each cut stores its point twice: 25000 points in 3 groups give 25002.
    EXPECT_EQ(total, c.points + c.groups - 1);
    EXPECT_EQ(points.PointCount(), 0u);
  }
}

// Uses three roads of the same kind, set apart so that none joins, to show the two ways a new
// line's first flag is cleared and what that flag then decides.
TEST_F(LineBatchTest, EngineValuesOfNewLines) {
  LineBatchLayoutNode batch(0.0, 0.0);
  SetStyle(&batch, kStripType, 0);
  LineGeometryGroup* group = batch.CreateGeometryGroup(4, 0, false, kNoGroupTag);
  // Level 0 takes the zoom: at 17 a kind-5 line clears its first flag.
  states()->SetFloat(kFloatZoom, 17.6f);
  FillLine(&points_, 2);
  CZvRoad* zoomed = batch.AddRoad(&framework_, group, &points_, nullptr, 5, 0, nullptr);
  ASSERT_NE(zoomed, nullptr);
  EXPECT_EQ(zoomed->FirstFlag(), 0);
  FillLine(&points_, 2, 10.0f, 10.0f);
  // An explicit level of 12 is used instead of the zoom, which is still 17.6, so this line keeps
  // its flag.
  CZvRoad* low = batch.AddRoad(&framework_, group, &points_, nullptr, 5, 12, nullptr);
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(low->FirstFlag(), 1);
  // With this engine value on, the flag is cleared at level 12 as well.
  states()->SetBool(kBoolClearNewLineFlag, true);
  FillLine(&points_, 2, 20.0f, 20.0f);
  CZvRoad* cleared = batch.AddRoad(&framework_, group, &points_, nullptr, 5, 12, nullptr);
  ASSERT_NE(cleared, nullptr);
  EXPECT_EQ(cleared->FirstFlag(), 0);
  // Only the marked line is dropped.
  batch.DropMarkedRoadLines();
  ASSERT_EQ(group->RoadLines().size(), 2u);
  EXPECT_EQ(group->RoadLines()[0].Get(), zoomed);
  EXPECT_EQ(group->RoadLines()[1].Get(), cleared);
}

// Walks the offsets by hand through a refusal, a full copy and a copy that does not fit. Filling
// the buffers with 0xEE makes an untouched byte recognisable.
TEST(LineGroupMeshTest, AppendNeedsBothArrays) {
  StripLineGroup strip;
  strip.Set0().vertexSize = 24;
  strip.Set0().vertices.reset(new uint8_t[48]());
  strip.Set0().vertexCount = 2;
  std::vector<uint8_t> vertexBytes(100, 0xEE);
  std::vector<uint8_t> indexBytes(12, 0xEE);
  // The third value is the running offset; starting at 10 and 4 instead of 0 shows that copies
  // land at the offset, not at the front.
  StagingBuffer vertices{vertexBytes.data(), 100, 10};
  StagingBuffer indices{indexBytes.data(), 12, 4};
  // There are vertices but no indices yet. The refusal must leave the offset at 10, or the later
  // record would start too far on.
  EXPECT_FALSE(strip.AppendToMesh(&vertices, &indices));
  EXPECT_EQ(vertices.offset, 10u);

  strip.Set0().indices.reset(new uint16_t[3]{0, 1, 1});
  strip.Set0().indexCount = 3;
  EXPECT_TRUE(strip.AppendToMesh(&vertices, &indices));
  EXPECT_EQ(strip.Set0().vertexOffset, 10u);
  EXPECT_EQ(strip.Set0().indexOffset, 4u);
  // Two vertices of 24 bytes move the vertex offset from 10 to 58, and three entries of 2 bytes
  // move the index offset from 4 to 10.
  EXPECT_EQ(vertices.offset, 58u);
  EXPECT_EQ(indices.offset, 10u);
  EXPECT_EQ(vertexBytes[10], 0);
  EXPECT_EQ(vertexBytes[58], 0xEE);
  // Byte 6 is the low byte of the second entry, which starts 2 bytes after offset 4 and holds 1.
  EXPECT_EQ(indexBytes[6], 1);
  EXPECT_FALSE(strip.Set0().vertices);

  // Only set 1 is filled, so the vertex size has to come from it: one vertex gives 24 bytes and
  // two entries give 4.
  PatternLineGroup pattern;
  pattern.Set1().vertexSize = 24;
  pattern.Set1().vertices.reset(new uint8_t[24]());
  pattern.Set1().vertexCount = 1;
  pattern.Set1().indices.reset(new uint16_t[2]{0, 0});
  pattern.Set1().indexCount = 2;
  uint32_t vertexCount = 0;
  uint32_t indexCount = 0;
  pattern.AddCounts(&vertexCount, &indexCount);
  EXPECT_EQ(vertexCount, 24u);
  EXPECT_EQ(indexCount, 4u);
  // The index bytes no longer fit: nothing is written, the offsets still
  // advance.
  EXPECT_TRUE(pattern.AppendToMesh(&vertices, &indices));
  EXPECT_EQ(pattern.Set1().vertexOffset, 58u);
  EXPECT_EQ(pattern.Set1().indexOffset, 10u);
  EXPECT_EQ(indices.offset, 14u);
  EXPECT_EQ(indexBytes[10], 0xEE);
}

// Sizes first, then buffers of that size, then the copy: both passes must agree on the layout or
// the last record would not fit.
TEST_F(LineBatchTest, BatchCopiesItsGroupsIntoTheTileBuffers) {
  LineBatchLayoutNode batch(0.0, 0.0);
  SetStyle(&batch, kPatternType, 12);
  auto* pattern = static_cast<PatternLineGroup*>(batch.CreateGeometryGroup(4, 0, false, kNoGroupTag));
  for (LineVertexSet* set : {&pattern->Set0(), &pattern->Set1()}) {
    set->vertexSize = 24;
    set->vertices.reset(new uint8_t[48]());
    set->vertexCount = 2;
    set->indices.reset(new uint16_t[2]{0, 1});
    set->indexCount = 2;
  }
  // Starts at 8 to show that AddSizes adds to what earlier batches counted: 8 + 2 * 48 = 104
  // vertex bytes, and 2 * 4 = 8 index bytes.
  int32_t vertexBytes = 8;
  int32_t indexBytes = 0;
  batch.AddSizes(vertexBytes, indexBytes);
  EXPECT_EQ(vertexBytes, 104);
  EXPECT_EQ(indexBytes, 8);
  std::vector<uint8_t> vertices(static_cast<size_t>(vertexBytes), 0xEE);
  std::vector<uint8_t> indices(static_cast<size_t>(indexBytes), 0xEE);
  ExpansionParameter parameter;
  parameter.vertices = {vertices.data(), static_cast<uint32_t>(vertices.size()), 8};
  parameter.indexes = {indices.data(), static_cast<uint32_t>(indices.size()), 0};
  EXPECT_TRUE(batch.MergeInto(&parameter));
  EXPECT_FALSE(batch.MergeInto(nullptr));
  EXPECT_EQ(pattern->Set0().vertexOffset, 8u);
  // Set 1 follows set 0 directly: 8 + 48 = 56 for vertices and 2 entries of 2 bytes = 4 for
  // indices.
  EXPECT_EQ(pattern->Set1().vertexOffset, 56u);
  EXPECT_EQ(pattern->Set1().indexOffset, 4u);
  EXPECT_EQ(parameter.vertices.offset, 104u);
  EXPECT_EQ(vertices[8], 0);
  // The byte just before the batch's start belongs to whatever came earlier and must keep its fill
  // value.
  EXPECT_EQ(vertices[7], 0xEE);
  EXPECT_EQ(indices[6], 1);
}

// A renderer that only records its parameters.
class RecordingRenderer : public RoadLineRenderer {
 public:
  // Writes nothing to the parameter block, so what a test reads there comes from the group or from
  // the block's zero defaults.
  void SetupParameters(float, float, float, uint32_t code) override { lastCode = code; }
  int32_t VertexSize() const override { return 24; }
  int32_t VertexLayoutId() const override { return kVertexLayoutPositionExtrusionUv; }
  void BeginStrip(const float*, int32_t) override {}
  void AddStripPoint(const float*, int32_t) override {}
  bool AcceptStrip() override { return false; }
  void CopyStrip(VertexBatchBuffer*) override {}
  uint32_t lastCode = 0;
};

// Checks the parameters alone; no strip is built, so the renderer's drawing methods can stay
// empty.
TEST(LineGroupParametersTest, StripAndPatternParameters) {
  StripLineGroup strip;
  RecordingRenderer renderer;
  strip.SetMode(kLineGroupModeZLevel);
  strip.SetLineParameters(&renderer, 2.0f);
  const RoadLineParameters& p = renderer.Parameters();
  EXPECT_EQ(p.texture[0], -0.25f);
  // Entries 11 and 13 are the two that the z-level mode replaces after the table is copied; the
  // same entry 11 reads 0.5 in the other mode below.
  EXPECT_EQ(p.texture[11], 0.1f);
  EXPECT_EQ(p.texture[13], 0.1f);
  EXPECT_EQ(p.texture[14], 1.0f);
  EXPECT_EQ(p.lineValue, 2.0f);
  EXPECT_EQ(p.totalWidth, 10.0f);
  EXPECT_EQ(p.closing, 1);
  EXPECT_EQ(p.active, 1);

  // A second renderer is needed because the group sets closing to 1 but does not write 0, so the
  // first one would still show the z-level value.
  RecordingRenderer code10;
  strip.SetMode(kLineGroupModeKind10);
  strip.SetLineParameters(&code10, 0.0f);
  EXPECT_EQ(code10.Parameters().texture[11], 0.5f);
  EXPECT_EQ(code10.Parameters().closing, 0);

  struct Case {
    uint32_t code;
    float dash;
    float u;
    float start;
  };
  // With a pattern value of 4 the dash lengths show the three scales: 4 * 0.25 = 1, 4 * 1 = 4 and
  // 4 * 0.5 = 2. Codes 17 and 18 move patternU to 0 and 1, and 17 also moves the start.
  const Case cases[] = {{4, 1.0f, 0.5f, 0.0f},
                        {5, 4.0f, 0.5f, 0.0f},
                        {8, 2.0f, 0.5f, 0.0f},
                        {17, 1.0f, 0.0f, -1.0f},
                        {18, 1.0f, 1.0f, 0.0f}};
  for (const Case& c : cases) {
    PatternLineGroup pattern;
    pattern.SetPatternValue(4.0f);
    // The second code is 2 while the code being set up is another one, which shows that the halves
    // depend on the group's second code.
    pattern.SetCodes(c.code, 2);
    RecordingRenderer r;
    pattern.SetLineParameters(&r, c.code);
    EXPECT_EQ(r.lastCode, c.code);
    EXPECT_EQ(r.Parameters().dashLength, c.dash) << c.code;
    EXPECT_EQ(r.Parameters().patternU, c.u) << c.code;
    EXPECT_EQ(r.Parameters().dashStart, c.start) << c.code;
    EXPECT_EQ(r.Parameters().offset1, -0.25f);
    EXPECT_EQ(r.Parameters().offset2, 0.75f);
    EXPECT_EQ(r.Parameters().halves[4], 0.25f) << "second code 2";
  }
}

// An effect that records the parameters it is given and, when asked to,
// builds one vertex per road point at (x, y, 0).
class RecordingEffect : public LineBuildEffect {
 public:
  // The vector belongs to the fixture, so records can still be read after the effect is gone. A
  // build-only code of 0 means that no call is turned down for its code.
  explicit RecordingEffect(std::vector<LineBuildParameter>* seen, uint16_t buildOnlyCode = 0)
      : seen_(seen), buildOnlyCode_(buildOnlyCode) {}
  std::unique_ptr<VertexBatchBuffer> Build(const LineBuildParameter& parameter) override {
    // Recorded before any early return, so a test also sees the calls that the effect declines.
    seen_->push_back(parameter);
    if (buildOnlyCode_ != 0 && parameter.currentCode != buildOnlyCode_) return nullptr;
    // The 3D builder hands over the batch, not road lines.
    if (parameter.buildType == kBuildTypePlain && parameter.target == nullptr) return nullptr;
    const auto* roads = static_cast<const std::vector<vitrel::SmartPtr<CZvRoad>>*>(parameter.source);
    auto buffer = std::make_unique<VertexBatchBuffer>(kVertexLayoutPositionExtrusionUv, 0);
    for (const auto& road : *roads) {
      MeshBuilderBase builder;
      builder.SetVertexLayoutId(kVertexLayoutPositionExtrusionUv);
      MeshIndexArray& mesh = builder.GetMesh();
      mesh.init();
      // The indices of each road start at 0 again, so the mesh is first told how many vertices the
      // shared buffer already holds.
      mesh.index_base = buffer->GetVertexCount();
      for (uint16_t i = 0; i < road->PointCount(); ++i) {
        const float* p = road->Points() + i * road->Stride();
        mesh.addVertex24({p[0], p[1], 0.0f}, {0, 0}, {0, 0, 0});
        // Each point after the first adds a pair that links it to the one before, so a road of 3
        // points has 4 entries.
        if (i > 0) {
          mesh.addIndex(i - 1);
          mesh.addIndex(i);
        }
      }
      buffer->CopyFrom(&builder);
    }
    return buffer;
  }

 private:
  std::vector<LineBuildParameter>* seen_;
  uint16_t buildOnlyCode_;
};

class LineBuilderTest : public LineBatchTest {
 protected:
  void SetUp() override {
    LineBatchTest::SetUp();
    // The code to build for is read when an effect is created, so a test has to set buildOnlyCode_
    // before it runs a builder.
    auto factory = vitrel::MakeSmart<LineEffectFactory>([this](int32_t effectId, int32_t argument) {
      effectIds_.push_back(effectId);
      EXPECT_EQ(argument, 0);
      return vitrel::SmartPtr<LineBuildEffect>(vitrel::MakeSmart<RecordingEffect>(&seen_, buildOnlyCode_));
    });
    table_ = vitrel::MakeSmart<vitrel::ComponentTable>(false);
    // The factory is found by this id through the component table, the table through the core
    // parameter, and that through the framework's services; if a link is missing, the builders
    // have nothing to build with.
    ASSERT_TRUE(table_->Add(LineEffectFactoryId(), factory.Get()));
    core_ = vitrel::MakeSmart<CoreUserParameter>(&framework_);
    core_->GetPointLights().SetComponentTable(1, table_.Get());
    ASSERT_TRUE(SetCullServices(&framework_, core_.Get()));
  }
  void TearDown() override {
    // The service entry goes first, then the core parameter made with the framework, and only then
    // the framework itself is shut down.
    SetCullServices(&framework_, nullptr);
    core_ = nullptr;
    LineBatchTest::TearDown();
  }

  vitrel::SmartPtr<vitrel::ComponentTable> table_;
  vitrel::SmartPtr<CoreUserParameter> core_;

  std::vector<LineBuildParameter> seen_;
  std::vector<int32_t> effectIds_;
  uint16_t buildOnlyCode_ = 0;
};

// The same road is built under two builder words to show that the word passes through unchanged
// and that the rest of the record does not depend on it.
TEST_F(LineBuilderTest, StripGroupsGetTheBuilderWord) {
  for (uint16_t word : {kBuilderWordSubway, kBuilderWordRoad}) {
    // The fixture's record list spans both rounds, so it is emptied for the count of one call
    // below to hold.
    seen_.clear();
    LineBatchLayoutNode batch(1000.0, 2000.0);
    SetStyle(&batch, kStripType, 0, 512);
    LineGeometryGroup* group = batch.CreateGeometryGroup(3, 1, true, kNoGroupTag);
    FillLine(&points_, 3, 5.0f, 7.0f);
    batch.AddRoad(&framework_, group, &points_, nullptr, 2, 12, nullptr);
    LineBatchBuilder(word).Build(&batch, &framework_);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].builderWord, word);
    EXPECT_EQ(seen_[0].buildType, kBuildTypeStrip);
    EXPECT_EQ(seen_[0].heightWord, 2);
    EXPECT_EQ(seen_[0].modeFlag, 1);
    EXPECT_EQ(seen_[0].framework, &framework_);
    // Read through the pointer after Build has returned, so the parameter block must outlive that
    // call. Entry 3 holds the batch's x origin.
    EXPECT_EQ(seen_[0].lineParameters[3], 1000.0f);
    EXPECT_EQ(group->Set0().vertexCount, 3u);
    // Tile-local bounds moved by the origin.
    EXPECT_EQ(group->Bounds().minX, 1005.0);
    EXPECT_EQ(group->Bounds().maxX, 1007.0);
    EXPECT_EQ(group->Bounds().minY, 2007.0);
  }
  EXPECT_EQ(effectIds_.back(), 512);
}

// A road added at level 0 as its tile expands on the map worker takes the
// zoom of the frame the view published, not the one the logic thread holds
// by then.
TEST_F(LineBuilderTest, LevelZeroTakesThePublishedFramesZoom) {
  // Both cases hold the two zooms on opposite sides of the point where a kind-5 line clears its
  // flag, so taking the wrong zoom fails in either direction.
  struct Case {
    float published;
    float live;
    int32_t firstFlag;
  } cases[] = {{17.6f, 12.0f, 0}, {12.0f, 17.6f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.published);
    states()->SetFloat(kFloatZoom, c.published);
    core_->PublishFrameContext(maco::FrameContext());
    // Changed after publishing, so the frame and the live state now disagree; before that they
    // would be equal and the test would prove nothing.
    states()->SetFloat(kFloatZoom, c.live);
    LineBatchLayoutNode batch(0.0, 0.0);
    SetStyle(&batch, kStripType, 0);
    LineGeometryGroup* group = batch.CreateGeometryGroup(4, 0, false, kNoGroupTag);
    FillLine(&points_, 2);
    CZvRoad* road = batch.AddRoad(&framework_, group, &points_, nullptr, 5, 0, nullptr);
    ASSERT_NE(road, nullptr);
    EXPECT_EQ(road->FirstFlag(), c.firstFlag);
  }
}

// The effect declines code 3 and builds only code 12. The builder must still ask for both, leave
// set 0 empty and take set 1.
TEST_F(LineBuilderTest, PatternGroupFillsOnlyTheSetItsEffectBuilds) {
  buildOnlyCode_ = 12;
  LineBatchLayoutNode batch(10.0, 0.0);
  SetStyle(&batch, kPatternType, 12);
  LineGeometryGroup* group = batch.CreateGeometryGroup(4, 0, false, kNoGroupTag);
  FillLine(&points_, 4);
  batch.AddRoad(&framework_, group, &points_, nullptr, 2, 12, nullptr);
  LineBatchBuilder(kBuilderWordRoad).Build(&batch, &framework_);
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].currentCode, kPatternType);
  EXPECT_EQ(seen_[1].currentCode, 12);
  // Pattern groups are handed over without the framework, while strip groups receive it.
  EXPECT_EQ(seen_[0].framework, nullptr);
  auto* pattern = static_cast<PatternLineGroup*>(group);
  EXPECT_EQ(pattern->Set0().vertexCount, 0u);
  EXPECT_EQ(pattern->Set1().vertexCount, 4u);
  // The bounds cover the set that was built.
  EXPECT_EQ(group->Bounds().minX, 10.0);
  EXPECT_EQ(group->Bounds().maxX, 13.0);
}

// The empty list of effect ids shows that a batch without groups stops before an effect is even
// created.
TEST_F(LineBuilderTest, NothingToBuild) {
  LineBatchLayoutNode empty(0.0, 0.0);
  SetStyle(&empty, kStripType, 0);
  LineBatchBuilder(kBuilderWordRoad).Build(&empty, &framework_);
  EXPECT_TRUE(seen_.empty());
  EXPECT_TRUE(effectIds_.empty());
  // Without a factory nothing is built either.
  vitrel::Framework bare;
  LineBatchLayoutNode batch(0.0, 0.0);
  SetStyle(&batch, kStripType, 0);
  FillLine(&points_, 3);
  batch.AddRoad(&framework_, batch.CreateGeometryGroup(3, 0, false, kNoGroupTag), &points_, nullptr, 2, 12, nullptr);
  LineBatchBuilder(kBuilderWordRoad).Build(&batch, &bare);
  EXPECT_TRUE(seen_.empty());
}

// The batch has no pieces, yet the effect is still created and called once, with the batch itself
// as the source. That source must not be read as a list of roads, and the recording effect returns
// before doing so.
TEST_F(LineBuilderTest, The3DBuilderHandsOverTheBatch) {
  Line3DBatchLayoutNode batch(0.0, 0.0);
  SetStyle(&batch, kStripType, 0, 513);
  Line3DBatchBuilder().Build(&batch, &framework_);
  ASSERT_EQ(effectIds_.size(), 1u);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].source, &batch);
  EXPECT_EQ(seen_[0].framework, &framework_);
  EXPECT_EQ(effectIds_[0], 513);
}

// Covers a first piece, a join and a piece that may not join although it continues the line.
TEST_F(LineBatchTest, Line3DPiecesTakeLevelBytesAndJoin) {
  Line3DBatchLayoutNode batch(300.0, 400.0);
  SetStyle(&batch, kStripType, 10);
  Line3DRoadInfo road{2.5f, 17.0f, 11};
  FillLine(&points_, 3);
  CZvRoad* piece = batch.AddPiece(&framework_, &points_, 5, nullptr, road, 1, 14);
  ASSERT_NE(piece, nullptr);
  // The two range values are kept as bytes: 2.5 is stored as 1 and 17.0 as 17.
  EXPECT_EQ(piece->MinLevelByte(), 1);
  EXPECT_EQ(piece->MaxLevelByte(), 17);
  EXPECT_EQ(piece->TrafficMinLevel(), 14);
  EXPECT_EQ(piece->OriginXd(), 300.0);
  EXPECT_TRUE(piece->TrafficIds().empty());

  // The first piece recorded no id. With this value on, the id of a joined road, 12, goes to the
  // piece that took it, and a new piece records its own, 13.
  states()->SetBool(kBoolClearNewLineFlag, true);
  Line3DRoadInfo next{2.5f, 17.0f, 12};
  // Starts at x 2, the last point of the first piece, so the join gives 3 + 3 - 1 = 5 points.
  FillLine(&points_, 3, 2.0f);
  EXPECT_EQ(batch.AddPiece(&framework_, &points_, 5, nullptr, next, 1, 14), nullptr);
  ASSERT_EQ(batch.Pieces().size(), 1u);
  EXPECT_EQ(piece->PointCount(), 5);
  EXPECT_EQ(piece->TrafficIds().count(12u), 1u);

  // Another flag or level range starts a new piece, recording its id.
  Line3DRoadInfo other{5.0f, 17.0f, 13};
  // Starts at x 4, exactly where the first piece now ends, so the different range is what keeps it
  // apart and not its position.
  FillLine(&points_, 3, 4.0f);
  CZvRoad* second = batch.AddPiece(&framework_, &points_, 5, nullptr, other, 1, 0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->MinLevelByte(), 5);
  EXPECT_EQ(second->TrafficIds().count(13u), 1u);
  LineGeometry none(1, 4, true);
  // A geometry without points gives no piece.
  EXPECT_EQ(batch.AddPiece(&framework_, &none, 5, nullptr, other, 1, 0), nullptr);
}

TEST_F(LineBatchTest, Line3DGroupsOfZLevelBatchesUseTheZLevelMode) {
  Line3DBatchLayoutNode plain(0.0, 0.0);
  EXPECT_EQ(plain.FindOrCreateGroup(kGroupTypeStrip, 10, kNoGroupTag), nullptr) << "no style";
  SetStyle(&plain, kStripType, 7);
  plain.SetRoad3DFlag(1);
  LineGeometryGroup* group = plain.FindOrCreateGroup(kGroupTypeStrip, 10, kNoGroupTag);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Mode(), kLineGroupModeKind7);
  EXPECT_EQ(group->Flag3D(), 1);
  // A 3D batch does not separate groups by tag: 42 finds the group made without one.
  EXPECT_EQ(plain.FindOrCreateGroup(kGroupTypeStrip, 10, 42), group);

  Line3DBatchLayoutNode zlevel(0.0, 0.0);
  SetStyle(&zlevel, kStripType, 10);
  zlevel.SetZLevelMark(1);
  // Code 10 would ask for its own mode, but the batch's z-level mark comes first.
  EXPECT_EQ(zlevel.FindOrCreateGroup(kGroupTypeStrip, 10, kNoGroupTag)->Mode(), kLineGroupModeZLevel);
  EXPECT_EQ(plain.Mark3D(), 1);
}

}  // namespace
}  // namespace maco

namespace maco {
namespace {

// Road data: at zoom 11 its data level is 10.
constexpr int32_t kRoadType = 2;
constexpr int32_t kRoadZoom = 11;
constexpr int32_t kRoadDataLevel = 10;

// Holds no records, because the tests only compare which table object comes back.
class TableOf : public LayoutStyleTable {
 public:
  const LayoutStyleRecord* GetRecord(int32_t) const override { return nullptr; }
  const LayoutStyleRecord* GetModeRecord(int32_t, int32_t, int32_t) const override { return nullptr; }
};

class ViewLineStyles : public LineStyleTableLookup {
 public:
  vitrel::SmartPtr<LayoutStyleTable> FindLineTable(int32_t style_id) override {
    auto at = tables.find(style_id);
    // A null answer means that the view has no table for the id, which is what sends the batch on
    // to its fallbacks.
    return at != tables.end() ? at->second : nullptr;
  }
  std::map<int32_t, vitrel::SmartPtr<LayoutStyleTable>> tables;
};

// A line batch on a road grid's current resource.
class GridLineBatchTest : public LineBatchTest {
 protected:
  void SetUp() override {
    LineBatchTest::SetUp();
    loader_ = vitrel::MakeSmart<commongridtest::FakeLoader>();
    source_ = vitrel::MakeSmart<gridtest::TestSource>(&framework_, loader_.Get(), kRoadType);
    attached_ = vitrel::MakeSmart<TableOf>();
    state_ = vitrel::MakeSmart<BatchRenderState>();
    // Attaches a table but no record, as the table is the last resort that the style look-up tests
    // expect.
    state_->SetStyle(attached_.Get(), nullptr);
    // A settled view, as a map's profile starts one: no style blend runs.
    ASSERT_TRUE(states()->SetupFloat(vitrel::kFloatStateTransition, 1.0f));
  }
  void TearDown() override {
    // The look-up is taken out while the framework still runs; then the grids go before the source
    // they were made from, and the framework last.
    vitrel::ServiceTable(&framework_).Remove(kRoadLines);
    grids_.clear();
    source_ = nullptr;
    LineBatchTest::TearDown();
  }
  // A batch on the current resource of a new grid at `level`.
  std::unique_ptr<LineBatchLayoutNode> BatchAt(int32_t level) {
    auto grid = vitrel::MakeSmart<commongridtest::FakeGrid>(source_.Get(), MakeGridKeyEx(level, 3, 4, kRoadType, 0));
    grid->Touch();
    // The fixture keeps a reference to the grid, so the resource set on the batch below still has
    // its grid while the test runs.
    grids_.push_back(grid);
    auto batch = std::make_unique<LineBatchLayoutNode>(0.0, 0.0);
    batch->SetGridResource(grid->GetCurrentResource());
    batch->SetRenderState(state_.Get());
    return batch;
  }

  static constexpr vitrel::ServiceKey<LineStyleTableLookup> kRoadLines{vitrel::ServiceSlot::kRoadLineStyleLookup};
  vitrel::SmartPtr<commongridtest::FakeLoader> loader_;
  vitrel::SmartPtr<TileSource> source_;
  std::vector<vitrel::SmartPtr<commongridtest::FakeGrid>> grids_;
  vitrel::SmartPtr<TableOf> attached_;
  vitrel::SmartPtr<BatchRenderState> state_;
};

// The steps share one batch and run in order, so each answer depends on what the step before left
// behind. A change is reported once, and the next look finds it settled.
TEST_F(GridLineBatchTest, ATileWhoseDataChangedRebuildsItsItemsOnce) {
  std::unique_ptr<LineBatchLayoutNode> batch = BatchAt(kRoadDataLevel);
  CZvCommonGrid* grid = grids_.back().Get();
  auto rule = vitrel::MakeSmart<LineLayoutRule>();
  MapLayoutParameter layout(&framework_);
  layout.current_batch = batch.get();
  // Items are built: only a change of the tile's data asks for new ones.
  state_->GetQueueSet().Push(vitrel::MakeSmart<vitrel::Renderer>().Get());
  struct Step {
    const char* what;
    std::function<void()> change;
    bool rebuild;
  } steps[] = {
      {"the first look", [] {}, false},
      {"nothing changed", [] {}, false},
      {"a new data version", [grid] { grid->SetDataVersion(2); }, true},
      {"the same version again", [] {}, false},
      {"new content", [grid] { grid->SetContentHash(77); }, true},
      {"settled", [] {}, false},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(step.rebuild, rule->NeedsRebuild(&layout)) << step.what;
  }
  // A batch without a grid resource never reports a change.
  LineBatchLayoutNode loose(0.0, 0.0);
  EXPECT_FALSE(loose.HasTileDataChanged());
}

// The tables are added one at a time, from the last resort upwards, so each check shows which
// source takes over from the one before.
TEST_F(GridLineBatchTest, TheViewsTableOfTheStyleIdWinsAndAMissingIdFallsBack) {
  std::unique_ptr<LineBatchLayoutNode> batch = BatchAt(kRoadDataLevel);
  // Without the view's look-up: the table the expander attached.
  batch->SetStyleValues(0, 0, 41);
  EXPECT_EQ(attached_.Get(), batch->FindStyleTable(kFallbackStyleId).Get());

  auto styles = vitrel::MakeSmart<ViewLineStyles>();
  auto own = vitrel::MakeSmart<TableOf>();
  auto fallback = vitrel::MakeSmart<TableOf>();
  styles->tables[41] = own;
  ASSERT_TRUE(vitrel::ServiceTable(&framework_).Add(kRoadLines, styles.Get()));
  EXPECT_EQ(own.Get(), batch->FindStyleTable(kFallbackStyleId).Get());
  // A style id the view does not know: the fallback id's table, else the
  // attached one.
  batch->SetStyleValues(0, 0, 42);
  // Neither 42 nor the fallback id is in the view's tables yet, so the attached table still
  // answers.
  EXPECT_EQ(attached_.Get(), batch->FindStyleTable(kFallbackStyleId).Get());
  styles->tables[kFallbackStyleId] = fallback;
  EXPECT_EQ(fallback.Get(), batch->FindStyleTable(kFallbackStyleId).Get());
}

// At zoom 11 the road data level is 10, so a tile at level 10 is not coarse and one at level 8 is.
TEST_F(GridLineBatchTest, CoarseTilesCarryTheCoarseFlagAndTheirStencilNumber) {
  struct Case {
    int32_t level;
    uint16_t stencil;
    bool coarse;
  } cases[] = {
      {kRoadDataLevel, 3, false},
      {kRoadDataLevel - 2, 1, true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<LineBatchLayoutNode> batch = BatchAt(c.level);
    batch->GridResource()->SetStencilNumber(c.stencil);
    batch->SetBatchKey(9);
    auto style = vitrel::MakeSmart<LineRenderStyle>(1);
    // Starts with the opposite of the expected value, so the check passes only if PrepareLayout
    // writes the flag in both cases.
    style->SetCoarse(!c.coarse);
    MapLayoutState layout_state;
    MapLayoutParameter layout(&framework_);
    layout.state = &layout_state;
    batch->PrepareLayout(&layout, style.Get(), kRoadZoom);
    EXPECT_EQ(c.coarse, style->IsCoarse()) << c.level;
    EXPECT_EQ(c.stencil, style->GetGridValue()) << c.level;
    // The batch's key travels to the layout state in the same call, whether or not the tile is
    // coarse.
    EXPECT_EQ(9u, layout_state.batch_key);
  }
}

}  // namespace
}  // namespace maco
