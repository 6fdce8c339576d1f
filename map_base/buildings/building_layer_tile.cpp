/*
 * Turns parsed building data into batch meshes and then into GPU buffers. ExpandBuildingTile
 * parses the records, picks the index size, groups the records under its vertex limit and makes up
 * to three meshes per group. BuildBuildingTileBuffers must follow on the same tile: it sizes
 * shared buffers from those meshes and makes the light block and the entries that a layout walks.
 */
#include "map_base/buildings/building_layer_tile.h"

#include <algorithm>

#include "map_base/areas/effect/area_effect_log.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_system.h"

namespace maco {

namespace {

constexpr char kTileLogTag[] = "building";
constexpr uint32_t kTileLogWarn = 32;
constexpr char kWideIndexExtension[] = "GL_OES_element_index_uint";
// The mesh kinds of a group, in the order the tile makes them.
constexpr int32_t kTileMeshOrder[] = {kBuildingMeshWalls, kBuildingMeshRoofs, kBuildingMeshEdges};

}  // namespace

// The largest count, not the sum, as a group's weight has to bound each kind of vertices
// separately: counts of 120, 40 and 200 weigh 200. Starting at 0 keeps the cast from seeing a
// negative number.
uint32_t BuildingRecordWeight(const BuildingTileRecord& record) {
  int32_t weight = 0;
  for (int32_t count : record.vertex_counts) weight = std::max(weight, count);
  return static_cast<uint32_t>(weight);
}

// Fills groups greedily in record order. With a limit of 100, weights 60, 30, 20 give {60, 30} and
// {20}, since 90 + 20 reaches the limit; a weight of 100 is refused and leaves the open group
// open. Groups are never empty, and they borrow their records.
std::vector<std::vector<BuildingTileRecord*>> GroupBuildingRecords(
    const std::vector<vitrel::SmartPtr<BuildingTileRecord>>& records, uint32_t limit, size_t* refused) {
  std::vector<std::vector<BuildingTileRecord*>> groups;
  uint64_t group_weight = 0;
  if (refused != nullptr) *refused = 0;
  for (const auto& record : records) {
    if (!record) continue;
    const uint32_t weight = BuildingRecordWeight(*record);
    // A record that alone reaches the limit would need an index past what
    // the index size holds: left out rather than rebased with wrapping.
    if (weight >= limit) {
      if (refused != nullptr) ++*refused;
      continue;
    }
    if (groups.empty() || group_weight + weight >= limit) {
      groups.emplace_back();
      group_weight = 0;
    }
    groups.back().push_back(record.Get());
    group_weight += weight;
  }
  return groups;
}

BuildingLayerTile::BuildingLayerTile() = default;
BuildingLayerTile::~BuildingLayerTile() = default;

bool ExpandBuildingTile(const ::CoreUserParameter* user, const vitrel::StateMachine* states, uint64_t grid_key,
                        double origin_x, double origin_y, const BuildingVectorData& data,
                        const BuildingTileParseOptions& options, bool allow_32bit_indexes, BuildingLayerTile* tile) {
  if (tile == nullptr) return false;
  tile->grid_key = grid_key;
  tile->origin[0] = origin_x;
  tile->origin[1] = origin_y;
  if (!ParseBuildingTile(user, data, options, &tile->records) || tile->records.empty()) return false;

  // 16-bit indexes unless the render system draws 32-bit ones and some
  // record needs more vertices than 16 bits address.
  bool needs_32bit = false;
  for (const auto& record : tile->records) {
    if (record && BuildingRecordWeight(*record) >= kBuildingGroupLimit16) needs_32bit = true;
  }
  // One heavy record switches the whole tile to 4-byte indexes. If the render system cannot draw
  // them, the tile stays at 2 bytes and the 16-bit limit makes the grouping refuse that record.
  tile->index_size = needs_32bit && allow_32bit_indexes ? 4 : 2;
  const uint32_t limit = tile->index_size == 2 ? kBuildingGroupLimit16 : kBuildingGroupLimit32;
  const auto groups = GroupBuildingRecords(tile->records, limit, &tile->refused);
  if (tile->refused > 0) {
    AreaEffectLog(kTileLogWarn, kTileLogTag, __func__, __LINE__, "[tile=%llx] %zu buildings exceed 16-bit indexes",
                  static_cast<unsigned long long>(grid_key), tile->refused);
  }
  for (const auto& group : groups) {
    for (int32_t kind : kTileMeshOrder) {
      BuildingPartSet primary;
      BuildingPartSet secondary;
      BuildingTileBatchMesh::PartSetsOfKind(kind, &primary, &secondary);
      auto mesh = vitrel::MakeSmart<BuildingTileBatchMesh>();
      mesh->SetRenderBatch(vitrel::MakeSmart<RenderBatch>().Get());
      mesh->SetKind(kind);
      // The first record's band stands for the whole group.
      mesh->SetGroupBand(group.front()->height_band);
      mesh->SetIndexSize(tile->index_size);
      mesh->SetPartSets(&primary, &secondary);
      mesh->SetOrigin(origin_x, origin_y);
      mesh->FillFromRecords(states, group);
      // A mesh without a common layout (a group without walls, say) has
      // nothing to draw and is not kept, whatever its kind.
      if (!mesh->ParserBatch()) continue;
      tile->meshes.push_back(mesh);
      // Pushed together with the mesh, so both lists share an index;
      // BuildingLayer::SetBuildingHidden finds a mesh's records that way.
      tile->mesh_records.push_back(group);
    }
  }
  for (const auto& record : tile->records) {
    if (record) record->style_value = static_cast<uint64_t>(record->style_id);
  }
  return !tile->meshes.empty();
}

// OpenGL ES 3 has 32-bit indexes in its core, while ES 2 needs the extension. A null render system
// counts as unable.
bool RenderSystemDrawsWideIndexes(vitrel::RenderSystem* render_system) {
  if (render_system == nullptr) return false;
  return render_system->GetVersion() >= vitrel::kRenderSystemGLES3 || render_system->HasExtension(kWideIndexExtension);
}

// Sums the needs of all meshes first, because they share one buffer set, and creates their
// geometry only once that set is built.
bool BuildBuildingTileBuffers(vitrel::RenderSystem* render_system, BuildingLayerTile* tile, bool immediate) {
  if (tile == nullptr || tile->meshes.empty()) return false;
  uint32_t vertex_bytes = 0;
  uint32_t index_bytes = 0;
  for (const auto& mesh : tile->meshes) mesh->AddMemoryUsage(&vertex_bytes, &index_bytes);
  tile->buffers.reset(new RenderBatchSet(render_system, kBuildingTileTraceId));
  vitrel::VertexBufferDesc vertices;
  vertices.size = vertex_bytes;
  vertices.trace_id = kBuildingTileTraceId;
  vitrel::IndexBufferDesc indexes;
  indexes.size = index_bytes;
  indexes.index_size = tile->index_size;
  indexes.trace_id = kBuildingTileTraceId;
  if (!tile->buffers->BuildVertexBuffers(vertices, immediate) ||
      !tile->buffers->BuildIndexBuffers(indexes, immediate)) {
    // Back to null on failure, since collecting a layer's grid tiles takes non-null buffers as the
    // sign of a drawable tile.
    tile->buffers.reset();
    return false;
  }
  BuildingCreateParam create;
  create.buffer_set = tile->buffers.get();
  create.immediate = immediate;
  for (const auto& mesh : tile->meshes) mesh->CreateGeometry(create);
  tile->light = vitrel::MakeSmart<LightParamBuffer>();
  // Cleared so that building the tile again does not list its meshes twice.
  tile->entries.clear();
  for (const auto& mesh : tile->meshes) {
    auto entry = std::make_unique<BuildingBatchEntry>();
    entry->mesh = mesh;
    tile->entries.push_back(std::move(entry));
  }
  return true;
}

}  // namespace maco
