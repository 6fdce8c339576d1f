// Building tile batch meshes: index layout, rebasing, ranges, bounds,
// style look-up and the checks on the records' geometry.
#include "map_base/buildings/batch/building_tile_batch_mesh.h"

#include <gtest/gtest.h>

#include <array>

#include "map_base/buildings/tests/batch_mesh_test_support.h"
#include "map_base/core/style/style_object.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/base/state_machine.h"

namespace {

using batch_mesh_test::Fan;
using batch_mesh_test::IndexOnly;
using batch_mesh_test::IndexValues;
using batch_mesh_test::Lines;
using batch_mesh_test::MakeRecord;
using maco::BuildingTileBatchMesh;

// Checks how records become one batch mesh: which indexes and vertices it stores, how they are
// grouped by style and part, and which records it refuses. A test fills the fixture's records,
// calls Build, then ParserBatch, and reads the CPU copy; tests of draw parts and ranges also call
// Place, which needs the parsed sizes. Region 0 holds the primary indexes and region 1 the
// secondary ones, right behind it in the same copy. Style look-up runs against a scripted service,
// and the height bands are checked on their own.
class MeshTestRecordStyle : public maco::StyleObject {
 public:
  maco::StyleObject* LookupSubStyle(int32_t) override { return nullptr; }
};

// Records by (style id, level) with their own levels.
class MeshTestStyles : public maco::BuildingStyleService {
 public:
  // Matches on the level alone; style id and mode are just logged. Without a match it returns null
  // and leaves record_level as it was.
  vitrel::SmartPtr<maco::StyleObject> FindRecord(int32_t style_id, int32_t level, int32_t mode,
                                                 int32_t* record_level) override {
    // Logged before the search, so failed look-ups are recorded too.
    asked.push_back({style_id, level, mode});
    for (const Entry& e : entries) {
      if (e.level == level) {
        *record_level = e.own_level;
        return e.record;
      }
    }
    return nullptr;
  }
  int32_t GetValue(int32_t) override { return 3; }

  // own_level may differ from level, to act out a record that is found at one level but belongs to
  // another.
  struct Entry {
    int32_t level;
    int32_t own_level;
    vitrel::SmartPtr<maco::StyleObject> record;
  };
  std::vector<Entry> entries;
  // One {style id, level, mode} triple for each look-up, in call order.
  std::vector<std::array<int32_t, 3>> asked;
};

// Build and Place are apart so that a test can expect ParserBatch to fail, or read the CPU copy
// without any buffers.
class BatchMeshTest : public ::testing::Test {
 protected:
  // A (band 1): roof of 3 and plain walls of 4 vertices; B (band 0): roof;
  // C (band 1): roof and trim. A and C carry sharp-roof indexes.
  void MakeThreeRecords() {
    // In total A has 7 vertices, B 3 and C 6. Bands and record order disagree on purpose: B comes
    // second but lies in the lowest band, so sorting by style shows in the result.
    records_.push_back(
        MakeRecord(1, {Fan(1, 3), Fan(2, 4)}, {IndexOnly(1, maco::kBuildingModeTriangles, {0, 2, 1})}, 1));
    records_.push_back(MakeRecord(0, {Fan(1, 3)}, {}, 2));
    records_.push_back(
        MakeRecord(1, {Fan(1, 3), Fan(3, 3)}, {IndexOnly(1, maco::kBuildingModeTriangles, {1, 2, 0})}, 3));
  }

  // Returns the mesh filled but not parsed; the caller runs ParserBatch and checks its answer.
  // With group_band at -1 the records keep their own bands, while a band from 0 up fixes the style
  // table.
  vitrel::SmartPtr<BuildingTileBatchMesh> Build(int32_t kind, uint32_t index_size, int32_t group_band = -1) {
    auto mesh = vitrel::MakeSmart<BuildingTileBatchMesh>();
    mesh->SetRenderBatch(vitrel::MakeSmart<maco::RenderBatch>().Get());
    mesh->SetKind(kind);
    mesh->SetGroupBand(group_band);
    mesh->SetIndexSize(index_size);
    BuildingTileBatchMesh::PartSetsOfKind(kind, &primary_set_, &secondary_set_);
    mesh->SetPartSets(&primary_set_, &secondary_set_);
    // An origin away from zero makes it visible in the world box whether the offset was added.
    mesh->SetOrigin(100.0, 200.0);
    std::vector<maco::BuildingTileRecord*> group;
    for (auto& record : records_) group.push_back(record.Get());
    mesh->FillFromRecords(nullptr, group);
    return mesh;
  }

  // Puts the mesh into a tile buffer set sized for it (immediate writes).
  void Place(BuildingTileBatchMesh* mesh) {
    set_.reset(new maco::RenderBatchSet(&rs_, 1));
    uint32_t vertex_bytes = 0;
    uint32_t index_bytes = 0;
    mesh->AddMemoryUsage(&vertex_bytes, &index_bytes);
    // The 64 spare bytes make the buffers larger than the mesh, so a test must read just the
    // mesh's own bytes. A failing ASSERT leaves Place alone, and the calling test goes on.
    ASSERT_TRUE(set_->BuildVertexBuffers({vertex_bytes + 64, vitrel::kBufferUsageGpuStatic, 1}, true));
    ASSERT_TRUE(
        set_->BuildIndexBuffers({index_bytes + 64, vitrel::kBufferUsageGpuStatic, mesh->GetIndexSize(), 1}, true));
    maco::BuildingCreateParam param;
    param.buffer_set = set_.get();
    param.immediate = true;
    EXPECT_TRUE(mesh->CreateGeometry(param));
  }

  std::vector<vitrel::SmartPtr<maco::BuildingTileRecord>> records_;
  maco::BuildingPartSet primary_set_;
  maco::BuildingPartSet secondary_set_;
  batch_mesh_test::KeptBufferRenderSystem rs_;
  std::unique_ptr<maco::RenderBatchSet> set_;
};

TEST_F(BatchMeshTest, IndexesLieStyleMajorPartMinorAndAreRebased) {
  MakeThreeRecords();
  auto mesh = Build(maco::kBuildingMeshRoofs, 4);
  ASSERT_TRUE(mesh->ParserBatch());
  EXPECT_EQ(16u, mesh->GetVertexCount());
  // 18 indexes of 4 bytes; region 1 has the two sharp roofs, 6 indexes or 24 bytes.
  EXPECT_EQ(72u, mesh->GetRegionSize(0));
  EXPECT_EQ(24u, mesh->GetRegionSize(1));
  // Region 0: style 0 part 1 (B), style 1 part 1 (A, C), part 2 (A), part 3
  // (C). A's vertices come first (roof 0-2, walls 3-6), then B (7-9), C
  // (10-15).
  const std::vector<uint32_t> primary = IndexValues(mesh->GetIndexCopy(), 72, 4);
  const std::vector<uint32_t> expected = {7, 8, 9, 0, 1, 2, 10, 11, 12, 3, 4, 5, 3, 5, 6, 13, 14, 15};
  EXPECT_EQ(expected, primary);
  // The sharp roofs index their model's roof vertices.
  const std::vector<uint32_t> secondary = IndexValues(mesh->GetIndexCopy() + 72, 24, 4);
  EXPECT_EQ((std::vector<uint32_t>{0, 2, 1, 11, 12, 10}), secondary);

  // Offsets and counts are bytes within the region. Part 0 is empty, so parts 0 and 1 both start
  // at 12, behind B's roof. The roofs of A and C take 24 bytes, which puts part 2 at 36; A's walls
  // take 24 more, which puts part 3 at 60.
  const maco::BuildingStyleEntry& style1 = mesh->GetStyleTable(0)[1];
  EXPECT_EQ(12u, style1.offsets[0]);
  EXPECT_EQ(12u, style1.offsets[1]);
  EXPECT_EQ(24u, style1.counts[1]);
  EXPECT_EQ(36u, style1.offsets[2]);
  EXPECT_EQ(60u, style1.offsets[3]);
  // No model uses entry 2, so it starts at the region's end.
  EXPECT_EQ(72u, mesh->GetStyleTable(0)[2].offsets[0]);

  const std::vector<maco::BuildingBatchModel*>& models = mesh->GetModels();
  // Within style 1, part 1 the models follow record order: A's roof at 12, then C's 12 bytes
  // later.
  EXPECT_EQ(12u, models[0]->regions[0].offsets[1]);
  EXPECT_EQ(24u, models[2]->regions[0].offsets[1]);
  EXPECT_EQ(12u, models[0]->regions[0].bytes[1]);
  // B has no secondary geometry: zero counts, pointers at its style's block
  // start.
  for (int p = 0; p < maco::kBuildingPartCount; ++p) {
    EXPECT_EQ(0u, models[1]->regions[1].bytes[p]);
    EXPECT_EQ(mesh->GetIndexCopy() + 72 + mesh->GetStyleTable(1)[0].offsets[p], models[1]->regions[1].write[p]);
  }
  // The part stream names each vertex's part; positions keep model order.
  const maco::RenderBatchStream* parts =
      mesh->GetVertexStream(mesh->GetStreamIndexByKey().at(maco::kBuildingKeyPartStream));
  ASSERT_NE(nullptr, parts);
  const float* part_values = reinterpret_cast<const float*>(parts->data);
  // Vertices stay grouped by model (A's 7, B's 3, C's 6), unlike the indexes, which are grouped by
  // style.
  const float expected_parts[16] = {1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 3, 3, 3};
  for (int v = 0; v < 16; ++v) EXPECT_EQ(expected_parts[v], part_values[v]) << v;
  const float* positions = reinterpret_cast<const float*>(mesh->GetVertexStream(0)->data);
  // Three floats a vertex, and B's record was made with 2 as its last argument, which comes back
  // as the first coordinate.
  EXPECT_EQ(2.0f, positions[7 * 3]) << "vertex 7 is B's first";
  EXPECT_EQ((std::vector<uint32_t>{maco::kBuildingKeyPosition, maco::kBuildingKeyNormal, maco::kBuildingKeyPartStream}),
            mesh->GetStreamKeys());
  EXPECT_FALSE(models[0]->geometry[0]) << "the decoded source data goes";
}

TEST_F(BatchMeshTest, IndexSizeTwoHalvesTheOffsetsAndStoresShortIndexes) {
  MakeThreeRecords();
  auto mesh = Build(maco::kBuildingMeshRoofs, 2);
  ASSERT_TRUE(mesh->ParserBatch());
  EXPECT_EQ(36u, mesh->GetRegionSize(0));
  EXPECT_EQ(12u, mesh->GetRegionSize(1));
  // The same layout as with 4-byte indexes, in half the bytes: 12 becomes 6 and 36 becomes 18. The
  // index values themselves do not change.
  EXPECT_EQ(6u, mesh->GetStyleTable(0)[1].offsets[1]);
  EXPECT_EQ(18u, mesh->GetStyleTable(0)[1].offsets[2]);
  EXPECT_EQ(6u, mesh->GetModels()[0]->regions[0].bytes[1]);
  const std::vector<uint32_t> primary = IndexValues(mesh->GetIndexCopy(), 36, 2);
  EXPECT_EQ((std::vector<uint32_t>{7, 8, 9, 0, 1, 2, 10, 11, 12, 3, 4, 5, 3, 5, 6, 13, 14, 15}), primary);
  EXPECT_EQ(2u, mesh->GetModels()[0]->index_size);
}

TEST_F(BatchMeshTest, StyleRangeOfEntryOneRunsToTheEndOfTheRegion) {
  MakeThreeRecords();
  auto mesh = Build(maco::kBuildingMeshRoofs, 4);
  ASSERT_TRUE(mesh->ParserBatch());
  Place(mesh.Get());
  ASSERT_EQ(2u, mesh->GetDrawPartCount());
  EXPECT_EQ(18u, mesh->GetDrawPart(0)->count);
  EXPECT_EQ(18u, mesh->GetDrawPart(1)->first);
  struct Expected {
    uint32_t first;
    uint32_t count;
  } expected[2][3] = {{{0, 18}, {3, 15}, {18, 0}}, {{18, 6}, {18, 6}, {24, 0}}};
  // Into empty lists, and again into lists that held other ranges (more
  // lists, longer ones): the same ranges, nothing of the old left.
  const maco::DrawRange stale{vitrel::kPrimitiveLines, 99, 99};
  std::vector<std::vector<maco::DrawRange>> fresh;
  std::vector<std::vector<maco::DrawRange>> reused(3, std::vector<maco::DrawRange>(5, stale));
  for (std::vector<std::vector<maco::DrawRange>>* ranges : {&fresh, &reused}) {
    mesh->GetStyleRanges(ranges);
    ASSERT_EQ(2u, ranges->size());
    for (int r = 0; r < 2; ++r) {
      ASSERT_EQ(3u, (*ranges)[r].size()) << r;
      for (int e = 0; e < 3; ++e) {
        EXPECT_EQ(expected[r][e].first, (*ranges)[r][e].first) << r << e;
        EXPECT_EQ(expected[r][e].count, (*ranges)[r][e].count) << r << e;
        EXPECT_EQ(vitrel::kPrimitiveTriangles, (*ranges)[r][e].primitive);
      }
    }
  }
  // The tile's index buffer holds the mesh's indexes.
  const std::vector<uint8_t>& gpu = rs_.index_buffers[0]->contents;
  EXPECT_EQ((std::vector<uint32_t>{7, 8, 9, 0}), IndexValues(gpu.data(), 16, 4));
}

TEST_F(BatchMeshTest, UpdateBoundsScalesOnlyTheTops) {
  MakeThreeRecords();
  auto mesh = Build(maco::kBuildingMeshRoofs, 4);
  ASSERT_TRUE(mesh->ParserBatch());
  mesh->UpdateBounds(0.5f);
  // x and y reach 10 and 20 past the origin and are not halved; the top of 15 is a height of 30 at
  // scale 0.5.
  const double expected[6] = {100.0, 200.0, 0.0, 110.0, 220.0, 15.0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(expected[i], mesh->GetWorldBox()[i]) << i;
}

TEST_F(BatchMeshTest, FixedGroupBandClampsHigherBandsToItsOneEntry) {
  records_.push_back(MakeRecord(0, {Fan(1, 3)}, {}, 1));
  records_.push_back(MakeRecord(2, {Fan(1, 3)}, {}, 2));
  auto mesh = Build(maco::kBuildingMeshRoofs, 4, 0);
  // Checked before ParserBatch: the table already has its one entry once the records are filled
  // in.
  ASSERT_EQ(1u, mesh->GetStyleTable(0).size());
  ASSERT_TRUE(mesh->ParserBatch());
  // Band 2 would lie past the one entry, so the second model is placed in entry 0 with the first.
  EXPECT_EQ(0u, mesh->GetModels()[1]->style_index);
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5}), IndexValues(mesh->GetIndexCopy(), 24, 4));
}

TEST_F(BatchMeshTest, ModelsThatDoNotFitAreSkippedAndTheRestDrawn) {
  // A: fine. B: no normal element. C: an index past its vertices. D: fine.
  records_.push_back(MakeRecord(0, {Fan(1, 3)}, {}, 1));
  auto no_normals = MakeRecord(0, {Fan(1, 3)}, {}, 2);
  no_normals->primary = batch_mesh_test::MakeGeometry({Fan(1, 3)}, 2, false);
  records_.push_back(no_normals);
  batch_mesh_test::PrimitiveSpec bad = Fan(1, 3);
  // The fan has 3 vertices, so 2 is its highest valid index. Once rebased, a 3 would reach into
  // the next model's vertices.
  bad.indexes[2] = 3;
  records_.push_back(MakeRecord(0, {bad}, {}, 3));
  records_.push_back(MakeRecord(0, {Fan(1, 3)}, {}, 4));
  auto mesh = Build(maco::kBuildingMeshRoofs, 4);
  // Parsing succeeds as long as something can be drawn; the refused models show up in the skipped
  // count instead.
  ASSERT_TRUE(mesh->ParserBatch());
  EXPECT_EQ(2u, mesh->GetSkippedModelCount());
  EXPECT_EQ(6u, mesh->GetVertexCount());
  EXPECT_EQ(24u, mesh->GetRegionSize(0));
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5}), IndexValues(mesh->GetIndexCopy(), 24, 4));
  // A skipped model keeps its place in GetModels(), with zero bytes, so model and record positions
  // still match.
  EXPECT_EQ(0u, mesh->GetModels()[1]->regions[0].bytes[1]);
  const float* positions = reinterpret_cast<const float*>(mesh->GetVertexStream(0)->data);
  EXPECT_EQ(4.0f, positions[3 * 3]) << "D's vertices follow A's";
}

TEST_F(BatchMeshTest, ShortIndexesNeverWrapPastTheirRange) {
  // The first model uses indexes up to 39999. The second, starting at vertex 40000, would reach
  // 79999, which two bytes cannot hold.
  records_.push_back(MakeRecord(0, {Fan(1, 40000)}, {}, 1));
  records_.push_back(MakeRecord(0, {Fan(1, 40000)}, {}, 2));
  auto mesh = Build(maco::kBuildingMeshRoofs, 2);
  ASSERT_TRUE(mesh->ParserBatch());
  EXPECT_EQ(1u, mesh->GetSkippedModelCount()) << "the second would need indexes above 65535";
  EXPECT_EQ(40000u, mesh->GetVertexCount());
}

TEST_F(BatchMeshTest, EdgeMeshNeedsSomeEdgeLines) {
  records_.push_back(MakeRecord(0, {Fan(1, 3)}, {}, 1));
  EXPECT_FALSE(Build(maco::kBuildingMeshEdges, 4)->ParserBatch()) << "no record has part 4";
  // Only the first record has edge lines: the mesh still forms.
  records_.clear();
  records_.push_back(MakeRecord(0, {Fan(1, 3), Lines(4, 3)}, {}, 1));
  records_.push_back(MakeRecord(0, {Fan(1, 3)}, {}, 2));
  auto mesh = Build(maco::kBuildingMeshEdges, 4);
  ASSERT_TRUE(mesh->ParserBatch());
  // A record without edge lines has nothing to add, which is not the same as being refused.
  EXPECT_EQ(0u, mesh->GetSkippedModelCount());
  // Three vertices in a line give two segments, 0-1 and 1-2, so 4 indexes or 16 bytes.
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 1, 2}), IndexValues(mesh->GetIndexCopy(), 16, 4));
  Place(mesh.Get());
  ASSERT_EQ(1u, mesh->GetDrawPartCount()) << "no secondary indexes: one draw part";
  EXPECT_EQ(vitrel::kPrimitiveLines, mesh->GetDrawPart(0)->primitive);
}

TEST_F(BatchMeshTest, ApplyStyleFallsBackOneLevelOnlyWhenAllowed) {
  MakeThreeRecords();
  auto mesh = Build(maco::kBuildingMeshRoofs, 4);
  ASSERT_TRUE(mesh->ParserBatch());
  auto record = vitrel::MakeSmart<MeshTestRecordStyle>();
  MeshTestStyles styles;
  // The one record is found at level 16 and belongs to level 16, an exact match for the first
  // look-up.
  styles.entries.push_back({16, 16, record});
  vitrel::StateMachine states;
  states.SetupEntries();
  states.SetFloat(maco::kFloatStateHeightScale, 0.5f);
  maco::BuildingStyleParam param;
  param.styles = &styles;
  param.states = &states;
  param.level = 16;
  EXPECT_TRUE(mesh->ApplyStyle(param));
  EXPECT_EQ(record.Get(), mesh->GetStyleHolder()->record.Get());
  EXPECT_EQ(7, styles.asked[0][0]) << "the first record's style id";
  // ApplyStyle also recomputes the bounds, with the height scale from the states: 30 * 0.5 = 15.
  EXPECT_EQ(15.0, mesh->GetWorldBox()[5]) << "bounds at float 23";

  param.level = 15;
  // Nothing is listed for level 15. The failed look-up also empties the holder, so the record from
  // level 16 does not linger.
  EXPECT_FALSE(mesh->ApplyStyle(param));
  EXPECT_FALSE(mesh->GetStyleHolder()->record) << "no fallback without b133";
  states.SetBool(maco::kBoolStateFallbackGate, true);
  states.SetBool(maco::kBoolStateFallbackA, true);
  // With both states set, the look-up for 15 may take the record of level 16. The record is kept
  // and usable although the answer is false, so a caller must not read false as having no style.
  EXPECT_FALSE(mesh->ApplyStyle(param)) << "a fallback record answers false";
  EXPECT_EQ(record.Get(), mesh->GetStyleHolder()->record.Get());
  // The record is still found at level 16 but now claims 17, neither the asked level nor the one
  // next to it.
  styles.entries[0].own_level = 17;
  EXPECT_FALSE(mesh->ApplyStyle(param));
  EXPECT_FALSE(mesh->GetStyleHolder()->record) << "a record of another own level is refused";
}

TEST(BuildingHeightBandTest, BandsByTheThreeHeights) {
  vitrel::StateMachine states;
  states.SetupEntries();
  states.SetFloat(maco::kFloatStateBandFirst, 10.0f);
  states.SetFloat(maco::kFloatStateBandSecond, 50.0f);
  states.SetFloat(maco::kFloatStateBandThird, 100.0f);
  // Each height belongs to the band below it: 10 is still -1 and 10.5 is 0, 50 is 0 and 51 is 1,
  // 100 is 1 and 101 is 2.
  const std::pair<float, int32_t> cases[] = {{5.0f, -1}, {10.0f, -1}, {10.5f, 0}, {50.0f, 0},
                                             {51.0f, 1}, {100.0f, 1}, {101.0f, 2}};
  for (const auto& c : cases) EXPECT_EQ(c.second, maco::BuildingHeightBand(&states, c.first)) << c.first;
  // Without states there are no limits to compare with, so even 60, which is band 1 above, gives
  // -1.
  EXPECT_EQ(-1, maco::BuildingHeightBand(nullptr, 60.0f));
}

}  // namespace
