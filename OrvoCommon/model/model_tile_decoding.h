// Decoding 3D model tiles: a tile's bytes are one Orvo3DTile message or an
// "o3dm" bundle of several; each model of a message becomes one
// TileModelRecord with its instances (positions, turns, scales, altitudes,
// batch ids), the mesh of each batch and the meshes, read from the JSON
// texts of the tables' headers and the mesh table's element arrays.
//
// Every read is checked against the bytes and arrays it reads: a bundle
// that ends early reads as no bundle, an accessor whose range leaves its
// array (or whose type is below 1) reads nothing, and JSON elements of the
// wrong kind are skipped.
//
// Threads: stateless; any thread.
#pragma once

#include <stdint.h>

#include <array>
#include <string>
#include <vector>

namespace orvo_3dtiles {
class Orvo3DTile_MeshTable_MeshBodyValue;
}

// The first bytes of a bundle, and the line a message that does not parse
// logs (error, tag kModelTileLogTag).
inline constexpr char kModelTileBundleMagic[] = "o3dm";
inline constexpr size_t kModelTileBundleMagicBytes = 4;
inline constexpr char kModelTileLogTag[] = "mapcore";
inline constexpr char kModelTileMsgParseFailed[] = "parser 3D model tile fail";

struct ModelTileBundle {
  std::string magic;
  std::string version;
  uint32_t count = 0;
  std::vector<uint32_t> lengths;
  std::vector<std::string> parts;
};

// One accessor of a mesh primitive: `count` elements of `type` components
// each, the first at component `typedOffset` of the body array it reads.
struct MeshAccessor {
  int32_t byteOffset = 0;
  std::string componentType;
  int32_t count = 0;
  int32_t type = 1;
  int32_t typedOffset = 0;
};

struct MeshPrimitiveAccessors {
  MeshAccessor indices;
  MeshAccessor normal;
  MeshAccessor position;
  MeshAccessor uv;
};

// One primitive of a mesh: indexes from UNSIGNED_SHORT, vertex data from
// FLOAT.
struct TileMeshPart {
  std::vector<uint32_t> indexes;
  std::vector<std::array<float, 3>> normals;
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 2>> texCoords;
};

struct TileModelRecord {
  std::vector<std::array<float, 3>> rotations;
  std::vector<std::array<float, 3>> scales;
  std::vector<float> altitudes;
  // Longitude and latitude in degrees.
  std::vector<std::array<float, 2>> positions;
  std::vector<int32_t> batchIds;
  std::vector<int32_t> meshIndex;
  std::vector<int32_t> perBatchLengths;
  std::vector<std::string> meshTypes;
  std::vector<std::vector<TileMeshPart>> meshes;
};

// Whether the bytes start with the bundle's magic.
bool IsModelTileBundle(const std::string& bytes);
// The bundle's header and parts; false (and an empty result) when the bytes
// end before the header, the lengths or the parts are complete.
bool ReadModelTileBundle(const std::string& bytes, ModelTileBundle* out);
// The records of one message, in the order of its models; none for empty
// bytes or a message that does not parse (which logs).
std::vector<TileModelRecord> ParseModelTile(const std::string& bytes);

// The header texts: a JSON array each (anything else gives an empty list).
// Numbers in decimal (text that is no number gives 0), integers kept in
// their low 32 bits; triples from the inner arrays of three numbers or
// more; texts from the leaves. Elements of another kind are skipped.
std::vector<float> ReadJsonFloatList(const std::string& text);
std::vector<std::array<float, 3>> ReadJsonTripleList(const std::string& text);
std::vector<int32_t> ReadJsonIntList(const std::string& text);
std::vector<std::string> ReadJsonTextList(const std::string& text);
// The "MESHES" text: meshes (inner arrays) of primitives (objects) with
// their "indices" and "attributes" ("normal", "position", "uv") accessors.
std::vector<std::vector<MeshPrimitiveAccessors>> ReadMeshList(const std::string& text);
TileMeshPart BuildMeshPart(const MeshPrimitiveAccessors& accessors,
                           const orvo_3dtiles::Orvo3DTile_MeshTable_MeshBodyValue& body);
