/*
 * Merges coloured triangle meshes into shared buffers and queues them for a frame, and gathers
 * card images so that they are drawn together. Meshes go through validation into the last open
 * batch, and submit() turns each batch into one vertex buffer, one index buffer and one renderer,
 * which needs a camera set beforehand. The camera matrix is used as it stands at submit time, so
 * it has to match the origin the meshes were placed against. The card side opens with begin(),
 * lends out its image set while open, and hands the collected images to the layout in its own
 * submit().
 */
#include "map_modules/components/map_draw_batches.h"

#include <string.h>

#include "map_modules/components/card_content/map_image_batch_set.h"
#include "render/base/ref_counted.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/scene/material_param.h"
#include "render/scene/renderer.h"
#include "render/shading/technique_ids.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_states.h"
#include "render/system/render_system.h"
#include "techniques/materials/material_renderer.h"

namespace veld {

namespace {

// Byte offsets of the position and the colour in a vertex.
constexpr uint32_t kDrawListPositionOffset = 0;
constexpr uint32_t kDrawListColourOffset = 12;
constexpr uint8_t kDrawListStreams = 2;
constexpr uint32_t kDrawListBlendSrcAlpha = 4;
constexpr uint32_t kDrawListBlendOneMinusSrcAlpha = 5;
constexpr uint32_t kDrawListIndexSize16 = 2;

// Rounds up to the next multiple of 4: 6 bytes become 8, while 8 stay 8.
size_t DrawListAligned4(size_t bytes) { return (bytes + 3u) & ~static_cast<size_t>(3u); }

vitrel::MaterialKind DrawListKind() {
  return vitrel::StreamKind(kDrawListStreams, &vitrel::renderer_tech::TECH_COLOR_DIFF_WITH_VERTEX);
}

// The per-vertex colour technique: the matrix of the vertex stage, the
// alpha factor of the pixel stage.
class DrawListParam : public maco::MaterialParam {
 public:
  // submit() leaves this factor at 1, so the vertex colours' own alpha decides how transparent a
  // mesh is.
  float alpha = 1.0f;
};

class DrawListRenderer : public vitrel::MaterialRendererBase {
 public:
  DrawListRenderer() : MaterialRendererBase(DrawListKind(), nullptr) {}
  maco::MaterialParam* CreateRenderState() override { return new DrawListParam(); }
  // The downcast holds because CreateRenderState() above makes the state object as a
  // DrawListParam.
  DrawListParam* GetParam() { return static_cast<DrawListParam*>(GetOrCreateRenderState()); }

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) override {
    auto* p = static_cast<DrawListParam*>(param);
    vitrel::MaterialSetMatrix4(pass, 0, 0, p->mvp_matrix);
    vitrel::MaterialSetFloat(pass, 1, 0, &p->alpha);
  }
};

}  // namespace

DrawList::DrawList() = default;

DrawList::~DrawList() = default;

void DrawList::setCamera(const double origin[3], const float viewProjection[16]) {
  memcpy(m_origin, origin, sizeof m_origin);
  memcpy(m_viewProjection, viewProjection, sizeof m_viewProjection);
  m_hasCamera = true;
}

// Every check runs before the first change to a batch, so a refused mesh leaves the list exactly
// as it was.
bool DrawList::addMesh(const void* vertices, uint32_t vertexCount, uint32_t stride, const uint16_t* indexes,
                       uint32_t indexCount) {
  if (vertices == nullptr || indexes == nullptr || vertexCount == 0 || indexCount == 0) return false;
  if (stride != kVertexStride || indexCount % 3 != 0 || vertexCount > kMaxBatchVertices) return false;
  for (uint32_t i = 0; i < indexCount; ++i) {
    if (indexes[i] >= vertexCount) return false;
  }
  // The limit is compared by subtraction, which cannot wrap because vertexCount was checked above.
  // With 65,520 vertices in the last batch, a mesh of 15 still fits (65,535 in all), while one of
  // 24 leaves room for 65,511 and so opens a new batch.
  if (m_batches.empty() || m_batches.back().vertexCount > kMaxBatchVertices - vertexCount) m_batches.emplace_back();
  Batch& batch = m_batches.back();
  const uint32_t base = batch.vertexCount;
  const auto* bytes = static_cast<const uint8_t*>(vertices);
  batch.vertices.insert(batch.vertices.end(), bytes, bytes + static_cast<size_t>(vertexCount) * stride);
  const size_t at = batch.indexes.size();
  batch.indexes.resize(at + indexCount);
  // Indexes count from the mesh's own first vertex, so they are shifted by the vertices already in
  // the batch: index 5 of a mesh added after 24 vertices becomes 29. The largest result is 65,534,
  // so the cast loses nothing.
  for (uint32_t i = 0; i < indexCount; ++i) batch.indexes[at + i] = static_cast<uint16_t>(indexes[i] + base);
  batch.vertexCount += vertexCount;
  return true;
}

uint32_t DrawList::getVertexCount() const {
  uint32_t count = 0;
  for (const Batch& batch : m_batches) count += batch.vertexCount;
  return count;
}

uint32_t DrawList::getIndexCount() const {
  uint32_t count = 0;
  for (const Batch& batch : m_batches) count += static_cast<uint32_t>(batch.indexes.size());
  return count;
}

// The early returns keep the meshes and records for a later call. Once the loop has started both
// lists are emptied at the end, also when a step fails and breaks out.
bool DrawList::submit(vitrel::LayoutParameter* layout, int32_t renderKey, int32_t code) {
  m_submittedDraws = 0;
  vitrel::RenderSystem* rs = layout != nullptr ? layout->GetRenderSystem() : nullptr;
  if (rs == nullptr || !m_hasCamera || m_batches.empty()) return false;
  bool queued = false;
  for (Batch& batch : m_batches) {
    // Buffer sizes are whole words; the padding is never drawn.
    batch.vertices.resize(DrawListAligned4(batch.vertices.size()), 0);
    // Taken before the padding index is added, because the triangle count below comes from it.
    // Three indexes give 6 bytes, are padded to four for an 8-byte buffer, and still draw one
    // triangle.
    const size_t indexBytes = batch.indexes.size() * sizeof(uint16_t);
    if (batch.indexes.size() % 2 != 0) batch.indexes.push_back(0);
    vitrel::SmartPtr<vitrel::VertexBuffer> vb =
        vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(vitrel::CreateVertexBufferResource(
            rs, batch.vertices.data(), static_cast<uint32_t>(batch.vertices.size()), kBufferUsage, code));
    vitrel::SmartPtr<vitrel::IndexBuffer> ib = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(
        vitrel::CreateIndexBufferResource(rs, batch.indexes.data(), static_cast<uint32_t>(DrawListAligned4(indexBytes)),
                                          kBufferUsage, kDrawListIndexSize16, kIndexTraceId));
    if (!vb || !ib) break;
    vitrel::SmartPtr<DrawListRenderer> renderer = vitrel::MakeSmart<DrawListRenderer>();
    if (!renderer->Initialize(rs) || renderer->GetRenderCommand() == nullptr) break;
    vitrel::RenderGeometry* geometry = renderer->GetRenderCommand()->GetOrCreateRenderGeometry();
    if (geometry == nullptr || geometry->PartCount() == 0) break;
    geometry->Streams().Resize(kDrawListStreams);
    // One interleaved buffer serves both streams: the same stride, with positions read from byte 0
    // and colours from byte 12.
    geometry->Streams().SetStream(vb.Get(), kVertexStride, kDrawListPositionOffset, 0);
    geometry->Streams().SetStream(vb.Get(), kVertexStride, kDrawListColourOffset, 1);
    geometry->Indices().SetIndexBuffer(ib.Get());
    const uint32_t triangles = static_cast<uint32_t>(indexBytes / sizeof(uint16_t) / 3);
    geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, 0, triangles, 0);

    vitrel::SimpleBlendDesc blend;
    blend.enable = 1;
    blend.src = kDrawListBlendSrcAlpha;
    blend.dst = kDrawListBlendOneMinusSrcAlpha;
    renderer->GetStateDescr().SetBlendDesc(blend.ToBlendDesc());
    vitrel::DepthStencilDesc depth;
    depth.depth_test = 1;
    depth.depth_write = 1;
    // Less: of two faces at one depth (a box's edges) the first drawn stays.
    depth.depth_compare = vitrel::kCompareLess;
    renderer->GetStateDescr().SetDepthStencilDesc(depth);
    DrawListParam* param = renderer->GetParam();
    // Vertices are already relative to the camera origin, so there is no model transform and the
    // view-projection alone takes them to clip space.
    memcpy(param->mvp_matrix, m_viewProjection, sizeof m_viewProjection);
    memcpy(param->world_matrix, m_viewProjection, sizeof m_viewProjection);
    renderer->SetCommandToken(vitrel::CommandToken(static_cast<int64_t>(renderKey)));
    layout->AddRenderer(renderer.Get());
    ++m_submittedDraws;
    queued = true;
  }
  m_batches.clear();
  m_records.clear();
  return queued;
}

CardBatch::CardBatch() : m_images(std::make_unique<MapImageBatchSet>(false)) {
  m_images->setRenderStates(vitrel::RasterizerDesc(), vitrel::BlendDesc(), vitrel::DepthStencilDesc());
}

CardBatch::~CardBatch() = default;

// Must run before the cards of a pass are drawn, since add() ignores entries and images() gives
// null while the batch is closed.
void CardBatch::begin() {
  m_entries.clear();
  m_submittedDraws = 0;
  // Images an earlier pass left undrawn (never submitted) go; a submitted
  // set is empty and keeps its arrays for this pass.
  if (m_images->batchCount() != 0) {
    m_images = std::make_unique<MapImageBatchSet>(false);
    m_images->setRenderStates(vitrel::RasterizerDesc(), vitrel::BlendDesc(), vitrel::DepthStencilDesc());
  }
  m_open = true;
}

// Uses the image set directly and not images(), so it also works after end() has closed the batch.
// The draw count is reset first and reads 0 after a call that returns early.
bool CardBatch::submit(vitrel::LayoutParameter* layout, int32_t renderKey) {
  m_submittedDraws = 0;
  vitrel::Framework* framework = layout != nullptr ? layout->GetFramework() : nullptr;
  if (framework == nullptr || m_images->batchCount() == 0) return false;
  m_submittedDraws = m_images->flush(framework, layout, renderKey);
  return m_submittedDraws > 0;
}

}  // namespace veld
