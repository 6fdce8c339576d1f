// Indoor floor meshes and their floor data: the merge of indoor building
// meshes, grouping by colour or shop style, the upload into the tile's
// shared buffers and the write-back of regrouped indexes.
#include "map_base/indoor/meshes/indoor_floor_mesh.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <memory>
#include <vector>

#include "map_base/buildings/tests/batch_mesh_test_support.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/indoor/meshes/indoor_ring_triangulation.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/system/render_geometry.h"

namespace {

using maco::IndoorBuildingMesh;
using maco::IndoorFloorData;
using maco::IndoorFloorMesh;
using maco::IndoorStyleRequest;
using maco::IndoorStyleSet;

// Merge builds the base key from the first three values, which is why the tests compare it with
// the colour key of 0, 0, 0.
const float kFloorZeroColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// An outline of `n` points (3: a triangle, 4: a square) built as the
// indoor data layer builds it for `floor`: vertex bases = the floor's
// totals so far.
std::unique_ptr<IndoorBuildingMesh> FloorPiece(const IndoorFloorMesh& floor, uint64_t id, float x0, float size,
                                               uint32_t n, int64_t group = -1) {
  // The vector holds three corners, or four once the extra one is added. So n must be 3 or 4,
  // because it is also passed on as the number of points to read.
  std::vector<float> points = {x0, 0, 0, x0 + size, 0, 0, x0 + size, size, 0};
  if (n == 4) points.insert(points.end(), {x0, size, 0});
  const float* rings[] = {points.data()};
  const uint32_t counts[] = {n};
  maco::IndoorRingSet set;
  set.ring_count = 1;
  set.point_counts = counts;
  set.points = rings;
  set.total_points = n;
  set.point_kind = maco::kIndoorPointKind3D;
  // The bases are read from the floor as it stands now, so a piece must be built after the one
  // before it has been added. Once a triangle is in, the next piece starts at 3 in the first
  // region and at 12 in the second, as a triangle has three walls of four vertices.
  const uint32_t first_base = floor.FirstRegionTotal();
  const uint32_t second_base = floor.SecondRegionTotal();
  uint32_t triangles = 0;
  auto roof = maco::TriangulateIndoorFan(set, first_base, &triangles);
  auto mesh = std::make_unique<IndoorBuildingMesh>(n, id);
  maco::IndoorHiddenEdges hidden(n);
  // The second region's base is the first argument here, the reverse of the order in which the two
  // were read.
  mesh->SetBases(second_base, first_base);
  mesh->SetGroupValue(group);
  mesh->SetFillIndexes(triangles, roof.get());
  // These checks are EXPECT and not ASSERT because an ASSERT returns without a value, which a
  // function returning a pointer does not allow.
  EXPECT_TRUE(mesh->BuildLines(first_base, points.data(), hidden));
  EXPECT_TRUE(mesh->BuildWalls(n, points.data(), hidden, nullptr, 10.0f));
  EXPECT_TRUE(mesh->BuildWallIndexes(second_base, n, nullptr, hidden));
  return mesh;
}

// Per piece: its fill, second-set and line indexes as built.
struct FloorPieceIndexes {
  std::vector<uint16_t> fill;
  std::vector<uint16_t> second;
  std::vector<uint16_t> line;
};

// Both first and count are in 16-bit indexes, not in bytes or primitives, and neither is checked
// against the block's size. Callers holding a primitive count multiply it by 3 for triangles or by
// 2 for lines.
std::vector<uint16_t> FloorBlockValues(const IndoorFloorData& data, int32_t block, int32_t first, int32_t count) {
  const maco::RenderBatchIndexData* b = data.Block(block);
  const uint16_t* values = reinterpret_cast<const uint16_t*>(b->data.get());
  return std::vector<uint16_t>(values + first, values + first + count);
}

class IndoorFloorMeshTest : public ::testing::Test {
 protected:
  // Adds pieces of 3, 4 and 4 points (ids 1, 2, 3) and merges them.
  void MakeThree(std::vector<int64_t> groups = {-1, -1, -1}, bool same_squares = false) {
    const uint32_t points[] = {3, 4, 4};
    for (uint32_t i = 0; i < 3; ++i) {
      // Normally the pieces start at 0, 20 and 40 with sizes 10, 11 and 12, so all their boxes
      // differ. With same_squares the last two both start at 50 with size 10 and coincide exactly.
      const float x0 = same_squares && i > 0 ? 50.0f : 20.0f * static_cast<float>(i);
      auto piece = FloorPiece(mesh_, i + 1, x0, 10.0f + (same_squares && i > 0 ? 0.0f : static_cast<float>(i)),
                              points[i], groups[i]);
      // The indexes are copied before the piece is handed over, because AddSourceMesh takes
      // ownership and leaves the pointer empty. The copies are what the regrouped blocks are
      // compared with later.
      FloorPieceIndexes kept;
      kept.fill.assign(piece->FillIndexes(), piece->FillIndexes() + piece->FillIndexCount());
      kept.second.assign(piece->SecondIndexes(), piece->SecondIndexes() + piece->SecondIndexCount());
      kept.line.assign(piece->LineIndexes(), piece->LineIndexes() + piece->LineIndexCount());
      pieces_.push_back(kept);
      ASSERT_TRUE(mesh_.AddSourceMesh(&piece));
      ASSERT_FALSE(piece);
    }
    // The offsets have fractions so that the boxes show how they are rounded: truncation gives
    // 1000 and -2000, while rounding down would give -2001 for the second.
    mesh_.Merge(1000.75, -2000.25, kFloorZeroColor);
  }

  // Every floor record's range of every block holds exactly the indexes of
  // its pieces, in order: the groups are contiguous.
  void ExpectGroupsContiguous(const std::vector<std::vector<size_t>>& groups) {
    // Each inner list names the pieces of one floor by position, counted from 0, so piece id 2
    // appears as 1. The expected indexes are joined in that order, which makes the order inside a
    // floor part of the check.
    const IndoorFloorData& data = *mesh_.FloorData();
    ASSERT_EQ(data.GetFloorCount(), static_cast<int32_t>(groups.size()));
    for (size_t f = 0; f < groups.size(); ++f) {
      const maco::IndoorFloorRecord& record = data.FloorRecords()[f];
      FloorPieceIndexes expected;
      for (size_t piece : groups[f]) {
        expected.fill.insert(expected.fill.end(), pieces_[piece].fill.begin(), pieces_[piece].fill.end());
        expected.second.insert(expected.second.end(), pieces_[piece].second.begin(), pieces_[piece].second.end());
        expected.line.insert(expected.line.end(), pieces_[piece].line.begin(), pieces_[piece].line.end());
      }
      // The record's start is in indexes but its count is in primitives. Three pieces in one floor
      // have 1 + 2 + 2 = 5 fill triangles, so 15 values are compared.
      EXPECT_EQ(FloorBlockValues(data, maco::kIndoorBlockFill, record.fill_first[0], record.fill_count[0] * 3),
                expected.fill)
          << "floor " << f;
      EXPECT_EQ(FloorBlockValues(data, maco::kIndoorBlockSecond, record.second_first[0], record.second_count[0] * 3),
                expected.second)
          << "floor " << f;
      EXPECT_EQ(FloorBlockValues(data, maco::kIndoorBlockLine, record.line_first[0], record.line_count[0] * 2),
                expected.line)
          << "floor " << f;
    }
    // Every sub-building record starts where its piece's draw record now
    // starts.
    ASSERT_EQ(mesh_.SubBuildings().size(), data.DrawRecords().size());
    for (size_t j = 0; j < mesh_.SubBuildings().size(); ++j) {
      EXPECT_EQ(mesh_.SubBuildings()[j].fill_start, static_cast<uint32_t>(data.DrawRecords()[j].fill_first)) << j;
      EXPECT_EQ(mesh_.SubBuildings()[j].second_start, static_cast<uint32_t>(data.DrawRecords()[j].second_first)) << j;
      EXPECT_EQ(mesh_.SubBuildings()[j].line_start, static_cast<uint32_t>(data.DrawRecords()[j].line_first)) << j;
    }
  }

  maco::GeometryCreateParameter Upload() {
    // The batch set belongs to the fixture because the returned parameter holds only a plain
    // pointer to it. A second call would replace the set and leave earlier parameters pointing at
    // the old one.
    set_ = std::make_unique<maco::RenderBatchSet>(&rs_, 1);
    uint32_t vertex_bytes = 0;
    uint32_t index_bytes = 0;
    // The mesh is asked for its sizes only now, so it must be merged before this call. The buffers
    // get 256 bytes to spare.
    mesh_.AddMemoryUsage(&vertex_bytes, &index_bytes);
    EXPECT_TRUE(set_->BuildVertexBuffers({vertex_bytes + 256, vitrel::kBufferUsageGpuStatic, 1}, true));
    EXPECT_TRUE(set_->BuildIndexBuffers({index_bytes + 256, vitrel::kBufferUsageGpuStatic, 2, 1}, true));
    maco::GeometryCreateParameter parameter;
    parameter.buffer_set = set_.get();
    parameter.render_system = &rs_;
    parameter.immediate = true;
    return parameter;
  }

  // This reads the index buffer created last, so it must follow Upload. The start is an index
  // position and is doubled to reach the byte offset.
  std::vector<uint16_t> SharedIndexes(int32_t first, uint32_t count) {
    const auto& contents = rs_.index_buffers.back()->contents;
    std::vector<uint16_t> out(count);
    memcpy(out.data(), contents.data() + first * 2, count * 2);
    return out;
  }

  IndoorFloorMesh mesh_;
  std::vector<FloorPieceIndexes> pieces_;
  batch_mesh_test::KeptBufferRenderSystem rs_;
  // Declared after rs_, the set is destroyed first and does not outlive the render system it was
  // given.
  std::unique_ptr<maco::RenderBatchSet> set_;
};

TEST_F(IndoorFloorMeshTest, MergeLaysTheRegionsOutOneAfterAnother) {
  auto triangle = FloorPiece(mesh_, 1, 0, 10, 3);
  // A triangle has three walls of four vertices with seven floats each, 84 floats in all. They are
  // copied now because adding the piece empties the pointer.
  const std::vector<float> triangle_walls(triangle->SecondRegionVertices(), triangle->SecondRegionVertices() + 12 * 7);
  ASSERT_TRUE(mesh_.AddSourceMesh(&triangle));
  auto square = FloorPiece(mesh_, 2, 20, 10, 4);
  const std::vector<float> square_roof(square->FirstRegionVertices(), square->FirstRegionVertices() + 12);
  const std::vector<float> square_walls(square->SecondRegionVertices(), square->SecondRegionVertices() + 16 * 7);
  ASSERT_TRUE(mesh_.AddSourceMesh(&square));
  ASSERT_EQ(mesh_.SourceRanges().size(), 2u);
  EXPECT_EQ(mesh_.SourceRanges()[1].first_base, 3u);
  EXPECT_EQ(mesh_.SourceRanges()[1].second_base, 12u);
  // The roofs give 3 + 4 = 7 vertices and the walls 12 + 16 = 28.
  EXPECT_EQ(mesh_.VertexTotal(), 7u + 28u);

  mesh_.Merge(0.0, 0.0, kFloorZeroColor);
  EXPECT_EQ(mesh_.SourceMeshCount(), 0u);
  EXPECT_EQ(mesh_.FirstRegionBytes(), 7u * 12u);
  const maco::RenderBatch* geometry = mesh_.CpuGeometry();
  ASSERT_NE(geometry, nullptr);
  ASSERT_EQ(geometry->streams.size(), 1u);
  // Roof vertices take 12 bytes and wall vertices 28, so the single stream holds 84 + 784 = 868
  // bytes. The stride reported for it is that of the wall vertices only.
  EXPECT_EQ(geometry->streams[0].size, 7u * 12u + 28u * 28u);
  EXPECT_EQ(geometry->streams[0].stride, 28u);
  const float* block = reinterpret_cast<const float*>(geometry->streams[0].data);
  // The triangle's roof fills the first 9 floats and the square's the next 12. The walls therefore
  // start at float 21, and those of the square another 84 floats later.
  EXPECT_EQ(std::vector<float>(block + 9, block + 21), square_roof);
  const float* walls = block + 21;
  EXPECT_EQ(std::vector<float>(walls, walls + 12 * 7), triangle_walls);
  EXPECT_EQ(std::vector<float>(walls + 12 * 7, walls + 28 * 7), square_walls);

  // The fill block is rounded up to 16 bytes; the indexes are those built.
  const IndoorFloorData& data = *mesh_.FloorData();
  EXPECT_EQ(data.Block(maco::kIndoorBlockFill)->index_count, 9u);
  // Nine indexes need 18 bytes, which are rounded up to 32.
  EXPECT_EQ(data.Block(maco::kIndoorBlockFill)->byte_size, 32u);
  // The triangle gives 0, 2, 1. The square adds its base of 3 to the same pattern and needs a
  // second triangle, 3, 6, 5.
  EXPECT_EQ(FloorBlockValues(data, maco::kIndoorBlockFill, 0, 9), (std::vector<uint16_t>{0, 2, 1, 3, 5, 4, 3, 6, 5}));
  EXPECT_EQ(data.Block(maco::kIndoorBlockLine)->index_count, 14u);
  EXPECT_EQ(data.Block(maco::kIndoorBlockSecond)->index_count, 42u);
  // The triangle's three walls use six indexes each, so position 18 is the square's first wall,
  // whose four vertices begin at its base of 12.
  EXPECT_EQ(FloorBlockValues(data, maco::kIndoorBlockSecond, 18, 6), (std::vector<uint16_t>{12, 13, 14, 14, 13, 15}));
}

TEST_F(IndoorFloorMeshTest, FirstMergeGroupsAllPiecesUnderTheBaseKey) {
  MakeThree();
  const IndoorFloorData& data = *mesh_.FloorData();
  EXPECT_EQ(data.LevelCount(), 1);
  ExpectGroupsContiguous({{0, 1, 2}});
  const maco::IndoorFloorRecord& floor = data.FloorRecords()[0];
  // A roof of n points gives n - 2 triangles, and each edge adds one line and two wall triangles.
  // The counts are therefore 5, 11 and 22.
  EXPECT_EQ(floor.fill_count[0], 1 + 2 + 2);
  EXPECT_EQ(floor.line_count[0], 3 + 4 + 4);
  EXPECT_EQ(floor.second_count[0], 6 + 8 + 8);

  // The base key is the djb2 hash of the 26 characters of three zeros.
  const char text[] = "0.000000-0.000000-0.000000";
  uint32_t hash = 5381;
  // The sum is kept in 32 bits and wraps around on overflow, which is part of the expected key.
  for (const char* c = text; *c != '\0'; ++c) hash = hash * 33u + static_cast<uint8_t>(*c);
  EXPECT_EQ(sizeof(text) - 1, 26u);
  for (const auto& record : data.DrawRecords()) EXPECT_EQ(record.base_key, hash);

  // Boxes carry the whole offsets, truncated toward zero.
  const maco::IndoorSubBuilding& second = mesh_.SubBuildings()[1];
  // The second piece spans x from 20 to 31 and y from 0 to 11. The first three box values are the
  // upper corner, and the lower corner follows.
  EXPECT_EQ(second.box[0], 1000 + 31);
  EXPECT_EQ(second.box[1], -2000 + 11);
  EXPECT_EQ(second.box[2], 10);
  EXPECT_EQ(second.box[3], 1000 + 20);
  EXPECT_EQ(second.box[4], -2000);
  EXPECT_EQ(second.height, 10.0f);
  EXPECT_NE(second.unique_id, mesh_.SubBuildings()[0].unique_id);
  EXPECT_EQ(data.DrawRecords()[1].item_id, second.unique_id);

  // Not uploaded: no ranges yet; floors beyond the count never.
  int32_t first = -7;
  int32_t count = -7;
  EXPECT_FALSE(data.GetRange(maco::kIndoorBlockFill, 0, &first, &count));
  EXPECT_EQ(first, -7);
}

TEST_F(IndoorFloorMeshTest, ColorOverridesSplitAndJoinGroups) {
  MakeThree();
  IndoorStyleSet red;
  red.version = 1;
  // Overrides are keyed by piece id, so this one recolours the second piece, at position 1.
  red.colors[2] = {1.0f, 0.0f, 0.0f, 1.0f};
  IndoorStyleRequest request{maco::kIndoorStyleModeColor, &red};
  ASSERT_TRUE(mesh_.RefreshDrawRecords(request));
  const uint32_t base_key = maco::IndoorColorKey(0, 0, 0);
  const uint32_t red_key = maco::IndoorColorKey(1, 0, 0);
  EXPECT_EQ(mesh_.FloorData()->DrawRecords()[1].override_key, red_key);
  // Floors are ordered by key, compared as signed 64-bit values. The keys are hashes, so the test
  // works out which of them is smaller instead of fixing an order.
  if (static_cast<int64_t>(red_key) < static_cast<int64_t>(base_key)) {
    ExpectGroupsContiguous({{1}, {0, 2}});
  } else {
    ExpectGroupsContiguous({{0, 2}, {1}});
  }
  // Colour mode only regroups the floors: no floor reports a colour for any entry, and the array
  // keeps its 9s.
  float colour[4] = {9, 9, 9, 9};
  for (int32_t entry = 1; entry <= 5; ++entry) {
    EXPECT_FALSE(mesh_.FloorData()->GetFloorColor(entry, 0, colour));
    EXPECT_FALSE(mesh_.FloorData()->GetFloorColor(entry, 1, colour));
  }
  EXPECT_EQ(colour[0], 9.0f);

  // The same version again changes nothing.
  EXPECT_FALSE(mesh_.RefreshDrawRecords(request));
  // No set: the overrides go, version 0, one group again.
  ASSERT_TRUE(mesh_.RefreshDrawRecords({maco::kIndoorStyleModeColor, nullptr}));
  EXPECT_EQ(mesh_.FloorData()->StyleVersion(), 0u);
  EXPECT_EQ(mesh_.FloorData()->DrawRecords()[1].override_key, 0u);
  ExpectGroupsContiguous({{0, 1, 2}});
  // Modes other than 1 to 3 never regroup.
  EXPECT_FALSE(mesh_.RefreshDrawRecords({4, &red}));
}

TEST_F(IndoorFloorMeshTest, ShopStylesGroupAndColourTheirFloors) {
  MakeThree({-1, 8, 8});
  IndoorStyleSet shops;
  shops.version = 3;
  maco::IndoorShopStyle style;
  style.style_key = 42;
  // The five colours differ only in their lowest byte, 0x30 to 0x34, so a shifted entry would be
  // noticed.
  for (int32_t i = 0; i < 5; ++i) style.colors[i] = {0xFF102030u + static_cast<uint32_t>(i), 0.0f};
  // Here the key is a piece id, so only the first piece gets the style. The pieces without a style
  // form floor 0, and the styled one follows as floor 1.
  shops.shop_styles[1] = style;
  ASSERT_TRUE(mesh_.RefreshDrawRecords({maco::kIndoorStyleModeShopByPiece, &shops}));
  ExpectGroupsContiguous({{1, 2}, {0}});
  float colour[4] = {0, 0, 0, 0};
  EXPECT_FALSE(mesh_.FloorData()->GetFloorColor(1, 0, colour));
  for (int32_t entry = 1; entry <= 5; ++entry) {
    ASSERT_TRUE(mesh_.FloorData()->GetFloorColor(entry, 1, colour)) << entry;
    // Entries are counted from 1, so entry 1 reads colors[0] and entry 5 reads colors[4]; entry 6
    // is refused.
    const maco::RgbaColor expected = style.colors[entry - 1].ToRgba();
    EXPECT_EQ(std::vector<float>(colour, colour + 4),
              (std::vector<float>{expected.r, expected.g, expected.b, expected.a}));
  }
  EXPECT_FALSE(mesh_.FloorData()->GetFloorColor(6, 1, colour));
  EXPECT_FALSE(mesh_.FloorData()->GetFloorColor(1, 2, colour));

  // By group value: pieces 2 and 3 share group 8.
  IndoorStyleSet by_group;
  // The version must differ from the 3 already applied, because a set with an unchanged version is
  // ignored.
  by_group.version = 4;
  // Now the key is the group value given to MakeThree, so one style reaches both squares, while
  // the triangle with group -1 stays without one.
  by_group.shop_styles[8] = style;
  ASSERT_TRUE(mesh_.RefreshDrawRecords({maco::kIndoorStyleModeShopByGroup, &by_group}));
  ExpectGroupsContiguous({{0}, {1, 2}});
}

TEST_F(IndoorFloorMeshTest, SubBuildingsMatchTheirOwnDrawRecordsEvenWithEqualBoxes) {
  // Pieces 2 and 3 are the same square without a group: only their unique
  // ids tell them apart.
  MakeThree({-1, -1, -1}, true);
  // This guards the setup: if the boxes differed, the checks below could pass without the unique
  // ids being used.
  ASSERT_EQ(memcmp(mesh_.SubBuildings()[1].box, mesh_.SubBuildings()[2].box, sizeof(int32_t) * 6), 0);
  IndoorStyleSet red;
  red.version = 1;
  red.colors[2] = {1.0f, 0.0f, 0.0f, 1.0f};
  ASSERT_TRUE(mesh_.RefreshDrawRecords({maco::kIndoorStyleModeColor, &red}));
  // The override moves the second piece away from the third. Their fill starts become 0 and 9 if
  // the red group comes first, or 9 and 3 if it comes last. A match by box could give both the
  // same start.
  EXPECT_NE(mesh_.SubBuildings()[1].fill_start, mesh_.SubBuildings()[2].fill_start);
  const uint32_t base_key = maco::IndoorColorKey(0, 0, 0);
  const uint32_t red_key = maco::IndoorColorKey(1, 0, 0);
  if (static_cast<int64_t>(red_key) < static_cast<int64_t>(base_key)) {
    ExpectGroupsContiguous({{1}, {0, 2}});
  } else {
    ExpectGroupsContiguous({{0, 2}, {1}});
  }
}

TEST_F(IndoorFloorMeshTest, UploadRecordsFirstIndexesAndRegroupsWriteBack) {
  MakeThree();
  // A floor area: one part of two triangles.
  maco::MeshAccumulator areas(12);
  const float area_vertices[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const uint16_t area_indexes[] = {0, 1, 2, 0, 2, 3};
  areas.AppendVertices(area_vertices, 4);
  areas.AppendIndexes(area_indexes, 6);
  auto area = maco::BuildRangeGeometry({vitrel::kPrimitiveTriangles, 1, 0, 0, 6}, &areas);
  // The area part has to be in place before CreateGeometry, which lays its indexes behind the
  // other three blocks.
  mesh_.AreaGroup()->AddPart(area.Get());

  ASSERT_TRUE(mesh_.CreateGeometry(Upload()));
  ASSERT_TRUE(mesh_.IsUploaded());
  EXPECT_EQ(mesh_.CpuGeometry(), nullptr);
  const IndoorFloorData& data = *mesh_.FloorData();
  // The blocks follow one another in the shared buffer, counted in indexes: 15 for fill, 22 for
  // lines and 66 for walls, so they start at 0, 15, 37 and 103.
  EXPECT_EQ(data.FirstIndex(maco::kIndoorBlockFill), 0);
  EXPECT_EQ(data.FirstIndex(maco::kIndoorBlockLine), 15);
  EXPECT_EQ(data.FirstIndex(maco::kIndoorBlockSecond), 15 + 22);
  EXPECT_EQ(data.FirstIndex(maco::kIndoorBlockArea), 15 + 22 + 66);
  vitrel::RenderGeometry* geometry = mesh_.Geometry();
  ASSERT_NE(geometry, nullptr);
  ASSERT_EQ(geometry->PartCount(), 3);
  EXPECT_EQ(geometry->Part(IndoorFloorMesh::kPartLines).primitive_type, vitrel::kPrimitiveLines);
  EXPECT_EQ(geometry->Part(IndoorFloorMesh::kPartLines).primitive_count, 11u);
  EXPECT_EQ(geometry->Part(IndoorFloorMesh::kPartSecond).first_index, 37u);

  int32_t first = 0;
  int32_t count = 0;
  ASSERT_TRUE(data.GetRange(maco::kIndoorBlockLine, 0, &first, &count));
  EXPECT_EQ(first, 15);
  // As in the floor records, the start is an index position but the count is in primitives, here
  // 11 lines.
  EXPECT_EQ(count, 11);
  ASSERT_TRUE(data.GetAreaRange(0, &first, &count));
  EXPECT_EQ(first, 103);
  EXPECT_EQ(count, 2);
  EXPECT_FALSE(data.GetRange(maco::kIndoorBlockFill, data.GetFloorCount(), &first, &count));
  EXPECT_FALSE(data.GetAreaRange(1, &first, &count));
  EXPECT_EQ(SharedIndexes(0, 15), FloorBlockValues(data, maco::kIndoorBlockFill, 0, 15));

  // A regroup rewrites the blocks in the shared buffer where they lie.
  IndoorStyleSet red;
  red.version = 1;
  red.colors[1] = {1.0f, 0.0f, 0.0f, 1.0f};
  // Taken before the regroup, this holds the order 0, 1, 2. Two groups can lie only as that same
  // order or with the triangle behind the squares, so the final inequality requires the triangle
  // to have moved.
  const std::vector<uint16_t> before = SharedIndexes(0, 15);
  ASSERT_TRUE(mesh_.RefreshDrawRecords({maco::kIndoorStyleModeColor, &red}));
  EXPECT_EQ(SharedIndexes(0, 15), FloorBlockValues(data, maco::kIndoorBlockFill, 0, 15));
  EXPECT_EQ(SharedIndexes(15, 22), FloorBlockValues(data, maco::kIndoorBlockLine, 0, 22));
  EXPECT_EQ(SharedIndexes(37, 66), FloorBlockValues(data, maco::kIndoorBlockSecond, 0, 66));
  EXPECT_NE(SharedIndexes(0, 15), before);

  // A second creation does nothing.
  const uint32_t index_bytes = set_->GetIndexBytes();
  EXPECT_TRUE(mesh_.CreateGeometry(maco::GeometryCreateParameter{set_.get(), &rs_, true, true}));
  // The unchanged byte count shows that the second call reserved no further space in the set.
  EXPECT_EQ(set_->GetIndexBytes(), index_bytes);
}

TEST_F(IndoorFloorMeshTest, SharedCreationAnswersTheUploadAndKeepsTheCpuBlockOnRequest) {
  MakeThree();
  // An empty parameter has no buffers to upload into. The failure leaves the blocks marked as not
  // uploaded, and the same mesh can be created properly afterwards.
  maco::GeometryCreateParameter none;
  EXPECT_FALSE(mesh_.CreateGeometryShared(none));
  EXPECT_FALSE(mesh_.IsUploaded());
  EXPECT_EQ(mesh_.FloorData()->FirstIndex(maco::kIndoorBlockFill), maco::kIndoorNotUploaded);

  maco::GeometryCreateParameter parameter = Upload();
  // Without keep, CpuGeometry() is null after an upload. With it, the block stays and can be
  // compared byte for byte with the buffer's contents.
  parameter.keep = true;
  ASSERT_TRUE(mesh_.CreateGeometryShared(parameter));
  ASSERT_NE(mesh_.CpuGeometry(), nullptr);
  EXPECT_EQ(mesh_.CpuGeometry()->streams[0].has_data, 1);
  const auto& vertices = rs_.vertex_buffers.back()->contents;
  EXPECT_EQ(memcmp(vertices.data(), mesh_.CpuGeometry()->streams[0].data, mesh_.CpuGeometry()->streams[0].size), 0);
  EXPECT_EQ(mesh_.FloorData()->FirstIndex(maco::kIndoorBlockFill), 0);
}

TEST(IndoorFloorMeshRoomTest, SixteenBitIndexesBoundTheVertexCount) {
  // 13,000 points without smoothing normals: 13,000 roof and 52,000 wall
  // vertices.
  const uint32_t n = 13000;
  std::vector<float> points;
  for (uint32_t i = 0; i < n; ++i) {
    const double angle = 6.283185307179586 * i / n;
    points.insert(points.end(), {static_cast<float>(1000 * cos(angle)), static_cast<float>(1000 * sin(angle)), 0.0f});
  }
  auto big = std::make_unique<IndoorBuildingMesh>(n, 1);
  maco::IndoorHiddenEdges hidden(n);
  // Building only the walls is enough here, since the limit concerns vertices. Without smoothing
  // normals each edge gets four of its own.
  ASSERT_TRUE(big->BuildWalls(n, points.data(), hidden, nullptr, 3.0f));
  IndoorFloorMesh mesh;
  ASSERT_TRUE(mesh.AddSourceMesh(&big));
  EXPECT_EQ(mesh.VertexTotal(), 65000u);
  // 65,000 + 534 = 65,534 is the largest total accepted; one vertex more is refused.
  EXPECT_TRUE(mesh.HasRoom(534));
  EXPECT_FALSE(mesh.HasRoom(535));

  // A mesh that does not fit stays with the caller.
  auto too_big = std::make_unique<IndoorBuildingMesh>(200, 2);
  std::vector<float> small(200 * 3, 0.0f);
  // All points lie on one line, which does no harm because only their number matters: 200 roof and
  // 800 wall vertices make 1,000, more than the 534 still free.
  for (uint32_t i = 0; i < 200; ++i) small[i * 3] = static_cast<float>(i);
  maco::IndoorHiddenEdges small_hidden(200);
  ASSERT_TRUE(too_big->BuildWalls(200, small.data(), small_hidden, nullptr, 3.0f));
  EXPECT_FALSE(mesh.AddSourceMesh(&too_big));
  EXPECT_TRUE(too_big);
  EXPECT_EQ(mesh.SourceMeshCount(), 1u);
}

}  // namespace
