// The building meshes of a floor resource (SeniorIndoorFloorResource), which
// the indoor building effects draw.
#include "map_base/indoor/indoor_creators.h"
#include "map_base/indoor/meshes/indoor_building_render_effect.h"
#include "map_base/indoor/meshes/indoor_floor_mesh.h"
#include "map_base/indoor/senior/senior_indoor_source.h"
#include "map_base/mesh/render_batch_set.h"
#include "render/math/math.h"
#include "render/system/gpu_buffer.h"

namespace maco {

namespace {

// Trace id of the floor meshes' shared buffers.
constexpr int32_t kIndoorFloorMeshTraceId = 1;

}  // namespace

// Packs the sources into one floor mesh at a time and opens another when the next source does not
// fit. True when at least one source mesh was added.
bool SeniorIndoorFloorResource::AddFloorMeshes(const IndoorFloorSources& floor) {
  auto mesh = std::make_unique<IndoorFloorMesh>();
  bool any = false;
  auto finish = [&]() {
    // An empty mesh is dropped here, so the closing call at the end of the function adds nothing
    // for a floor without usable sources.
    if (mesh->SourceMeshCount() == 0) return;
    mesh->Merge(floor.origin_x, floor.origin_y, floor.base_color);
    // The mesh's world box: the sub-building boxes (maximum corner first).
    bool first = true;
    for (const IndoorSubBuilding& sub : mesh->SubBuildings()) {
      const vitrel::AABBox3d box(vitrel::Vector3d(sub.box[3], sub.box[4], sub.box[5]),
                                 vitrel::Vector3d(sub.box[0], sub.box[1], sub.box[2]));
      if (first) {
        // The first box replaces the mesh's box instead of growing it, so the box's initial value
        // does not count towards the result.
        mesh->Box() = box;
      } else {
        mesh->Box().ExpandByBox(box);
      }
      first = false;
    }
    mesh->SetHasFloorArea(floor.floor_area);
    mesh->SetLevelBucket(floor.level_bucket);
    floor_meshes_.push_back(std::move(mesh));
    // The build step below reads the totals through this same variable, so it must already hold
    // the new mesh when a source is built again.
    mesh = std::make_unique<IndoorFloorMesh>();
  };
  // The source mesh's vertex bases are the floor mesh's totals so far.
  auto build = [&mesh](const IndoorSource& source) {
    IndoorSource based = source;
    based.first_base = mesh->FirstRegionTotal();
    based.second_base = mesh->SecondRegionTotal();
    return IndoorBuildingParser::ParseSource(based);
  };
  for (const IndoorSource& source : floor.sources) {
    std::unique_ptr<IndoorBuildingMesh> built = build(source);
    if (built && !mesh->HasRoom(built->VertexCount())) {
      // A new floor mesh, and the source built again over its bases.
      finish();
      built = build(source);
    }
    // A source that gives no mesh, at the first or the second build, is skipped and the current
    // floor mesh stays open for the next one.
    if (!built) continue;
    const std::vector<float> points = source.rings.ConcatenatedPoints();
    built->SetExtraPoints(points.data(), source.rings.total_points);
    if (mesh->AddSourceMesh(&built)) any = true;
  }
  finish();
  return any;
}

bool SeniorIndoorFloorResource::UploadFloorMeshes(vitrel::RenderSystem* render_system) {
  uint32_t vertex_bytes = 0;
  uint32_t index_bytes = 0;
  // The sizes are summed over all meshes first because they share one buffer set, which is created
  // once at its full size.
  for (const auto& mesh : floor_meshes_) mesh->AddMemoryUsage(&vertex_bytes, &index_bytes);
  if (vertex_bytes == 0 || index_bytes == 0) return false;
  floor_mesh_buffers_ = std::make_unique<RenderBatchSet>(render_system, kIndoorFloorMeshTraceId);
  if (!floor_mesh_buffers_->BuildVertexBuffers({vertex_bytes, vitrel::kBufferUsageGpuStatic, 1}, true)) return false;
  if (!floor_mesh_buffers_->BuildIndexBuffers({index_bytes, vitrel::kBufferUsageGpuStatic, 2, 1}, true)) return false;
  GeometryCreateParameter parameter;
  parameter.buffer_set = floor_mesh_buffers_.get();
  parameter.render_system = render_system;
  parameter.immediate = true;
  bool ok = true;
  // CreateGeometry stands before ok in the chain, so the remaining meshes are still created after
  // one has failed.
  for (const auto& mesh : floor_meshes_) ok = mesh->CreateGeometry(parameter) && mesh->IsUploaded() && ok;
  return ok;
}

bool SeniorIndoorFloorResource::RefreshFloorMeshStyles(const IndoorStyleRequest& request) {
  bool regrouped = false;
  // The call comes first for the same reason: with regrouped in front, the meshes after the first
  // regrouped one would keep their old draw records.
  for (const auto& mesh : floor_meshes_) regrouped = mesh->RefreshDrawRecords(request) || regrouped;
  return regrouped;
}

void SeniorIndoorFloorResource::LayoutFloorMeshes(EffectLayoutFields* fields,
                                                  IndoorBuildingRenderEffectGeneral* effect) {
  if (fields == nullptr || fields->record == nullptr || effect == nullptr) return;
  fields->record->buffer_set = floor_mesh_buffers_.get();
  for (const auto& mesh : floor_meshes_) {
    IndoorFloorRenderData data(mesh.get());
    effect->SetRenderData(&data);
    effect->LayoutFields(fields);
    // The render data lives on the stack of this loop pass, so the effect must let go of it before
    // the pass ends.
    effect->SetRenderData(nullptr);
  }
}

}  // namespace maco
