// The fine and gradient arrows of ArrowPainter (arrow_painter.h): a few
// large parts, each one interleaved vertex array bound as several streams
// of one buffer, with fixed draw-order keys and culling per part.
#include "overlay/arrow/arrow_painter.h"

#include <string.h>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/core/render/overlay_render_setup.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/scene/renderer.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/texture.h"
#include "techniques/materials/line_technique_renderers.h"

namespace veld {

namespace {

// Turns a part's interleaved vertices and optional indexes into one queued renderer. The functions
// at the end pick each part's texture, culling and draw-order key and hand it to
// LayoutFineArrowPart or LayoutGradientArrowPart. Those first have DrawFitsArrays compare the
// counts and indexes with the array sizes, then create a renderer, let BindInterleaved upload the
// data, and set the states and parameters. AddRenderer comes last, so a step that fails leaves the
// layout without that part instead of with a half-built one. BindInterleaved takes the primitive
// count and the indexes unchecked, so the check has to run before it.
constexpr uint32_t kAttrIndexBytes = static_cast<uint32_t>(kArrowIndexBytes);

// Stream offsets of the two vertex layouts.
constexpr uint32_t kFineArrowOffsets[] = {0, 12, 24, 36, 52};
// Each entry is the byte at which a stream begins inside a vertex, in slot order. The last stream
// ends at the stride: 32 + 4 = 36 bytes here, 52 + 8 = 60 in the fine layout, so a changed layout
// needs its offsets, stride and stream count changed together.
constexpr uint32_t kGradientArrowOffsets[] = {0, 12, 24, 32};
// Must equal the length of the offset array, which BindInterleaved indexes up to this count.
constexpr uint8_t kFineArrowStreams = 5;
constexpr uint8_t kGradientArrowStreams = 4;

// Whether the record's draw stays inside its arrays: vertex data of at
// least one whole vertex; with indexes (indexData set, indexBytes not 0)
// primitiveCount triangles of whole indexes, each below the vertex count;
// without, a strip of primitiveCount triangles over the vertices. A
// refusal is logged with `operation`.
bool DrawFitsArrays(const FineArrowRenderAttr& attr, uint32_t vertexStride, const char* operation) {
  // The division drops a trailing partial vertex: 100 bytes at stride 36 count as 2 vertices. A
  // null array counts as 0 and is refused below.
  const uint32_t vertices = attr.vertexData != nullptr ? attr.vertexBytes / vertexStride : 0;
  if (vertices == 0) {
    VELD_LOGW(kArrowPainterTag, "%s: no whole vertex (vertex:%p vertexBufSize:%u)", operation, attr.vertexData,
              attr.vertexBytes);
    return false;
  }
  if (attr.indexData != nullptr && attr.indexBytes != 0) {
    // Widened to 64 bits before multiplying: in 32 bits 1431655766 triangles would wrap to 2
    // indexes and pass the test.
    const uint64_t drawn = static_cast<uint64_t>(attr.primitiveCount) * 3;
    if (drawn > attr.indexBytes / kAttrIndexBytes) {
      VELD_LOGW(kArrowPainterTag, "%s: %u triangles need %llu indexes, indexBufSize %u", operation, attr.primitiveCount,
                static_cast<unsigned long long>(drawn), attr.indexBytes);
      return false;
    }
    const uint8_t* indexes = static_cast<const uint8_t*>(attr.indexData);
    // Checks the drawn indexes only; spare ones behind them are uploaded but not looked at, since
    // no triangle reaches them.
    for (uint64_t i = 0; i < drawn; ++i) {
      uint16_t index;
      // Copied out as bytes, since a void pointer promises no alignment for a 16-bit read.
      memcpy(&index, indexes + i * kAttrIndexBytes, sizeof index);
      if (index >= vertices) {
        VELD_LOGW(kArrowPainterTag, "%s: index %u at %llu is not below the vertex count %u", operation, index,
                  static_cast<unsigned long long>(i), vertices);
        return false;
      }
    }
    return true;
  }
  // A strip spends two vertices before its first triangle, then one per triangle: 4 vertices allow
  // 2 triangles, and 3 would need a fifth.
  if (static_cast<uint64_t>(attr.primitiveCount) + 2 > vertices) {
    VELD_LOGW(kArrowPainterTag, "%s: a strip of %u triangles needs %u vertices, the array holds %u", operation,
              attr.primitiveCount, attr.primitiveCount + 2, vertices);
    return false;
  }
  return true;
}

// One vertex buffer of the record's whole vertices bound to `streams` slots
// with `stride` and `offsets`, then the indexes (or the strip) of draw part
// 0 and the texture. False when a buffer cannot be made.
bool BindInterleaved(vitrel::RenderSystem* rs, vitrel::Renderer* renderer, const FineArrowRenderAttr& attr,
                     uint32_t stride, const uint32_t* offsets, uint8_t streams, vitrel::Texture* texture) {
  // Rounds down to whole vertices, the same count DrawFitsArrays checked the indexes against: 100
  // bytes at stride 36 upload as 72. This matters for gradient parts, as fine parts with a
  // remainder fail IsValid.
  const uint32_t bytes = attr.vertexBytes / stride * stride;
  vitrel::SmartPtr<vitrel::VertexBuffer> vertices = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
      vitrel::CreateVertexBufferResource(rs, attr.vertexData, bytes, kArrowBufferUsage, kArrowBufferTraceId));
  vitrel::RenderGeometry* geometry = GetOrCreateRenderGeometry(renderer);
  if (!vertices || geometry == nullptr) return false;
  if (geometry->Streams().Count() < streams) geometry->Streams().Resize(streams);
  // Every slot shares the one buffer and stride and differs only in its offset, so the vertices
  // are uploaded once.
  for (uint8_t s = 0; s < streams; ++s) geometry->Streams().SetStream(vertices.Get(), stride, offsets[s], s);
  // The same condition as in DrawFitsArrays; if the two differed, a draw could run in a mode whose
  // bounds were not checked.
  if (attr.indexData != nullptr && attr.indexBytes != 0) {
    const uint32_t indexBytes = attr.indexBytes / kAttrIndexBytes * kAttrIndexBytes;
    vitrel::SmartPtr<vitrel::IndexBuffer> indexes =
        vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(vitrel::CreateIndexBufferResource(
            rs, attr.indexData, indexBytes, kArrowBufferUsage, kAttrIndexBytes, kArrowBufferTraceId));
    if (!indexes) return false;
    SetIndexBuffer(renderer, indexes.Get());
    SetDrawElements(renderer, vitrel::kPrimitiveTriangles, 0, attr.primitiveCount, kArrowDrawPart);
  } else {
    SetDrawArrays(renderer, vitrel::kPrimitiveTriangleStrip, 0, attr.primitiveCount, kArrowDrawPart);
  }
  SetPartResource(renderer, texture, kArrowDrawPart);
  return true;
}

// Fills the matrix and the first two width components only; the rest of the record keeps what the
// renderer set up. It serves the gradient arrow's record too, through its base type.
void WriteMatrixAndWidth(vitrel::LineMaterialParam* param, const FineArrowRenderAttr& attr) {
  memcpy(param->mvp_matrix, attr.matrix, sizeof attr.matrix);
  param->width_param[0] = attr.width;
  param->width_param[1] = 1.0f;
}

}  // namespace

// At least 180 bytes in multiples of 60: 200 bytes fail on the remainder of 20. An index pointer
// with fewer than 6 bytes fails as well, even with 0 bytes, so a valid fine record falls back to a
// strip only when its index pointer is null.
bool FineArrowRenderAttr::IsValid() const {
  if (vertexData == nullptr || vertexBytes == 0 || vertexBytes % kFineArrowVertexBytes != 0) return false;
  if (vertexBytes < kFineArrowMinVertexBytes) return false;
  return indexData == nullptr || indexBytes >= kArrowMinIndexBytes;
}

int32_t ArrowPainter::RasterizerPresetOf(vitrel::CullMode cull) {
  switch (cull) {
    case vitrel::kCullModeFront:
      return kArrowRasterCullFront;
    case vitrel::kCullModeBack:
      return kArrowRasterCullBack;
    default:
      return kArrowRasterNoCull;
  }
}

void ArrowPainter::LayoutFineArrowPart(const IMapView* view, vitrel::LayoutParameter* layout, FineArrowRenderAttr* attr,
                                       vitrel::Texture* texture, vitrel::CullMode cull,
                                       const vitrel::CommandToken& token) {
  (void)view;
  if (attr == nullptr || texture == nullptr) return;
  if (!attr->IsValid()) {
    VELD_LOGW(kArrowPainterTag, "attr invaild, vertex:%p vertexBufSize:%d, index:%p indexBufSize:%d", attr->vertexData,
              static_cast<int32_t>(attr->vertexBytes), attr->indexData, static_cast<int32_t>(attr->indexBytes));
    return;
  }
  // IsValid looks at sizes alone; this also ties the primitive count and the index values to them.
  if (!DrawFitsArrays(*attr, kFineArrowVertexBytes, "LayoutFineArrowPart")) return;
  vitrel::RenderSystem* rs = LayoutRenderSystem(layout);
  if (rs == nullptr) return;
  auto renderer = vitrel::MakeSmart<vitrel::DoubleOffsetBroadLineMaterialRenderer>();
  if (!renderer->Initialize(rs)) return;
  if (!BindInterleaved(rs, renderer.Get(), *attr, kFineArrowVertexBytes, kFineArrowOffsets, kFineArrowStreams, texture))
    return;
  vitrel::RenderStateDescr& state = renderer->GetStateDescr();
  // Without depth testing stencilMasked has no effect here, unlike in the gradient part, which
  // then selects the stencil-only preset.
  state.SetDepthStencilPreset(attr->depthTested ? (attr->stencilMasked ? kArrowDepthTestStencil : kArrowDepthTest)
                                                : kArrowDepthNone);
  state.SetBlendPreset(kArrowBlendAlpha);
  state.SetRasterizerPreset(RasterizerPresetOf(cull));
  WriteMatrixAndWidth(renderer->GetLineParam(), *attr);
  renderer->SetCommandToken(token);
  layout->AddRenderer(renderer.Get());
}

void ArrowPainter::LayoutGradientArrowPart(const IMapView* view, vitrel::LayoutParameter* layout,
                                           GradientArrowRenderAttr* attr, vitrel::Texture* texture,
                                           vitrel::CullMode cull, const vitrel::CommandToken& token,
                                           float textureStep) {
  (void)view;
  if (attr == nullptr || texture == nullptr) return;
  // IsValid is not asked, as it measures in 60-byte vertices; an index pointer with 0 bytes
  // therefore means a strip here.
  if (!DrawFitsArrays(*attr, kGradientArrowVertexBytes, "LayoutGradientArrowPart")) return;
  vitrel::RenderSystem* rs = LayoutRenderSystem(layout);
  if (rs == nullptr) return;
  auto renderer = vitrel::MakeSmart<vitrel::ArrowBordLineMaterialRenderer>(attr->bloom);
  if (!renderer->Initialize(rs)) return;
  renderer->SetBloomSource(attr->bloom);
  if (!BindInterleaved(rs, renderer.Get(), *attr, kGradientArrowVertexBytes, kGradientArrowOffsets,
                       kGradientArrowStreams, texture)) {
    return;
  }
  vitrel::RenderStateDescr& state = renderer->GetStateDescr();
  state.SetDepthStencilPreset(attr->depthTested ? (attr->stencilMasked ? kArrowDepthTestStencil : kArrowDepthTest)
                                                : (attr->stencilMasked ? kArrowStencilOnly : kArrowDepthNone));
  state.SetRasterizerPreset(RasterizerPresetOf(cull));
  // The band blends as its technique declares (alpha blending): the draw
  // path applies no pass states of its own, so without a preset here the
  // band would be drawn opaque and its fade would not show.
  state.SetBlendPreset(kArrowBlendAlpha);
  vitrel::ArrowBordLineMaterialParam* param = renderer->GetArrowParam();
  WriteMatrixAndWidth(param, *attr);
  param->texture_step = textureStep;
  param->gradient_start = attr->gradient[0];
  param->gradient_end = attr->gradient[1];
  param->gradient_strength = attr->gradient[2];
  param->bright = attr->brightBand;
  renderer->SetCommandToken(token);
  layout->AddRenderer(renderer.Get());
}

void ArrowPainter::LayoutShadowedFineArrow(const IMapView* view, vitrel::LayoutParameter* layout,
                                           FineArrowRenderAttr* surface, FineArrowRenderAttr* wall,
                                           FineArrowRenderAttr* shadow, vitrel::Texture* surfaceTexture,
                                           vitrel::Texture* wallTexture, vitrel::Texture* shadowTexture) {
  // A missing surface or wall texture drops the whole arrow, shadow included, before anything is
  // queued. A part whose record is null or refused is skipped on its own, and the others still go
  // in.
  if (surfaceTexture == nullptr || wallTexture == nullptr) return;
  if (shadowTexture != nullptr) {
    LayoutFineArrowPart(view, layout, shadow, shadowTexture, vitrel::kCullModeNone,
                        vitrel::CommandToken(kArrowKeyShadow));
  }
  LayoutFineArrowPart(view, layout, wall, wallTexture, vitrel::kCullModeFront,
                      vitrel::CommandToken(kArrowKeyShadowedWall));
  LayoutFineArrowPart(view, layout, surface, surfaceTexture, vitrel::kCullModeNone,
                      vitrel::CommandToken(kArrowKeyShadowedSurface));
}

void ArrowPainter::LayoutFineArrow(const IMapView* view, vitrel::LayoutParameter* layout, FineArrowRenderAttr* surface,
                                   FineArrowRenderAttr* wall, vitrel::Texture* surfaceTexture,
                                   vitrel::Texture* wallTexture) {
  if (surfaceTexture == nullptr || wallTexture == nullptr) return;
  // The keys are one above those of the shadowed look, so the wall key here, 201498, equals the
  // surface key there.
  LayoutFineArrowPart(view, layout, wall, wallTexture, vitrel::kCullModeFront, vitrel::CommandToken(kArrowKeyFineWall));
  LayoutFineArrowPart(view, layout, surface, surfaceTexture, vitrel::kCullModeNone,
                      vitrel::CommandToken(kArrowKeyFineSurface));
}

void ArrowPainter::LayoutGradientArrow(const IMapView* view, vitrel::LayoutParameter* layout,
                                       GradientArrowRenderAttr* first, GradientArrowRenderAttr* second,
                                       GradientArrowRenderAttr* third, vitrel::Texture* texture, float textureStep) {
  if (texture == nullptr) return;
  // The parts are queued third to first while their keys fall from 201499 to 201497, so reordering
  // these calls does not change the keys.
  LayoutGradientArrowPart(view, layout, third, texture, vitrel::kCullModeBack,
                          vitrel::CommandToken(kArrowKeyGradientThird), textureStep);
  LayoutGradientArrowPart(view, layout, second, texture, vitrel::kCullModeBack,
                          vitrel::CommandToken(kArrowKeyGradientSecond), textureStep);
  LayoutGradientArrowPart(view, layout, first, texture, vitrel::kCullModeBack,
                          vitrel::CommandToken(kArrowKeyGradientFirst), textureStep);
}

}  // namespace veld
