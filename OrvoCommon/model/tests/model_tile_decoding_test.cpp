// 3D model tiles from bytes: the schema's wire behaviour, the bundle, the
// header texts and the accessors over the mesh body.
#include "OrvoCommon/model/model_tile_decoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvoCommon/proto/Orvo3DModel/model_tile_message.h"
#include "platform/log.h"

namespace model_tile_decoding_test {

using Tile = orvo_3dtiles::Orvo3DTile;

// Writes the least significant byte first: U32(10) gives 0a 00 00 00. The bundle tests build the
// part count and each part length with it, so it has to match the byte order ReadModelTileBundle
// reads.
std::string U32(uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  return out;
}

// Copies the float's bytes as they lie in memory. Protobuf stores a fixed 32-bit value
// little-endian, so the bytes match the wire only on a little-endian host.
std::string Float(float f) {
  std::string out(4, '\0');
  memcpy(&out[0], &f, 4);
  return out;
}

// A length-delimited record of field `number`.
std::string Record(int number, const std::string& bytes) {
  // The tag fits in one byte only for field numbers up to 15: field 1 gives 0x0a, while 16 << 3 |
  // 2 is 130 and would need a two-byte varint. Wire type 2 marks a length-delimited value.
  std::string out(1, static_cast<char>(number << 3 | 2));
  // The length is a one-byte varint, so the content must stay below 128 bytes. From 128 on the top
  // bit would tell the parser that another length byte follows. Nested records count in full
  // towards the outer one.
  out.push_back(static_cast<char>(bytes.size()));  // short records only
  return out + bytes;
}

// The bytes are put together by hand, because a serializer would not produce the mix of packed and
// single values or the repeated map key.
TEST(ModelTileSchemaTest, WireFormsAndTextsReadAsTheSchemaSays) {
  // POSITION (feature body field 1) once packed, once as one fixed value.
  const std::string body = Record(1, Float(1) + Float(2)) + std::string(1, '\x0d') + Float(3);
  // Two header entries with the key "k": the second stays.
  const std::string header = Record(1, Record(1, "k") + Record(2, "a")) + Record(1, Record(1, "k") + Record(2, "b"));
  const std::string feature = header + Record(2, body);
  // The tag of field 99 is 99 << 3 | 0 = 792, which as a varint is 98 06. The value 07 follows.
  const std::string model = Record(1, feature) + std::string("\x98\x06\x07", 3);  // field 99, varint 7
  // Two wrappers: the model is field 1 of the content, and the content is field 1 of the tile.
  const std::string tile = Record(1, Record(1, model));
  Tile parsed;
  ASSERT_TRUE(orvo_common::parseModelTileMessage(reinterpret_cast<const uint8_t*>(tile.data()), tile.size(), &parsed));
  ASSERT_EQ(parsed.content().models_size(), 1);
  const auto& read = parsed.content().models(0).featuretable();
  // The packed record supplies 1 and 2. The byte 0x0d after it is 1 << 3 | 5, field 1 again as a
  // single 32-bit value, and its 3 is appended to the same repeated field instead of replacing it.
  EXPECT_EQ(std::vector<float>(read.body().position().begin(), read.body().position().end()),
            (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(read.header().at("k"), "b");
  // The unknown field is written back.
  std::string again;
  // Only the model is serialized, as the unknown field was put at its level. The search accepts
  // the bytes at any place, so the test does not depend on field order.
  ASSERT_TRUE(parsed.content().models(0).SerializeToString(&again));
  EXPECT_NE(again.find(std::string("\x98\x06\x07", 3)), std::string::npos);
  // A version that is no UTF-8 fails the tile; empty bytes are an empty
  // tile.
  const std::string badVersion = Record(2, "\xff\xfe");
  EXPECT_FALSE(orvo_common::parseModelTileMessage(reinterpret_cast<const uint8_t*>(badVersion.data()),
                                                  badVersion.size(), &parsed));
  // The same message object goes through all three parses, so the check after this one also shows
  // that no content of the first tile is left in it.
  EXPECT_TRUE(orvo_common::parseModelTileMessage(nullptr, 0, &parsed));
  EXPECT_FALSE(parsed.has_content());
}

TEST(ModelTileBundleTest, PartsFollowTheirLengthsAndShortBundlesReadAsNone) {
  const std::string parts = std::string(10, 'a') + std::string(20, 'b');
  // The layout is a 4-byte mark, a 4-byte version, the part count, one length for each part, then
  // the parts end to end: 4 + 4 + 4 + 2 * 4 + 30 = 50 bytes here.
  const std::string bundle = std::string("o3dm") + "0001" + U32(2) + U32(10) + U32(20) + parts;
  ASSERT_TRUE(IsModelTileBundle(bundle));
  ModelTileBundle read;
  ASSERT_TRUE(ReadModelTileBundle(bundle, &read));
  EXPECT_EQ(read.version, "0001");
  ASSERT_EQ(read.parts.size(), 2u);
  EXPECT_EQ(read.parts[0], std::string(10, 'a'));
  EXPECT_EQ(read.parts[1], std::string(20, 'b'));
  // Each case stops the reader at a different step. The largest count also guards the size
  // arithmetic: 0xffffffff * 4 does not fit in 32 bits. The last case asks for 31 bytes where 30
  // are left, one too many.
  const std::string cases[] = {
      "o3dm00",                                                 // no count
      std::string("o3dm") + "0001" + U32(3) + U32(1) + U32(1),  // lengths cut short
      std::string("o3dm") + "0001" + U32(0xffffffffu),          // a count beyond the bytes
      std::string("o3dm") + "0001" + U32(1) + U32(31) + parts,  // a part beyond the bytes
  };
  for (const std::string& c : cases) {
    EXPECT_FALSE(ReadModelTileBundle(c, &read)) << c.size();
    // read still holds two parts from the good bundle when the first case runs, so a failed read
    // has to empty the list and not just return false.
    EXPECT_TRUE(read.parts.empty());
  }
  EXPECT_FALSE(IsModelTileBundle("o3d"));
  EXPECT_FALSE(IsModelTileBundle(""));
}

TEST(ModelTileHeaderTest, ListsReadTheirElementsAndSkipTheRest) {
  EXPECT_EQ(ReadJsonFloatList("[1.5, 2]"), (std::vector<float>{1.5f, 2.0f}));
  EXPECT_EQ(ReadJsonFloatList("{}"), (std::vector<float>{}));
  EXPECT_EQ(ReadJsonFloatList("not json"), (std::vector<float>{}));
  // An entry needs at least three numbers. A longer one is kept and cut to its first three, so [7,
  // 8, 9, 10] reads as 7, 8, 9.
  const auto triples = ReadJsonTripleList("[[90, 0, 0], 5, [0, 0, 45], [1, 2], [7, 8, 9, 10]]");
  ASSERT_EQ(triples.size(), 3u);  // the 5 and the pair are skipped
  EXPECT_EQ(triples[1][2], 45.0f);
  EXPECT_EQ(triples[2][0], 7.0f);
  EXPECT_TRUE(ReadJsonTripleList("{}").empty());
  EXPECT_EQ(ReadJsonIntList("[0, 2, 1]"), (std::vector<int32_t>{0, 2, 1}));
  // 4294967297 is 2^32 + 1. The value wraps to its low 32 bits, giving 1; it is neither clamped
  // nor skipped.
  EXPECT_EQ(ReadJsonIntList("[4294967297]"), (std::vector<int32_t>{1}));
  EXPECT_EQ(ReadJsonTextList("[\"GLB\", \"mesh\", [1]]"), (std::vector<std::string>{"GLB", "mesh"}));
}

TEST(ModelTileMeshTest, AccessorsStepThroughTheBodyWithinItsArrays) {
  Tile::MeshTable::MeshBodyValue body;
  for (uint32_t i = 0; i < 4; ++i) body.add_unsigned_short(10 + i);
  for (int i = 0; i < 12; ++i) body.add_float_(static_cast<float>(i));
  // The 5 in the inner list and the 7 in the outer one are no objects or lists and are skipped,
  // which leaves one mesh of three parts. Accessors without a typedOffset start at 0.
  const auto meshes = ReadMeshList(
      "[[{\"indices\":{\"count\":3},\"attributes\":{\"position\":{\"count\":2,\"type\":3,\"typedOffset\":6},"
      "\"uv\":{\"count\":2,\"type\":3},\"normal\":{\"count\":1,\"type\":3.0}}},"
      "{\"attributes\":{\"position\":{\"count\":2,\"type\":3,\"typedOffset\":7}}},"
      "{\"indices\":{\"count\":2,\"type\":0}}, 5], 7]");
  ASSERT_EQ(meshes.size(), 1u);
  ASSERT_EQ(meshes[0].size(), 3u);
  const TileMeshPart first = BuildMeshPart(meshes[0][0], body);
  EXPECT_EQ(first.indexes, (std::vector<uint32_t>{10, 11, 12}));
  ASSERT_EQ(first.positions.size(), 2u);
  // typedOffset counts values, not bytes. Two elements of three from 6 take floats 6 to 11 and end
  // exactly at the last of the twelve; the second part's offset of 7 would need a thirteenth.
  EXPECT_EQ(first.positions[0], (std::array<float, 3>{6, 7, 8}));
  EXPECT_EQ(first.positions[1], (std::array<float, 3>{9, 10, 11}));
  // A uv of type 3 takes the first two of each element.
  ASSERT_EQ(first.texCoords.size(), 2u);
  // The step between elements is the type, not the two values kept: the elements are (0, 1, 2) and
  // (3, 4, 5), so the second one gives (3, 4).
  EXPECT_EQ(first.texCoords[1], (std::array<float, 2>{3, 4}));
  // "type" 3.0 is no integer: type 1, one element of three from 0.
  ASSERT_EQ(first.normals.size(), 1u);
  EXPECT_EQ(first.normals[0], (std::array<float, 3>{0, 1, 2}));
  // A range that leaves the array, and a type of 0, read nothing.
  EXPECT_TRUE(BuildMeshPart(meshes[0][1], body).positions.empty());
  EXPECT_TRUE(BuildMeshPart(meshes[0][2], body).indexes.empty());
}

TEST(ModelTileParseTest, ModelsBecomeRecordsAndJunkLogs) {
  Tile tile;
  auto* model = tile.mutable_content()->add_models();
  auto* feature = model->mutable_featuretable();
  (*feature->mutable_header())["rotate"] = "[[90, 0, 0], 5, [0, 0, 45]]";
  (*feature->mutable_header())["altitude"] = "[1.5, 2]";
  for (float v : {120.0f, 30.0f, 121.0f, 31.0f, 122.0f}) feature->mutable_body()->add_position(v);
  feature->mutable_body()->add_batch_id(0);
  feature->mutable_body()->add_batch_id(-1);
  (*model->mutable_batchtable()->mutable_header())["MESH_INDEX"] = "[4294967297]";
  auto* mesh = model->mutable_meshtable();
  (*mesh->mutable_header())["MESH_TYPE"] = "[\"GLB\"]";
  (*mesh->mutable_header())["MESHES"] = "[[{\"indices\":{\"count\":1}}]]";
  mesh->mutable_body()->add_unsigned_short(7);
  // A model without a feature table still yields a record, an empty one, so the records match the
  // tile's models one for one.
  tile.mutable_content()->add_models()->mutable_meshtable();  // only a mesh table
  const std::vector<TileModelRecord> records = ParseModelTile(tile.SerializeAsString());
  ASSERT_EQ(records.size(), 2u);
  const TileModelRecord& r = records[0];
  EXPECT_EQ(r.rotations.size(), 2u);
  EXPECT_EQ(r.altitudes, (std::vector<float>{1.5f, 2.0f}));
  ASSERT_EQ(r.positions.size(), 2u);  // the fifth value has no partner
  EXPECT_EQ(r.positions[1], (std::array<float, 2>{121.0f, 31.0f}));
  EXPECT_EQ(r.batchIds, (std::vector<int32_t>{0, -1}));
  EXPECT_EQ(r.meshIndex, (std::vector<int32_t>{1}));
  EXPECT_EQ(r.meshTypes, (std::vector<std::string>{"GLB"}));
  ASSERT_EQ(r.meshes.size(), 1u);
  ASSERT_EQ(r.meshes[0].size(), 1u);
  EXPECT_EQ(r.meshes[0][0].indexes, (std::vector<uint32_t>{7}));
  EXPECT_TRUE(records[1].positions.empty());

  platform::LogCapture log;
  // The low three bits of the first byte are 7, a wire type protobuf does not define, so parsing
  // fails at the first tag. The caller gets an empty list and the log carries the reason.
  EXPECT_TRUE(ParseModelTile("\xff\xff\xff junk").empty());
  EXPECT_TRUE(log.Contains(kModelTileLogTag, kModelTileMsgParseFailed));
  log.Clear();
  // Empty bytes are a valid message without models, so the result is just as empty as for junk,
  // but nothing may be logged. The Clear before it keeps the junk's entry out of this check.
  EXPECT_TRUE(ParseModelTile("").empty());
  EXPECT_TRUE(log.Entries().empty());
}

}  // namespace model_tile_decoding_test
