/*
 * Turns an array of interleaved quad vertices into a renderer that is ready to draw, reusing
 * pooled renderers and their GPU buffers where it can. Build takes a renderer from Acquire, fills
 * or replaces the buffers its geometry still holds, then sets the blending, constants and scissor
 * of the batch. When the renderer is drawn, Render gives the scissor to the command before the
 * base class draws, and BindMaterial uploads the constants. A pooled renderer keeps its previous
 * settings, so Acquire and Build must overwrite whatever a batch can change.
 */
#include "canvas/canvas_quad_renderer.h"

#include <string.h>

#include "render/shading/technique_ids.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"

namespace canvas_2d {
namespace {

constexpr uint8_t kIndexSize16 = 2;
constexpr uint8_t kStreamCount = 2;
// Blend factors and stencil codes of the render engine.
constexpr uint32_t kEngineBlendOne = 1;
constexpr uint32_t kEngineBlendSrcAlpha = 4;
constexpr uint32_t kEngineBlendOneMinusSrcAlpha = 5;
constexpr uint32_t kStencilAlways = 7;
constexpr uint32_t kStencilKeep = 1;
constexpr uint32_t kStencilWriteAll = 0xFFFF;

vitrel::MaterialKind CanvasQuadKind() {
  return vitrel::StreamKind(kStreamCount, &vitrel::renderer_tech::TECH_TEX_COMMON);
}

// Null while the renderer has no command, which is why Build initializes the renderer before
// asking for its geometry.
vitrel::RenderGeometry* GeometryOf(vitrel::Renderer* renderer) {
  vitrel::RenderCommand* command = renderer->GetRenderCommand();
  return command != nullptr ? command->GetOrCreateRenderGeometry() : nullptr;
}

// The buffer a pooled renderer drew from last, when it holds `bytes`.
vitrel::VertexBuffer* ReusableVertices(vitrel::RenderGeometry* geometry, uint32_t bytes) {
  if (geometry->Streams().Count() == 0) return nullptr;
  vitrel::VertexBuffer* buffer = geometry->Streams().Get(0).buffer;
  // A larger buffer will do, since the draw covers just the quads of the batch.
  if (buffer == nullptr || buffer->GetSize() < bytes || buffer->GetUsage() != kCanvasBufferUsage) return nullptr;
  return buffer;
}

// Size, usage and index width are enough to check, because Build writes the same index pattern for
// any batch: a buffer made for 10 quads (120 bytes) also serves 4 quads (48 bytes) with its
// contents untouched.
vitrel::IndexBuffer* ReusableIndexes(vitrel::RenderGeometry* geometry, uint32_t bytes) {
  vitrel::IndexBuffer* buffer = geometry->Indices().GetBuffer();
  if (buffer == nullptr || buffer->GetSize() < bytes || buffer->GetUsage() != kCanvasBufferUsage ||
      buffer->GetIndexSize() != kIndexSize16)
    return nullptr;
  return buffer;
}

void SetStates(vitrel::Renderer* renderer, bool premultiplied) {
  vitrel::SimpleBlendDesc blend;
  blend.enable = 1;
  // Premultiplied colours already carry their alpha. Half-transparent white is stored as 0.5 and
  // added as it is, while straight white is stored as 1 and scaled by its alpha of 0.5; both add
  // 0.5 to the half of the target that remains.
  blend.src = premultiplied ? kEngineBlendOne : kEngineBlendSrcAlpha;
  blend.dst = kEngineBlendOneMinusSrcAlpha;
  renderer->GetStateDescr().SetBlendDesc(blend.ToBlendDesc());
  vitrel::DepthStencilDesc depth;
  // With depth and stencil off, overlapping quads cover each other in draw order.
  depth.depth_test = 0;
  depth.depth_write = 0;
  for (vitrel::StencilFaceDesc* face : {&depth.front, &depth.back}) {
    face->enable = 0;
    face->compare = kStencilAlways;
    face->stencil_fail_op = kStencilKeep;
    face->depth_fail_op = kStencilKeep;
    face->pass_op = kStencilKeep;
    face->reference = 0;
    face->read_mask = 0;
    face->write_mask = kStencilWriteAll;
  }
  renderer->GetStateDescr().SetDepthStencilDesc(depth);
  renderer->SetBlended(true);
}

}  // namespace

CanvasQuadParam::CanvasQuadParam() {}
CanvasQuadParam::~CanvasQuadParam() {}

CanvasQuadRenderer::CanvasQuadRenderer() : MaterialRendererBase(CanvasQuadKind(), nullptr) {}
CanvasQuadRenderer::~CanvasQuadRenderer() {}

maco::MaterialParam* CanvasQuadRenderer::CreateRenderState() { return new CanvasQuadParam(); }

// The cast relies on CreateRenderState making a CanvasQuadParam; BindMaterial depends on the same.
CanvasQuadParam* CanvasQuadRenderer::GetQuadParam() { return static_cast<CanvasQuadParam*>(GetOrCreateRenderState()); }

// Copies the rectangle, so the caller's may go away before Render; null also clears the one left
// by an earlier batch.
void CanvasQuadRenderer::SetScissor(const vitrel::ScissorRect* rect) {
  has_scissor_ = rect != nullptr;
  scissor_ = rect != nullptr ? *rect : vitrel::ScissorRect();
}

void CanvasQuadRenderer::Render(vitrel::RenderDrawParameter* parameter) {
  vitrel::RenderCommand* command = GetRenderCommand();
  vitrel::RenderSystem* rs = parameter != nullptr ? parameter->render_system : nullptr;
  if (command != nullptr) {
    vitrel::ScissorState* state = nullptr;
    vitrel::RenderManager* manager = rs != nullptr ? rs->GetRenderManager() : nullptr;
    if (has_scissor_ && manager != nullptr) state = manager->GetSingleScissorState(scissor_);
    // Set even when null, so that a command used again does not keep the clipping of its last
    // draw.
    command->SetScissorState(state);
  }
  MaterialRendererBase::Render(parameter);
}

void CanvasQuadRenderer::BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) {
  CanvasQuadParam* quad = static_cast<CanvasQuadParam*>(param);
  vitrel::MaterialSetMatrix4(pass, 0, 0, quad->mvp_matrix);
  vitrel::MaterialSetVector2(pass, 0, 1, quad->texture_offset);
  vitrel::MaterialSetVector2(pass, 0, 2, quad->texture_scale);
  vitrel::MaterialSetVector(pass, 1, 0, quad->color);
  vitrel::MaterialSetFloat(pass, 1, 1, &quad->discard_alpha);
}

// Returning a copy of the pooled pointer raises its count, so the next call passes over that
// renderer until its users release it. With a capacity of 2 and both in use, a third is made but
// not stored, and goes away with its last holder.
vitrel::SmartPtr<CanvasQuadRenderer> CanvasQuadPool::Acquire() {
  for (auto& r : renderers_) {
    // The loop takes a reference because a copy of the pointer would itself raise the count and no
    // renderer would look free.
    if (r->GetRefCount() != vitrel::kRefCountBias) continue;
    r->SetFlagWord(vitrel::RenderObj::kDefaultFlagWord);
    r->SetDepth(vitrel::RenderObj::kDefaultDepth);
    r->SetBoundingBox(vitrel::AABBox3d());
    return r;
  }
  vitrel::SmartPtr<CanvasQuadRenderer> fresh = vitrel::MakeSmart<CanvasQuadRenderer>();
  if (renderers_.size() < capacity_) renderers_.push_back(fresh);
  return fresh;
}

vitrel::SmartPtr<CanvasQuadRenderer> CanvasQuadPool::Build(vitrel::RenderSystem* rs, const float* vertices,
                                                           uint32_t quadCount, const CanvasBatchState& state) {
  // At the limit, 16384 quads have 65536 vertices, so the highest index is 65535, the last that 16
  // bits hold.
  if (rs == nullptr || vertices == nullptr || quadCount == 0 || quadCount > kCanvasMaxQuadsPerBatch ||
      state.texture == nullptr)
    return nullptr;
  vitrel::SmartPtr<CanvasQuadRenderer> renderer = Acquire();
  if (!renderer->Initialize(rs) || renderer->GetRenderCommand() == nullptr) return nullptr;
  vitrel::RenderGeometry* geometry = GeometryOf(renderer.Get());
  if (geometry == nullptr) return nullptr;

  // For 3 quads this is 3 * 4 * 20 = 240 bytes.
  const uint32_t vertexBytes = quadCount * kCanvasQuadVertices * kCanvasVertexBytes;
  vitrel::SmartPtr<vitrel::VertexBuffer> vb(ReusableVertices(geometry, vertexBytes));
  if (!vb) {
    vb = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
        vitrel::CreateVertexBufferResource(rs, vertexBytes, kCanvasBufferUsage, kCanvasBufferTraceId));
  }
  if (!vb || vb->Write(0, vertices, vertexBytes) != 0) return nullptr;

  const uint32_t indexCount = quadCount * kCanvasQuadIndexes;
  const uint32_t indexBytes = indexCount * sizeof(uint16_t);
  vitrel::SmartPtr<vitrel::IndexBuffer> ib(ReusableIndexes(geometry, indexBytes));
  if (!ib) {
    // Two triangles a quad over its corners tl, tr, bl, br.
    if (indexes_.size() < indexCount) {
      // The shared index list only grows, and just the new quads are written. Going from 2 quads
      // to 5 starts at quad 2, whose indexes are 8, 9, 10 and 9, 10, 11.
      const size_t had = indexes_.size() / kCanvasQuadIndexes;
      indexes_.resize(indexCount);
      for (size_t q = had; q < quadCount; ++q) {
        const uint16_t b = static_cast<uint16_t>(q * kCanvasQuadVertices);
        const uint16_t quad[kCanvasQuadIndexes] = {b,
                                                   static_cast<uint16_t>(b + 1),
                                                   static_cast<uint16_t>(b + 2),
                                                   static_cast<uint16_t>(b + 1),
                                                   static_cast<uint16_t>(b + 2),
                                                   static_cast<uint16_t>(b + 3)};
        memcpy(&indexes_[q * kCanvasQuadIndexes], quad, sizeof quad);
      }
    }
    ib = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(vitrel::CreateIndexBufferResource(
        rs, indexes_.data(), indexBytes, kCanvasBufferUsage, kIndexSize16, kCanvasBufferTraceId));
    if (!ib) return nullptr;
  }

  if (geometry->Streams().Count() < kStreamCount) geometry->Streams().Resize(kStreamCount);
  geometry->Streams().SetStream(vb.Get(), kCanvasVertexBytes, 0, 0);
  // Both streams read the same buffer with a stride of 20 bytes: positions from byte 0, texture
  // coordinates from byte 12.
  geometry->Streams().SetStream(vb.Get(), kCanvasVertexBytes, kCanvasTexcoordOffset, 1);
  geometry->Indices().SetIndexBuffer(ib.Get());
  if (geometry->PartCount() == 0) return nullptr;
  geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, 0, quadCount * 2, 0);
  vitrel::Texture* textures[1] = {state.texture};
  geometry->SetPartTextures(textures, 1, 0);

  SetStates(renderer.Get(), state.premultiplied);
  CanvasQuadParam* param = renderer->GetQuadParam();
  memcpy(param->color, state.color, sizeof param->color);
  param->discard_alpha = kCanvasDiscardAlpha;
  memcpy(param->mvp_matrix, state.mvp, sizeof param->mvp_matrix);
  memcpy(param->world_matrix, state.mvp, sizeof param->world_matrix);
  renderer->SetScissor(state.scissor);
  return renderer;
}

}  // namespace canvas_2d
