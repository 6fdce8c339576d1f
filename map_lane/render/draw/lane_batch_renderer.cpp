/*
 * Builds and feeds the renderer that draws one index range of a lane mesh batch.
 * MakeLaneGroupRenderer checks the inputs, initializes a renderer, points its geometry at the
 * batch's shared buffers and sets the texture last. The values that may change between draws live
 * in a CZvLaneBatchParam, which BindMaterial copies into the constant slots of the technique. The
 * batch's buffers are used as they are, so the stride and offset constants here must agree with
 * the way the batch lays out its vertices.
 */
#include "map_lane/render/draw/lane_batch_renderer.h"

#include <string.h>

#include "map_lane/render/grid/lane_mesh_batch.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"
#include "techniques/lane_road/lane_road_technique_library.h"

namespace lane {

namespace {

// Bytes of one position and of one texture entry of a batch vertex.
constexpr uint32_t kLaneVertexBlockStride = 3 * sizeof(float);
constexpr uint32_t kLaneTriangleIndexes = 3;
constexpr uint32_t kLaneStreams = 2;

// Slot numbers within the vertex block, matching the V.0 to V.5 bindings listed at the class. They
// are passed as plain numbers, so a changed order would compile and fill the wrong constants.
enum LaneBatchVertexMember : uint32_t {
  kMemberMvp = 0,
  kMemberPalette = 1,
  kMemberFlags = 2,
  kMemberShift = 3,
  kMemberShrinkX = 4,
  kMemberShrinkY = 5,
};
enum LaneBatchPixelMember : uint32_t {
  kMemberGradientAlpha = 0,
};
constexpr uint32_t kVertexBlock = 0;
constexpr uint32_t kPixelBlock = 1;

vitrel::MaterialKind LaneBatchKind() {
  // The stream count is the constant that sizes the stream arrays in MakeLaneGroupRenderer, which
  // keeps the material kind and the geometry in step.
  return vitrel::StreamKind(static_cast<uint8_t>(kLaneStreams), &vitrel::lane_road_tech::TECH_LR_SIMPLE_SINGLE);
}

}  // namespace

// The member initializers leave the palette and flags at zero; this fill gives a new param opaque
// white and all flags at 1.
CZvLaneBatchParam::CZvLaneBatchParam() {
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  SetSolidColour(white);
}

CZvLaneBatchParam::~CZvLaneBatchParam() {}

void CZvLaneBatchParam::SetSolidColour(const float rgba[4]) {
  for (uint32_t i = 0; i < kLanePaletteEntries; ++i) {
    // The palette is a flat RGBA array: entry 13, the last, fills floats 52 to 55 of 56.
    memcpy(&palette[i * 4], rgba, 4 * sizeof(float));
    flags[i] = 1.0f;
  }
}

CZvLaneBatchRenderer::CZvLaneBatchRenderer() : MaterialRendererBase(LaneBatchKind(), nullptr) {}

CZvLaneBatchRenderer::~CZvLaneBatchRenderer() {}

maco::MaterialParam* CZvLaneBatchRenderer::CreateRenderState() { return new CZvLaneBatchParam(); }

CZvLaneBatchParam* CZvLaneBatchRenderer::GetBatchParam() {
  // The cast relies on CreateRenderState making a CZvLaneBatchParam; change both together.
  return static_cast<CZvLaneBatchParam*>(GetOrCreateRenderState());
}

void CZvLaneBatchRenderer::SetSampledTexture(vitrel::Texture* texture) {
  if (texture == nullptr || texture == m_sampled) return;
  vitrel::RenderCommand* command = GetRenderCommand();
  // m_sampled is not updated on this path, so a later call with the same texture tries again.
  if (command == nullptr) return;
  vitrel::Texture* textures[1] = {texture};
  command->GetOrCreateRenderGeometry()->SetPartTextures(textures, 1, 0);
  m_sampled = texture;
}

void CZvLaneBatchRenderer::BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) {
  auto* batch = static_cast<CZvLaneBatchParam*>(param);
  vitrel::MaterialSetMatrix4(pass, kVertexBlock, kMemberMvp, batch->mvp_matrix);
  // sizeof sees real member arrays, not pointers: 56 floats (224 bytes) here and 14 floats (56
  // bytes) for the flags.
  vitrel::MaterialSetArray(pass, kVertexBlock, kMemberPalette, batch->palette, sizeof batch->palette);
  vitrel::MaterialSetArray(pass, kVertexBlock, kMemberFlags, batch->flags, sizeof batch->flags);
  vitrel::MaterialSetVector(pass, kVertexBlock, kMemberShift, batch->shift);
  vitrel::MaterialSetFloat(pass, kVertexBlock, kMemberShrinkX, &batch->shrink[0]);
  vitrel::MaterialSetFloat(pass, kVertexBlock, kMemberShrinkY, &batch->shrink[1]);
  vitrel::MaterialSetFloat(pass, kPixelBlock, kMemberGradientAlpha, &batch->gradientAlpha);
}

vitrel::SmartPtr<CZvLaneBatchRenderer> MakeLaneGroupRenderer(vitrel::RenderSystem* renderSystem,
                                                             CZvLaneMeshBatch* batch, const LaneDrawGroup& group,
                                                             vitrel::Texture* texture) {
  if (renderSystem == nullptr || batch == nullptr || texture == nullptr) return nullptr;
  vitrel::VertexBuffer* vertices = batch->GetVertexBuffer();
  vitrel::IndexBuffer* indexes = batch->GetIndexBuffer();
  if (vertices == nullptr || indexes == nullptr) return nullptr;
  // Whole triangles only: 8 indexes give 2 triangles and leave 2 indexes undrawn, while fewer than
  // 3 give none and the group is refused.
  const uint32_t triangles = group.indexCount / kLaneTriangleIndexes;
  // Testing firstIndex first keeps the subtraction from going below zero, and no sum is formed
  // that could overflow. With 90 indexes in the batch, a group starting at 60 may hold at most 30,
  // so one of 36 is refused.
  if (triangles == 0 || group.firstIndex > batch->indexCount ||
      group.indexCount > batch->indexCount - group.firstIndex) {
    return nullptr;
  }
  auto renderer = vitrel::MakeSmart<CZvLaneBatchRenderer>();
  if (!renderer->Initialize(renderSystem)) return nullptr;
  vitrel::RenderCommand* command = renderer->GetRenderCommand();
  if (command == nullptr) return nullptr;
  vitrel::RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
  // One buffer serves as both streams: the position of vertex n is at byte 12n and its texture
  // entry at textureOffset + 12n.
  vitrel::VertexBuffer* streams[kLaneStreams] = {vertices, vertices};
  const uint32_t strides[kLaneStreams] = {kLaneVertexBlockStride, kLaneVertexBlockStride};
  const uint32_t offsets[kLaneStreams] = {0, batch->textureOffset};
  geometry->SetVertexStreamsSimple(streams, strides, offsets, static_cast<uint8_t>(kLaneStreams));
  geometry->Indices().SetIndexBuffer(indexes);
  // The start is given in indexes but the length in triangles.
  geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, group.firstIndex, triangles, 0);
  // Goes through the setter so that m_sampled matches what the geometry holds; it needs the render
  // command checked above.
  renderer->SetSampledTexture(texture);
  return renderer;
}

}  // namespace lane
