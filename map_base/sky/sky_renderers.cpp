/*
 * Turns textured quads, plain colour quads and the scrolling band into renderers that a layout can
 * queue. Each maker checks its input, initialises a renderer, fills its geometry and then copies
 * matrix and material values into the parameters, which BindMaterial later hands to the pass. Both
 * kinds of quad share SetQuad, while the scrolling band builds its own buffers. Colour quads can
 * also come from a SkyQuadKeeper, which hands out a renderer of an earlier layout with its state
 * reset, so that SetQuad can write its buffers again.
 */
#include "map_base/sky/sky_renderers.h"

#include <string.h>

#include "map_base/sky/sky_band.h"
#include "map_base/sky/sky_scroll_effect.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/handoff/command_system.h"
#include "render/shading/technique_ids.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/texture.h"

namespace maco {

namespace {

// Buffers copied to the GPU once; the sky's trace id.
constexpr uint32_t kSkyBufferUsage = 0x800000;
constexpr int32_t kSkyBufferTraceId = 10;
constexpr uint8_t kIndexSize16 = 2;
// Blending by the source alpha.
constexpr int32_t kSkyBlendPreset = 2;
constexpr uint32_t kPositionBytes = 3 * sizeof(float);
constexpr uint32_t kTexturedBytes = 5 * sizeof(float);

// The kind stores the pointer and not the id behind it, so `technique` must outlive the use of the
// kind. The constructors pass the address of a technique constant.
vitrel::MaterialKind TwoStreamKind(const uint64_t* technique) {
  vitrel::MaterialKind kind;
  kind.stream_count = 2;
  kind.technique_id = technique;
  return kind;
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A buffer of the renderer's last layout that can take `size` new bytes in
// place: of the sky's usage and of that size (else null, and a new one is
// made). The sky's buffers live in client memory, so a write is a copy; a
// renderer is laid out again only once no frame holds it, so no draw reads
// the bytes while they change.
template <class Buffer>
Buffer* Rewritable(Buffer* buffer, uint32_t size) {
  if (buffer == nullptr || buffer->GetUsage() != kSkyBufferUsage || buffer->GetSize() != size) return nullptr;
  return buffer;
}

// Geometry, order key and blending of one quad; false when a buffer cannot
// be made. A kept renderer's buffers are written again rather than made anew.
bool SetQuad(vitrel::RenderSystem* rs, vitrel::Renderer* renderer, const SkyQuadDraw& draw, bool textured) {
  vitrel::RenderCommand* command = renderer->GetRenderCommand();
  if (command == nullptr) return false;
  // Bytes from one vertex to the next: 12 for a position, 20 with a texture coordinate. Four
  // textured corners thus need 80 bytes, four plain ones 48.
  const uint32_t stride = textured ? kTexturedBytes : kPositionBytes;
  const uint32_t vertex_bytes = stride * static_cast<uint32_t>(draw.vertexCount);
  vitrel::RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
  // The reused buffer already belongs to the geometry, so this pointer is built directly from it.
  // Adopt is kept for the buffer made below, whose first reference passes to this pointer.
  vitrel::SmartPtr<vitrel::VertexBuffer> vertices(
      Rewritable(geometry->Streams().Count() > 0 ? geometry->Streams().Get(0).buffer : nullptr, vertex_bytes));
  // A failed write empties the pointer, so the code falls through to a new buffer instead of
  // drawing stale vertices.
  if (vertices && vertices->Write(0, draw.vertices, vertex_bytes) != vitrel::kBufferOk) vertices.Reset();
  if (!vertices) {
    vertices = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
        vitrel::CreateVertexBufferResource(rs, draw.vertices, vertex_bytes, kSkyBufferUsage, kSkyBufferTraceId));
  }
  if (!vertices) return false;
  // Both streams read the same interleaved buffer, the second from byte 12, where the texture
  // coordinate of the first vertex starts. A plain quad passes a stream count of 1, so its second
  // entry is ignored.
  vitrel::VertexBuffer* streams[2] = {vertices.Get(), vertices.Get()};
  const uint32_t strides[2] = {stride, stride};
  const uint32_t offsets[2] = {0, kPositionBytes};
  geometry->SetVertexStreamsSimple(streams, strides, offsets, textured ? 2 : 1);
  if (draw.indices != nullptr && draw.indexCount > 0) {
    const uint32_t index_bytes = sizeof(uint16_t) * static_cast<uint32_t>(draw.indexCount);
    vitrel::SmartPtr<vitrel::IndexBuffer> indices(Rewritable(geometry->Indices().GetBuffer(), index_bytes));
    // Equal byte size does not prove equal index width: three 32-bit indices fill the same 12
    // bytes as six 16-bit ones. The width is therefore checked before the old buffer is written.
    if (indices && (indices->GetIndexSize() != kIndexSize16 ||
                    indices->Write(0, draw.indices, index_bytes) != vitrel::kBufferOk)) {
      indices.Reset();
    }
    if (!indices) {
      indices = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(vitrel::CreateIndexBufferResource(
          rs, draw.indices, index_bytes, kSkyBufferUsage, kIndexSize16, kSkyBufferTraceId));
    }
    if (!indices) return false;
    geometry->Indices().SetIndexBuffer(indices.Get());
    // The range counts triangles and not indices: 6 indices give 2, and a remainder that fills no
    // triangle is dropped.
    geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, 0, static_cast<uint32_t>(draw.indexCount / 3), 0);
  } else {
    // A strip of n vertices holds n - 2 triangles, so 4 corners give 2. The callers have passed
    // IsDrawable, whose minimum of 3 vertices keeps the difference positive before the cast to
    // unsigned.
    geometry->SetArrayRange(vitrel::kPrimitiveTriangleStrip, 0, static_cast<uint32_t>(draw.vertexCount - 2), 0);
  }
  renderer->GetStateDescr().SetBlendPreset(kSkyBlendPreset);
  renderer->SetBlended(true);
  renderer->SetCommandToken(vitrel::CommandToken(draw.drawKey));
  return true;
}

// Three vertices are the least that form a triangle. Indices are not checked here, since SetQuad
// falls back to a strip without them.
bool IsDrawable(vitrel::RenderSystem* rs, const SkyQuadDraw& draw) {
  return rs != nullptr && draw.vertices != nullptr && draw.vertexCount >= 3;
}

// A quad of four corners in `vertices`, drawn as the two triangles of
// `indices`.
SkyQuadDraw FourCornerDraw(const float* vertices, const uint16_t indices[6], int32_t drawKey) {
  // The draw only points at `vertices` and `indices`, so both must stay alive until a maker has
  // used it. Matrix and colour keep their defaults, identity and white.
  SkyQuadDraw draw;
  draw.vertices = vertices;
  draw.vertexCount = 4;
  draw.indices = indices;
  draw.indexCount = 6;
  draw.drawKey = drawKey;
  return draw;
}

}  // namespace

SkyTextureMaterialParam::SkyTextureMaterialParam() {}

SkyTextureMaterialParam::~SkyTextureMaterialParam() {}

SkyTextureMaterialRenderer::SkyTextureMaterialRenderer()
    : MaterialRendererBase(TwoStreamKind(&vitrel::renderer_tech::TECH_TEX_COMMON), nullptr) {}

SkyTextureMaterialRenderer::~SkyTextureMaterialRenderer() {}

MaterialParam* SkyTextureMaterialRenderer::CreateRenderState() { return new SkyTextureMaterialParam(); }

// The cast holds because CreateRenderState of this class makes a SkyTextureMaterialParam. Change
// the two together.
SkyTextureMaterialParam* SkyTextureMaterialRenderer::GetTextureParam() {
  return static_cast<SkyTextureMaterialParam*>(GetOrCreateRenderState());
}

void SkyTextureMaterialRenderer::BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) {
  SkyTextureMaterialParam* quad = static_cast<SkyTextureMaterialParam*>(param);
  vitrel::MaterialSetMatrix4(pass, 0, 0, quad->mvp_matrix);
  // The offset goes to slot 1 and the scale to slot 2, the reverse of their order in the parameter
  // class. Swapping them would move the texture where it should be stretched.
  vitrel::MaterialSetVector2(pass, 0, 1, quad->texture_offset);
  vitrel::MaterialSetVector2(pass, 0, 2, quad->texture_scale);
  vitrel::MaterialSetVector(pass, 1, 0, quad->color);
  vitrel::MaterialSetFloat(pass, 1, 1, &quad->discard_alpha);
}

vitrel::SmartPtr<SkyTextureMaterialRenderer> MakeSkyTextureQuad(vitrel::RenderSystem* rs, vitrel::Texture* texture,
                                                                const SkyQuadDraw& draw) {
  if (!IsDrawable(rs, draw) || texture == nullptr) return nullptr;
  vitrel::SmartPtr<SkyTextureMaterialRenderer> renderer = vitrel::MakeSmart<SkyTextureMaterialRenderer>();
  // Initialize comes first because SetQuad needs the render command. SetQuad fails when there is
  // no command, which is why the next lines use it without a check.
  if (!renderer->Initialize(rs) || !SetQuad(rs, renderer.Get(), draw, true)) return nullptr;
  vitrel::Texture* textures[1] = {texture};
  renderer->GetRenderCommand()->GetOrCreateRenderGeometry()->SetPartTextures(textures, 1, 0);
  SkyTextureMaterialParam* param = renderer->GetTextureParam();
  memcpy(param->mvp_matrix, draw.matrix != nullptr ? draw.matrix : kIdentity, sizeof param->mvp_matrix);
  memcpy(param->color, draw.color, sizeof param->color);
  return renderer;
}

// Scans the places in order for a quad that only the keeper holds and that was made for `rs`. Its
// geometry is left as it was, so SetQuad finds the old buffers and can write them again.
vitrel::SmartPtr<vitrel::MaterialRenderer> SkyQuadKeeper::TakeFree(vitrel::RenderSystem* rs) {
  for (Kept& kept : kept_) {
    // The count shows this place's reference alone: the frames that drew it
    // are done with it (their releases come before this load).
    if (!kept.quad || kept.rs != rs || kept.quad->GetRefCount() != vitrel::kRefCountBias) continue;
    vitrel::MaterialRenderer* quad = kept.quad.Get();
    // The earlier layout changed the renderer after it was kept, for instance its blending, so the
    // state recorded by Keep is put back before the next layout.
    quad->SetFlagWord(kept.flags);
    quad->PipelineState() = vitrel::RendererPipelineState();
    if (quad->GetStateDescr().GetTechniqueId() != kept.technique) quad->GetStateDescr().SetTechniqueId(kept.technique);
    *quad->GetColorParam() = ColorMaterialParam();
    // The returned copy adds a reference. A second quad asked for in the same layout therefore
    // skips this place, until the caller and the frames have let go.
    return kept.quad;
  }
  return nullptr;
}

// Call this after Initialize and before SetQuad: the technique and flags recorded here are what
// TakeFree restores as the state of a new quad.
void SkyQuadKeeper::Keep(const vitrel::SmartPtr<vitrel::MaterialRenderer>& quad, vitrel::RenderSystem* rs) {
  Kept* place = nullptr;
  for (Kept& kept : kept_) {
    if (!kept.quad) {
      place = &kept;
      break;
    }
  }
  // Places fill in the order 0 to 3 and are not emptied again, so next_ starts at the oldest quad
  // and then moves round 0, 1, 2, 3, 0. A replaced quad lives on for as long as others still hold
  // it.
  if (place == nullptr) {
    place = &kept_[next_];
    next_ = (next_ + 1) % kKept;
  }
  place->quad = quad;
  place->technique = quad->GetStateDescr().GetTechniqueId();
  place->flags = quad->GetFlagWord();
  place->rs = rs;
}

vitrel::SmartPtr<vitrel::MaterialRenderer> MakeSkyColorQuad(vitrel::RenderSystem* rs, const SkyQuadDraw& draw,
                                                            SkyQuadKeeper* keeper) {
  if (!IsDrawable(rs, draw)) return nullptr;
  vitrel::SmartPtr<vitrel::MaterialRenderer> renderer = keeper != nullptr ? keeper->TakeFree(rs) : nullptr;
  if (renderer == nullptr) {
    renderer = vitrel::MakeSmart<vitrel::MaterialRenderer>(nullptr);
    // A renderer that fails here is not kept, so the keeper holds initialised quads only.
    if (!renderer->Initialize(rs)) return nullptr;
    // Its parameters exist before it is kept, as a kept quad's do.
    renderer->GetColorParam();
    // Kept before SetQuad changes the blending, so that the recorded state is that of a new quad.
    // If SetQuad then fails, the quad stays in its place and can be taken again later.
    if (keeper != nullptr) keeper->Keep(renderer, rs);
  }
  if (!SetQuad(rs, renderer.Get(), draw, false)) return nullptr;
  ColorMaterialParam* param = renderer->GetColorParam();
  // A reused quad has had its parameters reset, so matrix and colour are written on both paths.
  memcpy(param->mvp_matrix, draw.matrix != nullptr ? draw.matrix : kIdentity, sizeof param->mvp_matrix);
  memcpy(param->color, draw.color, sizeof param->color);
  return renderer;
}

bool LayoutSkyColorQuad(vitrel::LayoutParameter* lp, vitrel::RenderSystem* rs, const float vertices[12],
                        const float* matrix, int32_t drawKey, SkyQuadKeeper* keeper) {
  // The quad's two triangles.
  static constexpr uint16_t kQuadIndices[6] = {0, 2, 1, 2, 1, 3};
  static constexpr float kQuadColor[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  // The triangles share the edge from top-right to bottom-left but wind in opposite directions, so
  // the whole quad shows only when neither facing is culled.
  SkyQuadDraw draw = FourCornerDraw(vertices, kQuadIndices, drawKey);
  draw.matrix = matrix;
  memcpy(draw.color, kQuadColor, sizeof draw.color);
  vitrel::SmartPtr<vitrel::MaterialRenderer> quad = MakeSkyColorQuad(rs, draw, keeper);
  if (quad == nullptr) return false;
  lp->AddRenderer(quad.Get());
  return true;
}

ScrollSkyMaterialParam::ScrollSkyMaterialParam() {}

ScrollSkyMaterialParam::~ScrollSkyMaterialParam() {}

ScrollSkyMaterialRenderer::ScrollSkyMaterialRenderer()
    : MaterialRendererBase(TwoStreamKind(&vitrel::renderer_tech::TECH_SCROLLSKY), nullptr) {}

ScrollSkyMaterialRenderer::~ScrollSkyMaterialRenderer() {}

MaterialParam* ScrollSkyMaterialRenderer::CreateRenderState() { return new ScrollSkyMaterialParam(); }

ScrollSkyMaterialParam* ScrollSkyMaterialRenderer::GetScrollParam() {
  return static_cast<ScrollSkyMaterialParam*>(GetOrCreateRenderState());
}

// No colour is bound here. MakeScrollSkyRenderer keeps the two floats in step: a texture count of
// 1 goes with a weight of 0.
void ScrollSkyMaterialRenderer::BindMaterial(vitrel::TechniquePass* pass, MaterialParam* param) {
  ScrollSkyMaterialParam* band = static_cast<ScrollSkyMaterialParam*>(param);
  vitrel::MaterialSetMatrix4(pass, 0, 0, band->mvp_matrix);
  vitrel::MaterialSetFloat(pass, 1, 0, &band->blend_weight);
  vitrel::MaterialSetFloat(pass, 1, 1, &band->texture_count);
}

vitrel::SmartPtr<ScrollSkyMaterialRenderer> MakeScrollSkyRenderer(vitrel::RenderSystem* rs, const ScrollSkyDraw& draw) {
  if (rs == nullptr || draw.geometry == nullptr || draw.textures[0] == nullptr) return nullptr;
  vitrel::Texture* current = draw.textures[0]->GetRenderTexture();
  if (current == nullptr) return nullptr;
  vitrel::Texture* previous = draw.textures[1] != nullptr ? draw.textures[1]->GetRenderTexture() : nullptr;
  // A second texture alone does not mean a fade: MapSkyScrollRenderEffect::Layout puts the current
  // sky into both slots and sets the count to 1 when there is no previous one. The count has to
  // agree as well.
  const bool blended = draw.textureCount >= 2 && previous != nullptr;

  vitrel::SmartPtr<ScrollSkyMaterialRenderer> renderer = vitrel::MakeSmart<ScrollSkyMaterialRenderer>();
  if (!renderer->Initialize(rs)) return nullptr;
  vitrel::RenderCommand* command = renderer->GetRenderCommand();
  if (command == nullptr) return nullptr;
  // Positions, then texture coordinates, in one buffer.
  constexpr uint32_t kStreamBytes = sizeof draw.geometry->positions;
  static_assert(sizeof draw.geometry->texcoords == kStreamBytes, "two streams of the same size");
  uint8_t bytes[2 * kStreamBytes];
  memcpy(bytes, draw.geometry->positions, kStreamBytes);
  memcpy(bytes + kStreamBytes, draw.geometry->texcoords, kStreamBytes);
  vitrel::SmartPtr<vitrel::VertexBuffer> vertices = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
      vitrel::CreateVertexBufferResource(rs, bytes, sizeof bytes, kSkyBufferUsage, kSkyBufferTraceId));
  vitrel::SmartPtr<vitrel::IndexBuffer> indices =
      vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(vitrel::CreateIndexBufferResource(
          rs, draw.geometry->indices, sizeof draw.geometry->indices, kSkyBufferUsage, kIndexSize16, kSkyBufferTraceId));
  if (!vertices || !indices) return nullptr;
  vitrel::RenderGeometry* geometry = command->GetOrCreateRenderGeometry();
  // Unlike the quads, this buffer is not interleaved: the second stream starts after the whole
  // block of positions. Both strides are 12 bytes because a texture coordinate also has three
  // floats (u, v, fade alpha).
  vitrel::VertexBuffer* streams[2] = {vertices.Get(), vertices.Get()};
  const uint32_t strides[2] = {kPositionBytes, kPositionBytes};
  const uint32_t offsets[2] = {0, kStreamBytes};
  geometry->SetVertexStreamsSimple(streams, strides, offsets, 2);
  geometry->Indices().SetIndexBuffer(indices.Get());
  geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, 0, kScrollSkyIndices / 3, 0);
  // Without a fade the current texture fills both slots, so the second one is still bound to a
  // valid texture.
  vitrel::Texture* textures[2] = {current, blended ? previous : current};
  geometry->SetPartTextures(textures, 2, 0);

  ScrollSkyMaterialParam* param = renderer->GetScrollParam();
  memcpy(param->mvp_matrix, draw.matrix, sizeof param->mvp_matrix);
  param->blend_weight = blended ? draw.blendWeight : 0.0f;
  param->texture_count = blended ? 2.0f : 1.0f;
  renderer->GetStateDescr().SetBlendPreset(kSkyBlendPreset);
  renderer->SetBlended(true);
  renderer->SetCommandToken(vitrel::CommandToken(draw.drawKey));
  return renderer;
}

vitrel::SmartPtr<SkyTextureMaterialRenderer> MakeSkyBandTextureQuad(vitrel::RenderSystem* rs, vitrel::Texture* texture,
                                                                    const float corners[12], const float uv[8],
                                                                    int32_t drawKey) {
  float vertices[20];
  // Interleaves the two arrays into five floats per corner. Corner 2 takes corners[6] to
  // corners[8] into vertices[10] to vertices[12], and uv[4] and uv[5] into vertices[13] and
  // vertices[14].
  for (int corner = 0; corner < 4; ++corner) {
    for (int n = 0; n < 3; ++n) vertices[corner * 5 + n] = corners[corner * 3 + n];
    vertices[corner * 5 + 3] = uv[corner * 2];
    vertices[corner * 5 + 4] = uv[corner * 2 + 1];
  }
  return MakeSkyTextureQuad(rs, texture, FourCornerDraw(vertices, kSkyBandIndices, drawKey));
}

}  // namespace maco
