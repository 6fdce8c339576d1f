/*
 * Packs the geometry of many items into shared meshes, then queues one renderer for each mesh that
 * can be drawn. Items enter through append, which finds a mesh with meshWithRoom and rebases the
 * item's indexes onto it. The node needs both the filled batch and a matrix before layout runs:
 * without a batch it does nothing, and the matrix starts as zeros. Layout uploads meshes on
 * demand, and an uploaded mesh takes no more items.
 */
#include "scene/mesh/overlay_mesh_batch.h"

#include <string.h>

#include "render/framework/layout/layout_parameter.h"
#include "render/handoff/command_system.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "techniques/materials/material_renderer.h"

namespace veld {

namespace {
constexpr int32_t kBatchStrip = 1;
constexpr uint32_t kBatchStripExtra = 2;
constexpr uint32_t kBatchTriangleIndexes = 3;
constexpr uint16_t kBatchDrawPart = 0;
}  // namespace

OverlayMeshBatch::OverlayMeshBatch() = default;
OverlayMeshBatch::~OverlayMeshBatch() {
  for (std::unique_ptr<OverlayMeshData>& mesh : m_meshes) mesh.reset();
  m_meshes.clear();
}

// The early size check means that a fresh mesh can take any count that passes it. Meshes are
// searched in creation order, so a small item can still fill a gap in an early one.
OverlayMeshData* OverlayMeshBatch::meshWithRoom(uint32_t vertexCount) {
  if (vertexCount > OverlayMeshData::kMaxVertices) return nullptr;
  for (const std::unique_ptr<OverlayMeshData>& mesh : m_meshes) {
    if (!mesh->isSealed() && !mesh->isUploaded() &&
        vertexCount <= OverlayMeshData::kMaxVertices - mesh->getVertexCount()) {
      return mesh.get();
    }
  }
  m_meshes.push_back(std::make_unique<OverlayMeshData>());
  return m_meshes.back().get();
}

bool OverlayMeshBatch::append(const void* vertices, uint32_t vertexCount, uint32_t stride, const uint16_t* indexes,
                              uint32_t indexCount) {
  if (vertices == nullptr || vertexCount == 0 || indexes == nullptr || indexCount == 0) return false;
  // Checked before anything is appended, so that a refused item leaves the
  // mesh as it was.
  for (uint32_t i = 0; i < indexCount; ++i) {
    if (indexes[i] >= vertexCount) return false;
  }
  OverlayMeshData* mesh = meshWithRoom(vertexCount);
  if (mesh == nullptr) return false;
  // Stride 0 marks a mesh that has no vertices yet, so its first item sets the stride.
  if (mesh->getStride() != 0 && mesh->getStride() != stride) return false;
  // Read before the vertices go in, because appendVertices raises the count. With 4 vertices
  // already present, an item's indexes 0, 1, 2 are stored as 4, 5, 6.
  const uint32_t base = mesh->getVertexCount();
  if (!mesh->appendVertices(vertices, vertexCount, stride)) return false;
  return mesh->appendIndexes(indexes, indexCount, base, OverlayMeshData::kIndexModeOffset);
}

uint32_t OverlayMeshBatchPrimitives(int32_t primitive, uint32_t indexCount) {
  // Six strip indexes give 4 triangles. The comparison keeps counts below 2 from wrapping round in
  // the unsigned subtraction.
  if (primitive == kBatchStrip) return indexCount > kBatchStripExtra ? indexCount - kBatchStripExtra : 0;
  return indexCount / kBatchTriangleIndexes;
}

OverlayMeshBatchNode::OverlayMeshBatchNode(int32_t drawKey, int32_t traceValue)
    : m_drawKey(drawKey), m_traceValue(traceValue) {}

OverlayMeshBatchNode::~OverlayMeshBatchNode() { m_batch.reset(); }

void OverlayMeshBatchNode::setViewProjection(const float matrix[16]) {
  // The size is taken from the member because the parameter is really a pointer, whose size would
  // cut the copy short.
  memcpy(m_viewProjection, matrix, sizeof m_viewProjection);
}

void OverlayMeshBatchNode::layout(vitrel::LayoutParameter* layout) {
  if (layout == nullptr || m_batch == nullptr) return;
  vitrel::RenderSystem* rs = layout->GetRenderSystem();
  if (rs == nullptr) return;
  for (const std::unique_ptr<OverlayMeshData>& mesh : m_batch->meshes()) {
    if (mesh->getVertexCount() == 0 || mesh->getIndexCount() == 0) continue;
    // An uploaded mesh must bypass upload, which returns false on a second call. A failed upload
    // skips just this mesh.
    if (!mesh->isUploaded() && !mesh->upload(rs)) continue;
    vitrel::SmartPtr<vitrel::VertexBuffer> vertices(mesh->getVertexBuffer());
    vitrel::SmartPtr<vitrel::IndexBuffer> indexes(mesh->getIndexBuffer());
    if (!vertices || !indexes) continue;
    auto renderer = vitrel::MakeSmart<vitrel::MaterialRenderer>(nullptr);
    maco::ColorMaterialParam* param = renderer->GetColorParam();
    if (param == nullptr || !renderer->Initialize(rs) || renderer->GetRenderCommand() == nullptr) continue;
    vitrel::RenderGeometry* geometry = renderer->GetRenderCommand()->GetOrCreateRenderGeometry();
    if (geometry == nullptr || geometry->PartCount() == 0) continue;
    renderer->GetStateDescr().SetDepthStencilPreset(kOverlayMeshBatchDepthPreset);
    // The colour kind reads the position stream; the second attribute is
    // for the kinds of the items that carry one.
    geometry->Streams().Resize(1);
    geometry->Streams().SetStream(vertices.Get(), mesh->getStride(), mesh->getBaseVertex() * mesh->getStride(), 0);
    geometry->Indices().SetIndexBuffer(indexes.Get());
    geometry->SetIndexRange(mesh->primitive, 0, mesh->getBaseIndex(),
                            OverlayMeshBatchPrimitives(mesh->primitive, mesh->getIndexCount()), kBatchDrawPart);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    memcpy(param->color, white, sizeof param->color);
    memcpy(param->mvp_matrix, m_viewProjection, sizeof param->mvp_matrix);
    memcpy(param->world_matrix, m_viewProjection, sizeof param->world_matrix);
    vitrel::CommandToken token(m_drawKey);
    renderer->SetCommandToken(token);
    layout->AddRenderer(renderer.Get());
    // Counts only meshes that got past the checks above, and adds up over repeated layout calls.
    ++m_queued;
  }
}

}  // namespace veld
