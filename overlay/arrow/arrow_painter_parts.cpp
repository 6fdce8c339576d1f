// The part renderers of ArrowPainter (arrow_painter.h): one family of eight
// layout operations that differ in technique, streams, texture, states and
// the colour rule, over two shared steps (BindPartGeometry and
// UploadPartStream), and a built solid arrow's part as their streams.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/arrow/arrow_mesh_builder.h"
#include "overlay/arrow/arrow_mesh_parts.h"
#include "overlay/arrow/arrow_painter.h"
#include "overlay/arrow/arrow_part_renderer.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/core/render/overlay_render_setup.h"
#include "overlay/line/overlay_line_renderer.h"
#include "render/base/parameter_table.h"
#include "render/base/state_ids.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/scene/renderer.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/texture.h"
#include "techniques/materials/line_technique_renderers.h"

namespace veld {

namespace {

// A see-through alpha at most this far from 0 counts as the ordinary draw.
constexpr float kPartSeeThroughEpsilon = 1e-8f;
constexpr float kWhiteChannel = 1.0f;
constexpr uint32_t kPartIndexBytes = static_cast<uint32_t>(kArrowIndexBytes);
constexpr uint32_t kPartMaxVertices = static_cast<uint32_t>(kArrowMaxPartVertices);
// Slots number the renderer's vertex streams and differ from the mesh's stream numbers: the
// gradient distance is mesh stream 6 but goes into slot 3.
constexpr uint8_t kPartSlot0 = 0;
constexpr uint8_t kPartSlot1 = 1;
constexpr uint8_t kPartSlot2 = 2;
constexpr uint8_t kPartSlot3 = 3;

// One further stream of an operation: mesh stream, slot, element bytes.
struct PartStreamUse {
  int32_t stream;
  uint8_t slot;
  uint32_t bytes;
};

// The frame's exposure gain from the layout's framework alone.
float HdrExponentOf(vitrel::LayoutParameter* layout) { return LayoutExposureGain(nullptr, layout); }

bool IsSeeThrough(const ArrowPartStyle& style) { return fabsf(style.seeThroughAlpha) > kPartSeeThroughEpsilon; }

// Rule P: premultiplied overlay textures blend with source factor one and
// take a premultiplied colour.
int32_t PremultipliedColor(const ArrowPartStyle& style, bool premultiplied, float alpha, float out[4]) {
  // Colour (0.8, 0.4, 0.2) at alpha 0.5 gives (0.4, 0.2, 0.1, 0.5). Source factor ONE does not
  // multiply by alpha in the blend, so it has to be done here; without it the part would come out
  // too bright for its alpha.
  if (premultiplied) {
    out[0] = style.color[0] * alpha;
    out[1] = style.color[1] * alpha;
    out[2] = style.color[2] * alpha;
    out[3] = alpha;
    return kArrowBlendPremultiplied;
  }
  out[0] = style.color[0];
  out[1] = style.color[1];
  out[2] = style.color[2];
  out[3] = alpha;
  return kArrowBlendAlpha;
}

// Rule S: the style's colour; a see-through copy takes the see-through
// alpha scaled by 0.00392. A value within 1e-8 of 0 is the ordinary draw
// here as in the depth rule, so that a part is never both depth-tested and
// drawn with a vanishing alpha.
void SeeThroughColor(const ArrowPartStyle& style, float out[4]) {
  memcpy(out, style.color, sizeof style.color);
  // A see-through alpha of 100 becomes 0.392 and 255 becomes 0.9996. It replaces the style's own
  // alpha and is not multiplied with it.
  if (style.seeThroughAlpha > kPartSeeThroughEpsilon) out[3] = style.seeThroughAlpha * kArrowSeeThroughScale;
}

// Rule D: depth testing only for the ordinary draw.
int32_t SolidDepthPreset(const ArrowPartStyle& style) {
  // Four outcomes: a depth-tested ordinary part gets preset 12 with the stencil mask and 6
  // without. A see-through or untested part gets 17 with the mask and 0 without, so dropping the
  // depth test does not drop the mask.
  if (style.depthTested && !IsSeeThrough(style)) {
    return style.stencilMasked ? kArrowDepthTestStencil : kArrowDepthTest;
  }
  return style.stencilMasked ? kArrowStencilOnly : kArrowDepthNone;
}

// A pixel holding 0 passes, as 8 is greater than 0, and becomes 8. The next triangle over it
// compares 8 with 8, fails and is dropped, so overlapping triangles of a translucent part blend
// once per pixel. A pixel that already holds 15 is refused as well.
vitrel::DepthStencilDesc StencilOnceDesc() {
  vitrel::DepthStencilDesc desc;
  desc.depth_test = 1;
  desc.depth_write = 1;
  desc.depth_compare = vitrel::kCompareLess;
  vitrel::StencilFaceDesc face;
  face.enable = 1;
  face.reference = kArrowStencilOnceReference;
  face.read_mask = kArrowStencilOnceReadMask;
  face.write_mask = 0xFFFF;
  face.compare = vitrel::kCompareGreater;
  // Both failures keep the stored value: a fragment hidden by depth must not mark its pixel, or a
  // visible one of the same part arriving later would be rejected.
  face.stencil_fail_op = vitrel::kStencilOpKeep;
  face.depth_fail_op = vitrel::kStencilOpKeep;
  face.pass_op = vitrel::kStencilOpReplace;
  desc.front = face;
  desc.back = face;
  return desc;
}

// The render texture of an overlay texture object (null without one).
vitrel::SmartPtr<vitrel::Texture> OverlayRenderTexture(const ArrowPartStyle& style) {
  if (style.overlayTexture == nullptr) return nullptr;
  return style.overlayTexture->GetTexture();
}

// What every operation shares after its texture is known: check, create,
// bind the geometry and the further streams, and set the texture. Null when
// the part is refused or a step fails.
template <class Kind>
vitrel::SmartPtr<Kind> BuildPart(vitrel::RenderSystem* rs, const ArrowPartMesh& mesh, const ArrowPartStyle& style,
                                 uint32_t positionBytes, const PartStreamUse* uses, int32_t useCount,
                                 vitrel::Texture* texture, const char* operation) {
  // A part without vertices is dropped silently here, before the check that logs its refusals.
  if (rs == nullptr || mesh.vertexCount == 0) return nullptr;
  int32_t streams[kArrowPartStreamCount];
  uint32_t bytes[kArrowPartStreamCount];
  int32_t count = 0;
  // The position goes first, then one entry per use, so useCount must stay below
  // kArrowPartStreamCount or the two arrays overflow; the callers pass at most 3.
  streams[count] = kArrowStreamPosition;
  bytes[count++] = positionBytes;
  for (int32_t i = 0; i < useCount; ++i) {
    streams[count] = uses[i].stream;
    bytes[count++] = uses[i].bytes;
  }
  // Everything after this relies on the check: BindPartGeometry takes indexCount as it is, and no
  // later step looks at the index values.
  if (!ArrowPainter::CheckPartMesh(mesh, style.indexed, streams, bytes, count, operation)) return nullptr;
  vitrel::SmartPtr<Kind> renderer = vitrel::MakeSmart<Kind>();
  if (!renderer->Initialize(rs)) return nullptr;
  // From here on a failure returns null and the local smart pointer lets go of the renderer, which
  // has not been queued yet.
  if (!ArrowPainter::BindPartGeometry(rs, renderer.Get(), mesh, style, positionBytes)) return nullptr;
  for (int32_t i = 0; i < useCount; ++i) {
    if (!ArrowPainter::UploadPartStream(rs, renderer.Get(), mesh, uses[i].stream, uses[i].slot, uses[i].bytes)) {
      return nullptr;
    }
  }
  if (texture != nullptr) SetPartResource(renderer.Get(), texture, kArrowDrawPart);
  return renderer;
}

void SetStates(vitrel::Renderer* renderer, int32_t blend, int32_t raster, int32_t depth) {
  vitrel::RenderStateDescr& state = renderer->GetStateDescr();
  state.SetBlendPreset(blend);
  state.SetRasterizerPreset(raster);
  // A negative value leaves the depth-stencil state alone: the pass's own for
  // LayoutTextureGradientPart, the descriptor set beforehand for LayoutStencilTexturePart.
  if (depth >= 0) state.SetDepthStencilPreset(depth);
}

void WriteLine(vitrel::LineMaterialParam* param, const ArrowPartStyle& style, const float color[4]) {
  memcpy(param->mvp_matrix, style.matrix, sizeof style.matrix);
  param->width_param[0] = style.width;
  param->width_param[1] = 1.0f;
  param->width_param[2] = 1.0f;
  param->width_param[3] = 0.0f;
  // The colour arrives as a pointer, so its size is spelled out; sizeof color would give the size
  // of the pointer.
  memcpy(param->color, color, 4 * sizeof(float));
}

// The parameters of a part: the line's, with the frame's exposure gain
// where `hdr`; a gradient part's gradient too, and always the gain.
void WriteParams(vitrel::LineMaterialParam* param, vitrel::LayoutParameter* layout, const ArrowPartStyle& style,
                 const float color[4], bool hdr) {
  WriteLine(param, style, color);
  if (hdr) param->hdr_exponent = HdrExponentOf(layout);
}
// Chosen by overload when the record is a gradient one. The flag is unnamed because the gain is
// written in either case, so LayoutVertexColorGradientPart gets it although LayoutSolidPart passes
// false.
void WriteParams(vitrel::GradientLineMaterialParam* param, vitrel::LayoutParameter* layout, const ArrowPartStyle& style,
                 const float color[4], bool) {
  WriteLine(param, style, color);
  memcpy(param->gradient, style.gradient, sizeof style.gradient);
  param->hdr_exponent = HdrExponentOf(layout);
}

// The last step of every operation: the states (a depth preset below 0
// keeps the one set), the parameters, and the part queued on the layout.
template <class Param>
void FinishPart(vitrel::LayoutParameter* layout, vitrel::Renderer* renderer, Param* param, const ArrowPartMesh& mesh,
                const ArrowPartStyle& style, const float color[4], const int32_t states[3], bool hdr) {
  SetStates(renderer, states[0], states[1], states[2]);
  WriteParams(param, layout, style, color, hdr);
  renderer->SetCommandToken(mesh.token);
  // The last action, so the layout receives the renderer with its states, parameters and key in
  // place.
  layout->AddRenderer(renderer);
}

// The parameter record of a part's renderer: the gradient kinds' is the
// gradient record.
vitrel::LineMaterialParam* ParamOf(vitrel::LineTechniqueRenderer* renderer) { return renderer->GetLineParam(); }
// The overload is picked at compile time by the closest base type: a kind that is or derives from
// this renderer yields the gradient record, and with it the WriteParams that copies the gradient.
// Other kinds yield the line record.
vitrel::GradientLineMaterialParam* ParamOf(vitrel::BroadLine3DColorGradientMaterialRenderer* renderer) {
  return renderer->GetGradientParam();
}

// Rule P over the style's overlay texture: its colour at `alpha`, and the
// blend that goes with it.
int32_t TexturedColor(const ArrowPartStyle& style, float alpha, float out[4]) {
  // Reads overlayTexture without a null check; LayoutOverlayTexturePart calls this only after
  // OverlayRenderTexture has found a texture there.
  return PremultipliedColor(style, style.overlayTexture->isPreMulAlpha(), alpha, out);
}

// An operation of a solid part: `Kind` over the position stream and `uses`,
// the colour by rule S, alpha blending, `raster` and the depth by rule D.
template <class Kind, size_t N>
void LayoutSolidPart(vitrel::LayoutParameter* layout, const ArrowPartMesh& mesh, const ArrowPartStyle& style,
                     const PartStreamUse (&uses)[N], int32_t raster, const char* operation) {
  auto renderer = BuildPart<Kind>(LayoutRenderSystem(layout), mesh, style, kArrowPositionBytes, uses,
                                  static_cast<int32_t>(N), nullptr, operation);
  if (!renderer) return;
  float color[4];
  SeeThroughColor(style, color);
  const int32_t states[] = {kArrowBlendAlpha, raster, SolidDepthPreset(style)};
  FinishPart(layout, renderer.Get(), ParamOf(renderer.Get()), mesh, style, color, states, false);
}

// An operation of a part drawn with the style's overlay texture (none
// without one): `Kind` over the position stream of `positionBytes` and
// `uses`, the colour by rule P at `alpha`, `raster` and `depth` (as
// SetStates takes it); with `depthDesc` that descriptor instead of a preset.
template <class Kind, size_t N>
void LayoutOverlayTexturePart(vitrel::LayoutParameter* layout, const ArrowPartMesh& mesh, const ArrowPartStyle& style,
                              uint32_t positionBytes, const PartStreamUse (&uses)[N], float alpha, int32_t raster,
                              int32_t depth, const char* operation,
                              const vitrel::DepthStencilDesc* depthDesc = nullptr) {
  vitrel::SmartPtr<vitrel::Texture> texture = OverlayRenderTexture(style);
  if (!texture) return;
  auto renderer = BuildPart<Kind>(LayoutRenderSystem(layout), mesh, style, positionBytes, uses, static_cast<int32_t>(N),
                                  texture.Get(), operation);
  if (!renderer) return;
  // The descriptor is set before FinishPart runs, so a caller that gives one must pass a depth of
  // -1, or SetStates would select a preset after it.
  if (depthDesc != nullptr) {
    renderer->GetStateDescr().SetDepthStencilPreset(vitrel::RenderStateDescr::kNoDepthStencilPreset);
    renderer->GetStateDescr().SetDepthStencilDesc(*depthDesc);
  }
  float color[4];
  // TexturedColor also fills color while the array is built, so this line must stand before
  // FinishPart reads it.
  const int32_t states[] = {TexturedColor(style, alpha, color), raster, depth};
  FinishPart(layout, renderer.Get(), ParamOf(renderer.Get()), mesh, style, color, states, true);
}

// White vertex colours of LayoutGradientPart: a grow-only block per thread,
// copied by the buffer that is made from it.
const float* WhiteColors(uint32_t vertexCount) {
  // The block holds nothing but ones, so one grown by an earlier part serves a smaller part as it
  // is: 100 vertices fill 400 floats, and 40 later use the first 160. The pointer holds until a
  // larger request on the same thread reallocates, so use it at once and do not keep it.
  thread_local std::vector<float> white;
  const size_t floats = static_cast<size_t>(vertexCount) * 4;
  if (white.size() < floats) white.assign(floats, kWhiteChannel);
  return white.data();
}

}  // namespace

// The mesh borrows the builder's arrays, so the builder has to stay alive and unchanged until the
// part has been laid out. The token is not set here and keeps its default unless the caller
// assigns one, and streams outside the table stay as ArrowPartMesh initialises them.
ArrowPartMesh BuiltArrowPartMesh(const IArrow3DMeshBuilder& builder, int32_t part) {
  ArrowPartMesh mesh;
  const struct {
    int32_t stream;
    int32_t attribute;
  } streams[] = {{kArrowStreamPosition, kArrowAttributeCentre},
                 {kArrowStreamNormal, kArrowAttributeExtrusion},
                 {kArrowStreamTexCoord, kArrowAttributeTexCoord},
                 {kArrowStreamColor, kArrowAttributeColorA},
                 {kArrowStreamGradient, kArrowAttributeProgress}};
  for (const auto& s : streams) {
    int32_t bytes = 0;
    mesh.data[s.stream] = builder.getPartAttribute(part, s.attribute, &bytes);
    // A negative size would turn into a huge unsigned one and pass the length checks; raised to 0
    // it fails them instead.
    mesh.sizes[s.stream] = static_cast<uint32_t>(std::max(bytes, 0));
    // One stride serves the whole part: each stream gets its own start pointer but steps from
    // vertex to vertex by the same distance.
    mesh.strides[s.stream] = builder.partVertexStride(part);
  }
  int32_t indexBytes = 0;
  mesh.data[kArrowStreamIndexes] = builder.getPartIndexes(part, &indexBytes);
  mesh.sizes[kArrowStreamIndexes] = static_cast<uint32_t>(std::max(indexBytes, 0));
  // For the indexes this field holds the size of one index. BindPartGeometry does not read it and
  // uploads with the painter's own 16-bit size.
  mesh.strides[kArrowStreamIndexes] = builder.partIndexSize(part);
  mesh.vertexCount = static_cast<uint32_t>(std::max(builder.partVertexCount(part), 0));
  mesh.indexCount = static_cast<uint32_t>(std::max(builder.partIndexCount(part), 0));
  return mesh;
}

// --- shared steps ----------------------------------------------------------------------

bool ArrowPainter::CheckPartMesh(const ArrowPartMesh& mesh, bool indexed, const int32_t* streams,
                                 const uint32_t* elementBytes, int32_t count, const char* operation) {
  // The cap comes first, as the count is cast to a signed 32-bit number for LineStreamBytesNeeded
  // below.
  if (mesh.vertexCount > kPartMaxVertices) {
    VELD_LOGW(kArrowPainterTag, "%s: %u vertices, more than a part may have (%u)", operation, mesh.vertexCount,
              kPartMaxVertices);
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t n = streams[i];
    const int32_t stride = mesh.strides[n];
    // Looks only at the streams the operation uses, so a mesh may leave others empty:
    // LayoutColorPart accepts one without texture coordinates. A negative stride is refused
    // because UploadPartStream later passes it on as unsigned.
    if (mesh.data[n] == nullptr || stride < 0) {
      VELD_LOGW(kArrowPainterTag, "%s: stream %d missing (data %p, stride %d)", operation, n, mesh.data[n], stride);
      return false;
    }
    // A stride of 0 reads tightly packed elements.
    const uint64_t need = LineStreamBytesNeeded(static_cast<int32_t>(mesh.vertexCount), stride, elementBytes[i]);
    // For 100 vertices of stride 24 with 12-byte elements the need is 99 x 24 + 12 = 2388 bytes,
    // so a stream may end right after its last element.
    if (need > mesh.sizes[n]) {
      VELD_LOGW(kArrowPainterTag, "%s: stream %d holds %u bytes, %u vertices of stride %d need %llu", operation, n,
                mesh.sizes[n], mesh.vertexCount, stride, static_cast<unsigned long long>(need));
      return false;
    }
  }
  if (!indexed) return true;
  const void* data = mesh.data[kArrowStreamIndexes];
  // Multiplied in 64 bits: in 32 bits 2147483649 indexes would wrap to 2 bytes and seem to fit.
  // Once this passes, the 32-bit product in BindPartGeometry cannot wrap either.
  if (data == nullptr || static_cast<uint64_t>(mesh.indexCount) * kPartIndexBytes > mesh.sizes[kArrowStreamIndexes]) {
    VELD_LOGW(kArrowPainterTag, "%s: %u indexes, index stream %p of %u bytes", operation, mesh.indexCount, data,
              mesh.sizes[kArrowStreamIndexes]);
    return false;
  }
  // The drawn indexes: whole triangles only.
  uint16_t index = 0;
  const int64_t at = FirstIndexOutside(data, mesh.indexCount, mesh.vertexCount, &index);
  if (at < 0) return true;
  VELD_LOGW(kArrowPainterTag, "%s: index %u at %u is not below the vertex count %u", operation, index,
            static_cast<uint32_t>(at), mesh.vertexCount);
  return false;
}

bool ArrowPainter::UploadPartStream(vitrel::RenderSystem* renderSystem, vitrel::Renderer* renderer,
                                    const ArrowPartMesh& mesh, int32_t stream, uint8_t slot, uint32_t elementBytes) {
  // With 0 vertices the vertexCount - 1 below would wrap to a huge number. The stream number is
  // tested because it indexes the mesh's arrays.
  if (mesh.vertexCount == 0 || stream < 0 || stream >= kArrowPartStreamCount) return false;
  const int32_t stride = mesh.strides[stream];
  // A stride of 0 counts as one element per vertex when measuring, while SetStream below gets the
  // 0 unchanged.
  const uint64_t step = stride > 0 ? static_cast<uint64_t>(stride) : elementBytes;
  // The last vertex counts with its element only: 4 vertices of stride 32 with 12-byte elements
  // copy 3 x 32 + 12 = 108 bytes, not 128. An attribute may begin in the middle of an interleaved
  // vertex, and a full last stride would then read past the end of the array.
  const uint64_t need = (static_cast<uint64_t>(mesh.vertexCount) - 1) * step + elementBytes;
  const uint32_t bytes = static_cast<uint32_t>(std::min<uint64_t>(need, mesh.sizes[stream]));
  vitrel::SmartPtr<vitrel::VertexBuffer> buffer =
      vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(vitrel::CreateVertexBufferResource(
          renderSystem, mesh.data[stream], bytes, kArrowBufferUsage, kArrowBufferTraceId));
  if (!buffer) return false;
  vitrel::RenderGeometry* geometry = GetOrCreateRenderGeometry(renderer);
  if (geometry == nullptr) return false;
  // Slots need not be filled in order, so the table grows to hold this slot but does not shrink:
  // slot 3 on a table of 2 makes it 4.
  if (geometry->Streams().Count() <= slot) geometry->Streams().Resize(static_cast<uint8_t>(slot + 1));
  geometry->Streams().SetStream(buffer.Get(), static_cast<uint32_t>(stride), 0, slot);
  return true;
}

bool ArrowPainter::BindPartGeometry(vitrel::RenderSystem* renderSystem, vitrel::Renderer* renderer,
                                    const ArrowPartMesh& mesh, const ArrowPartStyle& style, uint32_t positionBytes) {
  if (!UploadPartStream(renderSystem, renderer, mesh, kArrowStreamPosition, kPartSlot0, positionBytes)) return false;
  if (!style.indexed) {
    // Each line takes two vertices, and an odd last one is not drawn: 7 vertices give 3 lines.
    SetDrawArrays(renderer, vitrel::kPrimitiveLines, 0, mesh.vertexCount / 2, kArrowDrawPart);
    return true;
  }
  vitrel::SmartPtr<vitrel::IndexBuffer> indexes = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(
      vitrel::CreateIndexBufferResource(renderSystem, mesh.data[kArrowStreamIndexes], mesh.indexCount * kPartIndexBytes,
                                        kArrowBufferUsage, kPartIndexBytes, kArrowBufferTraceId));
  if (!indexes) return false;
  SetIndexBuffer(renderer, indexes.Get());
  // All the indexes are uploaded, but only whole triangles are drawn: 8 indexes give 2 triangles.
  SetDrawElements(renderer, vitrel::kPrimitiveTriangles, 0, mesh.indexCount / 3, kArrowDrawPart);
  return true;
}

// --- the family --------------------------------------------------------------------------

void ArrowPainter::LayoutNormalPart(const IMapView* view, vitrel::LayoutParameter* layout, const ArrowPartMesh& mesh,
                                    const ArrowPartStyle& style) {
  (void)view;
  // The flat technique takes its texture coordinates in slot 1, where the 3D ones take the normal,
  // and its positions are 16 bytes a vertex instead of 12.
  static constexpr PartStreamUse kUses[] = {{kArrowStreamTexCoord, kPartSlot1, kArrowTexCoordBytes}};
  LayoutOverlayTexturePart<vitrel::BroadLineMaterialRenderer>(layout, mesh, style, kArrowFlatPositionBytes, kUses,
                                                              style.color[3], kArrowRasterNoCull, kArrowDepthNone,
                                                              "LayoutNormalPart");
}

void ArrowPainter::LayoutNormalPart3D(const IMapView* view, vitrel::LayoutParameter* layout, const ArrowPartMesh& mesh,
                                      const ArrowPartStyle& style) {
  (void)view;
  static constexpr PartStreamUse kUses[] = {{kArrowStreamNormal, kPartSlot1, kArrowNormalBytes},
                                            {kArrowStreamTexCoord, kPartSlot2, kArrowTexCoordBytes}};
  // The see-through copy swaps the style's alpha for the fixed 0.392157, whatever the size of
  // seeThroughAlpha. The depth preset is chosen here as well, so depthTested and stencilMasked
  // have no say.
  const bool seeThrough = style.seeThroughAlpha > 0.0f;
  LayoutOverlayTexturePart<vitrel::BroadLine3DMaterialRenderer>(
      layout, mesh, style, kArrowPositionBytes, kUses, seeThrough ? kArrowSeeThroughNormalAlpha : style.color[3],
      kArrowRasterNoCull, seeThrough ? kArrowDepthTest : kArrowDepthTestStencil, "LayoutNormalPart3D");
}

void ArrowPainter::LayoutGlobeNormalPart(const IMapView* view, vitrel::LayoutParameter* layout,
                                         const ArrowPartMesh& mesh, const ArrowPartStyle& style) {
  (void)view;
  static constexpr PartStreamUse kUses[] = {{kArrowStreamNormal, kPartSlot1, kArrowNormalBytes},
                                            {kArrowStreamTexCoord, kPartSlot2, kArrowTexCoordBytes}};
  // Uses the renderer kind and streams of LayoutNormalPart3D, but ignores the see-through alpha
  // and runs without a depth test.
  LayoutOverlayTexturePart<vitrel::BroadLine3DMaterialRenderer>(layout, mesh, style, kArrowPositionBytes, kUses,
                                                                style.color[3], kArrowRasterNoCull, kArrowDepthNone,
                                                                "LayoutGlobeNormalPart");
}

void ArrowPainter::LayoutStencilTexturePart(const IMapView* view, vitrel::LayoutParameter* layout,
                                            const ArrowPartMesh& mesh, const ArrowPartStyle& style) {
  (void)view;
  static constexpr PartStreamUse kUses[] = {{kArrowStreamNormal, kPartSlot1, kArrowNormalBytes},
                                            {kArrowStreamTexCoord, kPartSlot2, kArrowTexCoordBytes},
                                            {kArrowStreamGradient, kPartSlot3, kArrowGradientBytes}};
  const vitrel::DepthStencilDesc once = StencilOnceDesc();
  LayoutOverlayTexturePart<vitrel::BroadLine3DTextureGradientMaterialRenderer>(
      layout, mesh, style, kArrowPositionBytes, kUses, style.color[3], kArrowRasterCullBack, -1,
      "LayoutStencilTexturePart", &once);
}

void ArrowPainter::LayoutColorPart(const IMapView* view, vitrel::LayoutParameter* layout, const ArrowPartMesh& mesh,
                                   const ArrowPartStyle& style) {
  (void)view;
  static constexpr PartStreamUse kUses[] = {{kArrowStreamNormal, kPartSlot1, kArrowNormalBytes}};
  LayoutSolidPart<vitrel::BroadLine3DColorMaterialRenderer>(layout, mesh, style, kUses, kArrowRasterCullBack,
                                                            "LayoutColorPart");
}

void ArrowPainter::LayoutGradientPart(const IMapView* view, vitrel::LayoutParameter* layout, const ArrowPartMesh& mesh,
                                      const ArrowPartStyle& style) {
  (void)view;
  // Fetched up front because the white buffer below needs it too. A null one makes BuildPart
  // return null, so it is not used after that.
  vitrel::RenderSystem* rs = LayoutRenderSystem(layout);
  static constexpr PartStreamUse kUses[] = {{kArrowStreamNormal, kPartSlot1, kArrowNormalBytes},
                                            {kArrowStreamGradient, kPartSlot3, kArrowGradientBytes}};
  // The count is written by hand and has to match the length of kUses.
  auto renderer = BuildPart<vitrel::BroadLine3DColorGradientMaterialRenderer>(rs, mesh, style, kArrowPositionBytes,
                                                                              kUses, 2, nullptr, "LayoutGradientPart");
  if (!renderer) return;
  // Neutral vertex colours: g_color alone colours the part.
  vitrel::SmartPtr<vitrel::VertexBuffer> white = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
      vitrel::CreateVertexBufferResource(rs, WhiteColors(mesh.vertexCount), mesh.vertexCount * kArrowColorBytes,
                                         kArrowBufferUsage, kArrowBufferTraceId));
  vitrel::RenderGeometry* geometry = GetOrCreateRenderGeometry(renderer.Get());
  // The renderer is not queued yet, so returning here draws nothing instead of a part with slot 2
  // unbound.
  if (!white || geometry == nullptr) return;
  // BuildPart has already bound slot 3, so the table normally reaches past slot 2 by now and this
  // adds nothing.
  if (geometry->Streams().Count() <= kPartSlot2) geometry->Streams().Resize(kPartSlot2 + 1);
  geometry->Streams().SetStream(white.Get(), kArrowColorBytes, 0, kPartSlot2);
  float color[4];
  SeeThroughColor(style, color);
  const int32_t states[] = {kArrowBlendAlpha, kArrowRasterCullBack, SolidDepthPreset(style)};
  FinishPart(layout, renderer.Get(), renderer->GetGradientParam(), mesh, style, color, states, true);
}

void ArrowPainter::LayoutVertexColorPart(const IMapView* view, vitrel::LayoutParameter* layout,
                                         const ArrowPartMesh& mesh, const ArrowPartStyle& style) {
  (void)view;
  static constexpr PartStreamUse kUses[] = {{kArrowStreamNormal, kPartSlot1, kArrowNormalBytes},
                                            {kArrowStreamColor, kPartSlot2, kArrowColorBytes}};
  // Nothing is culled, unlike in LayoutColorPart, so both sides of the part are drawn.
  LayoutSolidPart<vitrel::BroadLine3DArrayColorMaterialRenderer>(layout, mesh, style, kUses, kArrowRasterNoCull,
                                                                 "LayoutVertexColorPart");
}

void ArrowPainter::LayoutVertexColorGradientPart(const IMapView* view, vitrel::LayoutParameter* layout,
                                                 const ArrowPartMesh& mesh, const ArrowPartStyle& style) {
  (void)view;
  static constexpr PartStreamUse kUses[] = {{kArrowStreamNormal, kPartSlot1, kArrowNormalBytes},
                                            {kArrowStreamColor, kPartSlot2, kArrowColorBytes},
                                            {kArrowStreamGradient, kPartSlot3, kArrowGradientBytes}};
  // Shares the renderer kind of LayoutGradientPart but takes the mesh's own colours in slot 2 and
  // draws both sides.
  LayoutSolidPart<vitrel::BroadLine3DColorGradientMaterialRenderer>(layout, mesh, style, kUses, kArrowRasterNoCull,
                                                                    "LayoutVertexColorGradientPart");
}

void ArrowPainter::LayoutTextureGradientPart(const IMapView* view, vitrel::LayoutParameter* layout,
                                             const ArrowPartMesh& mesh, const ArrowPartStyle& style) {
  (void)view;
  // The smart pointer holds the texture for the length of the call; the style's overlay texture
  // plays no part here.
  vitrel::SmartPtr<vitrel::Texture> texture = style.renderTexture;
  if (!texture) return;
  static constexpr PartStreamUse kUses[] = {{kArrowStreamNormal, kPartSlot1, kArrowNormalBytes},
                                            {kArrowStreamTexCoord, kPartSlot2, kArrowTexCoordBytes},
                                            {kArrowStreamGradient, kPartSlot3, kArrowGradientBytes}};
  auto renderer = BuildPart<vitrel::BroadLine3DTextureGradientMaterialRenderer>(
      LayoutRenderSystem(layout), mesh, style, kArrowPositionBytes, kUses, 3, texture.Get(),
      "LayoutTextureGradientPart");
  if (!renderer) return;
  // The depth-stencil state stays the pass default.
  const int32_t states[] = {kArrowBlendAlpha, kArrowRasterCullBack, -1};
  // The style's colour goes in unchanged: neither the see-through alpha nor the premultiplied rule
  // is applied to it.
  FinishPart(layout, renderer.Get(), renderer->GetGradientParam(), mesh, style, style.color, states, true);
}

}  // namespace veld
