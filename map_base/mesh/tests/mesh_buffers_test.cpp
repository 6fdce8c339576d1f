// Point arrays, meshes under construction, value lists and vertex batches:
// growth, the vertex layouts the appenders write, index arithmetic and the
// concatenation of line meshes into a batch.
#include <string.h>

#include <vector>

#include "gtest/gtest.h"
#include "map_base/mesh/color_argb.h"
#include "map_base/mesh/mesh_builder_base.h"
#include "map_base/mesh/mesh_index_array.h"
#include "map_base/mesh/mesh_vertex_array.h"
#include "map_base/mesh/u32_list.h"
#include "map_base/mesh/vertex_batch_buffer.h"

namespace maco {
namespace {

// Copies out one vertex as floats, taking `size` as the distance between vertices as well as the
// length to read: vertex 2 of size 32 starts at byte 64 and gives 8 floats. `size` must be a
// multiple of 4, because the vector holds only whole floats while memcpy copies all `size` bytes.
std::vector<float> VertexFloats(const MeshIndexArray& mesh, int32_t vertex, int32_t size) {
  std::vector<float> out(static_cast<size_t>(size) / sizeof(float));
  memcpy(out.data(), mesh.vertices + static_cast<size_t>(vertex) * size, static_cast<size_t>(size));
  return out;
}

// Reinterprets the bit pattern through memcpy, since reading a uint32_t through a float pointer
// would break the aliasing rules.
float Bits(uint32_t raw) {
  float f;
  memcpy(&f, &raw, sizeof f);
  return f;
}

TEST(MeshVertexArrayTest, InitPushGrowAndRelease) {
  MeshVertexArray points;
  points.init();
  EXPECT_EQ(points.capacity, 16);
  // The 17th push is the first one past the initial 16 places, so exactly one doubling to 32 is
  // expected.
  for (int i = 0; i < 17; ++i) points.push(static_cast<float>(i), 1.0f, 2.0f);
  EXPECT_EQ(points.count, 17);
  EXPECT_EQ(points.capacity, 32);
  EXPECT_EQ(points.points[16].x, 16.0f);
  EXPECT_EQ(points.points[3].z, 2.0f);
  points.push2D(7.0f, 8.0f);
  EXPECT_EQ(points.points[17].z, 0.0f);

  // init on a used array frees what it held (the leak check would see it).
  points.init(4);
  EXPECT_EQ(points.count, 0);
  EXPECT_EQ(points.capacity, 4);
  // An array without room (released, or made with none) still takes points.
  points.release();
  points.push(1.0f, 2.0f, 3.0f);
  EXPECT_EQ(points.count, 1);
  EXPECT_EQ(points.capacity, 16);
  MeshVertexArray empty;
  empty.init(0);
  empty.push2D(5.0f, 6.0f);
  EXPECT_EQ(empty.points[0].y, 6.0f);
}

// The new vertex capacity is the old capacity plus the vertex count plus 16: an empty mesh gets 0
// + 0 + 16 = 16, and a full one of 16 gets 16 + 16 + 16 = 48. The byte capacity follows from the
// vertex size, here 48 x 32 = 1536.
TEST(MeshIndexArrayTest, VertexStorageGrowsBySixteenPlusCountAndCapacity) {
  MeshIndexArray mesh;
  EXPECT_EQ(mesh.vertices, nullptr);
  EXPECT_EQ(mesh.index_capacity, 96);
  mesh.reserveVertex(32);
  EXPECT_EQ(mesh.vertex_capacity, 16);
  EXPECT_EQ(mesh.vertex_byte_capacity, 512);
  const vitrel::Vector2f uv{0.5f, 0.25f};
  for (int i = 0; i < 16; ++i) mesh.addVertex32({static_cast<float>(i), 0, 0}, uv, {0, 0, 0});
  EXPECT_EQ(mesh.vertex_capacity, 16);
  mesh.addVertex32({16, 0, 0}, uv, {0, 0, 0});
  EXPECT_EQ(mesh.vertex_capacity, 48);
  EXPECT_EQ(mesh.vertex_byte_capacity, 1536);
  // Growth keeps the vertices already written.
  for (int i = 0; i < 17; ++i) EXPECT_EQ(VertexFloats(mesh, i, 32)[0], static_cast<float>(i));
  // Byte capacity rounds up to a multiple of 4.
  MeshIndexArray odd;
  odd.reserveVertex(13);
  EXPECT_EQ(odd.vertex_byte_capacity, 208);
  // Marks the storage as full without writing vertices, so that the next reserve has to grow.
  odd.vertex_count = 16;
  odd.reserveVertex(13);
  EXPECT_EQ(odd.vertex_capacity, 48);
  EXPECT_EQ(odd.vertex_byte_capacity, 624);
}

// Room has to be checked in bytes and not only in vertices. The 12-byte vertex reserves 16 x 12 =
// 192 bytes, yet the third vertex, at 68 bytes each, already ends at byte 204 while the vertex
// capacity of 16 is far from used up.
TEST(MeshIndexArrayTest, VerticesOfSeveralSizesWithoutAStrideStayInsideTheStorage) {
  MeshIndexArray mesh;
  mesh.addVertex12({1, 2, 3});
  for (int i = 0; i < 20; ++i) mesh.addVertex68({0, 0, 0}, {0, 0}, {0, 0, 0}, 0, 0, i);
  EXPECT_EQ(mesh.vertex_count, 21);
  EXPECT_GE(mesh.vertex_byte_capacity, 21 * 68);
  // Float 16 is the last of the 17 in a 68-byte vertex and holds the loop value. Finding 19 there
  // shows that a vertex is placed at its number times its own size, whatever the size of the first
  // one was.
  EXPECT_EQ(VertexFloats(mesh, 20, 68)[16], 19.0f);
}

TEST(MeshIndexArrayDeathTest, AVertexOfAnotherSizeInAFixedStrideMeshStops) {
  MeshIndexArray mesh;
  mesh.vertex_stride = 32;
  mesh.addVertex32({0, 0, 0}, {0, 0}, {0, 0, 0});
  // A non-zero stride fixes the vertex size, and the mismatch already stops the program while room
  // is reserved, before vertex bytes are written. EXPECT_DEATH runs the statement in a child
  // process and matches the text against its error output.
  EXPECT_DEATH(mesh.reserveVertex(24), "vertex of 24 bytes in a mesh of 32-byte vertices");
}

TEST(MeshIndexArrayTest, AppendersWriteTheirLayouts) {
  const vitrel::Vector3f p{1, 2, 3};
  const vitrel::Vector2f uv{4, 5};
  const vitrel::Vector3f e{6, 7, 8};
  const float c = 0.00392f;
  struct Case {
    const char* name;
    int32_t size;
    // A plain function pointer suffices because the lambdas in the table capture nothing; they all
    // take the same four arguments and ignore those their layout lacks.
    void (*append)(MeshIndexArray&, const vitrel::Vector3f&, const vitrel::Vector2f&, const vitrel::Vector3f&);
    std::vector<float> expected;
  };
  // Rows differ in how they treat integers. The tag is stored as raw bits, so 0x3F800000 reads
  // back as 1.0, while 70000 is converted to the float 70000. The rgba row splits 0x11223344 from
  // the low byte up into unscaled 0x44, 0x33, 0x22, 0x11. The colour rows read ARGB and write red,
  // green, blue, alpha, each times c: 0xFF0A141E gives 10c, 20c, 30c, 255c.
  const Case cases[] = {
      {"12", 12, [](MeshIndexArray& m, auto& p, auto&, auto&) { m.addVertex12(p); }, {1, 2, 3}},
      {"20", 20, [](MeshIndexArray& m, auto& p, auto& uv, auto&) { m.addVertex20(p, uv); }, {1, 2, 3, 4, 5}},
      {"24", 24, [](MeshIndexArray& m, auto& p, auto& uv, auto& e) { m.addVertex24(p, uv, e); }, {1, 2, 6, 7, 4, 5}},
      {"32",
       32,
       [](MeshIndexArray& m, auto& p, auto& uv, auto& e) { m.addVertex32(p, uv, e); },
       {1, 2, 3, 6, 7, 8, 4, 5}},
      {"36 distance",
       36,
       [](MeshIndexArray& m, auto& p, auto& uv, auto& e) { m.addVertex36Distance(p, uv, e, -12); },
       {1, 2, 3, 6, 7, 8, 4, 5, -12}},
      {"36 scalar",
       36,
       [](MeshIndexArray& m, auto& p, auto& uv, auto& e) { m.addVertex36Scalar(p, uv, e, 0.75f); },
       {1, 2, 3, 6, 7, 8, 4, 5, 0.75f}},
      {"36 tag",
       36,
       [](MeshIndexArray& m, auto& p, auto& uv, auto& e) { m.addVertex36Tag(p, uv, e, 0x3F800000); },
       {1, 2, 3, 6, 7, 8, 4, 5, 1.0f}},
      {"36 rgba",
       36,
       [](MeshIndexArray& m, auto& p, auto& uv, auto&) { m.addVertex36Rgba(p, uv, 0x11223344u); },
       {1, 2, 3, 4, 5, 0x44, 0x33, 0x22, 0x11}},
      {"40",
       40,
       [](MeshIndexArray& m, auto& p, auto& uv, auto& e) { m.addVertex40(p, uv, e, 9u, -9); },
       {1, 2, 3, 6, 7, 8, 4, 5, 9, -9}},
      {"64 colours",
       64,
       [](MeshIndexArray& m, auto& p, auto& uv, auto& e) { m.addVertex64Colors(p, uv, e, 0xFF0A141Eu, 0x80000000u); },
       {1, 2, 3, 6, 7, 8, 4, 5, 10 * c, 20 * c, 30 * c, 255 * c, 0, 0, 0, 128 * c}},
      {"64 params",
       64,
       [](MeshIndexArray& m, auto& p, auto& uv, auto& e) {
         // Bit patterns of the floats 1, 2, 0, 3 and, below, 4, 0, 0, -1. They must arrive
         // unconverted: as a number, 0x3F800000 would become 1065353216.
         const uint32_t a[4] = {0x3F800000u, 0x40000000u, 0, 0x40400000u};
         const uint32_t b[4] = {0x40800000u, 0, 0, 0xBF800000u};
         m.addVertex64Params(p, uv, e, a, b);
       },
       {1, 2, 3, 6, 7, 8, 4, 5, 1, 2, 0, 3, 4, 0, 0, -1}},
      {"68",
       68,
       [](MeshIndexArray& m, auto& p, auto& uv, auto& e) { m.addVertex68(p, uv, e, 0x01000000u, 0x00000001u, 70000); },
       {1, 2, 3, 6, 7, 8, 4, 5, 0, 0, 0, c, 0, 0, c, 0, 70000}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    MeshIndexArray mesh;
    mesh.vertex_stride = test.size;
    test.append(mesh, p, uv, e);
    // The second, identical vertex is the one compared, so a wrong distance between vertices shows
    // up as well as a wrong field order.
    test.append(mesh, p, uv, e);
    ASSERT_EQ(mesh.vertex_count, 2);
    // Checks the table itself: a row with a missing or extra value fails here.
    EXPECT_EQ(test.expected.size() * sizeof(float), static_cast<size_t>(test.size));
    // Vector equality compares the floats exactly, which is why the table spells colours as
    // products with c and not as rounded decimals.
    EXPECT_EQ(VertexFloats(mesh, 1, test.size), test.expected);
  }
  EXPECT_EQ(Bits(0x3F800000u), 1.0f);
}

// addIndex adds only the base, 1 + 100 = 101; the other appenders add the group offset too, 1 +
// 100 + 10 = 111. The quad's last value becomes 3 + 110 = 113 and the join's last 4 + 110 = 114.
TEST(MeshIndexArrayTest, IndexValuesTakeBaseAndGroupOffsetAndKeepTheirLow16Bits) {
  MeshIndexArray mesh;
  mesh.index_base = 100;
  mesh.group_offset = 10;
  mesh.addIndex(1);
  mesh.addIndexWithOffset(1);
  const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
  mesh.addQuadIndexes(quad);
  const uint16_t join[9] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
  mesh.addJoinIndexes(join);
  ASSERT_EQ(mesh.index_count, 17);
  EXPECT_EQ(mesh.indexes[0], 101);
  EXPECT_EQ(mesh.indexes[1], 111);
  EXPECT_EQ(mesh.indexes[2 + 5], 113);
  EXPECT_EQ(mesh.indexes[8 + 8], 114);

  // Sums past 65535 wrap: 3 + 65535 = 65538 leaves 2, and 0 + 65535 + 2 = 65537 leaves 1. The list
  // value gives 65535 + 65535 + 2 = 131072, which leaves 0; without the group offset it would be
  // 65534.
  mesh.index_base = 65535;
  mesh.group_offset = 2;
  mesh.addIndex(3);
  mesh.addIndexWithOffset(0);
  const uint16_t wide[1] = {65535};
  mesh.addIndexList(wide, 1);
  EXPECT_EQ(mesh.indexes[17], 2);
  EXPECT_EQ(mesh.indexes[18], 1);
  EXPECT_EQ(mesh.indexes[19], 0);
}

TEST(MeshIndexArrayTest, IndexStorageGrowth) {
  MeshIndexArray mesh;
  for (int i = 0; i < 96; ++i) mesh.addIndex(i);
  EXPECT_EQ(mesh.index_capacity, 96);
  mesh.addIndex(96);
  EXPECT_EQ(mesh.index_capacity, 192);
  for (int i = 0; i < 97; ++i) ASSERT_EQ(mesh.indexes[i], i);

  // Nothing for n <= 0, not even growth.
  const uint16_t list[200] = {};
  mesh.addIndexList(list, 0);
  mesh.addIndexList(list, -5);
  mesh.reserveIndexRoom(-1);
  EXPECT_EQ(mesh.index_count, 97);
  EXPECT_EQ(mesh.index_capacity, 192);
  // Twice the capacity, or exactly what is needed when that is more.
  mesh.addIndexList(list, 100);
  // 97 + 100 = 197 values no longer fit into 192, and doubling to 384 is enough.
  EXPECT_EQ(mesh.index_capacity, 384);
  // Reserving leaves the count at 197, so 697 places are needed and the doubled 768 covers them.
  // The next call needs 197 + 2000 = 2197, more than twice 768, and gets exactly that.
  mesh.reserveIndexRoom(500);
  EXPECT_EQ(mesh.index_capacity, 768);
  mesh.reserveIndexRoom(2000);
  EXPECT_EQ(mesh.index_capacity, 2197);
  // A released mesh still takes index values.
  mesh.release();
  mesh.addIndex(5);
  EXPECT_EQ(mesh.index_capacity, 96);
  EXPECT_EQ(mesh.indexes[0], 5);
  mesh.init();
  EXPECT_EQ(mesh.index_count, 0);
  EXPECT_EQ(mesh.index_base, 0);
}

TEST(U32ListTest, PushDoublesAndAppendGrowsToTheExactCount) {
  U32List list;
  EXPECT_EQ(list.capacity, 32);
  for (uint32_t i = 0; i < 33; ++i) list.push(i);
  EXPECT_EQ(list.capacity, 64);
  U32List other;
  for (uint32_t i = 0; i < 40; ++i) other.push(1000 + i);
  // 33 + 40 = 73 values exceed the capacity of 64. Unlike push, append does not double to 128 but
  // takes exactly 73.
  list.append(other);
  EXPECT_EQ(list.count, 73);
  EXPECT_EQ(list.capacity, 73);
  EXPECT_EQ(list.values[33], 1000u);
  EXPECT_EQ(list.values[72], 1039u);
  // Appending a list to itself reads its values from the grown block.
  list.append(list);
  // The second half repeats the first: value 73 equals value 0, and value 145 equals value 72,
  // which is 1039.
  EXPECT_EQ(list.count, 146);
  EXPECT_EQ(list.values[73], 0u);
  EXPECT_EQ(list.values[145], 1039u);
}

TEST(ColorArgbTest, BytesScaleBy0_00392) {
  float rgba[4];
  // Read as ARGB, the input has alpha 0x80, red 0xFF, green 0 and blue 0x33, and the output puts
  // alpha last. A full byte gives 255 x 0.00392 = 0.9996, slightly below 1.
  veld::ColorARGBToFloat4(0x80FF0033u, rgba);
  EXPECT_FLOAT_EQ(rgba[0], 255 * 0.00392f);
  EXPECT_FLOAT_EQ(rgba[1], 0.0f);
  EXPECT_FLOAT_EQ(rgba[2], 0x33 * 0.00392f);
  EXPECT_FLOAT_EQ(rgba[3], 128 * 0.00392f);
}

// A line built for the batch: `count` vertices of layout 2 whose x is
// first_x + i, and index values over them with the batch's vertex count as
// index base.
void BuildLine(MeshBuilderBase& builder, const VertexBatchBuffer& batch, int count, float first_x) {
  MeshIndexArray& mesh = builder.GetMesh();
  mesh.init();
  // Has to follow init, which sets the base back to 0, and must be read after the previous line
  // was copied; otherwise the new indexes would address that line's vertices.
  mesh.index_base = batch.GetVertexCount();
  for (int i = 0; i < count; ++i) mesh.addVertex32({first_x + i, 0, 0}, {0, 0}, {0, 0, 0});
  // Adds one triangle for each vertex that has two successors, so 40 vertices give 38 triangles or
  // 114 index values, and 30 vertices give 84.
  for (int i = 0; i + 2 < count; ++i) {
    mesh.addIndex(i);
    mesh.addIndex(i + 1);
    mesh.addIndex(i + 2);
  }
}

TEST(VertexBatchBufferTest, LayoutTable) {
  // Position is the layout id. Ids 4 and 5 share 36 bytes, so a size alone does not identify a
  // layout; ids outside 0 to 6 yield 0.
  const int32_t sizes[] = {24, 28, 32, 64, 36, 36, 44};
  for (int32_t id = 0; id < 7; ++id) EXPECT_EQ(VertexBatchBuffer::VertexSizeOf(id), sizes[id]) << id;
  EXPECT_EQ(VertexBatchBuffer::VertexSizeOf(7), 0);
  EXPECT_EQ(VertexBatchBuffer::VertexSizeOf(-1), 0);
}

TEST(VertexBatchBufferTest, LinesAreConcatenatedAndStorageGrowsToPowersOfTwo) {
  VertexBatchBuffer batch(kVertexLayout3dExtrusionUv, 1000);
  EXPECT_EQ(batch.GetIndexByteCapacity(), 384);
  MeshBuilderBase builder;
  builder.SetVertexLayoutId(kVertexLayout3dExtrusionUv);
  BuildLine(builder, batch, 40, 0.0f);
  batch.CopyFrom(&builder);
  // 32 x (40 + 1) = 1312 bytes needed.
  EXPECT_EQ(batch.GetVertexByteCapacity(), 2048);
  EXPECT_EQ(batch.GetVertexCount(), 40);
  EXPECT_EQ(batch.GetVertexBytesUsed(), 1280);
  EXPECT_EQ(batch.GetIndexCount(), 114);
  // 114 x 2 + 2 = 230 bytes still fit into the initial 384.
  EXPECT_EQ(batch.GetIndexByteCapacity(), 384);

  BuildLine(builder, batch, 30, 100.0f);
  batch.CopyFrom(&builder);
  EXPECT_EQ(batch.GetVertexCount(), 70);
  // (114 + 84) x 2 + 2 = 398 index bytes.
  EXPECT_EQ(batch.GetIndexByteCapacity(), 512);
  // 32 x (70 + 1) = 2272 bytes are needed, one vertex more than is stored, and the next power of
  // two is 4096.
  EXPECT_EQ(batch.GetVertexByteCapacity(), 4096);
  // The second line's index values address its own vertices in the batch.
  const uint16_t* indexes = batch.GetIndexes();
  EXPECT_EQ(indexes[114], 40);
  float x;
  memcpy(&x, batch.GetVertices() + indexes[114] * 32, sizeof x);
  EXPECT_EQ(x, 100.0f);
  // Vertex 39 is the last of the first line; its x shows that growing for the second line kept the
  // earlier bytes.
  memcpy(&x, batch.GetVertices() + 39 * 32, sizeof x);
  EXPECT_EQ(x, 39.0f);

  // Starts at -1 so that a call which never writes the size is noticed.
  int32_t bytes = -1;
  std::unique_ptr<uint8_t[]> vertices = batch.CopyVertexBytes(&bytes);
  ASSERT_NE(vertices, nullptr);
  // The copy covers the bytes in use, 2240, and not the capacity of 4096.
  EXPECT_EQ(bytes, 70 * 32);
  EXPECT_EQ(memcmp(vertices.get(), batch.GetVertices(), 70 * 32), 0);
  std::unique_ptr<uint8_t[]> index_bytes = batch.CopyIndexBytes(&bytes);
  ASSERT_NE(index_bytes, nullptr);
  EXPECT_EQ(bytes, 198 * 2);
  EXPECT_EQ(memcmp(index_bytes.get(), indexes, 198 * 2), 0);
}

TEST(VertexBatchBufferTest, MeshesItCannotTakeLeaveItUnchanged) {
  VertexBatchBuffer batch(kVertexLayout3dExtrusionUv, 64);
  MeshBuilderBase other_layout;
  other_layout.SetVertexLayoutId(kVertexLayoutPositionExtrusionUv);
  other_layout.GetMesh().addVertex24({0, 0, 0}, {0, 0}, {0, 0, 0});
  MeshBuilderBase empty;
  empty.SetVertexLayoutId(kVertexLayout3dExtrusionUv);
  // A builder of layout 0 (24 bytes) that wrote 20-byte vertices holds fewer
  // bytes than its vertex count at the layout's size.
  VertexBatchBuffer batch24(kVertexLayoutPositionExtrusionUv, 64);
  MeshBuilderBase short_vertices;
  // Sixteen vertices fill the first reservation exactly, 16 x 20 = 320 bytes, while layout 0 would
  // read 16 x 24 = 384.
  for (int i = 0; i < 16; ++i) short_vertices.GetMesh().addVertex20({0, 0, 0}, {0, 0});
  MeshBuilderBase fixed_other_stride;
  fixed_other_stride.GetMesh().vertex_stride = 20;
  // With 32 vertices the storage has grown to 48 x 20 = 960 bytes, more than the 32 x 24 = 768
  // that layout 0 asks for. Comparing against the capacity would therefore let this mesh through;
  // its stride of 20 has to rule it out.
  for (int i = 0; i < 32; ++i) fixed_other_stride.GetMesh().addVertex20({0, 0, 0}, {0, 0});

  batch.CopyFrom(nullptr);
  batch.CopyFrom(&other_layout);
  batch.CopyFrom(&empty);
  batch24.CopyFrom(&short_vertices);
  batch24.CopyFrom(&fixed_other_stride);
  for (const VertexBatchBuffer* b : {&batch, &batch24}) {
    EXPECT_EQ(b->GetVertexCount(), 0);
    EXPECT_EQ(b->GetIndexCount(), 0);
    // The capacity is still the 64 bytes given at construction, so a refused mesh does not even
    // cause growth.
    EXPECT_EQ(b->GetVertexByteCapacity(), 64);
    int32_t bytes = -1;
    EXPECT_EQ(b->CopyVertexBytes(&bytes), nullptr);
    // An empty batch returns null and still writes the size, turning the -1 into 0.
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(b->CopyIndexBytes(&bytes), nullptr);
    EXPECT_EQ(bytes, 0);
  }

  // A batch of an unknown layout accepts nothing.
  VertexBatchBuffer unknown(7, 64);
  MeshBuilderBase seven;
  // The builder carries the same id as the batch and holds a real vertex, so neither a layout
  // mismatch nor an empty mesh explains the refusal; the vertex size of 0 for id 7 does.
  seven.SetVertexLayoutId(7);
  seven.GetMesh().addVertex32({0, 0, 0}, {0, 0}, {0, 0, 0});
  unknown.CopyFrom(&seven);
  EXPECT_EQ(unknown.GetVertexSize(), 0);
  EXPECT_EQ(unknown.GetVertexCount(), 0);
}

}  // namespace
}  // namespace maco
