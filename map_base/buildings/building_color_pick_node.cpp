/*
 * Queues flat-coloured renderers that let a pick pass tell buildings apart. DoLayout goes from the
 * layer's tiles to their meshes and models, rejecting by pick ray first the whole mesh and then
 * the single building. A building that remains is registered with the pick controller, which
 * answers with its colour, and each of its non-empty index parts becomes one renderer over the
 * mesh's shared vertex buffer. The node links itself to the layer on construction and must cope
 * with the layer going first, so the layer pointer is checked before use.
 */
#include "map_base/buildings/building_color_pick_node.h"

#include <string.h>

#include <vector>

#include "map_base/buildings/batch/building_batch_model.h"
#include "map_base/buildings/batch/building_tile_batch_mesh.h"
#include "map_base/buildings/building_layer.h"
#include "map_base/buildings/chapter/building_geometry.h"
#include "map_base/mesh/render_batch_set.h"
#include "map_base/pick/pick_controler.h"
#include "map_base/pick/pick_types.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"
#include "render/scene/material_param.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "techniques/materials/material_renderer.h"

namespace maco {

namespace {

constexpr uint32_t kTriangleIndexes = 3;
// Usage of the pick renderers' own index buffers (a static upload).
constexpr uint32_t kPickIndexUsage = 0x100000;

// The pick camera's model-view-projection matrix of a mesh at `origin`
// (the camera's view is relative to its own origin).
vitrel::Matrix4x4f PickMatrix(vitrel::Camera* camera, double origin_x, double origin_y) {
  // The camera origin is subtracted in double before the values enter a float matrix. Large world
  // coordinates would lose precision there, while a mesh at 1000010 seen from 1000000 becomes an
  // exact 10.
  const vitrel::Vector3d local = camera->GetOrigin();
  vitrel::Matrix4x4f model = vitrel::Matrix4x4f::Translation(origin_x - local.x, origin_y - local.y, -local.z);
  // Brings the matrices up to date before the view-projection matrix is read.
  camera->UpdateMatrices();
  vitrel::Matrix4x4f mvp;
  vitrel::Matrix4x4f::Multiply(mvp, model, camera->GetViewProjMatrix());
  return mvp;
}

}  // namespace

BuildingColorPickLayoutNode::BuildingColorPickLayoutNode(vitrel::Framework* framework, BuildingLayer* layer)
    : framework_(framework), layer_(layer) {
  if (layer_ != nullptr) layer_->AddPickNode(this);
}

BuildingColorPickLayoutNode::~BuildingColorPickLayoutNode() {
  // After DetachLayer the pointer is null, so a layer that went first is not touched.
  if (layer_ != nullptr) layer_->RemovePickNode(this);
}

void BuildingColorPickLayoutNode::SetPickControler(PickControler* controler) { controler_ = controler; }

void BuildingColorPickLayoutNode::DoLayout(vitrel::LayoutParameter* lp) {
  // Reset ahead of the early returns, so a layout that draws nothing reports 0 rather than the
  // previous count.
  last_count_ = 0;
  if (lp == nullptr || layer_ == nullptr) return;
  // The controller found is kept for later layouts; if none is found, the next layout looks again.
  if (!controler_ && framework_ != nullptr) controler_ = PickControler::Find(framework_);
  vitrel::Camera* camera = lp->GetCamera();
  vitrel::RenderSystem* render_system = lp->GetRenderSystem();
  if (!controler_ || camera == nullptr || render_system == nullptr) return;

  for (BuildingLayerTile* tile : layer_->CollectTiles()) {
    for (const auto& mesh : tile->meshes) {
      if (!mesh || mesh->GetKind() == kBuildingPickSkippedMeshKind) continue;
      RenderBatchSet* buffers = mesh->GetBufferSet();
      vitrel::VertexBuffer* vertices = buffers != nullptr ? buffers->GetVertexBuffer() : nullptr;
      const auto& streams = mesh->GetStreamIndexByKey();
      // The pick pass needs positions only, so the other vertex streams are not looked up. A mesh
      // without a usable position stream is skipped.
      const auto position = streams.find(kBuildingKeyPosition);
      const RenderBatchStream* stream = position != streams.end() ? mesh->GetVertexStream(position->second) : nullptr;
      if (vertices == nullptr || stream == nullptr || stream->stride == 0) continue;
      // This box is already in world units, unlike the model boxes below, which need the mesh
      // origin added. Missing it saves the matrix and the tests of all its buildings.
      const double* world = mesh->GetWorldBox();
      if (controler_->IsPickMissed(vitrel::AABBox3d({world[0], world[1], world[2]}, {world[3], world[4], world[5]}))) {
        continue;
      }
      double ox = 0.0, oy = 0.0;
      mesh->GetOrigin(&ox, &oy);
      // The models of a mesh share its origin, so one matrix serves them all.
      const vitrel::Matrix4x4f mvp = PickMatrix(camera, ox, oy);
      const uint32_t index_size = mesh->GetIndexSize();
      for (BuildingBatchModel* model : mesh->GetModels()) {
        // A building that gave way cannot be picked.
        if (model == nullptr || model->hidden || model->app_hidden) continue;
        const double* b = model->box;
        if (controler_->IsPickMissed(vitrel::AABBox3d({b[0] + ox, b[1] + oy, b[2]}, {b[3] + ox, b[4] + oy, b[5]}))) {
          continue;
        }
        // The item must be filled in before the colour is requested, since the controller is
        // handed the item as it stands.
        PickItem item;
        item.kind = kPickKindBuilding;
        item.guid = static_cast<int64_t>(model->id_a);
        item.entity_id = static_cast<int64_t>(model->id_a);
        item.tile_keys_a.insert(tile->grid_key);
        // Requested once per building, outside the loop over its parts, so that walls and roofs
        // alike are drawn in the same colour and lead back to the same item.
        const vitrel::Vector4f colour = controler_->GetPickColor(item);
        // One counter runs over regions and parts together: if a region had 3 parts, a counter of
        // 7 would mean region 2, part 1.
        for (int32_t at = 0; at < kBuildingRegionCount * kBuildingPartCount; ++at) {
          const BuildingIndexRegion& region = model->regions[at / kBuildingPartCount];
          const int32_t p = at % kBuildingPartCount;
          const uint32_t bytes = region.bytes[p];
          if (bytes == 0 || region.write[p] == nullptr || index_size == 0) continue;
          // The building's own indexes of the part (the mesh's index buffer
          // may leave hidden buildings out).
          vitrel::SmartPtr<vitrel::IndexBuffer> indexes(
              vitrel::CreateIndexBufferResource(render_system, region.write[p], bytes, kPickIndexUsage,
                                                static_cast<uint8_t>(index_size), kBuildingPickIndexTraceId),
              vitrel::AdoptRef());
          // A failed buffer or renderer costs only this part; the building's other parts are still
          // tried.
          if (!indexes) continue;
          auto renderer = vitrel::MakeSmart<vitrel::MaterialRenderer>(nullptr);
          if (!renderer->Initialize(render_system)) continue;
          vitrel::RenderGeometry* geometry = renderer->GetRenderCommand()->GetOrCreateRenderGeometry();
          vitrel::VertexBuffer* streams_of[1] = {vertices};
          const uint32_t strides[1] = {stream->stride};
          const uint32_t offsets[1] = {stream->offset};
          geometry->SetVertexStreamsSimple(streams_of, strides, offsets, 1);
          geometry->Indices().SetIndexBuffer(indexes.Get());
          // The primitive count comes from the byte size: 72 bytes of 2-byte indexes are 36
          // indexes, or 12 triangles. The check for a zero index size above also protects this
          // division.
          geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, 0, bytes / index_size / kTriangleIndexes, 0);
          ColorMaterialParam* param = renderer->GetColorParam();
          param->color[0] = colour.x;
          param->color[1] = colour.y;
          param->color[2] = colour.z;
          param->color[3] = colour.w;
          memcpy(param->mvp_matrix, mvp.m, sizeof param->mvp_matrix);
          // In world units with the mesh origin added, the same box that was tested against the
          // pick rays.
          renderer->SetBoundingBox(vitrel::AABBox3d({b[0] + ox, b[1] + oy, b[2]}, {b[3] + ox, b[4] + oy, b[5]}));
          lp->AddRenderer(renderer.Get());
          // Counts renderers, not buildings: a building with four filled parts adds 4.
          ++last_count_;
        }
      }
    }
  }
}

}  // namespace maco
