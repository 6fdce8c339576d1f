// Batch geometry, the batch-model pool, model counts and fade alphas.
#include "map_base/buildings/batch/building_batch_model.h"

#include <gtest/gtest.h>
#include <string.h>

#include "map_base/core/item/render_item_contract.h"

namespace maco {
namespace {

// A geometry with one primitive per (part, mode, vertex count, index count).
struct BatchModelPrim {
  int32_t part;
  // The mode decides how `indices` turns into a primitive count: two indexes per line, otherwise
  // three per triangle.
  int32_t mode;
  uint32_t vertices;
  uint32_t indices;
  bool texcoords;
};

// Each primitive gets a vertex block and an index block of its own. Attributes lie one after
// another in the vertex block, not interleaved: with 4 vertices, positions take bytes 0-47,
// normals 48-95 and texture coordinates 96-127.
vitrel::SmartPtr<BuildingGeometry> BatchModelGeometry(std::initializer_list<BatchModelPrim> prims) {
  auto g = vitrel::MakeSmart<BuildingGeometry>();
  for (const BatchModelPrim& p : prims) {
    BuildingPrimitive prim;
    // The block number is read before anything is added. The elements refer to `vb` and `vb + 1`,
    // so the vertex block must be added first and the index block right after it.
    const int32_t vb = g->NextBlock();
    prim.elements.push_back({static_cast<int16_t>(vb), 12, 0, static_cast<int32_t>(p.vertices * 12),
                             kBuildingKeyPosition, kBuildingFormatFloat3});
    prim.elements.push_back({static_cast<int16_t>(vb), 12, p.vertices * 12, static_cast<int32_t>(p.vertices * 12),
                             kBuildingKeyNormal, kBuildingFormatFloat3});
    if (p.texcoords) {
      prim.elements.push_back({static_cast<int16_t>(vb), 8, p.vertices * 24, static_cast<int32_t>(p.vertices * 8),
                               kBuildingKeyTexCoord, kBuildingFormatFloat2});
    }
    prim.elements.push_back({static_cast<int16_t>(vb + 1), 4, 0, static_cast<int32_t>(p.indices * 4), kBuildingKeyIndex,
                             kBuildingFormatIndex32});
    prim.mode = p.mode;
    prim.part = p.part;
    // The count holds primitives, not indexes: 6 triangle indexes give 2 and 8 line indexes give
    // 4.
    prim.count = static_cast<int32_t>(p.indices / (p.mode == kBuildingModeLines ? 2 : 3));
    g->primitives().push_back(prim);
    // The block has 32 zeroed bytes per vertex (12 + 12 + 8) even without texture coordinates; the
    // last 8 are then covered by no element.
    g->AddBlock(kBuildingBlockVertex, std::unique_ptr<uint8_t[]>(new uint8_t[p.vertices * 32]()), p.vertices * 32);
    g->AddBlock(kBuildingBlockIndex, std::unique_ptr<uint8_t[]>(new uint8_t[p.indices * 4 + 1]()), p.indices * 4);
  }
  return g;
}

TEST(BuildingBatchModelPoolTest, TakesEachRecordOnceAndStartsReset) {
  BuildingBatchModelPool pool;
  pool.Allocate(1);
  BuildingBatchModel* m = pool.Take();
  ASSERT_NE(m, nullptr);
  // One record was allocated and is already taken, so the pool gives null instead of growing.
  EXPECT_EQ(pool.Take(), nullptr);
  EXPECT_EQ(m->style_id, -1);
  EXPECT_EQ(m->index_size, 4u);
  EXPECT_EQ(m->alpha, 1.0f);
  EXPECT_TRUE(m->visible && m->target_visible);
  EXPECT_GT(m->box[0], m->box[3]);
  EXPECT_EQ(m->box[0], kBuildingEmptyBoxBound);
  EXPECT_EQ(pool.in_use().size(), 1u);

  // Block order on the free stack: the last record is taken first.
  pool.Allocate(3);
  BuildingBatchModel* a = pool.Take();
  BuildingBatchModel* b = pool.Take();
  // The pointer difference counts records: of the three new ones the first Take gives the last and
  // the second Take the one just before it.
  EXPECT_EQ(a - b, 1);
}

TEST(BuildingBatchModelPoolTest, DestroyReleasesOnlyTheTakenRecordsReferences) {
  auto g = BatchModelGeometry({{1, kBuildingModeTriangles, 3, 3, false}});
  // The count is measured first, so the checks rest on the change and not on how many references
  // the helper leaves.
  const int32_t one = g->GetRefCount();
  {
    BuildingBatchModelPool pool;
    pool.Allocate(2);
    BuildingBatchModel* m = pool.Take();
    // Both regions share one geometry, so the taken record holds two references to it; the second
    // allocated record is never taken and adds none.
    m->geometry[0] = g;
    m->geometry[1] = g;
    EXPECT_EQ(g->GetRefCount(), one + 2);
    pool.Destroy();
    EXPECT_EQ(g->GetRefCount(), one);
    EXPECT_EQ(pool.Take(), nullptr);
  }
  // The pool's destructor has now run after the explicit Destroy. An unchanged count shows that
  // the references were not released twice.
  EXPECT_EQ(g->GetRefCount(), one);
}

TEST(BuildingBatchModelTest, PartSetsDecideWhatIsIncluded) {
  BuildingBatchModel m;
  // With no part sets assigned, the null pointers mean that every part is included in both
  // regions.
  for (int32_t part = 0; part < kBuildingPartCount; ++part) {
    EXPECT_TRUE(m.IsPartIncluded(part, 0));
    EXPECT_TRUE(m.IsPartIncluded(part, 1));
  }
  const BuildingPartSet some{1, 2, 3};
  const BuildingPartSet none;
  m.part_sets[0] = &some;
  m.part_sets[1] = &none;
  EXPECT_TRUE(m.IsPartIncluded(2, 0));
  EXPECT_FALSE(m.IsPartIncluded(0, 0));
  EXPECT_FALSE(m.IsPartIncluded(1, 1));

  // Counting follows the sets: with an empty set nothing of region 1.
  m.geometry[0] =
      BatchModelGeometry({{0, kBuildingModeTriangles, 8, 24, true}, {1, kBuildingModeTriangles, 4, 6, false}});
  // The secondary primitive has indexes but no vertices of its own, so it can change the index
  // bytes but not the vertex count.
  m.geometry[1] = BatchModelGeometry({{1, kBuildingModeTriangles, 0, 6, false}});
  // Part 0 with its 8 vertices is outside the set {1, 2, 3}, which leaves the 4 of part 1. Once
  // the set is null again, both count: 8 + 4 = 12.
  EXPECT_EQ(m.GetVertexCount(), 4);
  EXPECT_EQ(m.GetIndexBytes(1), 0);
  m.part_sets[0] = nullptr;
  EXPECT_EQ(m.GetVertexCount(), 12);
}

TEST(BuildingBatchModelTest, CountsOverIncludedPrimitives) {
  BuildingBatchModel m;
  EXPECT_EQ(m.GetVertexCount(), 0);
  EXPECT_EQ(m.GetVertexBytes(), 0);
  EXPECT_EQ(m.GetIndexBytes(0), 0);
  int32_t counts[5] = {0, 0, 0, 0, 0};
  EXPECT_FALSE(m.AddIndexBytesPerPart(counts, 5, 0));

  // Part 7 lies beyond the five known parts. Without a part set it still counts in the totals, but
  // it has no slot in the per-part counts.
  m.geometry[0] = BatchModelGeometry({{1, kBuildingModeTriangles, 4, 6, false},
                                      {4, kBuildingModeLines, 4, 8, false},
                                      {7, kBuildingModeTriangles, 3, 3, false}});
  // 11 vertices; bytes: 24 per vertex without the index element plus 4 for
  // the part stream.
  EXPECT_EQ(m.GetVertexCount(), 11);
  EXPECT_EQ(m.GetVertexBytes(), 11 * 28);
  // The total is 17 indexes x 4 = 68 bytes, while the per-part counts below add up to 24 + 32 =
  // 56; the missing 12 bytes are those of part 7.
  EXPECT_EQ(m.GetIndexBytes(0), (6 + 8 + 3) * 4);
  ASSERT_TRUE(m.AddIndexBytesPerPart(counts, 5, 0));
  // Part 1: 3 x 2 triangles x 4; part 4: 2 x 4 lines x 4; part 7 adds nothing.
  EXPECT_EQ(counts[1], 24);
  EXPECT_EQ(counts[4], 32);
  EXPECT_EQ(counts[0] + counts[2] + counts[3], 0);
}

TEST(BuildingBatchModelTest, CommonLayoutNeedsTheSameKeysOnEveryIncludedPrimitive) {
  BuildingBatchModel m;
  EXPECT_EQ(m.GetCommonLayout(0), nullptr);
  m.geometry[0] =
      BatchModelGeometry({{1, kBuildingModeTriangles, 4, 6, false}, {2, kBuildingModeTriangles, 4, 6, false}});
  const auto* layout = m.GetCommonLayout(0);
  ASSERT_NE(layout, nullptr);
  // The three elements are position, normal and index.
  EXPECT_EQ(layout->size(), 3u);

  // One key differs: no common layout, unless the odd primitive is left out.
  m.geometry[0] =
      BatchModelGeometry({{1, kBuildingModeTriangles, 4, 6, false}, {0, kBuildingModeTriangles, 4, 6, true}});
  // Removing the normal leaves position, texture coordinate and index. That is again three
  // elements, as on the first primitive, so comparing only the number of elements would miss the
  // difference.
  m.geometry[0]->primitives()[1].elements.erase(m.geometry[0]->primitives()[1].elements.begin() + 1);
  EXPECT_EQ(m.GetCommonLayout(0), nullptr);
  // The set keeps part 1 only, so the odd primitive of part 0 no longer takes part in the
  // comparison.
  const BuildingPartSet roofs{1};
  m.part_sets[0] = &roofs;
  EXPECT_NE(m.GetCommonLayout(0), nullptr);
}

TEST(BuildingBatchModelTest, FadeAlphas) {
  BuildingBatchModel m;
  BuildingFadeSettings fade;
  fade.hidden_alpha = 0.2f;
  fade.fade_out_ms = 1000;
  fade.fade_in_ms = 400;
  fade.fade_in_delay_ms = 300;
  m.fade_start_ms = 10000;
  EXPECT_FLOAT_EQ(m.FadeOutAlpha(10000, fade), 1.0f);
  // Halfway through the 1000 ms the alpha has gone half the way from 1 to 0.2: 1 - 0.8 x 0.5 =
  // 0.6. Times before the start or past the end are clamped to 1 and 0.2.
  EXPECT_FLOAT_EQ(m.FadeOutAlpha(10500, fade), 0.6f);
  EXPECT_FLOAT_EQ(m.FadeOutAlpha(12000, fade), 0.2f);
  EXPECT_FLOAT_EQ(m.FadeOutAlpha(9000, fade), 1.0f);

  // Coming back halfway through the fade-out: d = 0.6, held during the
  // delay, then up to 1 over the fade-in.
  m.change_time_ms = 10500;
  EXPECT_FLOAT_EQ(m.FadeInAlpha(10500, fade), 0.6f);
  EXPECT_FLOAT_EQ(m.FadeInAlpha(10799, fade), 0.6f);
  // 500 ms after the change, less the 300 ms delay, leaves 200 of the 400 ms fade-in: 0.6 + 0.4 x
  // 0.5 = 0.8.
  EXPECT_FLOAT_EQ(m.FadeInAlpha(11000, fade), 0.8f);
  EXPECT_FLOAT_EQ(m.FadeInAlpha(10500 + 300 + 400, fade), 1.0f);
  // Coming back after the fade-out finished starts from the hidden alpha.
  m.change_time_ms = 13000;
  // The change comes 3000 ms after the fade-out began, well past its 1000 ms, so the starting
  // alpha is the clamped 0.2.
  EXPECT_FLOAT_EQ(m.FadeInAlpha(13000, fade), 0.2f);
}

TEST(BuildingBatchModelTest, FadeDurationsOfZeroOrBelowFinishAtOnce) {
  BuildingBatchModel m;
  m.fade_start_ms = 100;
  m.change_time_ms = 100;
  // Zero and negative durations must both avoid a division by the duration and count as already
  // finished at the start time itself.
  for (int32_t duration : {0, -5}) {
    BuildingFadeSettings fade{0.25f, duration, duration, 0};
    const float out = m.FadeOutAlpha(100, fade);
    const float in = m.FadeInAlpha(100, fade);
    EXPECT_FLOAT_EQ(out, 0.25f) << duration;
    EXPECT_FLOAT_EQ(in, 1.0f) << duration;
    // One millisecond before the change time the fade-in has not begun, so the alpha stays at its
    // starting level, the hidden alpha that the instant fade-out reached.
    EXPECT_FLOAT_EQ(m.FadeInAlpha(99, fade), 0.25f) << duration;
  }
}

TEST(RenderBatchTest, OwnsItsStreamsAndIndexData) {
  auto batch = vitrel::MakeSmart<RenderBatch>();
  EXPECT_EQ(batch->flag, 255);
  EXPECT_EQ(batch->index_data, nullptr);
  RenderBatchIndexData* empty = batch->GetIndexData();
  EXPECT_EQ(empty->byte_size, 0u);
  EXPECT_EQ(empty->index_size, 2);

  std::unique_ptr<uint8_t[]> idx(new uint8_t[12]());
  batch->SetIndexData(std::move(idx), 12, 4, 3);
  // SetIndexData refills the object that GetIndexData created instead of replacing it, so a
  // pointer taken earlier stays valid.
  EXPECT_EQ(batch->index_data.Get(), empty);
  EXPECT_EQ(batch->index_data->index_count, 3u);

  batch->ResizeStreams(2);
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[24]);
  // Each byte holds its own offset, so the value read back at offset 13 proves which address was
  // returned.
  for (uint8_t i = 0; i < 24; ++i) bytes[i] = i;
  ASSERT_TRUE(batch->SetOwnedStream(1, std::move(bytes), 24, 12, 0));
  // Two streams allow the indexes 0 and 1; an index past them is refused, and the stream list does
  // not grow.
  EXPECT_FALSE(batch->SetOwnedStream(2, nullptr, 0, 0, 0));
  const uint8_t* at = VertexStreamDataAt(batch->streams, {1, 13});
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(*at, 13);
  // Null is the answer for a stream that was never filled, for offset 24, which is one past the
  // last byte, and for a stream index outside the list.
  EXPECT_EQ(VertexStreamDataAt(batch->streams, {0, 0}), nullptr);
  EXPECT_EQ(VertexStreamDataAt(batch->streams, {1, 24}), nullptr);
  EXPECT_EQ(VertexStreamDataAt(batch->streams, {5, 0}), nullptr);

  batch->ReleaseData();
  EXPECT_EQ(VertexStreamDataAt(batch->streams, {1, 0}), nullptr);
  // The index data object outlives the release with a byte size of 0, so it can still be reached
  // through the batch.
  EXPECT_EQ(batch->index_data->byte_size, 0u);
}

}  // namespace
}  // namespace maco
