/*
 * Encodes box buildings or placed instances of a model into a serialized tile message, and joins
 * finished messages into one bundle. Both message makers fill the same tables of one model: the
 * feature table takes the positions, the mesh table's MESH_TYPE says what to draw, and the batch
 * table refers to it by index 0. The building maker also packs geometry into the mesh table's body
 * while JSON in the header points into that body, so the two must be filled in step. The functions
 * share no state, and the bundle maker copies its parts without looking into them.
 */
#include "devkit/model_fixture/model_tile_fixture.h"

#include <stdint.h>

#include "OrvoCommon/proto/Orvo3DModel/model_tile_message.h"

namespace model_fixture {

namespace {

using Tile = orvo_3dtiles::Orvo3DTile;

constexpr char kBundleVersion[] = "0001";
// A box of side 1 and height 1 on its footprint (y up): six faces of four
// corners each with the face's normal, two triangles a face.
struct BoxFace {
  float normal[3];
  // Wound counter-clockwise seen from outside, so the triangles cut from them face along the
  // normal; keep that order when changing a corner.
  float corners[4][3];
};
constexpr BoxFace kBoxFaces[6] = {
    {{0, 1, 0}, {{-0.5f, 1, -0.5f}, {-0.5f, 1, 0.5f}, {0.5f, 1, 0.5f}, {0.5f, 1, -0.5f}}},
    {{0, -1, 0}, {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}, {-0.5f, 0, 0.5f}}},
    {{1, 0, 0}, {{0.5f, 0, -0.5f}, {0.5f, 1, -0.5f}, {0.5f, 1, 0.5f}, {0.5f, 0, 0.5f}}},
    {{-1, 0, 0}, {{-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {-0.5f, 1, 0.5f}, {-0.5f, 1, -0.5f}}},
    {{0, 0, 1}, {{-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 1, 0.5f}, {-0.5f, 1, 0.5f}}},
    {{0, 0, -1}, {{-0.5f, 0, -0.5f}, {-0.5f, 1, -0.5f}, {0.5f, 1, -0.5f}, {0.5f, 0, -0.5f}}},
};
constexpr uint32_t kFaceTriangles[6] = {0, 1, 2, 0, 2, 3};
// Six faces of four corners and six faces of two triangles; the accessors state these counts, so
// they must match what the loops below append.
constexpr int32_t kBoxVertexes = 24;
constexpr int32_t kBoxIndexes = 36;

// Low byte first whatever the host's byte order: 258 becomes 02 01 00 00.
void PutBundleU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
}

// The offset counts elements of the typed array, not bytes: a second building's positions start at
// 144, after 72 position and 72 normal floats of the first.
std::string TileAccessor(int32_t count, int32_t type, int64_t typedOffset) {
  return "{\"count\":" + std::to_string(count) + ",\"type\":" + std::to_string(type) +
         ",\"typedOffset\":" + std::to_string(typedOffset) + "}";
}

// Positions lie flat, two floats an instance, and are narrowed from double: near longitude 116 a
// float moves in steps of about 0.0000076 degrees.
void AddPositions(Tile::FeatureTable* feature, const std::vector<std::pair<double, double>>& positions) {
  for (const auto& [lon, lat] : positions) {
    feature->mutable_body()->add_position(static_cast<float>(lon));
    feature->mutable_body()->add_position(static_cast<float>(lat));
    feature->mutable_body()->add_batch_id(0);
  }
}

}  // namespace

std::string MakeBuildingTileMessage(const std::vector<FixtureBuilding>& buildings, const std::string& category) {
  Tile tile;
  Tile::Orvo3DModel* model = tile.mutable_content()->add_models();
  std::vector<std::pair<double, double>> positions;
  for (const FixtureBuilding& b : buildings) positions.emplace_back(b.longitude, b.latitude);
  AddPositions(model->mutable_featuretable(), positions);
  (*model->mutable_batchtable()->mutable_header())["MESH_INDEX"] = "[0]";
  Tile::MeshTable* mesh = model->mutable_meshtable();
  (*mesh->mutable_header())["MESH_TYPE"] = "[\"building::" + category + "\"]";
  // One part per building: its box's positions, normals and indexes.
  std::string parts;
  for (const FixtureBuilding& b : buildings) {
    auto* body = mesh->mutable_body();
    // Taken before anything is appended, since positions and normals of every building share this
    // one float array.
    const int64_t positionAt = body->float__size();
    for (const BoxFace& face : kBoxFaces) {
      for (const auto& c : face.corners) {
        body->add_float_(c[0] * b.side);
        body->add_float_(c[1] * b.height);
        body->add_float_(c[2] * b.side);
      }
    }
    const int64_t normalAt = body->float__size();
    // Normals are not scaled: stretching a box along its axes leaves the face directions as they
    // are.
    for (const BoxFace& face : kBoxFaces) {
      for (int corner = 0; corner < 4; ++corner) {
        for (float n : face.normal) body->add_float_(n);
      }
    }
    const int64_t indexAt = body->unsigned_short_size();
    // Indexes count from the building's own first vertex, so they restart at 0 for the next one;
    // face 2 gives 8, 9, 10, 8, 10, 11.
    for (uint32_t f = 0; f < 6; ++f) {
      for (uint32_t v : kFaceTriangles) body->add_unsigned_short(f * 4 + v);
    }
    if (!parts.empty()) parts += ",";
    parts += "{\"indices\":" + TileAccessor(kBoxIndexes, 1, indexAt) +
             ",\"attributes\":{\"position\":" + TileAccessor(kBoxVertexes, 3, positionAt) +
             ",\"normal\":" + TileAccessor(kBoxVertexes, 3, normalAt) + "}}";
  }
  (*mesh->mutable_header())["MESHES"] = "[[" + parts + "]]";
  return tile.SerializeAsString();
}

std::string MakeModelUrlTileMessage(const std::string& url, const FixtureModelPlacement& placement) {
  Tile tile;
  Tile::Orvo3DModel* model = tile.mutable_content()->add_models();
  Tile::FeatureTable* feature = model->mutable_featuretable();
  AddPositions(feature, placement.positions);
  std::string rotations;
  std::string scales;
  std::string altitudes;
  // The lists need one entry per position, so the shared placement is repeated; without positions
  // they become "[]".
  for (size_t i = 0; i < placement.positions.size(); ++i) {
    const char* comma = i == 0 ? "" : ",";
    rotations += comma + ("[" + std::to_string(placement.rotation[0]) + "," + std::to_string(placement.rotation[1]) +
                          "," + std::to_string(placement.rotation[2]) + "]");
    const std::string s = std::to_string(placement.scale);
    scales += comma + ("[" + s + "," + s + "," + s + "]");
    altitudes += comma + std::to_string(placement.altitude);
  }
  (*feature->mutable_header())["rotate"] = "[" + rotations + "]";
  (*feature->mutable_header())["scale"] = "[" + scales + "]";
  (*feature->mutable_header())["altitude"] = "[" + altitudes + "]";
  (*model->mutable_batchtable()->mutable_header())["MESH_INDEX"] = "[0]";
  (*model->mutable_meshtable()->mutable_header())["MESH_TYPE"] = "[\"" + url + "\"]";
  return tile.SerializeAsString();
}

std::string MakeModelTileBundle(const std::vector<std::string>& parts) {
  std::string out = "o3dm";
  out += kBundleVersion;
  PutBundleU32(&out, static_cast<uint32_t>(parts.size()));
  // All lengths come before the first part: parts of 5 and 7 bytes start at 20 and 25, after 12
  // fixed bytes and two lengths.
  for (const std::string& part : parts) PutBundleU32(&out, static_cast<uint32_t>(part.size()));
  for (const std::string& part : parts) out += part;
  return out;
}

}  // namespace model_fixture
