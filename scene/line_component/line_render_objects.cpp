/*
 * Builds a renderer for a line mesh and queues it with the layout. The ribbon kinds share
 * drawPass, which works out the pass's width factor, creates the renderer, binds the mesh, sets
 * render state, fills the uniform block and queues the result through AddLineRenderer; a failed
 * check on the way leaves that pass unqueued. Thin lines follow much the same order but bind a
 * single stream themselves and use no width factor. A renderer has to be initialised before its
 * mesh is bound, because binding goes through its render command.
 */
#include "scene/line_component/line_render_objects.h"

#include <math.h>
#include <string.h>

#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/handoff/command_system.h"
#include "render/scene/renderer.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_states.h"
#include "render/system/render_system.h"
#include "scene/line_component/line_mesh_pieces.h"
#include "scene/line_component/line_pass_states.h"
#include "techniques/materials/line_technique_renderers.h"
#include "techniques/materials/material_renderer.h"

namespace veld {

namespace {

constexpr float kZeroWidth = 1e-8f;
constexpr float kHalfZoomStep = 0.5f;
constexpr int32_t kLineRasterNoCull = 0;
constexpr uint32_t kTriangleIndexes = 3;
// Streams of a ribbon vertex: position, extrusion, texture coordinate.
constexpr uint8_t kRibbonStreams = 3;
constexpr uint8_t kRibbonColourStreams = 2;
constexpr uint32_t kRibbonStreamOffsets[kRibbonStreams] = {0, 12, 24};
// The width uniform's further terms: v scale 1, v offset 0.
constexpr float kWidthVScale = 1.0f;
constexpr float kWidthVOffset = 0.0f;
// Thin lines: line-list pairs of (x, y) vertices, opaque.
constexpr uint32_t kLineListIndexes = 2;
constexpr int32_t kThinBlendPreset = 0;
constexpr uint32_t kThinPositionComponents = 2;

}  // namespace

// Stream offsets are relative to one vertex, so the mesh's base vertex is turned into bytes first:
// with base vertex 100 and stride 36, base is 3600 and an offset of 12 binds at 3612. The offsets
// array must hold at least as many entries as there are streams.
bool BindLineMesh(vitrel::Renderer* renderer, const OverlayMeshData& mesh, const uint32_t* offsets, uint8_t streams) {
  vitrel::RenderCommand* command = renderer->GetRenderCommand();
  vitrel::RenderGeometry* geometry = command != nullptr ? command->GetOrCreateRenderGeometry() : nullptr;
  vitrel::VertexBuffer* vertices = mesh.getVertexBuffer();
  vitrel::IndexBuffer* indexes = mesh.getIndexBuffer();
  if (geometry == nullptr || vertices == nullptr || indexes == nullptr) return false;
  const uint32_t stride = mesh.getStride();
  const uint32_t base = mesh.getBaseVertex() * stride;
  // The stream list is grown but not shrunk, so streams the geometry already had beyond this count
  // stay in place.
  if (geometry->Streams().Count() < streams) geometry->Streams().Resize(streams);
  for (uint8_t s = 0; s < streams; ++s) geometry->Streams().SetStream(vertices, stride, base + offsets[s], s);
  geometry->Indices().SetIndexBuffer(indexes);
  // The part is checked after the streams and index buffer are set, so a false result can leave
  // the geometry partly bound; drawPass drops the renderer in that case.
  if (kLineRendererDrawPart >= geometry->PartCount()) return false;
  // The range is given in triangles: 300 indexes make 100, and the integer division ignores an
  // incomplete last triangle.
  geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, mesh.getBaseIndex(), mesh.getIndexCount() / kTriangleIndexes,
                          kLineRendererDrawPart);
  return true;
}

void ApplyLineStencil(vitrel::Renderer* renderer, const LineRenderParams& params) {
  if (params.stencilEnabled == 0) return;
  renderer->GetStateDescr().SetDepthStencilDesc(StencilEqualState(params.stencilRef));
  renderer->GetStateDescr().SetDepthStencilPreset(kLineStencilPreset);
}

void SetLineColour(float* colour, const maco::RgbaColor& c) {
  colour[0] = c.r;
  colour[1] = c.g;
  colour[2] = c.b;
  colour[3] = c.a;
}

void AddLineRenderer(vitrel::LayoutParameter* layout, vitrel::Renderer* renderer, int64_t order, int32_t drawKey) {
  vitrel::CommandToken token(order);
  token.flags = drawKey;
  renderer->SetCommandToken(token);
  layout->AddRenderer(renderer);
}

// With previous width 4, current width 8 and weight 0.25 the width is 5; over a reference of 10,
// at camera scale 2 and width scale 1, the factor is 1.0. The weight is not clamped here, so a
// value outside 0 to 1 extrapolates.
float LineWidthFactor(const LineRenderSet& set, const LineDrawFrame& frame, int32_t pass) {
  if (set.line == nullptr) return 0.0f;
  const bool second = pass == kLineWidthPassSecond;
  if (second && set.secondPass == nullptr) return 0.0f;
  const LineWidthBlock& block = second ? set.secondPass->widthBlock : set.line->widthBlock;
  // Guards the division at the end; fabsf makes tiny negative references count as zero too.
  if (fabsf(block.referenceWidth) <= kZeroWidth) return 0.0f;
  const float previous = second ? set.previousSecondWidth : set.previousLineWidth;
  const float current = second ? set.secondWidth : set.lineWidth;
  const float w = previous + (current - previous) * frame.transitionWeight;
  return w / block.referenceWidth * frame.cameraScale * frame.widthScale;
}

maco::RgbaColor LineColour(const LineRenderSet& set, const LineDrawFrame& frame, int32_t pass) {
  if (pass == kLineWidthPassSecond) {
    if (set.secondPass == nullptr) return maco::RgbaColor();
    return set.secondColour.Evaluate(frame.transitionWeight);
  }
  return set.lineColour.Evaluate(frame.transitionWeight);
}

// 15.0 and 15.5 both give 15.5, while 15.6 gives 16.0. The result is never below the zoom passed
// in, and a whole zoom moves up by half a step.
float SnappedZoom(float zoom) {
  const float whole = floorf(zoom);
  return zoom - whole <= kHalfZoomStep ? whole + kHalfZoomStep : ceilf(zoom);
}

void DepthModifier::apply(vitrel::Renderer* renderer, const LineRenderSet&, bool) const {
  if (renderer != nullptr) renderer->GetStateDescr().SetDepthStencilPreset(kLineDepthPreset);
}

void TwoPassLineRenderObject::drawFirst(vitrel::Framework* framework, vitrel::LayoutParameter* layout,
                                        const LineRenderSet& set, const LineMeshDataCache& cache,
                                        const LineDrawFrame& frame, const std::shared_ptr<OverlayMeshData>& mesh) {
  if (set.params == nullptr) return;
  int32_t modes[2] = {0, 0};
  const int32_t count = LinePassModes(set.params->firstMode, set.params->secondMode, modes);
  // Passes are queued in the order LinePassModes wrote them, and a pass that returns false does
  // not stop the next one.
  for (int32_t i = 0; i < count; ++i) drawPass(framework, layout, set, cache, frame, mesh, modes[i]);
}

bool TwoPassLineRenderObject::drawPass(vitrel::Framework* framework, vitrel::LayoutParameter* layout,
                                       const LineRenderSet& set, const LineMeshDataCache& cache,
                                       const LineDrawFrame& frame, const std::shared_ptr<OverlayMeshData>& mesh,
                                       int32_t mode) {
  if (framework == nullptr || layout == nullptr || mesh == nullptr || mesh->getVertexBuffer() == nullptr ||
      set.params == nullptr) {
    return false;
  }
  const int32_t pass = mode == kLinePassSecond ? kLineWidthPassSecond : kLineWidthPassMain;
  // Worked out before a renderer is created, so a pass without width costs no allocation.
  const float width = LineWidthFactor(set, frame, pass);
  if (width <= 0.0f) return false;
  vitrel::RenderSystem* rs = layout->GetRenderSystem();
  if (rs == nullptr) return false;
  // A textured pass through the three-stream renderer; without a texture
  // the line's colour alone through the two-stream one.
  vitrel::SmartPtr<vitrel::LineTechniqueRenderer> renderer;
  uint8_t streams = kRibbonStreams;
  if (frame.texture) {
    renderer = vitrel::MakeSmart<vitrel::BroadLine3DMaterialRenderer>();
  } else {
    renderer = vitrel::MakeSmart<vitrel::BroadLine3DColorMaterialRenderer>();
    streams = kRibbonColourStreams;
  }
  // The order matters: Initialize has to succeed before BindLineMesh asks for the render command.
  // On failure the smart pointer lets go of the renderer without queuing it.
  if (!renderer->Initialize(rs) || !BindLineMesh(renderer.Get(), *mesh, kRibbonStreamOffsets, streams)) return false;
  if (frame.texture) {
    // The command and geometry are used without null checks because BindLineMesh has just returned
    // true, which it does only after finding both.
    vitrel::RenderGeometry* geometry = renderer->GetRenderCommand()->GetOrCreateRenderGeometry();
    vitrel::Texture* textures[1] = {frame.texture.Get()};
    geometry->SetPartTextures(textures, 1, kLineRendererDrawPart);
  }

  renderer->GetStateDescr().SetBlendPreset(kLinePassBlendAlpha);
  // Joins and caps wind either way: nothing is culled.
  renderer->GetStateDescr().SetRasterizerPreset(kLineRasterNoCull);
  ApplyLineStencil(renderer.Get(), *set.params);

  vitrel::LineMaterialParam* param = renderer->GetLineParam();
  // The matrix comes from the mesh cache rather than the frame, and must hold at least
  // kLineMatrixFloats floats.
  memcpy(param->mvp_matrix, cache.matrix().data(), sizeof(float) * kLineMatrixFloats);
  // The v scale fills both middle slots, so the uniform becomes (width, 1, 1, 0).
  param->width_param[0] = width;
  param->width_param[1] = kWidthVScale;
  param->width_param[2] = kWidthVScale;
  param->width_param[3] = kWidthVOffset;
  maco::RgbaColor c = LineColour(set, frame, pass);
  // Replaces the transition colour for the main pass only. Opacity scales alpha alone: a
  // description alpha of 0.8 at opacity 0.5 gives 0.4, with red, green and blue untouched.
  if (description_colour_ && pass == kLineWidthPassMain && set.line != nullptr) {
    c = maco::RgbaColor{set.line->colour[0], set.line->colour[1], set.line->colour[2],
                        set.line->colour[3] * set.params->opacity};
  }
  SetLineColour(param->color, c);
  AddLineRenderer(layout, renderer.Get(), order_key_, drawKey);
  return true;
}

// Bypasses LinePassModes, so the modes in the render parameters have no effect on this kind; null
// inputs are caught inside drawPass.
void TexturedLineRenderObject::drawFirst(vitrel::Framework* framework, vitrel::LayoutParameter* layout,
                                         const LineRenderSet& set, const LineMeshDataCache& cache,
                                         const LineDrawFrame& frame, const std::shared_ptr<OverlayMeshData>& mesh) {
  drawPass(framework, layout, set, cache, frame, mesh, kLinePassMain);
}

void ThinLineRenderObject::drawFirst(vitrel::Framework* framework, vitrel::LayoutParameter* layout,
                                     const LineRenderSet& set, const LineMeshDataCache& cache,
                                     const LineDrawFrame& frame, const std::shared_ptr<OverlayMeshData>& mesh) {
  // The index buffer is checked here because this kind does not go through BindLineMesh.
  if (framework == nullptr || layout == nullptr || mesh == nullptr || mesh->getVertexBuffer() == nullptr ||
      mesh->getIndexBuffer() == nullptr || set.params == nullptr) {
    return;
  }
  vitrel::RenderSystem* rs = layout->GetRenderSystem();
  if (rs == nullptr) return;
  // The layout is kept for later draws of this object. A failed creation leaves the pointer null,
  // so the next draw tries again.
  if (!vertex_layout_) {
    const vitrel::VertexInputElement position = {
        "position",
        0,
        0,
        vitrel::VertexInputElement::MakeFormat(kThinPositionComponents, vitrel::kVertexComponentFloat, false),
        0,
        0};
    vertex_layout_ = vitrel::SmartPtr<vitrel::VertexLayout>::Adopt(rs->CreateVertexLayout(&position, 1));
    if (!vertex_layout_) return;
  }
  auto renderer = vitrel::MakeSmart<vitrel::MaterialRenderer>(nullptr);
  if (!renderer->Initialize(rs) || renderer->GetRenderCommand() == nullptr) return;
  vitrel::RenderGeometry* geometry = renderer->GetRenderCommand()->GetOrCreateRenderGeometry();
  if (geometry == nullptr || kLineRendererDrawPart >= geometry->PartCount()) return;
  const uint32_t stride = mesh->getStride();
  geometry->Streams().Resize(1);
  geometry->Streams().SetStream(mesh->getVertexBuffer(), stride, mesh->getBaseVertex() * stride, 0);
  geometry->Indices().SetIndexBuffer(mesh->getIndexBuffer());
  // Two indexes make one line, so 10 indexes draw 5 separate segments.
  geometry->SetIndexRange(vitrel::kPrimitiveLines, 0, mesh->getBaseIndex(), mesh->getIndexCount() / kLineListIndexes,
                          kLineRendererDrawPart);
  renderer->GetStateDescr().SetVertexLayout(vertex_layout_.Get());
  renderer->GetStateDescr().SetBlendPreset(kThinBlendPreset);
  renderer->GetStateDescr().SetRasterizerPreset(kLineRasterNoCull);
  ApplyLineStencil(renderer.Get(), *set.params);

  maco::ColorMaterialParam* param = renderer->GetColorParam();
  memcpy(param->mvp_matrix, cache.matrix().data(), sizeof(float) * kLineMatrixFloats);
  const maco::RgbaColor c = LineColour(set, frame, kLineWidthPassMain);
  SetLineColour(param->color, c);
  AddLineRenderer(layout, renderer.Get(), kLineOrderThin, drawKey);
}

}  // namespace veld
