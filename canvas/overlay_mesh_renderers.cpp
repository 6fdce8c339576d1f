/*
 * Turns mesh data into queued renderers, one for each draw part that has the attributes it needs.
 * A strategy's draw first asks its MeshUpload for the GPU buffers, which are rebuilt when the
 * render system, the mesh or its revision differs, and then points each renderer's streams and
 * index range into those shared buffers. Byte positions come from the chunk starts recorded during
 * the upload, so prepare has to succeed before they are read. A renderer is fully configured
 * before queue adds it to the layout.
 */
#include "canvas/overlay_mesh_renderers.h"

#include <math.h>
#include <string.h>

#include "canvas/canvas_quad_renderer.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/color.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"
#include "techniques/materials/material_renderer.h"

namespace canvas_2d {
namespace {

// Floats just below 1 are about 6e-8 apart, so with this limit only an opacity of exactly 1 counts
// as the default.
constexpr float kMeshOpacityEpsilon = 1e-8f;
constexpr float kMeshIntensityEpsilon = 1e-8f;
constexpr uint16_t kMeshDrawPart = 0;
constexpr uint32_t kMeshIndexSize16 = 2;
// The blend description of the two-stream image quad: every channel written,
// colour blended by source alpha, destination alpha kept.
constexpr uint32_t kMeshBlendZero = 0;
constexpr uint32_t kMeshBlendOne = 1;
constexpr uint32_t kMeshBlendSrcAlpha = 4;
constexpr uint32_t kMeshBlendOneMinusSrcAlpha = 5;
constexpr uint32_t kMeshBlendAdd = 0;

// Rounds a byte count up to a multiple of 4: three 16-bit indices take 6 bytes and give (6 + 3) /
// 4 * 4 = 8, while 8 stays 8.
uint32_t MeshRoundUp4(size_t bytes) { return static_cast<uint32_t>((bytes + 3) / 4 * 4); }

vitrel::RenderGeometry* MeshGeometryOf(vitrel::Renderer* renderer) {
  vitrel::RenderCommand* command = renderer->GetRenderCommand();
  return command != nullptr ? command->GetOrCreateRenderGeometry() : nullptr;
}

// The draw starts at an index number, not a byte, so the byte position in the joined index buffer
// is divided by the index size: a chunk starting at byte 12 with offset 0 and stride 2 gives first
// index 6. Without an index attribute, or with stride 0, the range starts at 0.
void SetIndexedRange(vitrel::RenderGeometry* geometry, const MeshDrawPart& part, const MeshUpload& upload) {
  const MeshAttribute* index = part.find(kMeshKeyIndex);
  uint32_t first = 0;
  if (index != nullptr && index->stride != 0) {
    first = (upload.chunkStart(index->chunk) + index->offset) / index->stride;
  }
  geometry->SetIndexRange(part.primitive, 0, first, static_cast<uint32_t>(part.primitiveCount), kMeshDrawPart);
}

void ApplyStyleStates(vitrel::Renderer* renderer, const MeshStyle& style, int32_t blendPreset) {
  renderer->GetStateDescr().SetBlendPreset(blendPreset);
  // The stencil state is touched only for a stencilled style; otherwise the renderer keeps the
  // depth and stencil state it was made with.
  if (style.stencilEnabled != 0) {
    renderer->GetStateDescr().SetDepthStencilDesc(veld::StencilEqualState(static_cast<uint16_t>(style.stencilRef)));
    renderer->GetStateDescr().SetDepthStencilPreset(kMeshStencilPreset);
  }
  renderer->SetBlended(true);
}

// A quad renderer for one part with one texture: positions from the first
// vertex buffer, texture coordinates from the buffer `uvBuffer`, drawn by
// the index buffer or as arrays. Null where the part lacks either stream or
// the renderer cannot be set up.
vitrel::SmartPtr<CanvasQuadRenderer> TexturedPartRenderer(vitrel::RenderSystem* rs, const MeshUpload& upload,
                                                          const MeshDrawPart& part, int32_t uvBuffer, bool indexed,
                                                          vitrel::Texture* texture) {
  const MeshAttribute* position = part.find(kMeshKeyPosition);
  const MeshAttribute* uv = part.find(kMeshKeyTexcoord);
  if (position == nullptr || uv == nullptr) return nullptr;
  auto renderer = vitrel::MakeSmart<CanvasQuadRenderer>();
  if (!renderer->Initialize(rs)) return nullptr;
  vitrel::RenderGeometry* geometry = MeshGeometryOf(renderer.Get());
  // The range and the textures below are set on part 0, so a geometry without parts can't be used.
  if (geometry == nullptr || geometry->PartCount() == 0) return nullptr;
  geometry->Streams().Resize(2);
  geometry->Streams().SetStream(upload.vertices(0), position->stride,
                                upload.chunkStart(position->chunk) + position->offset, 0);
  // With `uvBuffer` 0 both streams read one buffer at their own offsets; with 1 the coordinates
  // come from the second vertex buffer.
  geometry->Streams().SetStream(upload.vertices(uvBuffer), uv->stride, upload.chunkStart(uv->chunk) + uv->offset, 1);
  if (indexed) {
    geometry->Indices().SetIndexBuffer(upload.indexes());
    SetIndexedRange(geometry, part, upload);
  } else {
    // The chunk start is already part of each stream's byte offset, so the array range begins at
    // vertex 0.
    geometry->SetArrayRange(part.primitive, 0, static_cast<uint32_t>(part.primitiveCount), kMeshDrawPart);
  }
  vitrel::Texture* textures[1] = {texture};
  geometry->SetPartTextures(textures, 1, kMeshDrawPart);
  return renderer;
}

// The context's matrix, or zeros where it has none.
void SetImageMatrices(CanvasQuadParam* param, const MeshDrawContext& context) {
  if (context.hasMatrix) {
    memcpy(param->mvp_matrix, context.mvp, sizeof param->mvp_matrix);
  } else {
    memset(param->mvp_matrix, 0, sizeof param->mvp_matrix);
  }
  memcpy(param->world_matrix, param->mvp_matrix, sizeof param->world_matrix);
}

}  // namespace

// The gain is 2 to the power of the intensity: 1 doubles r, g and b, -1 halves them, and the
// result isn't clamped, so it can pass 1. An opacity of 0.5 replaces the alpha rather than scaling
// it, and an opacity of 1 leaves the packed colour's alpha in force.
void MeshStyleColor(const MeshStyle& style, float out[4]) {
  veld::ColorARGBToVector4f(style.color, out);
  if (fabsf(style.intensity) > kMeshIntensityEpsilon) {
    const float gain = exp2f(style.intensity);
    for (int c = 0; c < 3; ++c) out[c] *= gain;
  }
  if (fabsf(style.opacity - 1.0f) > kMeshOpacityEpsilon) out[3] = style.opacity;
}

// ---------------------------------------------------------------------------
// MeshUpload

void MeshUpload::clear() {
  // Drops this object's hold on the buffers. The creation count stays because it runs over the
  // whole life, and the scratch bytes stay so their memory can be used again.
  rs_ = nullptr;
  mesh_ = nullptr;
  ready_ = false;
  vertices_[0] = nullptr;
  vertices_[1] = nullptr;
  indexes_ = nullptr;
  starts_.clear();
}

// A number outside the table gives 0, the start of the buffer, and so does a chunk whose kind was
// not uploaded.
uint32_t MeshUpload::chunkStart(int32_t chunk) const {
  return chunk >= 0 && static_cast<size_t>(chunk) < starts_.size() ? starts_[static_cast<size_t>(chunk)] : 0;
}

bool MeshUpload::prepare(vitrel::RenderSystem* rs, const MeshData& mesh, int32_t firstKind, int32_t secondKind,
                         bool indexed) {
  if (rs == nullptr) return false;
  // The mesh is recognised by address and revision, so a change to its bytes is seen here only if
  // the revision moves with it.
  if (ready_ && rs_ == rs && mesh_ == &mesh && revision_ == mesh.revision()) return true;
  // From here on `ready_` is false until the last step, so an upload that fails halfway is tried
  // again on the next call.
  clear();
  const size_t sums[3] = {mesh.bytesOf(firstKind), secondKind != 0 ? mesh.bytesOf(secondKind) : 0,
                          indexed ? mesh.bytesOf(kMeshChunkIndexes) : 0};
  if (sums[0] == 0 || (secondKind != 0 && sums[1] == 0) || (indexed && sums[2] == 0)) return false;
  // Chunk starts and buffer sizes are kept in 32 bits, so a larger sum is refused before any cast.
  if (sums[0] > UINT32_MAX || sums[1] > UINT32_MAX || sums[2] > UINT32_MAX) return false;
  index_size_ = kMeshIndexSize16;
  if (!mesh.parts().empty()) {
    // The index size is taken from the first part and given to the whole index buffer, so the
    // parts have to share it.
    const MeshAttribute* index = mesh.parts().front().find(kMeshKeyIndex);
    if (index != nullptr) index_size_ = index->stride;
  }
  // Each buffer's bytes gathered in chunk order, each chunk's start kept.
  starts_.assign(mesh.chunks().size(), 0);
  const int32_t kinds[3] = {firstKind, secondKind, indexed ? kMeshChunkIndexes : 0};
  for (int32_t b = 0; b < 3; ++b) {
    if (kinds[b] == 0) continue;
    scratch_.assign(MeshRoundUp4(sums[b]), 0);
    uint32_t at = 0;
    for (size_t c = 0; c < mesh.chunks().size(); ++c) {
      const MeshChunk& chunk = mesh.chunks()[c];
      if (chunk.kind != kinds[b]) continue;
      // One table serves all the buffers, since a chunk has one kind and so lands in one buffer.
      // Vertex chunks of 32 and 48 bytes with an index chunk between them get starts 0 and 32, and
      // the index chunk gets 0 in its own buffer.
      starts_[c] = at;
      // An empty chunk is skipped because its data pointer may be null, which memcpy doesn't allow
      // even for zero bytes.
      if (!chunk.bytes.empty()) memcpy(scratch_.data() + at, chunk.bytes.data(), chunk.bytes.size());
      at += static_cast<uint32_t>(chunk.bytes.size());
    }
    const uint32_t size = static_cast<uint32_t>(scratch_.size());
    if (b < 2) {
      vertices_[b] = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
          vitrel::CreateVertexBufferResource(rs, scratch_.data(), size, kMeshBufferUsage, kMeshBufferTraceId));
      ++created_;
      if (!vertices_[b] || !vertices_[b]->IsValid()) {
        // A failure also drops a buffer made earlier in the loop, so no partial set remains.
        clear();
        return false;
      }
    } else {
      indexes_ = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(vitrel::CreateIndexBufferResource(
          rs, scratch_.data(), size, kMeshBufferUsage, static_cast<uint8_t>(index_size_), kMeshBufferTraceId));
      ++created_;
      if (!indexes_ || !indexes_->IsValid()) {
        clear();
        return false;
      }
    }
  }
  // Recorded only once every requested buffer is valid, which the early return above relies on.
  rs_ = rs;
  mesh_ = &mesh;
  revision_ = mesh.revision();
  ready_ = true;
  return true;
}

// ---------------------------------------------------------------------------
// Strategies

void MeshRenderer::queue(vitrel::LayoutParameter* layout, vitrel::Renderer* renderer) {
  renderer->SetCommandToken(token_);
  layout->AddRenderer(renderer);
  ++queued_;
}

// One upload serves the whole mesh and each part gets its own renderer. A part without positions,
// or whose renderer can't be set up, is passed over and the parts after it are still drawn.
void FillMeshRenderer::draw(vitrel::LayoutParameter* layout, const MeshDrawContext& context) {
  if (layout == nullptr || context.style == nullptr || context.mesh == nullptr) return;
  vitrel::RenderSystem* rs = layout->GetRenderSystem();
  if (!upload_.prepare(rs, *context.mesh, kMeshChunkVertices, 0, true)) return;
  float color[4];
  MeshStyleColor(*context.style, color);
  for (const MeshDrawPart& part : context.mesh->parts()) {
    const MeshAttribute* position = part.find(kMeshKeyPosition);
    if (position == nullptr) continue;
    auto renderer = vitrel::MakeSmart<vitrel::MaterialRenderer>(nullptr);
    maco::ColorMaterialParam* param = renderer->GetColorParam();
    if (param == nullptr || !renderer->Initialize(rs)) continue;
    vitrel::RenderGeometry* geometry = MeshGeometryOf(renderer.Get());
    if (geometry == nullptr || geometry->PartCount() == 0) continue;
    geometry->Streams().Resize(1);
    geometry->Streams().SetStream(upload_.vertices(0), position->stride,
                                  upload_.chunkStart(position->chunk) + position->offset, 0);
    geometry->Indices().SetIndexBuffer(upload_.indexes());
    SetIndexedRange(geometry, part, upload_);
    ApplyStyleStates(renderer.Get(), *context.style, kMeshBlendAlpha);
    memcpy(param->mvp_matrix, context.mvp, sizeof param->mvp_matrix);
    memcpy(param->world_matrix, context.mvp, sizeof param->world_matrix);
    memcpy(param->color, color, sizeof param->color);
    queue(layout, renderer.Get());
  }
}

// Unlike the plain fill, this needs a texture in the style, and the context says which blend
// preset suits that texture's alpha.
void TexturedFillMeshRenderer::draw(vitrel::LayoutParameter* layout, const MeshDrawContext& context) {
  if (layout == nullptr || context.style == nullptr || context.mesh == nullptr || !context.style->texture) return;
  vitrel::RenderSystem* rs = layout->GetRenderSystem();
  if (!upload_.prepare(rs, *context.mesh, kMeshChunkVertices, 0, true)) return;
  float color[4];
  MeshStyleColor(*context.style, color);
  for (const MeshDrawPart& part : context.mesh->parts()) {
    vitrel::SmartPtr<CanvasQuadRenderer> renderer =
        TexturedPartRenderer(rs, upload_, part, 0, true, context.style->texture.Get());
    if (!renderer) continue;
    ApplyStyleStates(renderer.Get(), *context.style,
                     context.texturePremultiplied ? kMeshBlendPremultiplied : kMeshBlendAlpha);
    CanvasQuadParam* param = renderer->GetQuadParam();
    memcpy(param->mvp_matrix, context.mvp, sizeof param->mvp_matrix);
    memcpy(param->world_matrix, context.mvp, sizeof param->world_matrix);
    memcpy(param->color, color, sizeof param->color);
    queue(layout, renderer.Get());
  }
}

// Takes texture, colour and matrix from the context and never reads the style, so no stencil test
// is set up here.
void ImageQuadRenderer::draw(vitrel::LayoutParameter* layout, const MeshDrawContext& context) {
  if (layout == nullptr || context.mesh == nullptr || context.texture == nullptr) return;
  vitrel::RenderSystem* rs = layout->GetRenderSystem();
  if (!upload_.prepare(rs, *context.mesh, kMeshChunkVertices, kMeshChunkSecondStream, false)) return;
  for (const MeshDrawPart& part : context.mesh->parts()) {
    vitrel::SmartPtr<CanvasQuadRenderer> renderer = TexturedPartRenderer(rs, upload_, part, 1, false, context.texture);
    if (!renderer) continue;
    // With a source alpha of 0.25 the colour becomes a quarter source and three quarters
    // destination, and the target's alpha stays as it was.
    vitrel::BlendDesc blend;
    blend.enable = 1;
    blend.color_op = kMeshBlendAdd;
    blend.color_src = kMeshBlendSrcAlpha;
    blend.color_dst = kMeshBlendOneMinusSrcAlpha;
    blend.alpha_op = kMeshBlendAdd;
    blend.alpha_src = kMeshBlendZero;
    blend.alpha_dst = kMeshBlendOne;
    renderer->GetStateDescr().SetBlendDesc(blend);
    renderer->GetStateDescr().SetBlendPreset(vitrel::RenderStateDescr::kNoBlendPreset);
    renderer->SetBlended(true);
    CanvasQuadParam* param = renderer->GetQuadParam();
    SetImageMatrices(param, context);
    veld::ColorARGBToVector4f(context.color, param->color);
    param->discard_alpha = kMeshImageDiscardAlpha;
    queue(layout, renderer.Get());
  }
}

// Positions and texture coordinates share one vertex buffer, so only one vertex kind is uploaded.
// The context's colour isn't read; a constant white is used instead.
void IndexedImageQuadRenderer::draw(vitrel::LayoutParameter* layout, const MeshDrawContext& context) {
  if (layout == nullptr || context.mesh == nullptr || context.texture == nullptr) return;
  vitrel::RenderSystem* rs = layout->GetRenderSystem();
  if (!upload_.prepare(rs, *context.mesh, kMeshChunkVertices, 0, true)) return;
  for (const MeshDrawPart& part : context.mesh->parts()) {
    vitrel::SmartPtr<CanvasQuadRenderer> renderer = TexturedPartRenderer(rs, upload_, part, 0, true, context.texture);
    if (!renderer) continue;
    renderer->GetStateDescr().SetDepthStencilPreset(kMeshImageDepthPreset);
    renderer->GetStateDescr().SetRasterizerPreset(kMeshImageRasterPreset);
    renderer->GetStateDescr().SetBlendPreset(context.texturePremultiplied ? kMeshBlendPremultiplied : kMeshBlendAlpha);
    renderer->SetBlended(true);
    CanvasQuadParam* param = renderer->GetQuadParam();
    SetImageMatrices(param, context);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    memcpy(param->color, white, sizeof param->color);
    param->discard_alpha = kMeshImageDiscardAlpha;
    queue(layout, renderer.Get());
  }
}

}  // namespace canvas_2d
