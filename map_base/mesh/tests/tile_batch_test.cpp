// Tile batches: byte counts and merging into a tile's staging buffers,
// pieces appended with rebased index values, bounds and level counts; and
// the packing of polygon items into batches of at most 65,535 vertices.
#include "map_base/mesh/tile_batch.h"

#include <string.h>

#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "map_base/mesh/expansion_parameter.h"
#include "map_base/mesh/layout_rule_base.h"
#include "map_base/mesh/polygon_batch_packing.h"

namespace maco {
namespace {

// A triangle strip of `n` vertices at (x0 + i, y, z) with the index values
// (i, i + 1, i + 2); `indexes` replaces them when given.
class StripItem : public PolygonItem {
 public:
  // n vertices give n - 2 triangles and 3 * (n - 2) index values; fewer than three give none. For
  // the largest item used here, 65,536 vertices, the last value is 65,535, which still fits 16
  // bits.
  StripItem(int32_t n, float x0, float y = 0.0f, float z = 0.0f) : n_(n), x0_(x0), y_(y), z_(z) {
    for (int32_t i = 0; i + 2 < n; ++i) {
      for (int32_t k = 0; k < 3; ++k) indexes_.push_back(static_cast<uint16_t>(i + k));
    }
  }
  // The index values are taken as given and not checked against n, so a test can make an item that
  // addresses a missing vertex. An empty list makes an item without index data.
  StripItem(int32_t n, float x0, std::vector<uint16_t> indexes) : n_(n), x0_(x0), indexes_(std::move(indexes)) {}

  int32_t GetVertexCount() const override { return n_; }
  // An empty list is reported as null, with a count of 0, which is how the packing code meets an
  // item that has nothing to draw.
  const uint16_t* GetIndexes() const override { return indexes_.empty() ? nullptr : indexes_.data(); }
  int32_t GetIndexCount() const override { return static_cast<int32_t>(indexes_.size()); }
  // Writes only the first 12 bytes of each vertex and steps by the stride, so the bytes behind the
  // position are left to the packing code. `out` must have room for n * stride bytes.
  void WriteVertices(uint8_t* out, int32_t stride) const override {
    for (int32_t i = 0; i < n_; ++i) {
      const float xyz[3] = {x0_ + static_cast<float>(i), y_, z_};
      memcpy(out + static_cast<size_t>(i) * stride, xyz, sizeof xyz);
    }
  }

 private:
  int32_t n_;
  float x0_;
  float y_ = 0.0f;
  float z_ = 0.0f;
  std::vector<uint16_t> indexes_;
};

// Copies the bytes out, since a position in a byte vector need not be aligned for a float and must
// not be read through a float pointer.
float FloatAt(const std::vector<uint8_t>& bytes, size_t offset) {
  float f;
  memcpy(&f, bytes.data() + offset, sizeof f);
  return f;
}

// The pointers are borrowed: `items` has to stay alive and unchanged while they are used.
std::vector<const PolygonItem*> Pointers(const std::vector<std::unique_ptr<StripItem>>& items) {
  std::vector<const PolygonItem*> out;
  for (const auto& item : items) out.push_back(item.get());
  return out;
}

// Items are never split. One that would take the current batch past 65,535 vertices starts a new
// batch: 30000 + 35535 = 65535 still fits, while 35536 more would make 65536 and opens a second
// one.
TEST(PolygonPackingTest, BatchesEndBefore65536Vertices) {
  struct Case {
    std::vector<int32_t> items;
    std::vector<int32_t> batches;
  };
  const Case cases[] = {
      {{40000, 40000}, {40000, 40000}}, {{30000, 35535}, {65535}}, {{30000, 35536}, {30000, 35536}},
      {{65535, 3}, {65535, 3}},         {{3, 4, 5}, {12}},
  };
  for (const Case& test : cases) {
    // The sum of the first two items labels the case in a failure message; it differs for every
    // case in the table.
    SCOPED_TRACE(test.items[0] + test.items[1]);
    std::vector<std::unique_ptr<StripItem>> items;
    for (int32_t n : test.items) items.push_back(std::make_unique<StripItem>(n, 0.0f));
    TileBatchList out;
    PackPolygonBatches(Pointers(items), PolygonPackParameter(), &out);
    ASSERT_EQ(out.size(), test.batches.size());
    for (size_t b = 0; b < out.size(); ++b) {
      const TileBatch& batch = *out[b];
      EXPECT_EQ(batch.GetKind(), 3);
      EXPECT_EQ(batch.GetVertexCount(), test.batches[b]);
      EXPECT_EQ(batch.GetVertexStride(), 12);
      EXPECT_EQ(batch.GetTriangleCount(), batch.GetIndexCount() / 3);
      // The highest value has to be exactly the vertex count less one. If it were lower, the
      // second item's values would not have been shifted; if it were higher, they would reach past
      // the batch. For 30000 + 35535 it is 65534.
      uint16_t highest = 0;
      for (uint16_t v : batch.GetIndexData()) highest = v > highest ? v : highest;
      // Every index value addresses a vertex of its own batch.
      EXPECT_EQ(highest, test.batches[b] - 1);
    }
  }
}

TEST(PolygonPackingTest, IndexValuesFollowTheVerticesAlreadyInTheBatchAndTheBoxCoversAll) {
  std::vector<std::unique_ptr<StripItem>> items;
  // The first strip runs over x 10 to 13 at y 5, z 1, the second over x -2 to 0 at y -7, z 2. Each
  // side of the box checked below comes from one of them: -2 and -7 from the second, 13 from the
  // first, z 2 from the second.
  items.push_back(std::make_unique<StripItem>(4, 10.0f, 5.0f, 1.0f));
  items.push_back(std::make_unique<StripItem>(3, -2.0f, -7.0f, 2.0f));
  TileBatchList out;
  const vitrel::AABBox3d box = PackPolygonBatches(Pointers(items), PolygonPackParameter(), &out);
  ASSERT_EQ(out.size(), 1u);
  // The second item's own values 0, 1, 2 are raised by the four vertices before it and become 4,
  // 5, 6.
  const std::vector<uint16_t> expected = {0, 1, 2, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(out[0]->GetIndexData(), expected);
  // Vertex 4 at 12 bytes each is the second item's first one, so its x is -2.
  EXPECT_EQ(FloatAt(out[0]->GetVertexData(), 4 * 12), -2.0f);
  EXPECT_EQ(box.minimum.x, -2.0);
  EXPECT_EQ(box.maximum.x, 13.0);
  EXPECT_EQ(box.minimum.y, -7.0);
  EXPECT_EQ(box.maximum.z, 2.0);
}

TEST(PolygonPackingTest, TexturedVerticesTakeTruncatedTileCoordinates) {
  std::vector<std::unique_ptr<StripItem>> items;
  // The fractions are chosen so that cutting them off can be told from other ways: 300.7 would
  // round to 301, and the floor of -5.5 is -6.
  items.push_back(std::make_unique<StripItem>(3, 300.7f, -5.5f));
  PolygonPackParameter parameter;
  parameter.textured = true;
  parameter.origin_x = 10;
  parameter.origin_y = -3;
  TileBatchList out;
  PackPolygonBatches(Pointers(items), parameter, &out);
  ASSERT_EQ(out.size(), 1u);
  const std::vector<uint8_t>& v = out[0]->GetVertexData();
  // The two texture floats follow the position: 12 + 8 = 20 bytes, with u at 12 and v at 16.
  EXPECT_EQ(out[0]->GetVertexStride(), 20);
  // x 300.7 -> 300, + 10; y -5.5 -> -5, - 3.
  EXPECT_FLOAT_EQ(FloatAt(v, 12), 310.0f / 256.0f);
  // Cutting toward zero gives -5 + -3 = -8. Taking the floor would give -9.
  EXPECT_FLOAT_EQ(FloatAt(v, 16), -8.0f / 256.0f);
  // The second vertex starts at byte 20. Its x is 301.7, so u is (301 + 10) / 256.
  EXPECT_FLOAT_EQ(FloatAt(v, 20 + 12), 311.0f / 256.0f);

  // A caller's callback replaces the tile coordinates.
  parameter.texture_callback = [](uint8_t* vertices, int32_t count, int32_t stride, int32_t uv_offset, float ox,
                                  float) {
    // The callback gets the whole vertex block and has to step by the stride itself. This one
    // stores the x origin as u and leaves v alone.
    for (int32_t i = 0; i < count; ++i) memcpy(vertices + i * stride + uv_offset, &ox, sizeof ox);
  };
  TileBatchList custom;
  PackPolygonBatches(Pointers(items), parameter, &custom);
  // The origin arrives as given, 10, and not divided by 256.
  EXPECT_EQ(FloatAt(custom[0]->GetVertexData(), 12), 10.0f);
}

// Keyed packing also reports where each item went. Two items share key 33, so four items give
// three placements, and the vertex count tells which of the two was kept.
TEST(PolygonPackingTest, KeyedPlacementsKeepTheFirstItemOfAKey) {
  std::vector<std::unique_ptr<StripItem>> items;
  items.push_back(std::make_unique<StripItem>(40000, 0.0f));
  items.push_back(std::make_unique<StripItem>(30000, 0.0f));
  items.push_back(std::make_unique<StripItem>(5, 0.0f));
  items.push_back(std::make_unique<StripItem>(7, 0.5f));
  // One key for each item, in the same order. The items with 5 and 7 vertices have the same key.
  const std::vector<uint64_t> keys = {11, 22, 33, 33};
  TileBatchList out;
  std::map<uint64_t, PolygonPlacement> placements;
  PackKeyedPolygonBatches(Pointers(items), true, 221003776LL + 260, 101681672LL - 3, keys, &out, &placements);
  ASSERT_EQ(out.size(), 2u);
  ASSERT_EQ(placements.size(), 3u);
  EXPECT_EQ(placements[11].first_vertex, 0);
  // A strip of 40000 vertices has 39998 triangles.
  EXPECT_EQ(placements[11].triangle_count, 39998);
  // The second item opened the second batch.
  EXPECT_EQ(placements[22].first_vertex, 0);
  EXPECT_EQ(placements[22].first_index, 0);
  // 40000 + 30000 is too much for one batch, so the second item starts at 0 in a new one and the
  // third follows it at vertex 30000. Its first_index counts values, three for each of the 29998
  // triangles before it.
  EXPECT_EQ(placements[33].first_vertex, 30000);
  // Five vertices, not seven: the later item with key 33 did not replace the entry.
  EXPECT_EQ(placements[33].vertex_count, 5);
  EXPECT_EQ(placements[33].first_index, 3 * 29998);
  EXPECT_EQ(placements[33].triangle_count, 3);
  // Texture origin (260 mod 256, -3 mod 256 with the dividend's sign).
  const std::vector<uint8_t>& v = out[0]->GetVertexData();
  EXPECT_FLOAT_EQ(FloatAt(v, 12), 4.0f / 256.0f);
  EXPECT_FLOAT_EQ(FloatAt(v, 16), -3.0f / 256.0f);

  // Keys that do not match the items pack nothing.
  TileBatchList none;
  std::map<uint64_t, PolygonPlacement> no_placements;
  const std::vector<uint64_t> short_keys = {1};
  // One key for four items: the lists are compared before anything is packed, so neither output
  // gets an entry.
  PackKeyedPolygonBatches(Pointers(items), false, 0, 0, short_keys, &none, &no_placements);
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(no_placements.empty());
}

// Unusable items are passed over one by one instead of failing the whole call. The last strip is
// the only usable item, and its x of 100 identifies it in the output.
TEST(PolygonPackingTest, ItemsThatAddressMissingVerticesOrAreTooLargeAreLeftOut) {
  std::vector<std::unique_ptr<StripItem>> items;
  // Value 3 would be a fourth vertex, but the item has only 0 to 2. Once shifted into a batch,
  // such a value would address another item's vertex.
  items.push_back(std::make_unique<StripItem>(3, 0.0f, std::vector<uint16_t>{0, 1, 3}));
  // One vertex more than a batch can hold, so even an empty batch could not take it.
  items.push_back(std::make_unique<StripItem>(65536, 0.0f));
  items.push_back(std::make_unique<StripItem>(3, 0.0f, std::vector<uint16_t>{}));
  items.push_back(std::make_unique<StripItem>(3, 100.0f));
  std::vector<const PolygonItem*> pointers = Pointers(items);
  pointers.push_back(nullptr);
  TileBatchList out;
  PackPolygonBatches(pointers, PolygonPackParameter(), &out);
  // Refused items do not open a batch of their own.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->GetVertexCount(), 3);
  EXPECT_EQ(FloatAt(out[0]->GetVertexData(), 0), 100.0f);
}

// A draw range goes on as long as the key, the values and the batch stay the same; a change in one
// of them starts the next range. Items without vertices take part in the ranges and also get a
// batch number, so each input item has an entry in batch_of_item.
TEST(PolygonPackingTest, IndexedRangesJoinRunsOfOneKeyAndValuesWithinABatch) {
  std::vector<std::unique_ptr<StripItem>> items;
  items.push_back(std::make_unique<StripItem>(4, 0.0f));                           // key 1
  items.push_back(std::make_unique<StripItem>(3, 0.0f));                           // key 1, same values: joins
  items.push_back(std::make_unique<StripItem>(3, 0.0f, std::vector<uint16_t>{}));  // no data: joins, 0 vertices
  items.push_back(std::make_unique<StripItem>(3, 0.0f));                           // key 1, other values
  items.push_back(std::make_unique<StripItem>(65530, 0.0f));                       // key 1: next batch
  items.push_back(std::make_unique<StripItem>(3, 0.0f, std::vector<uint16_t>{}));  // key 2, no data
  // One input for each item. `value` is written into the vertices, while `range_values` go with
  // the draw range and therefore decide which items can be joined.
  std::vector<IndexedPolygonInput> inputs(items.size());
  for (auto& input : inputs) {
    input.key = 1;
    input.value = 7;
    input.range_values[0] = 0.5f;
  }
  // Item 3 differs from the three before it in this value and starts a range in the same batch.
  // Item 4 has the same values as item 3 but needs a new batch, 10 + 65530 being over 65535, and
  // so it starts a range too.
  inputs[3].range_values[1] = 1.0f;
  inputs[4].range_values[1] = 1.0f;
  // Another key and no data: the item gets a range of its own with no vertices, placed in the
  // batch that is current at that point.
  inputs[5].key = 2;
  PolygonPackParameter parameter;
  parameter.textured = true;
  parameter.origin_x = 1;
  TileBatchList out;
  std::vector<int32_t> batch_of_item;
  std::vector<PolygonDrawRange> ranges;
  PackIndexedPolygonBatches(Pointers(items), inputs, parameter, &out, &batch_of_item, &ranges);

  ASSERT_EQ(out.size(), 2u);
  // Position 12 bytes, value 4 and texture coordinates 8 make 24.
  EXPECT_EQ(out[0]->GetVertexStride(), 24);
  // Items 2 and 5 brought no vertices and are given the batch that was open when they came.
  EXPECT_EQ(batch_of_item, (std::vector<int32_t>{0, 0, 0, 0, 1, 1}));
  ASSERT_EQ(ranges.size(), 4u);
  // Items 0 to 2 joined: 4 + 3 + 0 vertices and 6 + 3 + 0 index values. The next range starts
  // behind these, at vertex 7 and value 9.
  EXPECT_EQ(ranges[0].vertex_count, 7);
  EXPECT_EQ(ranges[0].index_count, 9);
  EXPECT_EQ(ranges[0].kind, 2);
  EXPECT_EQ(ranges[1].first_vertex, 7);
  EXPECT_EQ(ranges[1].first_index, 9);
  EXPECT_EQ(ranges[1].batch_index, 0);
  // Positions are counted within a batch, so they start again at 0 in the second one.
  EXPECT_EQ(ranges[2].first_vertex, 0);
  EXPECT_EQ(ranges[2].vertex_count, 65530);
  EXPECT_EQ(ranges[2].batch_index, 1);
  EXPECT_EQ(ranges[3].key, 2u);
  EXPECT_EQ(ranges[3].vertex_count, 0);
  EXPECT_EQ(ranges[3].batch_index, 1);
  // x, y, z, value, u, v.
  const std::vector<uint8_t>& v = out[0]->GetVertexData();
  EXPECT_EQ(FloatAt(v, 12), 7.0f);
  // The second vertex starts at byte 24 and has its u at 16. Its x of 1 plus the origin of 1 gives
  // 2 / 256.
  EXPECT_FLOAT_EQ(FloatAt(v, 24 + 16), 2.0f / 256.0f);

  // Inputs that do not match the items pack nothing.
  TileBatchList none;
  // Six items without inputs are refused before the outputs are touched: batch_of_item still has
  // the six entries of the call before.
  PackIndexedPolygonBatches(Pointers(items), {}, parameter, &none, &batch_of_item, &ranges);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(batch_of_item.size(), 6u);

  // Items of no vertices with no batch behind them name none.
  std::vector<std::unique_ptr<StripItem>> empty_items;
  empty_items.push_back(std::make_unique<StripItem>(3, 0.0f, std::vector<uint16_t>{}));
  std::vector<int32_t> empty_batches;
  std::vector<PolygonDrawRange> empty_ranges;
  // The single item opens no batch, so there is none to name and -1 stands for that. Its range is
  // still reported, so code that reads ranges must check batch_index before using it.
  PackIndexedPolygonBatches(Pointers(empty_items), std::vector<IndexedPolygonInput>(1), parameter, &none,
                            &empty_batches, &empty_ranges);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(empty_batches, std::vector<int32_t>{-1});
  ASSERT_EQ(empty_ranges.size(), 1u);
  EXPECT_EQ(empty_ranges[0].batch_index, -1);
}

// A batch of `count` vertices of 4 bytes holding `first` + i, and index
// values `indexes`.
vitrel::SmartPtr<TileBatch> MakeBatch(int32_t count, uint8_t first, std::vector<uint16_t> indexes) {
  // The first byte of every 4-byte vertex is its mark, first + i, and the rest stay zero. After
  // merging, the mark at a vertex's start tells which batch and which vertex the bytes came from.
  auto batch = vitrel::MakeSmart<TileBatch>();
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * 4);
  for (int32_t i = 0; i < count; ++i) bytes[static_cast<size_t>(i) * 4] = static_cast<uint8_t>(first + i);
  // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
  // void.
  EXPECT_TRUE(batch->SetVertexData(4, std::move(bytes), count));
  batch->SetIndexData(std::move(indexes));
  return batch;
}

// Merging takes two passes. AddSizes first sums the bytes of all batches, the caller allocates the
// staging buffers, and MergeInto then copies each batch to the current offset, notes that offset
// in the batch and moves it on.
TEST(TileBatchTest, SizesAndMergeIntoTheTileStagingBuffers) {
  auto a = MakeBatch(3, 10, {0, 1, 2});
  auto b = MakeBatch(2, 20, {1, 0, 1, 1});
  int32_t vertex_bytes = 0;
  int32_t index_bytes = 0;
  // AddSizes adds to what is already there, so the counters must start at 0. The batches give 3 *
  // 4 + 2 * 4 = 20 vertex bytes and 3 * 2 + 4 * 2 = 14 index bytes.
  a->AddSizes(vertex_bytes, index_bytes);
  b->AddSizes(vertex_bytes, index_bytes);
  EXPECT_EQ(vertex_bytes, 20);
  EXPECT_EQ(index_bytes, 14);

  std::vector<uint8_t> vertices(static_cast<size_t>(vertex_bytes));
  std::vector<uint8_t> indexes(static_cast<size_t>(index_bytes));
  ExpansionParameter parameter;
  // Pointer, size in bytes and the offset of the next write. The buffers are exactly as large as
  // the sums, so both offsets must end at the sizes.
  parameter.vertices = {vertices.data(), static_cast<uint32_t>(vertices.size()), 0};
  parameter.indexes = {indexes.data(), static_cast<uint32_t>(indexes.size()), 0};
  EXPECT_TRUE(a->MergeInto(&parameter));
  EXPECT_TRUE(b->MergeInto(&parameter));
  EXPECT_EQ(a->GetVertexOffset(), 0);
  EXPECT_EQ(b->GetVertexOffset(), 12);
  EXPECT_EQ(b->GetIndexOffset(), 6);
  EXPECT_EQ(parameter.vertices.offset, 20u);
  EXPECT_EQ(parameter.indexes.offset, 14u);
  // Byte 8 is the third vertex of the first batch, marked 10 + 2; byte 12 is the first vertex of
  // the second.
  EXPECT_EQ(vertices[8], 12);
  EXPECT_EQ(vertices[12], 20);
  uint16_t value;
  memcpy(&value, indexes.data() + 6, sizeof value);
  // Merging copies a batch's own index values unchanged: they still count from the batch's first
  // vertex and not from the start of the tile's buffer, so a draw has to take the batch's vertex
  // offset into account.
  EXPECT_EQ(value, 1);
  // The batch's copies are freed; its counts stay.
  EXPECT_FALSE(a->HasVertexData());
  EXPECT_FALSE(a->HasIndexData());
  EXPECT_EQ(a->GetVertexCount(), 3);
  EXPECT_FALSE(a->MergeInto(nullptr));
}

// A batch that does not fit is not cut short; none of it is written. The offsets still advance by
// its full size, so they show how much room was needed and the batches after it keep the places
// they would have had.
TEST(TileBatchTest, DataThatWouldPassTheStagingEndIsNotWrittenButOffsetsAdvance) {
  auto big = MakeBatch(5, 1, {0, 1, 2});
  auto next = MakeBatch(1, 9, {0});
  // A fill that differs from the batches' bytes makes even a partial write visible.
  std::vector<uint8_t> vertices(16, 0xEE);
  std::vector<uint8_t> indexes(4, 0xEE);
  ExpansionParameter parameter;
  parameter.vertices = {vertices.data(), 16, 0};
  parameter.indexes = {indexes.data(), 4, 0};
  big->MergeInto(&parameter);
  EXPECT_EQ(vertices, std::vector<uint8_t>(16, 0xEE));
  // 5 * 4 = 20 bytes against a buffer of 16, and 3 * 2 = 6 against 4. The next batch is therefore
  // placed at 20 and 6, beyond both ends.
  EXPECT_EQ(parameter.vertices.offset, 20u);
  EXPECT_EQ(parameter.indexes.offset, 6u);
  next->MergeInto(&parameter);
  EXPECT_EQ(next->GetVertexOffset(), 20);
  EXPECT_EQ(next->GetIndexOffset(), 6);

  // Without staging buffers nothing is written either.
  auto lone = MakeBatch(2, 1, {0, 1});
  ExpansionParameter empty;
  lone->MergeInto(&empty);
  EXPECT_EQ(lone->GetVertexOffset(), 0);
  EXPECT_EQ(empty.vertices.offset, 8u);
  EXPECT_EQ(empty.indexes.offset, 4u);
}

// The vertex count is stored apart from the bytes, so a test can change one of them and make the
// two disagree.
std::unique_ptr<SubBatch> Piece(int32_t count, uint8_t first, std::vector<uint16_t> indexes) {
  auto piece = std::make_unique<SubBatch>();
  piece->vertex_count = count;
  piece->vertices.resize(static_cast<size_t>(count) * 4);
  for (int32_t i = 0; i < count; ++i) piece->vertices[static_cast<size_t>(i) * 4] = static_cast<uint8_t>(first + i);
  piece->indexes = std::move(indexes);
  return piece;
}

// A piece numbers its vertices from 0. When it is merged, its values are raised by the number of
// vertices before it in the batch: 2 for the first piece and 2 + 3 = 5 for the second.
TEST(TileBatchTest, PiecesAreRebasedAndMergedBehindTheBatchsOwnData) {
  auto batch = MakeBatch(2, 50, {0, 1, 1});
  EXPECT_TRUE(batch->AppendIndexBlock(Piece(3, 60, {0, 1, 2})));
  EXPECT_TRUE(batch->AppendIndexBlock(Piece(2, 70, {1, 0})));
  EXPECT_EQ(batch->GetVertexCount(), 7);
  // The count includes the batch's own two vertices, not just those of the pieces.
  EXPECT_EQ(batch->GetAppendedVertices(), 7u);
  EXPECT_EQ(batch->GetIndexCount(), 8);
  EXPECT_EQ(batch->GetSubBatchCount(), 2u);
  // Own data comes first: once pieces are in, it cannot change.
  EXPECT_FALSE(batch->SetVertexData(4, std::vector<uint8_t>(4), 1));
  EXPECT_FALSE(batch->SetIndexData({0}));

  // Refused pieces leave the batch unchanged.
  EXPECT_FALSE(batch->AppendIndexBlock(nullptr));
  // Value 2 would be a third vertex in a piece of two. After the shift it would silently address a
  // vertex of the next piece.
  EXPECT_FALSE(batch->AppendIndexBlock(Piece(2, 0, {0, 2})));
  auto short_piece = Piece(2, 0, {0, 1});
  // The count now says three vertices while there are bytes for two, 8 instead of 12.
  short_piece->vertex_count = 3;
  EXPECT_FALSE(batch->AppendIndexBlock(std::move(short_piece)));
  EXPECT_EQ(batch->GetVertexCount(), 7);

  int32_t vertex_bytes = 4;  // a batch before this one
  int32_t index_bytes = 2;
  batch->AddSizes(vertex_bytes, index_bytes);
  std::vector<uint8_t> vertices(static_cast<size_t>(vertex_bytes));
  // Held as 16-bit values so that they can be compared as a list: 2 bytes from before plus 8
  // values make 18 bytes, or nine entries.
  std::vector<uint16_t> indexes(static_cast<size_t>(index_bytes) / 2);
  ExpansionParameter parameter;
  parameter.vertices = {vertices.data(), static_cast<uint32_t>(vertices.size()), 4};
  parameter.indexes = {reinterpret_cast<uint8_t*>(indexes.data()), static_cast<uint32_t>(index_bytes), 2};
  batch->MergeInto(&parameter);
  EXPECT_EQ(batch->GetVertexOffset(), 4);
  EXPECT_EQ(batch->GetIndexOffset(), 2);
  // The pieces are released once they have been merged, as the batch's own data is.
  EXPECT_EQ(batch->GetSubBatchCount(), 0u);
  EXPECT_EQ(parameter.vertices.offset, static_cast<uint32_t>(vertex_bytes));
  const uint8_t firsts[7] = {50, 51, 60, 61, 62, 70, 71};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(vertices[4 + 4 * i], firsts[i]) << i;
  // The leading 0 is the untouched entry of the batch before. Then come the batch's own 0, 1, 1,
  // the first piece raised by 2 to 2, 3, 4, and the second piece's 1, 0 raised by 5 to 6, 5.
  EXPECT_EQ(indexes, (std::vector<uint16_t>{0, 0, 1, 1, 2, 3, 4, 6, 5}));
  // Every index value addresses the vertex it addressed in its piece.
  EXPECT_EQ(vertices[4 + 4 * indexes[7]], 71);
}

// Appending observes the same limit of 65,535 vertices as the packing above, checked against the
// sum of what is in the batch and what is to come.
TEST(TileBatchTest, AppendStopsAt65535Vertices) {
  TileBatch batch;
  // No vertices yet, but the stride of 4 is set, which is what the pieces' bytes are laid out by.
  ASSERT_TRUE(batch.SetVertexData(4, {}, 0));
  EXPECT_TRUE(batch.CanAppend(65535));
  EXPECT_FALSE(batch.CanAppend(65536));
  EXPECT_FALSE(batch.CanAppend(-1));
  EXPECT_TRUE(batch.AppendIndexBlock(Piece(65000, 0, {64999})));
  EXPECT_TRUE(batch.CanAppend(535));
  // 65000 + 536 = 65536 is one too many. The refused append leaves the count alone, so a piece of
  // 535 still fits afterwards.
  EXPECT_FALSE(batch.CanAppend(536));
  EXPECT_FALSE(batch.AppendIndexBlock(Piece(536, 0, {0})));
  EXPECT_TRUE(batch.AppendIndexBlock(Piece(535, 0, {534})));
  EXPECT_EQ(batch.GetVertexCount(), 65535);
  // The highest index value a batch can hold.
  int32_t vertex_bytes = 0;
  int32_t index_bytes = 0;
  batch.AddSizes(vertex_bytes, index_bytes);
  std::vector<uint8_t> vertices(static_cast<size_t>(vertex_bytes));
  std::vector<uint16_t> indexes(2);
  ExpansionParameter parameter;
  parameter.vertices = {vertices.data(), static_cast<uint32_t>(vertex_bytes), 0};
  parameter.indexes = {reinterpret_cast<uint8_t*>(indexes.data()), 4, 0};
  batch.MergeInto(&parameter);
  // The second piece's 534 is raised by the 65000 vertices before it. The sum, 65534, has to come
  // through the 16-bit type unchanged.
  EXPECT_EQ(indexes[1], 65534);
}

TEST(TileBatchTest, BoundsAndLevelCounts) {
  TileBatch batch;
  EXPECT_EQ(batch.GetBounds(), nullptr);
  batch.ExpandBounds(5.0, 6.0);
  // After a single point the box has no extent and is still reported as null, so callers must
  // expect null even after a first call.
  EXPECT_EQ(batch.GetBounds(), nullptr);
  batch.ExpandBounds(-1.0, 9.0);
  const BatchRect* rect = batch.GetBounds();
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->min_x, -1.0);
  EXPECT_EQ(rect->max_y, 9.0);

  // The counts are 1 and powers of ten, so each sum below shows which levels went into it.
  batch.AddLevelCount(0, 1);
  batch.AddLevelCount(3, 10);
  batch.AddLevelCount(5, 100);
  batch.AddLevelCount(5, 100);
  batch.AddLevelCount(9, 1000);
  // Levels 3 and 5, the latter added twice: 10 + 100 + 100. Level 0 is not part of it.
  EXPECT_EQ(batch.CountUpToLevel(5), 210);
  // Level 9 gives 1000, and level 0 adds its 1 here: what is counted under level 0 falls on the
  // upper side whatever level is asked for. For any level the two sums therefore make up the total
  // of 1211.
  EXPECT_EQ(batch.CountAboveLevel(5), 1001);
  EXPECT_EQ(batch.CountUpToLevel(0), 0);
  EXPECT_EQ(batch.CountAboveLevel(0), 1211);
}

TEST(LayoutRuleBaseTest, FreshBatchAndChildren) {
  // Counts its own destruction through a pointer to the test's counter, which is declared outside
  // the block below and so outlives the children.
  struct Child : LayoutRuleChild {
    explicit Child(int* deleted) : deleted_(deleted) {}
    ~Child() override { ++*deleted_; }
    int* deleted_;
  };
  int deleted = 0;
  {
    auto rule = vitrel::MakeSmart<LayoutRuleBase>();
    EXPECT_EQ(rule->GetKind(), -1);
    EXPECT_TRUE(rule->IsBatch());
    EXPECT_EQ(rule->GetStyleRule(), nullptr);
    EXPECT_EQ(rule->GetVertexCount(), 0);
    // Two vertices of 12 bytes need 24, and one byte is missing. A negative stride is refused as
    // well.
    EXPECT_FALSE(rule->SetVertexData(12, std::vector<uint8_t>(23), 2));
    EXPECT_FALSE(rule->SetVertexData(-1, {}, 0));
    // The rule takes over ownership of the child. A null child is ignored and not counted.
    rule->AddChild(std::make_unique<Child>(&deleted));
    rule->AddChild(std::make_unique<Child>(&deleted));
    rule->AddChild(nullptr);
    EXPECT_EQ(rule->GetChildCount(), 2u);
    // The bounding box starts empty.
    EXPECT_GT(rule->Box().minimum.x, rule->Box().maximum.x);
  }
  // The block's end drops the only reference to the rule, and the rule deletes both children with
  // it.
  EXPECT_EQ(deleted, 2);
}

}  // namespace
}  // namespace maco
