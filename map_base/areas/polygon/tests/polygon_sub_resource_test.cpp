// Polygon sub-resources: style items, batches, level ranges, the merge and
// the index ranges of the batch variant.
#include "map_base/areas/polygon/polygon_sub_resource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "map_base/areas/polygon/polygon_constants.h"
#include "map_base/areas/polygon/tests/polygon_test_support.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/mesh/expansion_parameter.h"

namespace {

using polygontest::Log;
using polygontest::SquareRing;

// The integer levels and the float levels are tracked apart. A fresh object reports 0 for both
// integers, yet the first update gives 12 and 12, so the starting 0 must not count as a smallest
// level. The later calls arrive out of order: 12, 9, 15 leave 9 and 15, while the floats keep
// min(12, 10, 11) = 10 and max(13, 12, 18) = 18.
TEST(PolygonSubResourceTest, LevelRangeKeepsTheSmallestAndTheLargest) {
  maco::BmdPolygonBatchSubResource sub(0, 0);
  EXPECT_EQ(1, sub.BatchFlag());
  EXPECT_EQ(0, sub.LevelFirst());
  EXPECT_EQ(0, sub.LevelSecond());
  sub.UpdateLevelRange(12, 12.0f, 13.0f);
  EXPECT_EQ(12, sub.LevelFirst());
  EXPECT_EQ(12, sub.LevelSecond());
  sub.UpdateLevelRange(9, 10.0f, 12.0f);
  sub.UpdateLevelRange(15, 11.0f, 18.0f);
  EXPECT_EQ(9, sub.LevelFirst());
  EXPECT_EQ(15, sub.LevelSecond());
  EXPECT_FLOAT_EQ(10.0f, sub.GetMinLevel());
  EXPECT_FLOAT_EQ(18.0f, sub.GetMaxLevel());
}

TEST(PolygonSubResourceTest, StyleItemsOnlyForFeaturesThatCarryStyle) {
  maco::BmdPolygonSubResource sub(100, 200);
  EXPECT_EQ(0, sub.BatchFlag());
  EXPECT_EQ(nullptr, sub.GetPolygonBatch(0));
  maco::PolygonFeatureStyle plain;
  plain.style_id = 77;  // an id alone carries no style
  maco::PolygonBatch* first = sub.AddStyledPolygon(plain, 3, SquareRing(0, 0, 10, 10));
  ASSERT_NE(nullptr, first);
  EXPECT_TRUE(sub.StyleItems().empty());
  EXPECT_EQ(1u, first->PolygonCount());

  maco::PolygonFeatureStyle styled;
  styled.style_id = 9;
  styled.color = 0x11223344u;
  styled.level_word = 5;
  // The same pointer comes back because the second square still fits the batch opened by the
  // first. A change of style alone does not start a new batch.
  EXPECT_EQ(first, sub.AddStyledPolygon(styled, 4, SquareRing(20, 20, 30, 30)));
  ASSERT_EQ(1u, sub.StyleItems().size());
  const maco::PolygonStyleItem& item = sub.StyleItems()[0];
  EXPECT_EQ(9u, item.style_id);
  EXPECT_EQ(4, item.value);
  // The colour is split from its highest byte down, so 0x11223344 becomes 0x11, 0x22, 0x33, 0x44
  // whatever the byte order of the machine.
  EXPECT_EQ(0x11, item.color[0]);
  EXPECT_EQ(0x22, item.color[1]);
  EXPECT_EQ(0x33, item.color[2]);
  EXPECT_EQ(0x44, item.color[3]);
  EXPECT_EQ(5, item.level_word);
  // The group starts after the first square's two triangles.
  EXPECT_EQ(6u, item.first_index);
  // This is the position of the batch in the sub-resource, the number GetPolygonBatch takes, not a
  // pointer.
  EXPECT_EQ(0, item.batch);

  // Fewer than three points go nowhere.
  maco::PolygonRing line;
  // Points are stored as x, y, z triples, so these six floats are two points.
  line.points = {0, 0, 0, 5, 5, 0};
  EXPECT_EQ(nullptr, sub.AddStyledPolygon(styled, 4, line));
  // The style here does carry a colour, so a rejected ring must be turned away before its style
  // item is recorded; otherwise an item would point at indexes that never come to exist.
  EXPECT_EQ(1u, sub.StyleItems().size());
  EXPECT_EQ(1u, sub.GetPolygonBatchCount());
}

TEST(PolygonSubResourceTest, ABatchNeverPassesSixteenBitIndexes) {
  maco::BmdPolygonSubResource sub(0, 0);
  maco::PolygonRing big;
  // One ring of 40,000 points fits a batch, two (80,000) do not. The ring's shape does not matter,
  // as this test never triangulates it.
  const size_t points = 40000;
  for (size_t i = 0; i < points; ++i) {
    big.points.push_back(static_cast<float>(i));
    big.points.push_back(static_cast<float>((i * 7) % 13));
    big.points.push_back(0.0f);
  }
  maco::PolygonBatch* a = sub.AddStyledPolygon({}, 0, big);
  maco::PolygonBatch* b = sub.AddStyledPolygon({}, 0, big);
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  EXPECT_NE(a, b);
  EXPECT_EQ(2u, sub.GetPolygonBatchCount());
  // The second batch has room for the rest of 65,535 vertices only.
  EXPECT_FALSE(b->CanTake(points));
  // The limit is inclusive: 65,535 - 40,000 = 25,535 more vertices are accepted, and the next line
  // shows that 25,536 are refused.
  EXPECT_TRUE(b->CanTake(maco::kPolygonBatchMaxVertices - points));
  EXPECT_FALSE(b->CanTake(maco::kPolygonBatchMaxVertices - points + 1));
}

// Runs on the fixture that sends effect requests to the recording source and the render mode query
// to the log, so a test steers a merge through Log() and then reads there what it asked for. SetUp
// clears the log once per test.
class PolygonMergeTest : public polygontest::PolygonFixture {
 protected:
  // A plain sub-resource with a style record of effect 100 and two squares.
  std::unique_ptr<maco::BmdPolygonSubResource> MakePlain() {
    auto sub = std::make_unique<maco::BmdPolygonSubResource>(1000, 2000);
    table_ = polygontest::MakeTable(100, 0, 30);
    auto state = vitrel::MakeSmart<maco::BatchRenderState>();
    // The table's single record spans levels 0 to 30, so level 15 finds it. Its effect type, 100,
    // is what the merge asks for unless the render mode overrides it.
    state->SetStyle(table_.Get(), table_->GetRecord(15));
    sub->SetRenderState(state.Get());
    sub->AddStyledPolygon({}, 0, SquareRing(0, 0, 10, 10));
    // This square's far corner sets the upper bounds (40, 50) that the merge tests expect, and its
    // area of 400 enters the area sum further down.
    sub->AddStyledPolygon({}, 0, SquareRing(20, 30, 40, 50));
    return sub;
  }
  vitrel::SmartPtr<maco::PolygonStyleTable> table_;
};

TEST_F(PolygonMergeTest, RenderModeChoosesTheEffect) {
  struct Case {
    int32_t render_mode;
    int32_t expected_effect;
  } cases[] = {{2, 100}, {4, 100}, {8, maco::kPolygonFlatEffectId}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.render_mode);
    // SetUp does not run between the cases, so the log is cleared by hand; otherwise the second
    // case would find two asked ids. The render mode must be set after this, since a new log puts
    // it back to 2.
    Log() = polygontest::EffectLog();
    Log().render_mode = c.render_mode;
    auto sub = MakePlain();
    maco::CZvBmdPolygonMerge::MergeBmd(sub.get(), &framework_);
    ASSERT_EQ(1u, Log().asked_ids.size());
    EXPECT_EQ(c.expected_effect, Log().asked_ids[0]);
    EXPECT_EQ(maco::kPolygonEffectArgument, Log().asked_variants[0]);
    EXPECT_EQ(c.expected_effect, sub->GetPolygonBatch(0)->effect_id);
  }
}

TEST_F(PolygonMergeTest, MergeTriangulatesBoundsAndMarksTheBatch) {
  states()->SetBool(maco::kBoolNewGeometryFlag, true);
  auto sub = MakePlain();
  maco::CZvBmdPolygonMerge().Merge(sub.get(), &framework_);
  maco::PolygonBatch* batch = sub->GetPolygonBatch(0);
  EXPECT_EQ(1, batch->merged);
  EXPECT_EQ(1, batch->flag);
  // Each square gives 4 vertices and 2 triangles, so two squares make 8 vertices and 2 * 2 * 3 =
  // 12 indexes.
  EXPECT_EQ(12u, batch->IndexCount());
  EXPECT_EQ(8u, batch->VertexCount());
  // The merge uses up the waiting polygons: their count falls to 0 once they have become
  // triangles.
  EXPECT_EQ(0u, batch->PolygonCount());
  // The minima start at slot 0 and the maxima at slot 3. They are relative to the sub-resource's
  // origin, which is why x ends at 40 and not at 1040; the origin is reported separately by
  // PlacedX and PlacedY.
  const float* bounds = batch->Bounds();
  EXPECT_FLOAT_EQ(0.0f, bounds[0]);
  EXPECT_FLOAT_EQ(0.0f, bounds[1]);
  EXPECT_FLOAT_EQ(40.0f, bounds[3]);
  EXPECT_FLOAT_EQ(50.0f, bounds[4]);
  EXPECT_DOUBLE_EQ(1000.0, batch->PlacedX());
  EXPECT_DOUBLE_EQ(2000.0, batch->PlacedY());
  for (uint16_t index : batch->Indexes()) EXPECT_LT(index, 8u);
}

TEST_F(PolygonMergeTest, MergesThatDoNothing) {
  // No batches: no effect is asked for.
  maco::BmdPolygonSubResource empty(0, 0);
  maco::CZvBmdPolygonMerge::MergeBmd(&empty, &framework_);
  maco::BmdPolygonBatchSubResource empty_batch(0, 0);
  maco::CZvBmdPolygonMerge::MergeBmdBatch(&empty_batch, &framework_);
  EXPECT_TRUE(Log().asked_ids.empty());

  // The plain merge needs the style record; the batch merge does not.
  maco::BmdPolygonSubResource no_style(0, 0);
  no_style.AddStyledPolygon({}, 0, SquareRing(0, 0, 1, 1));
  maco::CZvBmdPolygonMerge::MergeBmd(&no_style, &framework_);
  EXPECT_TRUE(Log().asked_ids.empty());
  // A skipped batch stays unmerged, so this field tells a merge that did nothing from one that
  // ran.
  EXPECT_EQ(0, no_style.GetPolygonBatch(0)->merged);
  maco::BmdPolygonBatchSubResource batch_no_style(0, 0);
  batch_no_style.AddPairPolygon(1, 0, 0, 30, SquareRing(0, 0, 1, 1));
  maco::CZvBmdPolygonMerge().Merge(&batch_no_style, &framework_);
  // The count is 1 because none of the earlier merges in this test reached the effect source.
  EXPECT_EQ(1u, Log().asked_ids.size());
  EXPECT_EQ(maco::kPolygonEffectArgument, Log().asked_variants[0]);
  EXPECT_EQ(1, batch_no_style.GetPolygonBatch(0)->merged);

  // Without an effect the batch is skipped.
  Log().refuse = true;
  auto sub = MakePlain();
  // The recording source logs the id before it refuses, so the log cannot show the skip. The
  // checks look at the batch instead: not marked as merged, and no indexes built.
  maco::CZvBmdPolygonMerge::MergeBmd(sub.get(), &framework_);
  EXPECT_EQ(0, sub->GetPolygonBatch(0)->merged);
  EXPECT_EQ(0u, sub->GetPolygonBatch(0)->IndexCount());
}

TEST_F(PolygonMergeTest, BatchVariantKeepsOneIndexRangePerRunOfAStylePair) {
  maco::BmdPolygonBatchSubResource sub(0, 0);
  const uint64_t a = maco::StylePairKey(5, 1);
  const uint64_t b = maco::StylePairKey(5, 2);
  sub.AddPairPolygon(a, 7, 10, 20, SquareRing(0, 0, 1, 1));
  sub.AddPairPolygon(a, 7, 10, 20, SquareRing(2, 2, 3, 3));
  sub.AddPairPolygon(b, 7, 12, 20, SquareRing(4, 4, 5, 5));
  // A pentagon: three triangles.
  maco::PolygonRing pentagon;
  pentagon.points = {0, 0, 0, 4, 0, 0, 5, 3, 0, 2, 5, 0, -1, 3, 0};
  // Style pair a returns after b. Its range is not joined to the first one, because a range must
  // be one unbroken stretch of indexes; hence three ranges for two pairs.
  sub.AddPairPolygon(a, 7, 10, 20, pentagon);
  maco::CZvBmdPolygonMerge::MergeBmdBatch(&sub, &framework_);
  const std::vector<maco::StyleKeyIboInfo>* ranges = sub.StyleRanges();
  ASSERT_NE(nullptr, ranges);
  ASSERT_EQ(3u, ranges->size());
  // Start and count in indexes: two squares of a give 12, the square of b adds 6 from 12, and the
  // pentagon's three triangles add 9 from 18.
  const uint32_t expected[3][2] = {{0, 12}, {12, 6}, {18, 9}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(expected[i][0], (*ranges)[i].first_start) << i;
    EXPECT_EQ(expected[i][1], (*ranges)[i].first_count) << i;
    EXPECT_EQ(0, (*ranges)[i].buffer_block);
    EXPECT_EQ(7, (*ranges)[i].value);
  }
  EXPECT_EQ(a, (*ranges)[0].style_pair);
  EXPECT_EQ(b, (*ranges)[1].style_pair);
  EXPECT_FLOAT_EQ(12.0f, (*ranges)[1].min_level);
}

// Summed area of a batch's triangles.
double BatchArea(const maco::PolygonBatch& batch) {
  const std::vector<float>& v = batch.Vertices();
  const std::vector<uint16_t>& idx = batch.Indexes();
  double area = 0.0;
  // Stops before an incomplete triple, and an empty batch gives 0.
  for (size_t i = 0; i + 2 < idx.size(); i += 3) {
    const float* a = &v[idx[i] * 3];
    const float* b = &v[idx[i + 1] * 3];
    const float* c = &v[idx[i + 2] * 3];
    // Half the cross product of two edges. The absolute value makes the winding irrelevant, and it
    // also means overlapping triangles are counted twice, so a filled hole or a doubled triangle
    // raises the sum.
    area += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2.0;
  }
  return area;
}

// A 100 x 100 square with a 60 x 60 hole, the hole's ring in the same
// direction as the outer one (the odd rule does not need it reversed).
maco::PolygonRings HoledSquare(float x0, float y0) {
  return {SquareRing(x0, y0, x0 + 100, y0 + 100), SquareRing(x0 + 20, y0 + 20, x0 + 80, y0 + 80)};
}

TEST_F(PolygonMergeTest, TheRingsOfAPolygonAreTriangulatedTogether) {
  auto sub = MakePlain();
  ASSERT_NE(nullptr, sub->AddStyledPolygon({}, 0, HoledSquare(100, 0)));
  // A ring too short to enclose anything is left out of its polygon.
  maco::PolygonRings with_sliver = HoledSquare(300, 0);
  maco::PolygonRing sliver;
  sliver.points = {350, 10, 0, 350, 90, 0};
  with_sliver.push_back(sliver);
  ASSERT_NE(nullptr, sub->AddStyledPolygon({}, 0, with_sliver));
  maco::PolygonRings nothing(2, sliver);
  EXPECT_EQ(nullptr, sub->AddStyledPolygon({}, 0, nothing));
  // Two squares from MakePlain plus two holed ones. A polygon counts once however many rings it
  // has, and the rejected one adds nothing.
  EXPECT_EQ(4u, sub->GetPolygonBatch(0)->PolygonCount());
  maco::CZvBmdPolygonMerge::MergeBmd(sub.get(), &framework_);
  const maco::PolygonBatch& batch = *sub->GetPolygonBatch(0);
  ASSERT_EQ(1, batch.merged);
  // Two plain squares (100 + 400) and two holed squares (10000 - 3600 each).
  EXPECT_NEAR(500.0 + 2 * 6400.0, BatchArea(batch), 1e-3);
  // The polygon at 300 also carried the two-point ring, which runs through its hole at x 350.
  // Probing (350, 50) there shows that it left no trace in the triangles.
  for (float x0 : {100.0f, 300.0f}) {
    SCOPED_TRACE(x0);
    EXPECT_FALSE(polygontest::Covers(batch, x0 + 50, 50)) << "the hole's middle stays open";
    EXPECT_FALSE(polygontest::Covers(batch, x0 + 25, 75));
    EXPECT_TRUE(polygontest::Covers(batch, x0 + 10, 50)) << "the band around the hole is filled";
    EXPECT_TRUE(polygontest::Covers(batch, x0 + 90, 95));
  }
  // One index count per polygon: a holed square takes 8 triangles.
  EXPECT_EQ((std::vector<uint32_t>{6, 6, 24, 24}), batch.PolygonIndexCounts());
}

TEST_F(PolygonMergeTest, BatchVariantRangesCoverWholePolygonsWithTheirHoles) {
  maco::BmdPolygonBatchSubResource sub(0, 0);
  const uint64_t a = maco::StylePairKey(5, 1);
  const uint64_t b = maco::StylePairKey(5, 2);
  sub.AddPairPolygon(a, 7, 10, 20, SquareRing(0, 0, 1, 1));
  sub.AddPairPolygon(b, 7, 10, 20, HoledSquare(200, 0));
  sub.AddPairPolygon(b, 7, 10, 20, HoledSquare(400, 0));
  sub.AddPairPolygon(a, 7, 10, 20, SquareRing(2, 2, 3, 3));
  maco::CZvBmdPolygonMerge::MergeBmdBatch(&sub, &framework_);
  const std::vector<maco::StyleKeyIboInfo>* ranges = sub.StyleRanges();
  ASSERT_NE(nullptr, ranges);
  ASSERT_EQ(3u, ranges->size());
  // A holed square takes 24 indexes, so the two of pair b form one range of 48 from 6, and the
  // last square starts at 6 + 48 = 54.
  const uint32_t expected[3][2] = {{0, 6}, {6, 48}, {54, 6}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(expected[i][0], (*ranges)[i].first_start) << i;
    EXPECT_EQ(expected[i][1], (*ranges)[i].first_count) << i;
  }
  // Equal to the sum of the three counts, so no index lies outside a range.
  EXPECT_EQ(60u, sub.GetPolygonBatch(0)->IndexCount());
}

TEST_F(PolygonMergeTest, BatchesLandInTheTileBuffersAndDescribeTheirRanges) {
  auto first = MakePlain();
  auto second = MakePlain();
  maco::CZvBmdPolygonMerge::MergeBmd(first.get(), &framework_);
  maco::CZvBmdPolygonMerge::MergeBmd(second.get(), &framework_);
  int32_t vertex_bytes = 0;
  int32_t index_bytes = 0;
  // Adds to the running totals, so both start at 0. It comes after the merges because a batch has
  // no indexes until it has been triangulated.
  first->AddSizes(vertex_bytes, index_bytes);
  second->AddSizes(vertex_bytes, index_bytes);
  EXPECT_EQ(2 * 8 * maco::kPolygonVertexBytes, vertex_bytes);
  EXPECT_EQ(2 * 12 * 2, index_bytes);
  std::vector<uint8_t> vertices(static_cast<size_t>(vertex_bytes));
  std::vector<uint8_t> indexes(static_cast<size_t>(index_bytes));
  maco::ExpansionParameter parameter;
  parameter.vertices = {vertices.data(), static_cast<uint32_t>(vertices.size()), 0};
  parameter.indexes = {indexes.data(), static_cast<uint32_t>(indexes.size()), 0};
  first->MergeInto(&parameter);
  second->MergeInto(&parameter);
  // Offsets are in bytes and follow the order of the MergeInto calls: the first batch took 8
  // vertices of 12 bytes and 12 indexes of 2 bytes.
  EXPECT_EQ(96, second->GetPolygonBatch(0)->vertex_offset);
  EXPECT_EQ(24, second->GetPolygonBatch(0)->index_offset);

  maco::EffectRenderData data;
  ASSERT_TRUE(second->FillRenderData(0, &data));
  ASSERT_EQ(1u, data.batches.size());
  EXPECT_EQ(96u, data.batches[0]->vertex_offset);
  EXPECT_EQ(static_cast<uint32_t>(maco::kPolygonVertexBytes), data.batches[0]->vertex_stride);
  ASSERT_EQ(1u, data.batches[0]->ranges.size());
  // Ranges count indexes, not bytes: the byte offset 24 becomes index 12.
  EXPECT_EQ(12u, data.batches[0]->ranges[0].first);
  EXPECT_EQ(12u, data.batches[0]->ranges[0].count);
  EXPECT_DOUBLE_EQ(1000.0, data.box[0]);
  // The box includes the origin: 2000 + 50.
  EXPECT_DOUBLE_EQ(2050.0, data.box[4]);
  // A part of the batch, and ranges that do not fit.
  ASSERT_TRUE(second->FillRenderData(0, 6, 6, &data));
  // The requested start is relative to the batch, so 12 + 6 = 18. The same data object is filled
  // again, and its first entry now describes the new range.
  EXPECT_EQ(18u, data.batches[0]->ranges[0].first);
  // 6 + 7 passes the batch's 12 indexes by one. The next two calls are refused for an empty range
  // and for a batch number beyond the single batch.
  EXPECT_FALSE(second->FillRenderData(0, 6, 7, &data));
  EXPECT_FALSE(second->FillRenderData(0, 0, 0, &data));
  EXPECT_FALSE(second->FillRenderData(1, &data));
}

}  // namespace
