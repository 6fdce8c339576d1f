/*
 * Builds the drawable for one raster quad and feeds its parameters to the shader.
 * MakeRasterQuadRenderer initializes a renderer, puts positions and texture coordinates in two
 * vertex buffers, attaches the given index buffer and texture, and stores the matrix in the quad's
 * parameters. BindMaterial later hands those parameters to the technique pass. The indices from
 * MakeRasterQuadIndices hold nothing of a particular tile, so one buffer can serve many quads.
 */
#include "map_base/raster/raster_renderer.h"

#include <string.h>

#include "render/shading/technique_ids.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace maco {

namespace {

// Buffers written once; the raster source's trace id.
constexpr uint32_t kRasterBufferUsage = 0x800000;
constexpr int32_t kRasterBufferTraceId = 17;
constexpr uint8_t kIndexSize16 = 2;
// Triangles 0-1-3 and 2-0-3 share the diagonal from corner 0 to corner 3 and run the same way
// round, so both face the same side. Positions, texture coordinates and these values must keep one
// corner order.
constexpr uint16_t kQuadIndices[6] = {0, 1, 3, 2, 0, 3};
constexpr uint32_t kQuadTriangles = 2;
constexpr uint32_t kPositionBytes = 3 * sizeof(float);
constexpr uint32_t kTexCoordBytes = 2 * sizeof(float);
constexpr uint32_t kCorners = 4;

vitrel::MaterialKind RasterKind() { return vitrel::StreamKind(2, &vitrel::renderer_tech::TECH_TEX_COMMON); }

}  // namespace

RasterQuadParam::RasterQuadParam() {
  for (float& c : color) c = 1.0f;
}

RasterQuadParam::~RasterQuadParam() {}

RasterQuadRenderer::RasterQuadRenderer() : MaterialRendererBase(RasterKind(), nullptr) {}

RasterQuadRenderer::~RasterQuadRenderer() {}

MaterialParam* RasterQuadRenderer::CreateRenderState() { return new RasterQuadParam(); }

// The unchecked cast relies on CreateRenderState making a RasterQuadParam; a different type there
// would break this method and BindMaterial.
RasterQuadParam* RasterQuadRenderer::GetQuadParam() { return static_cast<RasterQuadParam*>(GetOrCreateRenderState()); }

void RasterQuadRenderer::BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) {
  auto* quad = static_cast<RasterQuadParam*>(param);
  vitrel::MaterialSetMatrix4(pass, 0, 0, quad->mvp_matrix);
  vitrel::MaterialSetVector2(pass, 0, 1, quad->texture_offset);
  vitrel::MaterialSetVector2(pass, 0, 2, quad->texture_scale);
  vitrel::MaterialSetVector(pass, 1, 0, quad->color);
  vitrel::MaterialSetFloat(pass, 1, 1, &quad->discard_alpha);
}

vitrel::SmartPtr<vitrel::IndexBuffer> MakeRasterQuadIndices(vitrel::RenderSystem* rs) {
  if (rs == nullptr) return nullptr;
  return vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(vitrel::CreateIndexBufferResource(
      rs, kQuadIndices, sizeof kQuadIndices, kRasterBufferUsage, kIndexSize16, kRasterBufferTraceId));
}

vitrel::SmartPtr<RasterQuadRenderer> MakeRasterQuadRenderer(vitrel::RenderSystem* rs, vitrel::Texture* texture,
                                                            vitrel::IndexBuffer* indices, const float corners[12],
                                                            const float uv[8], const float matrix[16]) {
  if (rs == nullptr || texture == nullptr || indices == nullptr) return nullptr;
  auto renderer = vitrel::MakeSmart<RasterQuadRenderer>();
  if (!renderer->Initialize(rs)) return nullptr;
  vitrel::RenderCommand* command = renderer->GetRenderCommand();
  if (command == nullptr) return nullptr;
  // Four corners of three floats take 48 bytes here, and four coordinate pairs take 32 bytes
  // below. Both buffers are held by smart pointers, so the early return releases whichever one was
  // made.
  auto positions = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(vitrel::CreateVertexBufferResource(
      rs, corners, kPositionBytes * kCorners, kRasterBufferUsage, kRasterBufferTraceId));
  auto coordinates = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
      vitrel::CreateVertexBufferResource(rs, uv, kTexCoordBytes * kCorners, kRasterBufferUsage, kRasterBufferTraceId));
  if (!positions || !coordinates) return nullptr;
  vitrel::RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
  vitrel::VertexBuffer* streams[2] = {positions.Get(), coordinates.Get()};
  const uint32_t strides[2] = {kPositionBytes, kTexCoordBytes};
  const uint32_t offsets[2] = {0, 0};
  geometry->SetVertexStreamsSimple(streams, strides, offsets, 2);
  geometry->Indices().SetIndexBuffer(indices);
  // Two triangles use up the six indices of the quad.
  geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, 0, kQuadTriangles, 0);
  vitrel::Texture* textures[1] = {texture};
  geometry->SetPartTextures(textures, 1, 0);
  // The sixteen floats are copied, so the caller's array need not outlive this call.
  memcpy(renderer->GetQuadParam()->mvp_matrix, matrix, sizeof(float) * 16);
  return renderer;
}

}  // namespace maco
