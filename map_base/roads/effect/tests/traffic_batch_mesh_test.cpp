/*
 * Runs the traffic batch mesh, its band and style helpers, and the traffic layer inputs against
 * small hand-made values. The mesh tests build parts through TakeTrafficPart, write them into byte
 * vectors that stand in for the GPU buffers, and then read back offsets, bytes and planned items.
 * Sizes come first, because they set how large the vectors are, and items are planned after the
 * write, because they use the offsets it stores. The layer input tests start a framework to read
 * its state, and compare band texels byte by byte.
 */
#include "map_base/roads/effect/traffic_batch_mesh.h"

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "map_base/roads/effect/traffic_layer_inputs.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace maco {
namespace {

// Receives the mesh's writes in two vectors of fixed size. It keeps no position itself:
// WriteBuffers passes in the offset and advances it after a successful write, so a refused write
// leaves both the bytes and the offset unchanged.
class VectorWriter : public TrafficBufferWriter {
 public:
  VectorWriter(size_t vertex_bytes, size_t index_bytes) : vertices(vertex_bytes), indexes(index_bytes) {}
  bool WriteVertices(uint32_t offset, const void* data, uint32_t count) override {
    return Write(&vertices, offset, data, count);
  }
  bool WriteIndexes(uint32_t offset, const void* data, uint32_t count) override {
    return Write(&indexes, offset, data, count);
  }
  std::vector<uint8_t> vertices;
  std::vector<uint8_t> indexes;

 private:
  static bool Write(std::vector<uint8_t>* to, uint32_t offset, const void* data, uint32_t count) {
    // The sum is taken in 64 bits, so an offset near the 32-bit limit cannot wrap around and pass
    // the size test.
    if (uint64_t{offset} + count > to->size()) return false;
    memcpy(to->data() + offset, data, count);
    return true;
  }
};

// Builds a part the way a builder hands it over: fill a result, then move it into the part. A
// count of zero leaves its array null, which makes the part one that WriteBuffers skips.
std::unique_ptr<TrafficPart> MakePart(uint32_t vertices, uint32_t indexes, uint8_t fill) {
  TrafficBuildResult result;
  result.vertex_count = vertices;
  result.index_count = indexes;
  if (vertices) {
    // WriteBuffers reads vertex_count times kTrafficVertexBytes from this array, so the 36 here
    // has to agree with that constant.
    result.vertices.reset(new uint8_t[vertices * 36]);
    memset(result.vertices.get(), fill, vertices * 36);
  }
  if (indexes) {
    result.indexes.reset(new uint16_t[indexes]);
    for (uint32_t i = 0; i < indexes; ++i) result.indexes[i] = static_cast<uint16_t>(i);
  }
  auto part = TakeTrafficPart(&result);
  // The move must leave the result empty, with its counts reset along with its arrays.
  EXPECT_EQ(result.vertex_count, 0u);
  EXPECT_FALSE(result.vertices);
  return part;
}

// In the first case b = 8 is the unit, so r = 4 / 8 * 0.125 = 0.0625. The gap is then 0.75 -
// 0.0625 = 0.6875 and the width 4 * 0.3125 / 0.0625 * 0.5 = 10.
TEST(TrafficBandTest, BandWidthRule) {
  struct Case {
    int32_t band;
    float a, b, width, gap, band_value;
    bool ok;
  } cases[] = {
      {2, 4, 8, 10.0f, 0.6875f, 0.3125f, true},
      {6, 8, 8, 12.0f, 0.625f, 0.0625f, true},
      {1, 4, 0, 6.0f, 0.625f, 0.1875f, true},  // b <= 0: unit a
      {7, 4, -2, 6.0f, 0.625f, 0.0f, true},    // no band value
      {1, 48, 8, 32.0f, 0.0f, 0.1875f, true},  // r capped at 0.75
      {1, 0, 0, 0, 0, 0, false},               // no divisor
      {1, -4, 8, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    // Starting from -1 shows that a refused case still writes 0 to the width.
    float width = -1;
    TrafficSegmentValues seg;
    EXPECT_EQ(TrafficBandWidth(c.band, c.a, c.b, &width, &seg), c.ok) << c.a << "/" << c.b;
    EXPECT_FLOAT_EQ(width, c.width) << c.a << "/" << c.b;
    // The segment is written only on success, so its fields are not read for refused cases.
    if (c.ok) {
      EXPECT_FLOAT_EQ(seg.gap, c.gap);
      EXPECT_FLOAT_EQ(seg.band, c.band_value);
      EXPECT_FLOAT_EQ(seg.one, 1.0f);
    }
  }
}

TEST(TrafficBandTest, StyleKeyMatches) {
  TrafficStyleEntry entry;
  entry.words[2] = 20;
  entry.words[3] = 30;
  entry.words[4] = 40;
  const TrafficStyleKey key = TrafficStyleKey::Make(entry, 1, 0.5f, 2.0f);
  EXPECT_EQ(key.marker, 16);
  EXPECT_TRUE(key.Matches(&entry, 1, 0.5f, 2.0f));
  EXPECT_FALSE(key.Matches(nullptr, 1, 0.5f, 2.0f));
  EXPECT_FALSE(key.Matches(&entry, 0, 0.5f, 2.0f));
  // A difference of 0.0001 is already beyond the tolerance for the float values.
  EXPECT_FALSE(key.Matches(&entry, 1, 0.5001f, 2.0f));
  TrafficStyleEntry other = entry;
  other.words[4] = 41;
  EXPECT_FALSE(key.Matches(&other, 1, 0.5f, 2.0f));
  other = entry;
  other.words[0] = 99;  // words outside the key do not matter
  EXPECT_TRUE(key.Matches(&other, 1, 0.5f, 2.0f));
}

TEST(TrafficBatchMeshTest, SizesWritesAndItems) {
  TrafficBatchMesh mesh;
  mesh.AddPart(MakePart(4, 6, 0x11));
  mesh.AddPart(MakePart(3, 0, 0x22));  // no indexes: skipped
  mesh.AddPart(MakePart(5, 9, 0x33));
  uint64_t vertex_bytes = 0, index_bytes = 0;
  mesh.AddSizes(&vertex_bytes, &index_bytes);
  // The sizes count all three parts, 4 + 3 + 5 vertices, although the middle one is never written.
  // The buffers are therefore a little larger than what ends up in them.
  EXPECT_EQ(vertex_bytes, 12u * 36);
  EXPECT_EQ(index_bytes, 15u * 2);

  VectorWriter writer(vertex_bytes, index_bytes);
  ASSERT_TRUE(mesh.WriteBuffers(&writer));
  // Only the first and third parts advance the offset: 4 + 5 = 9 vertices.
  EXPECT_EQ(writer.vertex_offset, 9u * 36);
  EXPECT_EQ(writer.index_offset, 15u * 2);
  // The third part follows the first directly, since the skipped part takes no room: 4 vertices of
  // 36 bytes and 6 indexes of 2 bytes precede it.
  EXPECT_EQ(mesh.Parts()[2]->vertex_byte_offset, 4u * 36);
  EXPECT_EQ(mesh.Parts()[2]->index_byte_offset, 12u);
  EXPECT_EQ(writer.vertices[4 * 36], 0x33);
  EXPECT_FALSE(mesh.Parts()[0]->vertices);
  EXPECT_TRUE(mesh.Parts()[1]->vertices);  // not written, kept

  mesh.SetOrder(77);
  TrafficBuildInput input;
  input.engine_float2 = 2;
  input.scheme = 3;
  input.grid_key = 0xABC;
  input.layout_flags = 0x7;
  input.pass_kind = 0x12;
  EXPECT_TRUE(mesh.PlanItems(input).empty());  // no texture, no buffer
  input.has_texture = true;
  input.has_parameter_buffer = true;
  const std::vector<TrafficItemPlan> items = mesh.PlanItems(input);
  ASSERT_EQ(items.size(), 2u);
  // Layout flags 0x7 shifted by 4 give 0x70, which the mask cuts to 0x30; the pass bits add 0x2.
  EXPECT_EQ(items[0].flags, 0x32);
  // The factor 2 is the part's place in the mesh, not the item's place in the plan, so a skipped
  // part leaves a hole in the numbering.
  EXPECT_EQ(items[1].flags, 2 * 64 + (((0x7 << 4) & 0x3F) | 0x2));
  // The first index is the byte offset 12 divided by 2 bytes per index.
  EXPECT_EQ(items[1].first, 6);
  EXPECT_EQ(items[1].count, 9);
  EXPECT_EQ(items[1].stream_offsets[3], 4 * 36 + 32);
  // The line scale 2 divided by the mesh's initial reference width of 1.
  EXPECT_FLOAT_EQ(items[1].width, 2.0f);
  EXPECT_EQ(items[1].order, 77u);
  EXPECT_EQ(items[1].key, 0xABCu);
}

// The 4 vertices need 144 bytes and the writer has 10, so the first write is refused before the
// part gives up its array.
TEST(TrafficBatchMeshTest, AFailedWriteKeepsThePartData) {
  TrafficBatchMesh mesh;
  mesh.AddPart(MakePart(4, 6, 0x11));
  VectorWriter writer(10, 100);  // too small for the vertices
  EXPECT_FALSE(mesh.WriteBuffers(&writer));
  EXPECT_TRUE(mesh.Parts()[0]->vertices);
  EXPECT_EQ(writer.vertex_offset, 0u);
}

// The calls build on each other, because NeedsRebuild remembers the style it was last given.
// Styles are told apart by address alone, which is why two equal ints count as different.
TEST(TrafficBatchMeshTest, RebuildOnStyleChangeDataChangeOrEmptyCache) {
  TrafficBatchMesh mesh;
  int style_a = 0, style_b = 0;
  EXPECT_TRUE(mesh.NeedsRebuild(&style_a, false, false));  // first style
  EXPECT_FALSE(mesh.NeedsRebuild(&style_a, false, false));
  EXPECT_TRUE(mesh.NeedsRebuild(&style_a, true, false));
  EXPECT_TRUE(mesh.NeedsRebuild(&style_a, false, true));
  EXPECT_TRUE(mesh.NeedsRebuild(&style_b, false, false));
  EXPECT_FALSE(mesh.NeedsRebuild(&style_b, false, false));
  EXPECT_TRUE(mesh.BoxEmpty());
  mesh.ExtendBox(1, 2);
  EXPECT_FALSE(mesh.BoxEmpty());
}

// What a traffic layer hands the mesh: the line scale, the scheme, the
// record's layout flags, the pass kind and the data's grid key.
TEST(TrafficLayerInputsTest, BuildInputsComeFromTheFrameworkAndTheLayoutFields) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  // The values set here and below all differ, so two fields read the wrong way round would fail an
  // expectation.
  framework.GetStateMachine()->SetupFloat(kFloatParamLineScale, 3.5f);
  framework.GetStateMachine()->SetupInt(kIntStateTrafficScheme, 12);
  TileBatchRecord record;
  record.layout_flags = 5;
  EffectLayoutFields fields;
  fields.framework = &framework;
  fields.record = &record;
  fields.pass_kind = 4;
  const TrafficBuildInput input = ReadTrafficBuildInput(fields, 0xABCD);
  EXPECT_FLOAT_EQ(3.5f, input.engine_float2);
  EXPECT_EQ(12, input.scheme);
  EXPECT_EQ(5u, input.layout_flags);
  EXPECT_EQ(4, input.pass_kind);
  EXPECT_EQ(0xABCDu, input.grid_key);
  // The reader leaves this flag unset; Layout turns it on in its own copy once it has a texture.
  EXPECT_FALSE(input.has_texture);
  // Without framework or record the defaults stay.
  const TrafficBuildInput bare = ReadTrafficBuildInput(EffectLayoutFields(), 1);
  EXPECT_FLOAT_EQ(1.0f, bare.engine_float2);
  EXPECT_EQ(0u, bare.layout_flags);
  framework.Uninit();
}

// Every band's colour sits in its row (the row whose centre is the band's
// v) from the band column on; everything else is transparent.
TEST(TrafficLayerInputsTest, BandTexelsHoldEachBandInItsRow) {
  const uint32_t colors[kTrafficBandCount] = {0xFF010203u, 0xFF111213u, 0xFF212223u,
                                              0xFF313233u, 0xFF414243u, 0x80515253u};
  uint8_t texels[kTrafficBandTextureSize * kTrafficBandTextureSize * 4];
  FillTrafficBandTexels(colors, texels);
  // Band 6 (v 0.0625) is row 0, band 1 (v 0.1875) row 1, ... band 5 row 5.
  const int band_of_row[kTrafficBandTextureSize] = {6, 1, 2, 3, 4, 5, 0, 0};
  for (int row = 0; row < kTrafficBandTextureSize; ++row) {
    for (int column = 0; column < kTrafficBandTextureSize; ++column) {
      const uint8_t* t = &texels[(row * kTrafficBandTextureSize + column) * 4];
      const int band = column >= kTrafficBandFirstColumn ? band_of_row[row] : 0;
      const uint32_t argb = band > 0 ? colors[band - 1] : 0u;
      // The packed colour is ARGB while the texel bytes run R, G, B, A: 0xFF010203 becomes 01 02
      // 03 FF.
      const uint8_t want[4] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                               static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
      EXPECT_EQ(0, memcmp(t, want, 4)) << row << "," << column;
    }
  }
  // 0.1875 times a texture size of 8 is 1.5, which truncates to row 1, the row whose centre that
  // value is.
  EXPECT_EQ(1, static_cast<int>(TrafficBandValue(1) * kTrafficBandTextureSize));
  EXPECT_FALSE(CreateTrafficBandTexture(nullptr, colors));
}

}  // namespace
}  // namespace maco
