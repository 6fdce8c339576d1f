/*
 * Turns decoded records into groups of instances and fills in what the item options need: world
 * positions, zoom range, category and colours. GroupTileInstances follows an instance from its
 * batch id through the mesh index to a mesh, then joins it to a group with the same mesh and
 * placement. IsModelFileMeshType then tells from a group's mesh type which item kind fits it. The
 * built-in colours are made once, on first use, and shared read-only.
 */
#include "OrvoCommon/model/model_tile_items.h"

#include <stdint.h>
#include <stdlib.h>

#include <utility>

#include "OrvoCommon/gl_overlay_constants.h"
#include "app/geo_conversions.h"

namespace {

constexpr int kHexadecimal = 16;
constexpr float kChannelScale = 255.0f;

std::vector<WorldPosition> WorldPositionsOf(const std::vector<GeoPosition>& positions) {
  std::vector<WorldPosition> world;
  world.reserve(positions.size());
  for (const GeoPosition& p : positions) {
    const orvo_app::P20Point point = orvo_app::LonLatToP20(p.first, p.second);
    world.emplace_back(point.x, point.y);
  }
  return world;
}

}  // namespace

void TileItemPlacement::SetPositions(std::vector<GeoPosition> positions) {
  positions_ = std::move(positions);
  // Converted once here, so drawing needs no projection per frame; entry k of both lists is the
  // same instance.
  worldPositions_ = WorldPositionsOf(positions_);
}

// The larger bound comes first and nothing checks the order: with 3 and 20 swapped, no zoom passes
// the mesh item's range test.
void TileItemPlacement::SetZoomRange(float maxZoom, float minZoom) {
  maxZoom_ = maxZoom;
  minZoom_ = minZoom;
}

GL3DTileModelOptions::GL3DTileModelOptions() : GLOverlayOptions(orvo_common::kTypeModelTileAuxA) {}

GL3DTileMeshOptions::GL3DTileMeshOptions() : GLOverlayOptions(orvo_common::kTypeModelTileAuxB, kTileMeshLevel) {}

void GL3DTileMeshOptions::SetMeshType(const std::string& meshType) {
  meshType_ = meshType;
  const size_t at = meshType.find(kTileCategorySeparator);
  // sizeof counts the terminating zero, hence the 1 taken off: "a::3000" has the separator at 1,
  // so the text from 3 on, "3000", is the category.
  category_ = at == std::string::npos ? std::string() : meshType.substr(at + sizeof(kTileCategorySeparator) - 1);
}

const std::map<std::string, std::string>& BuiltinCategoryColours() {
  // Allocated and never deleted, so the map outlives static destruction at exit.
  static const auto* colours = new std::map<std::string, std::string>{
      {"3000", "ff476691"}, {"3010", "ff517794"}, {"3011", "ff476691"}, {"3012", "ff476691"}, {"3013", "ff5B5A8C"},
      {"3014", "ff476B96"}, {"3015", "ff476691"}, {"3016", "ff655D80"}, {"3017", "ff4A6896"}, {"3021", "ff476B96"},
      {"3022", "ff476691"}, {"3023", "ff476691"}, {"3024", "ff517794"}, {"3100", "ff4A6896"}, {"3101", "ff4A6896"},
      {"3102", "ff4A6896"}, {"3103", "ff4A6896"}, {"3201", "ff4A6896"}, {"3300", "ff4A6896"}, {"3301", "ff4A6896"},
  };
  return *colours;
}

bool CategoryColourOf(const std::string& text, std::array<float, 4>* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const unsigned long long value = strtoull(text.c_str(), &end, kHexadecimal);
  if (end == text.c_str() || *end != '\0') return false;
  // Only the low 32 bits count. "ff476691" gives alpha 1.0, red 71/255, green 102/255 and blue
  // 145/255; six digits without the alpha pair give alpha 0. A text refused above leaves *out
  // untouched.
  const auto argb = static_cast<uint32_t>(value);
  *out = {static_cast<float>((argb >> 16) & 0xff) / kChannelScale,
          static_cast<float>((argb >> 8) & 0xff) / kChannelScale, static_cast<float>(argb & 0xff) / kChannelScale,
          static_cast<float>((argb >> 24) & 0xff) / kChannelScale};
  return true;
}

bool IsModelFileMeshType(const std::string& meshType) {
  return meshType.find(".gltf") != std::string::npos || meshType.find(".glb") != std::string::npos;
}

std::vector<TileItemGroup> GroupTileInstances(std::vector<TileModelRecord> records) {
  std::vector<TileItemGroup> groups;
  constexpr size_t kNoGroup = SIZE_MAX;
  for (TileModelRecord& record : records) {
    const bool placed = !record.altitudes.empty();
    // The group each of the record's meshes moved into.
    std::vector<size_t> holder(record.meshes.size(), kNoGroup);
    for (size_t i = 0; i < record.batchIds.size(); ++i) {
      // The lists run parallel to the batch ids, so once one is too short no later instance can be
      // complete; a bad batch or mesh below costs only its own instance.
      if (i >= record.positions.size()) break;
      if (placed && (i >= record.rotations.size() || i >= record.scales.size() || i >= record.altitudes.size())) break;
      const int32_t batch = record.batchIds[i];
      if (batch < 0 || static_cast<size_t>(batch) >= record.meshIndex.size()) continue;
      // With batch ids {0, 1, 0} and mesh index {2, 0}, the instances use meshes 2, 0 and 2; given
      // equal placements, the first and third share a group.
      const int32_t mesh = record.meshIndex[static_cast<size_t>(batch)];
      if (mesh < 0 || static_cast<size_t>(mesh) >= record.meshTypes.size()) continue;
      if (!record.meshes.empty() && static_cast<size_t>(mesh) >= record.meshes.size()) continue;
      TileItemGroup placement;
      placement.mesh = mesh;
      if (placed) {
        placement.rotation = record.rotations[i];
        placement.scale = record.scales[i];
        placement.altitude = record.altitudes[i];
      } else {
        placement.rotation = {kTileDefaultRotationX, 0.0f, 0.0f};
        placement.scale = {kTileDefaultScale, kTileDefaultScale, kTileDefaultScale};
      }
      TileItemGroup* group = nullptr;
      for (TileItemGroup& g : groups) {
        if (g.mesh == mesh && g.rotation == placement.rotation && g.scale == placement.scale &&
            g.altitude == placement.altitude) {
          group = &g;
          break;
        }
      }
      if (group == nullptr) {
        placement.meshType = record.meshTypes[static_cast<size_t>(mesh)];
        if (!record.meshes.empty()) {
          size_t& held = holder[static_cast<size_t>(mesh)];
          // The first group of a mesh takes the parts out of the record, so later groups must copy
          // them from that group. The holder is an index, since push_back may move the groups and
          // leave a pointer dangling.
          if (held == kNoGroup) {
            placement.parts = std::move(record.meshes[static_cast<size_t>(mesh)]);
            held = groups.size();
          } else {
            placement.parts = groups[held].parts;
          }
        }
        groups.push_back(std::move(placement));
        group = &groups.back();
      }
      group->positions.push_back(record.positions[i]);
    }
  }
  return groups;
}
